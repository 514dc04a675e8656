#pragma once

#include "reference/dump40k_reference_service.h"

#include "reference_fixture.h"

namespace kestrine::test {

// The rule tables of both editions: "rules_10e" and "rules_11e" under the reference fixtures.
inline std::shared_ptr<const Json> ruleTables(const QString &edition)
{
    return std::make_shared<const Json>(referenceFixtureJson(edition + QStringLiteral("/processed_data.json")));
}

template <typename Record> QStringList idsOf(const QList<Record> &records)
{
    QStringList ids;
    for (const Record &record : records)
        ids.append(record.id);
    return ids;
}

// A 10th-edition engine over the rule tables, and the 11th-edition engine over its own.
class ReferenceRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tenth.setCachedData(ruleTables(QStringLiteral("rules_10e")));
        eleventh.setCachedData(ruleTables(QStringLiteral("rules_11e")));
    }

    // The 10th-edition tables with one change made by the caller.
    template <typename Change> void changeTenth(Change change)
    {
        Json tables = *ruleTables(QStringLiteral("rules_10e"));
        change(tables);
        tenth.setCachedData(std::make_shared<const Json>(std::move(tables)));
    }

    ReferenceDataDir data;
    StratagemService tenth;
    Dump40kReferenceService eleventh;
};

} // namespace kestrine::test
