/*
 * Builds and copies the home screen's summary row for a list and writes it as JSON. fromArmyList
 * takes the first force's name, the detachment names and the stored points limit, the last two
 * through the rules services. copyWith replaces only the fields set in Changes, and toJson writes
 * every absent optional as null.
 */
#include "gamedata/army_list_metadata.h"

#include "gamedata/army_list.h"
#include "gamedata/list_rules_services.h"

#include "foundation/text_sanitization_utils.h"

namespace kestrine {

namespace {

// An absent value becomes JSON null, so the key is still written.
template <typename T> Json orNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

ArmyListMetadata ArmyListMetadata::fromArmyList(const ArmyList &list)
{
    ArmyListMetadata row;
    const ForceList forces = list.forces();
    // Only the first force names the row; a list without forces leaves forceName absent.
    if (!forces.empty())
        row.forceName = forces.front()->name;
    const QStringList names = ListRulesServices::detachmentNamesOf(list);
    // Detachment names {"A", "B"} give detachment "A" and detachments "A, B"; with no names, both
    // stay absent.
    if (!names.isEmpty()) {
        row.detachment = names.first();
        row.detachments = names.join(QStringLiteral(", "));
    }
    row.id = list.id;
    row.name = list.name;
    row.catalogue = list.catalogue;
    row.gameSystemName = list.gameSystemName;
    row.gameSystemId = list.gameSystemId;
    row.points = list.points;
    row.disposition = list.disposition;
    row.frozenAt = list.frozenAt;
    row.pointsLimit = ListRulesServices::pointsLimitStoredOn(list);
    return row;
}

ArmyListMetadata ArmyListMetadata::copyWith(const Changes &changes) const
{
    // For the double-optional fields, an absent outer value keeps the field, and an outer value
    // holding nullopt clears it. For example, setting detachment to an empty
    // std::optional<QString> removes the detachment.
    ArmyListMetadata copy = *this;
    copy.id = changes.id.value_or(id);
    copy.name = changes.name.value_or(name);
    copy.catalogue = changes.catalogue.value_or(catalogue);
    copy.gameSystemName = changes.gameSystemName.value_or(gameSystemName);
    copy.gameSystemId = changes.gameSystemId.value_or(gameSystemId);
    copy.points = changes.points.value_or(points);
    copy.detachment = changes.detachment.value_or(detachment);
    copy.detachments = changes.detachments.value_or(detachments);
    copy.disposition = changes.disposition.value_or(disposition);
    copy.forceName = changes.forceName.value_or(forceName);
    copy.lastModified = changes.lastModified.value_or(lastModified);
    return copy;
}

QString ArmyListMetadata::displayName() const
{
    return homebrewListDisplayName(name, catalogue);
}

Json ArmyListMetadata::toJson() const
{
    // lastModified is converted to UTC before formatting, and absent optionals become null, so the
    // object always has the same keys.
    return Json{
        {"id", id},
        {"name", name},
        {"catalogue", catalogue},
        {"gameSystemName", gameSystemName},
        {"gameSystemId", gameSystemId},
        {"points", points},
        {"detachment", orNull(detachment)},
        {"detachments", orNull(detachments)},
        {"disposition", orNull(disposition)},
        {"pointsLimit", orNull(pointsLimit)},
        {"frozenAt", orNull(frozenAt)},
        {"forceName", orNull(forceName)},
        {"lastModified", lastModified ? Json(lastModified->toUtc().toIsoString()) : Json(nullptr)},
    };
}

} // namespace kestrine
