/*
 * Rewrites and groups attachments within each force, using each selection's optional `attached`
 * id. flattenAttachmentChains re-points the start of a chain at its end. computeAttachmentGroups
 * gathers, per target, the units attached to it. Groups are ordered by the joined names that
 * attachedUnitsCombinedName builds.
 */
#include "rules/attachments/attachment_utils.h"

#include "gamedata/army_list.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace kestrine {

namespace {

QString attachedOf(const Selection &selection)
{
    return selection.attached.value_or(QString());
}

} // namespace

// Ids resolve only within the same force. For A→B→C, the walk from A passes B and stops at C,
// which is attached to nothing, so A is re-pointed to C. If C were attached back to A, the walk
// would reach an id already seen and A would stay as it is.
bool flattenAttachmentChains(ArmyList &list)
{
    bool changed = false;
    for (const auto &force : list.forces()) {
        QHash<QString, Selection *> byId;
        for (const auto &selection : force->selections)
            byId.insert(selection->id, selection.get());
        for (const auto &selection : force->selections) {
            const QString first = attachedOf(*selection);
            if (first.isEmpty())
                continue;
            QSet<QString> seen{selection->id};
            QString current = first;
            while (true) {
                const Selection *next = byId.value(current);
                if (!next || attachedOf(*next).isEmpty() || seen.contains(current))
                    break;
                seen.insert(current);
                current = attachedOf(*next);
            }
            // A unit that already points at the end of its chain has current equal to first and is
            // skipped.
            if (current == first || !byId.contains(current) || seen.contains(current))
                continue;
            selection->attached = current;
            changed = true;
        }
    }
    return changed;
}

// Targets come in the order in which their first attached unit appears in the force. A target that
// the filter refuses, or that is not in the same force, yields no group, and its attached units
// are dropped with it. The stable sorts keep force order among equal names.
std::vector<SelectionList>
computeAttachmentGroups(const ArmyList &list, const std::function<bool(const Selection &)> &filter)
{
    std::vector<SelectionList> groups;
    for (const auto &force : list.forces()) {
        QStringList order;
        QHash<QString, SelectionList> attachedByTarget;
        for (const auto &selection : force->selections) {
            const QString target = attachedOf(*selection);
            if (target.isEmpty() || !filter(*selection))
                continue;
            if (!attachedByTarget.contains(target))
                order << target;
            attachedByTarget[target].push_back(selection);
        }
        for (const QString &targetId : order) {
            const auto target =
                std::find_if(force->selections.begin(), force->selections.end(),
                             [&targetId](const SelectionPtr &s) { return s->id == targetId; });
            if (target == force->selections.end() || !filter(**target))
                continue;
            SelectionList group = attachedByTarget.value(targetId);
            std::stable_sort(
                group.begin(), group.end(),
                [](const SelectionPtr &a, const SelectionPtr &b) { return a->name < b->name; });
            group.push_back(*target);
            groups.push_back(std::move(group));
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SelectionList &a, const SelectionList &b) {
                         return attachedUnitsCombinedName(a) < attachedUnitsCombinedName(b);
                     });
    return groups;
}

QString attachedUnitsCombinedName(const SelectionList &units)
{
    QStringList names;
    for (const auto &unit : units)
        names << unit->name;
    return names.join(u" + ");
}

} // namespace kestrine
