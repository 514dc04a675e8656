/*
 * Fixtures that load reference JSON tables into the two table engines. TableMap is a shared
 * pointer to const Json, built either from a fixture file or from inline JSON. EngineTablesTest
 * hands those tables to the 10th- and 11th-edition engines with setCachedData. The subclasses pick
 * the unit tables or the shared rule tables in SetUp.
 */
#pragma once

#include "reference/dump40k_reference_service.h"

#include "reference_fixture.h"

namespace kestrine::test {

inline TableMap referenceTables(const QString &relative)
{
    // Parses the fixture file once and shares it as immutable JSON.
    return std::make_shared<const Json>(referenceFixtureJson(relative));
}

inline TableMap inlineTables(Json tables)
{
    return std::make_shared<const Json>(std::move(tables));
}

// Both table engines, each over fixture tables of its edition.
class EngineTablesTest : public ::testing::Test
{
protected:
    void install(const QString &tenthTables, const QString &eleventhTables)
    {
        // The tables are set directly as cached data, so the engines answer from them without a
        // load.
        tenth.setCachedData(referenceTables(tenthTables));
        eleventh.setCachedData(referenceTables(eleventhTables));
    }

    ReferenceDataDir data;
    StratagemService tenth;
    Dump40kReferenceService eleventh;
};

class UnitTablesTest : public EngineTablesTest
{
protected:
    void SetUp() override
    {
        install(QStringLiteral("units_10e/processed_data.json"), QStringLiteral("units_11e/processed_data.json"));
    }
};

// The rule and mission tables serve both editions.
class RuleTablesTest : public EngineTablesTest
{
protected:
    void SetUp() override
    {
        // The same sections file is installed into both engines.
        install(QStringLiteral("sections_10e/processed_data.json"), QStringLiteral("sections_10e/processed_data.json"));
    }
};

} // namespace kestrine::test
