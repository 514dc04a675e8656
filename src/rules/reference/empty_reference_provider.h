/*
 * Declares EmptyReferenceProvider, whose overrides are not marked final. A subclass can therefore
 * replace just the queries it can answer and inherit empty results for the rest. Only hasCoreRules
 * is synchronous and defined inline; every other query returns a QCoro task.
 */
#pragma once

#include "rules/reference/reference_records.h"

#include <memory>

namespace kestrine {

// The provider that knows nothing: every query answers the empty value of its type. Providers
// that answer only some queries extend it.
class EmptyReferenceProvider : public ReferenceDataProvider
{
public:
    // The one shared instance.
    static std::shared_ptr<ReferenceDataProvider> instance();

    // Parameters are left unnamed throughout, since no body reads them.
    QCoro::Task<QStringList> getAllFactions() override;
    QCoro::Task<QStringList> getDetachmentsByFaction(QString) override;
    QCoro::Task<QStringList> getAllDetachments() override;
    QCoro::Task<QHash<QString, QString>> getDetachmentsWithFactions() override;
    QCoro::Task<QHash<QString, int>> getDetachmentPoints(QString) override;
    QCoro::Task<QHash<QString, QStringList>> getDetachmentDispositionLabels() override;
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString) override;
    QCoro::Task<QStringList> getDetachmentUniqueKeywords(QString) override;
    QCoro::Task<QList<Stratagem>> getStratagemsByDetachment(QString) override;
    QCoro::Task<QList<Stratagem>> getGenericStratagems() override;
    QCoro::Task<RecordPairs<Stratagem>> getAllStratagemsWithDetachments() override;
    QCoro::Task<QList<Enhancement>> getEnhancementsByDetachment(QString) override;
    QCoro::Task<RecordPairs<Enhancement>> getAllEnhancementsWithDetachments() override;
    QCoro::Task<QList<ArmyRule>> getArmyRules(QString, QStringList, QStringList, bool) override;
    QCoro::Task<QList<ArmyRule>> getArmyRulesByFaction(QString) override;
    QCoro::Task<QList<DetachmentRule>> getDetachmentRules(QString) override;
    QCoro::Task<QList<Unit>> getUnitsByFaction(QString, bool) override;
    QCoro::Task<QList<Unit>> getAllUnits() override;
    QCoro::Task<RecordPairs<Unit, QStringList>> getUnitsWithFactions() override;
    QCoro::Task<QHash<QString, QStringList>> getUnitKeywordsIndex() override;
    QCoro::Task<Json> getUnitDetails(QString) override;
    QCoro::Task<QHash<QString, QString>> getWeaponAbilities() override;
    QCoro::Task<QList<RuleSection>> getCoreRuleSections(std::optional<QString>) override;
    QCoro::Task<QList<RuleSection>> getChapterApprovedSections(std::optional<QString>) override;
    QCoro::Task<QList<RuleContainer>> getSectionContainers(QString) override;
    QCoro::Task<QList<CoreRuleSearchEntry>> getCoreRulesSearchIndex() override;
    QCoro::Task<QList<CoreRuleSearchEntry>> getChapterApprovedSearchIndex() override;
    QCoro::Task<PrimaryMissionData> getPrimaryMissionData() override;
    QCoro::Task<SecondaryMissionData> getSecondaryMissionData() override;
    QCoro::Task<bool> hasPrimaryMissions() override;
    QCoro::Task<bool> hasSecondaryMissions() override;
    QCoro::Task<bool> hasChapterApproved() override;

    // Inline and const, unlike the coroutine queries above; it answers false straight away.
    [[nodiscard]] bool hasCoreRules() const override { return false; }
};

} // namespace kestrine
