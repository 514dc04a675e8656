/*
 * Test doubles for the reference layer. ScriptedProvider overrides the reference queries of
 * EmptyReferenceProvider and answers each one from a public field that the test fills before
 * awaiting. Its faction listing also counts calls, can throw, and can be held open on a completion
 * signal until release() is called. ScriptedEngines maps edition ids to providers for code that
 * looks a provider up by edition. scriptedUnit builds a Unit whose JSON carries the same id and
 * name.
 */
#pragma once

#include "app/app_services.h"
#include "foundation/storage_core.h"
#include "rules/reference/empty_reference_provider.h"

#include <QHash>

namespace kestrine::test {

// A provider answering the search queries from fields the test fills. With `hold` set, the
// faction listing waits until release() is called.
class ScriptedProvider final : public EmptyReferenceProvider
{
public:
    QCoro::Task<QStringList> getAllFactions() override
    {
        // Counted before the failure and hold checks, so calls that throw or wait are counted too.
        ++loads;
        // The throw comes before the hold, so a failing provider never waits.
        if (failing)
            throw std::runtime_error("scripted failure");
        // Waits only when the test has set `hold`; a null `hold` answers at once.
        if (hold)
            co_await *hold;
        // The copy is taken after the wait, so changes the test makes to `factions` while held are
        // returned.
        QStringList copy = factions;
        co_return copy;
    }
    QCoro::Task<QHash<QString, QString>> getDetachmentsWithFactions() override 
    {
        // Every getter returns a copy of its field as it is when the task runs.
        auto value = detachments;
        co_return value;
    }
    QCoro::Task<RecordPairs<Unit, QStringList>> getUnitsWithFactions() override 
    {
        auto value = units;
        co_return value;
    }
    QCoro::Task<QHash<QString, QStringList>> getUnitKeywordsIndex() override 
    {
        auto value = keywords;
        co_return value;
    }
    QCoro::Task<RecordPairs<Stratagem>> getAllStratagemsWithDetachments() override 
    {
        auto value = stratagems;
        co_return value;
    }
    QCoro::Task<RecordPairs<Enhancement>> getAllEnhancementsWithDetachments() override 
    {
        auto value = enhancements;
        co_return value;
    }
    QCoro::Task<QList<CoreRuleSearchEntry>> getCoreRulesSearchIndex() override 
    {
        auto value = coreRules;
        co_return value;
    }
    QCoro::Task<QHash<QString, QString>> getWeaponAbilities() override 
    {
        auto value = abilities;
        co_return value;
    }
    QCoro::Task<PrimaryMissionData> getPrimaryMissionData() override 
    {
        auto value = primary;
        co_return value;
    }
    QCoro::Task<SecondaryMissionData> getSecondaryMissionData() override 
    {
        auto value = secondary;
        co_return value;
    }
    // The bool argument is ignored. A unit is returned when its owner list contains the faction
    // name exactly, in the order of `units`.
    QCoro::Task<QList<Unit>> getUnitsByFaction(QString faction, bool) override
    {
        QList<Unit> found;
        for (const auto &[unit, owners] : units) {
            if (owners.contains(faction))
                found.append(unit);
        }
        co_return found;
    }
    QCoro::Task<QStringList> getAllDetachments() override 
    {
        auto value = detachmentList;
        co_return value;
    }
    // Reports the flag the test sets. It is not derived from `coreRules`.
    [[nodiscard]] bool hasCoreRules() const override { return offersCoreRules; }

    // Needs `hold` to be set; the held getAllFactions call resumes once the signal completes.
    void release() { hold->complete(); }

    QStringList factions;
    QHash<QString, QString> detachments;
    QStringList detachmentList;
    RecordPairs<Unit, QStringList> units;
    QHash<QString, QStringList> keywords;
    RecordPairs<Stratagem> stratagems;
    RecordPairs<Enhancement> enhancements;
    QList<CoreRuleSearchEntry> coreRules;
    QHash<QString, QString> abilities;
    PrimaryMissionData primary;
    SecondaryMissionData secondary;
    bool offersCoreRules = false;
    bool failing = false;
    // Null by default, so getAllFactions does not wait.
    std::shared_ptr<detail::CompletionSignal> hold;
    // Number of getAllFactions calls so far.
    int loads = 0;
};

// The table engines of the registry: one provider per edition id.
class ScriptedEngines final : public ReferenceProviders
{
public:
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &editionId) override
    {
        // Yields a null provider for an edition id that has no entry.
        return byEdition.value(editionId);
    }
    QHash<QString, std::shared_ptr<ReferenceDataProvider>> byEdition;
};

inline Unit scriptedUnit(const QString &id, const QString &name, bool legends = false)
{
    // The Unit's JSON repeats its id and name. `isLegends` is written only when true, so current
    // units have no such key at all.
    Json data{{"id", id}, {"name", name}};
    if (legends)
        data["isLegends"] = true;
    return Unit{id, name, std::move(data)};
}

} // namespace kestrine::test
