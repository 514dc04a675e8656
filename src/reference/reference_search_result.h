#pragma once

#include "rules/reference_records.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <variant>

namespace kestrine {

// The kinds of reference entry a search finds; the names are stored in the recent results.
enum class ReferenceItemType {
    faction,
    detachment,
    unit,
    coreRule,
    stratagem,
    enhancement,
    weaponAbility,
    primaryMission,
    secondaryMission,
    chapterApproved,
    legendsUnit,
};

// "faction", "legendsUnit" and so on.
[[nodiscard]] QString referenceItemTypeName(ReferenceItemType type);
[[nodiscard]] std::optional<ReferenceItemType> referenceItemTypeFromName(const QString &name);

// The section that holds a core-rule or Chapter Approved block.
struct ReferenceSectionTarget final
{
    QString sectionId;
    QString sectionName;
};

// What a screen needs to open a result: a name or id (factions, detachments, stratagems,
// enhancements, weapon abilities, missions), the unit, or the rule block's section.
using ReferenceResultData = std::variant<QString, Unit, ReferenceSectionTarget>;

struct ReferenceSearchResult final
{
    QString name;
    ReferenceItemType type = ReferenceItemType::faction;
    ReferenceResultData data;
    // The secondary line: faction, detachment or category.
    std::optional<QString> factionName;
};

} // namespace kestrine

Q_DECLARE_METATYPE(kestrine::Unit)
