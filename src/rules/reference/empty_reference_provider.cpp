/*
 * Implements the provider that answers each declared query with a default-constructed value: empty
 * lists, hashes and record pairs, an empty JSON object, default mission data, or false. Every
 * method is a coroutine that finishes on its first resume without suspending, and each ignores its
 * arguments. instance() hands out one shared object, created on first use.
 */
#include "rules/reference/empty_reference_provider.h"

namespace kestrine {

// The function-local static is created once, safely across threads, and every call returns the
// same pointer typed as the base interface.
std::shared_ptr<ReferenceDataProvider> EmptyReferenceProvider::instance()
{
    static const auto empty = std::make_shared<EmptyReferenceProvider>();
    return empty;
}

QCoro::Task<QStringList> EmptyReferenceProvider::getAllFactions()
{
    co_return QStringList{};
}

QCoro::Task<QStringList> EmptyReferenceProvider::getDetachmentsByFaction(QString)
{
    co_return QStringList{};
}

QCoro::Task<QStringList> EmptyReferenceProvider::getAllDetachments()
{
    co_return QStringList{};
}

QCoro::Task<QHash<QString, QString>> EmptyReferenceProvider::getDetachmentsWithFactions()
{
    co_return QHash<QString, QString>{};
}

QCoro::Task<QHash<QString, int>> EmptyReferenceProvider::getDetachmentPoints(QString)
{
    co_return QHash<QString, int>{};
}

QCoro::Task<QHash<QString, QStringList>> EmptyReferenceProvider::getDetachmentDispositionLabels()
{
    co_return QHash<QString, QStringList>{};
}

QCoro::Task<QStringList> EmptyReferenceProvider::getDispositionsForDetachmentName(QString)
{
    co_return QStringList{};
}

QCoro::Task<QStringList> EmptyReferenceProvider::getDetachmentUniqueKeywords(QString)
{
    co_return QStringList{};
}

QCoro::Task<QList<Stratagem>> EmptyReferenceProvider::getStratagemsByDetachment(QString)
{
    co_return QList<Stratagem>{};
}

QCoro::Task<QList<Stratagem>> EmptyReferenceProvider::getGenericStratagems()
{
    co_return QList<Stratagem>{};
}

QCoro::Task<RecordPairs<Stratagem>> EmptyReferenceProvider::getAllStratagemsWithDetachments()
{
    co_return RecordPairs<Stratagem>{};
}

QCoro::Task<QList<Enhancement>> EmptyReferenceProvider::getEnhancementsByDetachment(QString)
{
    co_return QList<Enhancement>{};
}

QCoro::Task<RecordPairs<Enhancement>> EmptyReferenceProvider::getAllEnhancementsWithDetachments()
{
    co_return RecordPairs<Enhancement>{};
}

// None of the four arguments affects the answer, including the trailing flag.
QCoro::Task<QList<ArmyRule>> EmptyReferenceProvider::getArmyRules(QString, QStringList, QStringList, bool)
{
    co_return QList<ArmyRule>{};
}

QCoro::Task<QList<ArmyRule>> EmptyReferenceProvider::getArmyRulesByFaction(QString)
{
    co_return QList<ArmyRule>{};
}

QCoro::Task<QList<DetachmentRule>> EmptyReferenceProvider::getDetachmentRules(QString)
{
    co_return QList<DetachmentRule>{};
}

QCoro::Task<QList<Unit>> EmptyReferenceProvider::getUnitsByFaction(QString, bool)
{
    co_return QList<Unit>{};
}

QCoro::Task<QList<Unit>> EmptyReferenceProvider::getAllUnits()
{
    co_return QList<Unit>{};
}

QCoro::Task<RecordPairs<Unit, QStringList>> EmptyReferenceProvider::getUnitsWithFactions()
{
    co_return RecordPairs<Unit, QStringList>{};
}

QCoro::Task<QHash<QString, QStringList>> EmptyReferenceProvider::getUnitKeywordsIndex()
{
    co_return QHash<QString, QStringList>{};
}

// Answers an empty JSON object rather than a null value.
QCoro::Task<Json> EmptyReferenceProvider::getUnitDetails(QString)
{
    co_return Json::object();
}

QCoro::Task<QHash<QString, QString>> EmptyReferenceProvider::getWeaponAbilities()
{
    co_return QHash<QString, QString>{};
}

QCoro::Task<QList<RuleSection>> EmptyReferenceProvider::getCoreRuleSections(std::optional<QString>)
{
    co_return QList<RuleSection>{};
}

QCoro::Task<QList<RuleSection>> EmptyReferenceProvider::getChapterApprovedSections(std::optional<QString>)
{
    co_return QList<RuleSection>{};
}

QCoro::Task<QList<RuleContainer>> EmptyReferenceProvider::getSectionContainers(QString)
{
    co_return QList<RuleContainer>{};
}

QCoro::Task<QList<CoreRuleSearchEntry>> EmptyReferenceProvider::getCoreRulesSearchIndex()
{
    co_return QList<CoreRuleSearchEntry>{};
}

QCoro::Task<QList<CoreRuleSearchEntry>> EmptyReferenceProvider::getChapterApprovedSearchIndex()
{
    co_return QList<CoreRuleSearchEntry>{};
}

// A default-constructed record, whatever its members default to.
QCoro::Task<PrimaryMissionData> EmptyReferenceProvider::getPrimaryMissionData()
{
    co_return PrimaryMissionData{};
}

QCoro::Task<SecondaryMissionData> EmptyReferenceProvider::getSecondaryMissionData()
{
    co_return SecondaryMissionData{};
}

// bool{} is false, so this provider reports no primary missions; the two checks below do the same.
QCoro::Task<bool> EmptyReferenceProvider::hasPrimaryMissions()
{
    co_return bool{};
}

QCoro::Task<bool> EmptyReferenceProvider::hasSecondaryMissions()
{
    co_return bool{};
}

QCoro::Task<bool> EmptyReferenceProvider::hasChapterApproved()
{
    co_return bool{};
}

} // namespace kestrine
