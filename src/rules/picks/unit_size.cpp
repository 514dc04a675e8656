/*
 * Finds a unit's size option group, a selection-entry group whose options are all named like "5
 * models", and works out which constraints the chosen size changes. isUnitSizeOption checks an
 * entry against that group. collectUnitConstraintModifiers walks the unit's entry tree and gathers
 * constraint-changing modifiers from options selected in the roster.
 * collectSizeControlledConstraintIds gathers the field of every such modifier in the tree.
 * repopulateSizeDefaults ties these together: it hands the controlled ids to the host's unit-size
 * services, then has the services reconcile automatic counts whether or not a size group exists.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/unit_size_services.h"

#include "gamedata/selection.h"

#include <QRegularExpression>

namespace kestrine {

using detail::orEmpty;

namespace {

// Names come from the group's direct entries and its entry links. For example "5 Models" and " 10
// model " both match, since matching ignores case and allows spaces around the parts; "Sergeant"
// does not.
bool isSizeGroup(const SelectionEntryGroup &group)
{
    // Static, so the pattern is built once and shared by every call.
    static const QRegularExpression pattern(QStringLiteral("^\\s*\\d+\\s*models?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const auto &entry : group.selectionEntries)
        names << entry->name;
    for (const auto &link : orEmpty(group.entryLinks))
        names << link->name;
    // Two or more names are required, so a lone "1 model" option is not taken as a size choice.
    return names.size() >= 2
        && std::all_of(names.begin(), names.end(), [](const QString &name) { return pattern.match(name).hasMatch(); });
}

// Depth-first: each group is tested before its nested groups, and the first match in list order
// wins.
const SelectionEntryGroup *findSizeGroup(const SharedList<SelectionEntryGroup> &groups)
{
    for (const auto &group : groups) {
        if (isSizeGroup(*group))
            return group.get();
        if (const auto *nested = findSizeGroup(orEmpty(group->selectionEntryGroups)))
            return nested;
    }
    return nullptr;
}

// Declared ahead because the entry walker and the group walker call each other.
template <typename Visit> void walkEntryTree(const SelectionEntry &entry, const Visit &visit);

// Groups themselves are never passed to visit; only the entries inside them and their subtrees
// are.
template <typename Visit> void walkGroupTree(const SelectionEntryGroup &group, const Visit &visit)
{
    for (const auto &child : group.selectionEntries)
        walkEntryTree(*child, visit);
    for (const auto &nested : orEmpty(group.selectionEntryGroups))
        walkGroupTree(*nested, visit);
}

// Pre-order: an entry is visited before its child entries and before the entries of its groups.
template <typename Visit> void walkEntryTree(const SelectionEntry &entry, const Visit &visit)
{
    visit(entry);
    for (const auto &child : orEmpty(entry.selectionEntries))
        walkEntryTree(*child, visit);
    for (const auto &group : orEmpty(entry.selectionEntryGroups))
        walkGroupTree(*group, visit);
}

// Descends the whole roster subtree. Only children with number > 0 are recorded, keyed by the last
// segment of their entryId, but children of zero-count selections are still searched.
void collectSelectedOptionIds(const Selection &selection, QSet<QString> &ids)
{
    for (const auto &child : roster::children(selection)) {
        if (child->number > 0)
            ids.insert(pathLastSegment(child->entryId).toString());
        collectSelectedOptionIds(*child, ids);
    }
}

} // namespace

// A modifier qualifies only if it sets, increments or decrements a field that is not a listed
// name, not the fixed id and not a cost type id. The collectors below treat the remaining field as
// a constraint id.
bool RulesEngine::isConstraintTargetingModifier(const Modifier &modifier)
{
    static const QSet<QString> excluded{u"category"_qs, u"hidden"_qs,  u"name"_qs,
                                        u"selections"_qs, u"forces"_qs, u"error"_qs};
    return (modifier.type == u"set" || modifier.type == u"increment" || modifier.type == u"decrement")
        && !excluded.contains(modifier.field) && modifier.field != u"51b2-306e-1021-d207"
        && !costTypeNameById(modifier.field);
}

// Searches the entry's own groups first, then the groups of each direct child entry. Deeper child
// entries are not searched.
const SelectionEntryGroup *RulesEngine::unitSizeOptionGroup(const SelectionEntry &entry)
{
    if (const auto *group = findSizeGroup(orEmpty(entry.selectionEntryGroups)))
        return group;
    for (const auto &child : orEmpty(entry.selectionEntries)) {
        if (const auto *group = findSizeGroup(orEmpty(child->selectionEntryGroups)))
            return group;
    }
    return nullptr;
}

// Empty ids are rejected on both sides, so an empty id never matches an empty id. A match is a
// direct option with the same id, or a link whose target id or own id equals it.
bool RulesEngine::isUnitSizeOption(const SelectionEntry &entry, const Selection &selection)
{
    if (entry.id.isEmpty())
        return false;
    const Shared<SelectionEntry> unitEntry = getSharedEntryForSelection(selection);
    if (!unitEntry || unitEntry->id.isEmpty())
        return false;
    const SelectionEntryGroup *group = unitSizeOptionGroup(*unitEntry);
    if (!group)
        return false;
    return std::any_of(group->selectionEntries.begin(), group->selectionEntries.end(),
                       [&entry](const auto &option) { return option->id == entry.id; })
        || std::any_of(orEmpty(group->entryLinks).begin(), orEmpty(group->entryLinks).end(),
                       [&entry](const auto &link) { return link->targetId == entry.id || link->id == entry.id; });
}

// Returns empty when the unit has no resolvable entry or nothing is selected. ownerEntryId
// excludes that one entry from the walk.
SharedList<Modifier> RulesEngine::collectUnitConstraintModifiers(const Selection &unit,
                                                                 const std::optional<QString> &ownerEntryId)
{
    SharedList<Modifier> result;
    const Shared<SelectionEntry> unitEntry = getSharedEntryForSelection(unit);
    if (!unitEntry || unitEntry->id.isEmpty())
        return result;
    QSet<QString> selected;
    collectSelectedOptionIds(unit, selected);
    if (selected.isEmpty())
        return result;
    walkEntryTree(*unitEntry, [&](const SelectionEntry &entry) {
        // Only entries chosen somewhere in the roster subtree contribute.
        if (!selected.contains(entry.id) || (ownerEntryId && entry.id == *ownerEntryId))
            return;
        QSet<QString> ownConstraintIds;
        for (const auto &constraint : orEmpty(entry.constraints))
            ownConstraintIds.insert(constraint->id);
        for (const auto &modifier :
             processModifiers(entry.modifiers ? &*entry.modifiers : nullptr, &entry.modifierGroups)) {
            // Modifiers aimed at the entry's own constraints are dropped, so only effects on other
            // constraints remain.
            if (isConstraintTargetingModifier(*modifier) && !ownConstraintIds.contains(modifier->field))
                result.push_back(modifier);
        }
    });
    return result;
}

// Unlike collectUnitConstraintModifiers, this ignores what is selected and takes every entry in
// the tree into account.
QSet<QString> RulesEngine::collectSizeControlledConstraintIds(const Selection &selection)
{
    QSet<QString> ids;
    const Shared<SelectionEntry> unitEntry = getSharedEntryForSelection(selection);
    if (!unitEntry || unitEntry->id.isEmpty())
        return ids;
    walkEntryTree(*unitEntry, [&](const SelectionEntry &entry) {
        for (const auto &modifier :
             processModifiers(entry.modifiers ? &*entry.modifiers : nullptr, &entry.modifierGroups)) {
            if (isConstraintTargetingModifier(*modifier))
                ids.insert(modifier->field);
        }
    });
    return ids;
}

// Only "unit" and "model" selections are handled; sizeSelectionChanged is passed through to the
// group reconciliation.
void RulesEngine::repopulateSizeDefaults(Selection &selection, bool sizeSelectionChanged)
{
    if (selection.type != u"unit" && selection.type != u"model")
        return;
    const Shared<SelectionEntry> entry = getSharedEntryForSelection(selection);
    if (!entry || entry->id.isEmpty())
        return;
    UnitSizeServices &services = _host.unitSizeServices();
    // Group reconciliation needs both a size group and at least one controlled constraint id;
    // automatic counts are reconciled in either case.
    if (unitSizeOptionGroup(*entry)) {
        const QSet<QString> ids = collectSizeControlledConstraintIds(selection);
        if (!ids.isEmpty())
            services.reconcileSizeModelGroups(selection, *entry, ids, sizeSelectionChanged);
    }
    services.reconcileAutomaticCounts(selection);
}

} // namespace kestrine
