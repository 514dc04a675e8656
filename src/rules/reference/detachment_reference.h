#pragma once

#include "rules/reference/reference_records.h"

#include "gamedata/army_list.h"

#include <functional>

namespace kestrine {

// The reference content of one selected detachment.
struct DetachmentBundle final
{
    // As the caller passed it, a homebrew tail " [HB]" included.
    QString name;
    QList<DetachmentRule> rules;
    QList<Stratagem> stratagems;
};

// The reference content of a list's detachments.
struct DetachmentReferenceData final
{
    QList<DetachmentBundle> bundles;
    // Without repeats.
    QList<ArmyRule> armyRules;

    [[nodiscard]] QList<Stratagem> allStratagems() const;
    [[nodiscard]] QList<DetachmentRule> allRules() const;
};

namespace DetachmentUtils {

// Answers the provider of the active edition's reference source, or none.
using ReferenceProviderHook = std::function<std::shared_ptr<ReferenceDataProvider>()>;

// Installed by the application controller; the functions below that take no provider ask it.
void setReferenceProviderHook(ReferenceProviderHook hook);

// The provider's dispositions for an official detachment, else the homebrew registry's.
QCoro::Task<QStringList> dispositionsForDetachment(QString detachmentName,
                                                   std::shared_ptr<ReferenceDataProvider> provider);
// The single allowed disposition, or none.
QCoro::Task<std::optional<QString>> dispositionForDetachment(QString detachmentName,
                                                             std::shared_ptr<ReferenceDataProvider> provider);
// The disposition of a list with exactly one selected detachment, or none.
QCoro::Task<std::optional<QString>> resolveListDisposition(const ArmyList &list,
                                                           std::shared_ptr<ReferenceDataProvider> provider);

// Rules, stratagems and army rules of the named detachments, homebrew packs laid over official
// content; empty without a provider or with the catalogue-derived one.
QCoro::Task<DetachmentReferenceData> loadDetachmentReferenceData(QStringList detachmentNames,
                                                                 std::optional<QString> catalogueName,
                                                                 std::shared_ptr<ReferenceDataProvider> provider = {});

// The stamps of the official content a pack is measured against ("army" and one
// "detachment:<name>" per pack detachment); none without a provider or official army rules.
QCoro::Task<std::optional<QHash<QString, QString>>> computeHomebrewReferenceStamps(HomebrewPackView pack);

} // namespace DetachmentUtils

} // namespace kestrine
