/*
 * In-memory doubles for the reference data layer that the reference UI tests plug in.
 * RulesAndMissionsProvider answers each request from public hashes and lists that a test fills
 * before or between loads. It throws std::runtime_error while failRules or failMissions is set,
 * and it counts primary mission loads. RecordingProviders hands the same provider out for every
 * edition id and appends each requested id to editions.
 */
#pragma once

#include "reference_fixture.h"

#include <QHash>

namespace kestrine::test {

// A provider of core rules, Chapter Approved and missions; each call is counted by edition.
class RulesAndMissionsProvider final : public EmptyReferenceProvider
{
public:
    QCoro::Task<QList<RuleSection>> getCoreRuleSections(std::optional<QString> parentId) override
    {
        // Because the throw happens inside a coroutine, it surfaces where the task is awaited.
        if (failRules)
            throw std::runtime_error("rules unreadable");
        // A missing parent id maps to the empty-string key; an unknown key yields an empty list.
        QList<RuleSection> copy = coreSections.value(parentId.value_or(QString()));
        co_return copy;
    }
    QCoro::Task<QList<RuleSection>> getChapterApprovedSections(std::optional<QString> parentId) override
    {
        QList<RuleSection> copy = approvedSections.value(parentId.value_or(QString()));
        co_return copy;
    }
    QCoro::Task<QList<RuleContainer>> getSectionContainers(QString sectionId) override
    {
        QList<RuleContainer> copy = containers.value(sectionId);
        co_return copy;
    }
    QCoro::Task<QList<Stratagem>> getGenericStratagems() override
    {
        QList<Stratagem> copy = stratagems;
        co_return copy;
    }
    QCoro::Task<PrimaryMissionData> getPrimaryMissionData() override
    {
        // The load is counted before the failure check, so failed attempts count as well.
        ++primaryLoads;
        if (failMissions)
            throw std::runtime_error("missions unreadable");
        PrimaryMissionData copy = primary;
        co_return copy;
    }
    QCoro::Task<SecondaryMissionData> getSecondaryMissionData() override
    {
        if (failMissions)
            throw std::runtime_error("missions unreadable");
        SecondaryMissionData copy = secondary;
        co_return copy;
    }
    bool hasCoreRules() const override { return true; }

    QHash<QString, QList<RuleSection>> coreSections;
    QHash<QString, QList<RuleSection>> approvedSections;
    QHash<QString, QList<RuleContainer>> containers;
    QList<Stratagem> stratagems;
    PrimaryMissionData primary;
    SecondaryMissionData secondary;
    bool failRules = false;
    bool failMissions = false;
    int primaryLoads = 0;
};

// Answers one provider for every edition and remembers which editions were asked for.
class RecordingProviders final : public ReferenceProviders
{
public:
    explicit RecordingProviders(std::shared_ptr<ReferenceDataProvider> provider)
        : _provider(std::move(provider))
    {}
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &editionId) override
    {
        // Ids are appended on every call, so repeated requests for one edition appear more than
        // once.
        editions.append(editionId);
        return _provider;
    }

    QStringList editions;

private:
    std::shared_ptr<ReferenceDataProvider> _provider;
};

} // namespace kestrine::test
