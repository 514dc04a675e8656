/*
 * Flattens modifier groups into plain modifiers, and identifies modifiers tied to show/hide option
 * toggles. processModifiers copies an element's modifiers and appends each member of its "and" or
 * untyped groups, with the group's conditions and repeats merged in; flattenedCopy stores that
 * result in a copy of an entry. visibilityToggleEntryIds collects, on first use, the ids reachable
 * from shared entries named Show/Hide Options, and modifierGatedOnVisibilityToggle checks whether
 * any of a modifier's conditions names one of them. applyHardCodedCases edits one shared entry in
 * place.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/rules_logging.h"

namespace kestrine {

namespace {

// Returns a new list with first's items followed by second's.
template <typename T> SharedList<T> joined(const SharedList<T> &first, const SharedList<T> &second)
{
    SharedList<T> result = first;
    result.insert(result.end(), second.begin(), second.end());
    return result;
}

template <typename T> const SharedList<T> &orEmpty(const OptionalList<T> &list)
{
    static const SharedList<T> empty;
    return list ? *list : empty;
}

// Builds a standalone copy of a group member whose conditions and condition groups are its own
// followed by the group's. Repeats merge the same way; when both are empty, the member's repeats
// are kept as they are.
Shared<Modifier> groupMember(const Modifier &member, const ModifierGroup &group)
{
    auto modifier = std::make_shared<Modifier>();
    modifier->type = member.type;
    modifier->value = member.value;
    modifier->field = member.field;
    modifier->affects = member.affects;
    modifier->scope = member.scope;
    modifier->join = member.join;
    modifier->arg = member.arg;
    modifier->position = member.position;
    // Lists that are empty after merging stay unset rather than holding an empty list.
    if (auto conditions = joined(orEmpty(member.conditions), group.conditions); !conditions.empty())
        modifier->conditions = std::move(conditions);
    if (auto groups = joined(orEmpty(member.conditionGroups), group.conditionGroups); !groups.empty())
        modifier->conditionGroups = std::move(groups);
    if (auto repeats = joined(orEmpty(member.repeats), orEmpty(group.repeats)); !repeats.empty())
        modifier->repeats = std::move(repeats);
    else
        modifier->repeats = member.repeats;
    return modifier;
}

// Sets found when any condition at any depth names one of ids; it never sets found back to false,
// so callers start with false.
void collectConditionChildIds(const ConditionGroup &group, const QSet<QString> &ids, bool &found)
{
    for (const auto &condition : group.conditions) {
        if (ids.contains(condition->childId))
            found = true;
    }
    for (const auto &nested : group.conditionGroups)
        collectConditionChildIds(*nested, ids, found);
}

// Adds every entry id, link id and link target in the group and in its nested groups at any depth.
void addGroupToggleIds(const SelectionEntryGroup &group, QSet<QString> &ids)
{
    for (const auto &entry : group.selectionEntries)
        ids.insert(entry->id);
    for (const auto &link : orEmpty(group.entryLinks)) {
        ids.insert(link->id);
        ids.insert(link->targetId);
    }
    for (const auto &nested : orEmpty(group.selectionEntryGroups))
        addGroupToggleIds(*nested, ids);
}

// Gathers every id a toggle entry can select: its links (id and target), the entries under those
// links, its child entries and everything inside its groups.
void addToggleIds(const SelectionEntry &entry, QSet<QString> &ids)
{
    for (const auto &link : orEmpty(entry.entryLinks)) {
        ids.insert(link->id);
        ids.insert(link->targetId);
        for (const auto &child : link->selectionEntries)
            ids.insert(child->id);
    }
    for (const auto &child : orEmpty(entry.selectionEntries))
        ids.insert(child->id);
    for (const auto &group : orEmpty(entry.selectionEntryGroups))
        addGroupToggleIds(*group, ids);
}

} // namespace

SharedList<Modifier> RulesEngine::processModifiers(const SharedList<Modifier> *modifiers,
                                                   const SharedList<ModifierGroup> *groups)
{
    SharedList<Modifier> result;
    if (modifiers)
        result = *modifiers;
    if (!groups)
        return result;
    for (const auto &group : *groups) {
        // Groups with any other explicit type, e.g. "or", are dropped entirely.
        if (group->type && *group->type != u"and")
            continue;
        for (const auto &member : group->modifiers)
            result.push_back(groupMember(*member, *group));
    }
    return result;
}

Shared<SelectionEntry> RulesEngine::flattenedCopy(const SelectionEntry &entry)
{
    return copyWith(entry, [](SelectionEntry &copy) {
        copy.modifiers = processModifiers(copy.modifiers ? &*copy.modifiers : nullptr,
                                          &copy.modifierGroups);
        copy.modifierGroups.clear();
    });
}

// Built on first use and cached in _visibilityToggleIds; later calls return the cached set.
const QSet<QString> &RulesEngine::visibilityToggleEntryIds()
{
    if (!_visibilityToggleIds) {
        QSet<QString> ids;
        const auto collectFrom = [&ids](const SharedList<SelectionEntry> &entries) {
            for (const auto &entry : entries) {
                if (entry->name == u"Show/Hide Options")
                    addToggleIds(*entry, ids);
            }
        };
        collectFrom(*_host.sharedSelectionEntries);
        // Game-system shared entries are searched too when a game system is loaded.
        if (const auto &gameSystem = _host.gameSystem().value())
            collectFrom(gameSystem->sharedSelectionEntries);
        _visibilityToggleIds = std::move(ids);
    }
    return *_visibilityToggleIds;
}

bool RulesEngine::modifierGatedOnVisibilityToggle(const Modifier &modifier)
{
    const QSet<QString> &ids = visibilityToggleEntryIds();
    // With no toggle entries, no modifier counts as gated.
    if (ids.isEmpty())
        return false;
    bool found = false;
    for (const auto &condition : orEmpty(modifier.conditions)) {
        if (ids.contains(condition->childId))
            found = true;
    }
    for (const auto &group : orEmpty(modifier.conditionGroups))
        collectConditionChildIds(*group, ids, found);
    return found;
}

// Removes one named weapon link from a named sergeant entry in a named squad group. Each step
// stops silently when its entry or group is not found or the group has no id, and only the first
// matching sergeant is changed.
void RulesEngine::applyHardCodedCases()
{
    Shared<SelectionEntry> squad;
    for (const auto &entry : *_host.sharedSelectionEntries) {
        if (entry->name == u"Intercessor Squad") {
            squad = entry;
            break;
        }
    }
    if (!squad)
        return;
    Shared<SelectionEntryGroup> intercessors;
    for (const auto &group : orEmpty(squad->selectionEntryGroups)) {
        if (group->name == u"Intercessors") {
            intercessors = group;
            break;
        }
    }
    if (!intercessors || intercessors->id.isEmpty())
        return;
    for (const auto &entry : intercessors->selectionEntries) {
        if (entry->name != u"Intercessor Sergeant")
            continue;
        // The one change made to game data in place. The element was created mutable by its
        // reader; it is held through read-only handles everywhere else.
        auto &sergeant = const_cast<SelectionEntry &>(*entry);
        if (sergeant.entryLinks) {
            std::erase_if(*sergeant.entryLinks, [](const Shared<EntryLink> &link) {
                return link->name == u"Astartes Grenade Launcher";
            });
        }
        qCDebug(lcRules) << "Removed Astartes Grenade Launcher from Sergeant options";
        return;
    }
}

} // namespace kestrine
