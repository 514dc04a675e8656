#pragma once

#include "reference/dump40k_reference_service.h"

#include "reference_fixture.h"

namespace kestrine::test {

inline TableMap referenceTables(const QString &relative)
{
    return std::make_shared<const Json>(referenceFixtureJson(relative));
}

inline TableMap inlineTables(Json tables)
{
    return std::make_shared<const Json>(std::move(tables));
}

// Both table engines over the unit fixture tables of their edition.
class UnitTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tenth.setCachedData(referenceTables(QStringLiteral("units_10e/processed_data.json")));
        eleventh.setCachedData(referenceTables(QStringLiteral("units_11e/processed_data.json")));
    }

    ReferenceDataDir data;
    StratagemService tenth;
    Dump40kReferenceService eleventh;
};

} // namespace kestrine::test
