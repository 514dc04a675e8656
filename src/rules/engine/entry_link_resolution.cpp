/*
 * Resolves entry links into the shared entries or groups they target, returning either the target
 * itself or a copy with the link's own category links, modifiers, constraints, costs, profiles and
 * children merged in after the target's. getSelectionEntryFromEntryLink finds the target through
 * entryIndex() or the shared group index and resolves nested links recursively; resolveEntryLink
 * narrows its result to an entry. populateSelectionEntryFromEntryLink merges in the same way, but
 * against a given candidate list, and also pulls in profiles and rules reached through the link's
 * info links. Each group lookup goes through sharedGroupIndex(), which refreshes from the host's
 * groups first.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/list_helpers.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/rules_logging.h"
#include "rules/engine/unresolved_entries.h"

namespace kestrine {

using detail::concat;
using detail::orEmpty;

namespace {

// The target's category links, demoted to non-primary when the link brings a primary one,
// followed by the link's.
SharedList<CategoryLink> mergedCategoryLinks(const OptionalList<CategoryLink> &target,
                                             const SharedList<CategoryLink> &fromLink)
{
    // Starts from the target's links, or an empty list when it has none. When the link brings no
    // links, the target's list is returned unchanged.
    SharedList<CategoryLink> result = orEmpty(target);
    if (fromLink.empty())
        return result;
    // Example: target [A primary, B] and link [C primary] give [A', B', C], where A' and B' are
    // fresh links.
    const bool linkHasPrimary = std::any_of(fromLink.begin(), fromLink.end(),
                                            [](const auto &category) { return category->primary; });
    if (linkHasPrimary) {
        for (auto &category : result) {
            // A new object replaces the shared pointer rather than editing it, so the target
            // entry's own CategoryLink objects stay untouched. Only targetId, id and name are
            // copied, so every other field, primary included, keeps the CategoryLink default.
            auto demoted = std::make_shared<CategoryLink>();
            demoted->targetId = category->targetId;
            demoted->id = category->id;
            demoted->name = category->name;
            category = demoted;
        }
    }
    result.insert(result.end(), fromLink.begin(), fromLink.end());
    return result;
}

// Absent and empty condition lists count alike, so a modifier passes only when it has neither
// conditions nor condition groups.
bool isUnconditional(const Modifier &modifier)
{
    return (!modifier.conditions || modifier.conditions->empty())
        && (!modifier.conditionGroups || modifier.conditionGroups->empty());
}

// Scans the modifiers in list order and acts only on the first unconditional "set" on the name
// field; later matches are never looked at. With no match, or when that value is empty, the same
// shared object is returned; otherwise a copy carries the new name.
template <typename T> Shared<T> withNameModifier(const Shared<T> &result)
{
    for (const auto &modifier : orEmpty(result->modifiers)) {
        if (modifier->type != u"set" || modifier->field != u"name" || !isUnconditional(*modifier))
            continue;
        if (modifier->value.isEmpty())
            return result;
        return copyWith(*result, [&modifier](T &copy) { copy.name = modifier->value; });
    }
    return result;
}

// Debug output of constraints and modifiers, limited to links carrying the one name compared
// below; every other link returns at once.
void traceLink(const EntryLink &link, const OptionalList<Constraint> &constraints,
               const OptionalList<Modifier> &modifiers)
{
    if (link.name != u"Inferno Pistol")
        return;
    for (const auto &constraint : orEmpty(constraints))
        qCDebug(lcRules).noquote() << "Constraint:" << constraint->type << constraint->field
                                   << constraint->value;
    for (const auto &modifier : orEmpty(modifiers))
        qCDebug(lcRules).noquote() << "Modifier:" << modifier->type << modifier->field
                                   << modifier->value;
}

// Walks the shared entries through three fixed names in turn: a top entry, one of its groups, and
// one of that group's subgroups. It then looks in that subgroup's entries for the target id. If
// any level is missing, the result is nullptr.
Shared<SelectionEntry> findTwinStormBolter(const SharedList<SelectionEntry> &entries,
                                           const QString &targetId)
{
    // Returns the first item with that name, or an empty pointer of the list's element type.
    const auto byName = [](const auto &list, const char16_t *name) {
        for (const auto &item : list) {
            if (item->name == name)
                return item;
        }
        return std::decay_t<decltype(list.front())>();
    };
    const auto dreadnought = byName(entries, u"Redemptor Dreadnought");
    if (!dreadnought)
        return nullptr;
    const auto wargear = byName(orEmpty(dreadnought->selectionEntryGroups), u"Wargear");
    if (!wargear)
        return nullptr;
    const auto option = byName(orEmpty(wargear->selectionEntryGroups), u"Weapon Option 3");
    if (!option)
        return nullptr;
    for (const auto &entry : option->selectionEntries) {
        if (entry->id == targetId)
            return entry;
    }
    return nullptr;
}

} // namespace

// With groupOnly, the search starts from a placeholder group. Otherwise it takes the first entry
// listed under the target id, or a placeholder entry when none is listed.
EntryOrGroup RulesEngine::getSelectionEntryFromEntryLink(const EntryLink &link, bool allowGroups,
                                                         bool groupOnly)
{
    const SharedList<SelectionEntry> &entries = *_host.sharedSelectionEntries;
    EntryOrGroup target;
    if (groupOnly) {
        target = Shared<SelectionEntryGroup>(makeUnresolvedGroup(QStringLiteral("Default Entry")));
    } else {
        Shared<SelectionEntry> found;
        const EntryIndex &index = entryIndex();
        if (const auto listed = index.constFind(link.targetId); listed != index.cend() && !listed->empty())
            found = listed->front();
        if (!found)
            found = makeUnresolvedEntry();
        // Applies only when the found entry carries the name compared here and the link carries
        // the other. A fixed-path search then replaces the found entry, if that search finds the
        // target id.
        if (found->name == u"Default Entry" && link.name == u"Twin Storm Bolter") {
            if (auto fixed = findTwinStormBolter(entries, link.targetId))
                found = fixed;
        }
        target = found;
    }

    // An empty id is treated as unresolved. If groups are allowed, a shared group listed under the
    // target id takes its place.
    const bool targetIdEmpty = std::visit([](const auto &item) { return item->id.isEmpty(); }, target);
    if (targetIdEmpty && (allowGroups || groupOnly)) {
        if (Shared<SelectionEntryGroup> group = sharedGroupIndex().listed(link.targetId))
            target = group;
    }

    const bool hasChildLinks = !link.entryLinks.empty();
    SharedList<SelectionEntry> childEntries;
    SharedList<SelectionEntryGroup> childGroups;
    // Child links are resolved with groups allowed. Results whose id is empty are dropped, so
    // unresolved children add nothing.
    for (const auto &child : link.entryLinks) {
        const EntryOrGroup resolved = getSelectionEntryFromEntryLink(*child, true);
        if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved)) {
            if (!(*entry)->id.isEmpty())
                childEntries.push_back(*entry);
        } else if (const auto &group = std::get<Shared<SelectionEntryGroup>>(resolved);
                   !group->id.isEmpty()) {
            childGroups.push_back(group);
        }
    }

    // When the link adds none of these, no merge is needed and the target's shared object is
    // passed on. Only a name modifier can still cause a copy.
    const bool quick = link.modifiers.empty() && link.modifierGroups.empty()
        && link.categoryLinks.empty() && link.constraints.empty() && link.costs.empty()
        && link.profiles.empty() && link.selectionEntryGroups.empty()
        && link.selectionEntries.empty() && !hasChildLinks;

    EntryOrGroup result;
    if (const auto *entryTarget = std::get_if<Shared<SelectionEntry>>(&target)) {
        const SelectionEntry &entry = **entryTarget;
        if (quick) {
            result = withNameModifier(*entryTarget);
        } else {
            // On the copy, the link's modifiers, modifier groups and constraints follow the
            // target's. The copy's category links come from mergedCategoryLinks().
            result = withNameModifier(copyWith(entry, [&](SelectionEntry &copy) {
                copy.categoryLinks = mergedCategoryLinks(entry.categoryLinks, link.categoryLinks);
                copy.modifiers = concat(orEmpty(entry.modifiers), link.modifiers);
                copy.modifierGroups = concat(entry.modifierGroups, link.modifierGroups);
                copy.constraints = concat(orEmpty(entry.constraints), link.constraints);
                // A link cost replaces each target cost of the same typeId. Example: target [pts
                // 10, pl 1] with link [pts 15] gives [pl 1, pts 15].
                if (!link.costs.empty()) {
                    SharedList<Cost> costs;
                    for (const auto &cost : orEmpty(entry.costs)) {
                        const bool replaced =
                            std::any_of(link.costs.begin(), link.costs.end(),
                                        [&cost](const auto &own) { return own->typeId == cost->typeId; });
                        if (!replaced)
                            costs.push_back(cost);
                    }
                    costs.insert(costs.end(), link.costs.begin(), link.costs.end());
                    copy.costs = std::move(costs);
                }
                // Profiles and child lists are rebuilt only when the link contributes to them.
                // Children are ordered as the target's first, then resolved child links, then the
                // link's own.
                if (!link.profiles.empty())
                    copy.profiles = concat(orEmpty(entry.profiles), link.profiles);
                if (hasChildLinks || !link.selectionEntries.empty())
                    copy.selectionEntries = concat(concat(orEmpty(entry.selectionEntries), childEntries),
                                                   link.selectionEntries);
                if (hasChildLinks || !link.selectionEntryGroups.empty())
                    copy.selectionEntryGroups =
                        concat(concat(orEmpty(entry.selectionEntryGroups), childGroups),
                               link.selectionEntryGroups);
            }));
        }
    } else {
        const auto &groupTarget = std::get<Shared<SelectionEntryGroup>>(target);
        const SelectionEntryGroup &group = *groupTarget;
        if (quick) {
            result = withNameModifier(groupTarget);
        } else {
            // Merges onto a group in the same way as onto an entry, except that costs and profiles
            // are left as the group has them.
            result = withNameModifier(copyWith(group, [&](SelectionEntryGroup &copy) {
                copy.categoryLinks = mergedCategoryLinks(group.categoryLinks, link.categoryLinks);
                copy.modifiers = concat(orEmpty(group.modifiers), link.modifiers);
                copy.modifierGroups = concat(orEmpty(group.modifierGroups), link.modifierGroups);
                copy.constraints = concat(orEmpty(group.constraints), link.constraints);
                if (hasChildLinks || !link.selectionEntries.empty())
                    copy.selectionEntries =
                        concat(concat(group.selectionEntries, childEntries), link.selectionEntries);
                if (hasChildLinks || !link.selectionEntryGroups.empty())
                    copy.selectionEntryGroups =
                        concat(concat(orEmpty(group.selectionEntryGroups), childGroups),
                               link.selectionEntryGroups);
            }));
        }
    }

    std::visit([&link](const auto &item) { traceLink(link, item->constraints, item->modifiers); },
               result);
    return result;
}

// std::get throws std::bad_variant_access when the resolution yields a group. findChild in
// entry_lookup.cpp catches such exceptions.
Shared<SelectionEntry> RulesEngine::resolveEntryLink(const EntryLink &link)
{
    return std::get<Shared<SelectionEntry>>(getSelectionEntryFromEntryLink(link));
}

// The target is the first candidate whose id equals the link's target id. With no match, a
// placeholder entry is returned.
Shared<SelectionEntry> RulesEngine::populateSelectionEntryFromEntryLink(
    const EntryLink &link, const SharedList<SelectionEntry> &candidates,
    const SharedList<InfoGroup> *sharedInfoGroups, const SharedList<Profile> *sharedProfiles,
    const SharedList<Rule> *sharedRules)
{
    Shared<SelectionEntry> target;
    for (const auto &candidate : candidates) {
        if (candidate->id == link.targetId) {
            target = candidate;
            break;
        }
    }
    if (!target)
        return makeUnresolvedEntry();
    const SelectionEntry &entry = *target;

    // Info links are resolved through a temporary entry that holds only id, name, type and the
    // link's info links, so resolveProfiles sees only what the link adds. Null source pointers
    // fall back to the host's shared lists, while entries always come from the candidates.
    Shared<SelectionEntry> fromInfoLinks;
    if (!link.infoLinks.empty()) {
        SelectionEntry temporary;
        temporary.id = entry.id;
        temporary.name = entry.name;
        temporary.type = entry.type;
        temporary.infoLinks = link.infoLinks;
        SharedInfoSources sources;
        sources.profiles = sharedProfiles ? sharedProfiles : &_host.sharedProfiles;
        sources.selectionEntries = &candidates;
        sources.infoGroups = sharedInfoGroups ? sharedInfoGroups : &_host.sharedInfoGroups;
        sources.rules = sharedRules ? sharedRules : &_host.sharedRules;
        fromInfoLinks = resolveProfiles(temporary, sources);
    }

    auto result = copyWith(entry, [&](SelectionEntry &copy) {
        copy.categoryLinks = mergedCategoryLinks(entry.categoryLinks, link.categoryLinks);
        const SharedList<Modifier> *ownModifiers = entry.modifiers ? &*entry.modifiers : nullptr;
        // The entry's and the link's modifiers each pass through processModifiers with their own
        // groups and are then concatenated. The copy keeps no modifier groups of its own.
        copy.modifiers = concat(processModifiers(ownModifiers, &entry.modifierGroups),
                                processModifiers(&link.modifiers, &link.modifierGroups));
        copy.modifierGroups.clear();
        copy.constraints = concat(orEmpty(entry.constraints), link.constraints);
        copy.entryLinks = concat(orEmpty(entry.entryLinks), link.entryLinks);
        copy.costs = concat(orEmpty(entry.costs), link.costs);

        // Entry and link profiles are kept as they are. Profiles reached through info links are
        // added only when their id is not already held, e.g. held [p1, p2] and info [p2, p3] give
        // [p1, p2, p3].
        SharedList<Profile> profiles = concat(orEmpty(entry.profiles), link.profiles);
        if (fromInfoLinks) {
            QSet<QString> heldIds;
            for (const auto &profile : profiles)
                heldIds.insert(profile->id);
            for (const auto &profile : orEmpty(fromInfoLinks->profiles)) {
                if (!heldIds.contains(profile->id))
                    profiles.push_back(profile);
            }
        }
        copy.profiles = std::move(profiles);

        if (!link.infoLinks.empty())
            copy.infoLinks = concat(orEmpty(entry.infoLinks), link.infoLinks);

        // Rules from info links are deduplicated by name, not by id, and are appended after the
        // entry's own rules.
        if (fromInfoLinks) {
            SharedList<Rule> rules = orEmpty(entry.rules);
            QSet<QString> heldNames;
            for (const auto &rule : rules)
                heldNames.insert(rule->name);
            for (const auto &rule : orEmpty(fromInfoLinks->rules)) {
                if (!heldNames.contains(rule->name))
                    rules.push_back(rule);
            }
            copy.rules = std::move(rules);
        }
        if (!link.selectionEntries.empty())
            copy.selectionEntries = concat(orEmpty(entry.selectionEntries), link.selectionEntries);
        // Associations are set only when the entry or the link has some. When only one side has
        // them, the other counts as empty.
        if (entry.associations || link.associations)
            copy.associations = concat(orEmpty(entry.associations), orEmpty(link.associations));
        // getSharedEntryByPathSegments matches this field against the preceding path segment to
        // choose among entries that share an id.
        copy.entryLinkid = link.id;
    });

    // modifiers was assigned in the copy above, so it is present when dereferenced here.
    if (result->name.isEmpty()) {
        const auto conditional = std::count_if(
            result->modifiers->begin(), result->modifiers->end(),
            [](const auto &modifier) { return modifier->conditions && !modifier->conditions->empty(); });
        qCDebug(lcRules).noquote().nospace()
            << "Empty-name entry resolved: " << orEmpty(result->constraints).size()
            << " constraints, " << orEmpty(result->profiles).size() << " profiles, "
            << orEmpty(result->selectionEntries).size() << " entries, "
            << orEmpty(result->entryLinks).size() << " links, " << conditional
            << " conditional modifiers";
    }
    return result;
}

// Refreshes the index from the host's group list on every call before handing it out.
const SharedGroupIndex &RulesEngine::sharedGroupIndex()
{
    _groupIndex.refresh(_host.sharedSelectionEntryGroups);
    return _groupIndex;
}

// Returns a placeholder group for unknown ids; callers recognise it by its empty id.
Shared<SelectionEntryGroup> RulesEngine::getSelectionEntryGroupFromId(const QString &id)
{
    if (Shared<SelectionEntryGroup> group = sharedGroupIndex().listed(id))
        return group;
    return makeUnresolvedGroup(QStringLiteral("Default Group"));
}

// Follows only links of type selectionEntryGroup. Each target id is recorded before the lookup, so
// within one visited set a target is tried at most once, even when it does not resolve. An
// unresolved target yields nullptr.
Shared<SelectionEntryGroup> RulesEngine::resolveSharedGroupLink(const EntryLink &link,
                                                                QSet<QString> &visitedGroupIds)
{
    if (link.type != u"selectionEntryGroup")
        return nullptr;
    if (visitedGroupIds.contains(link.targetId))
        return nullptr;
    visitedGroupIds.insert(link.targetId);
    auto group = getSelectionEntryGroupFromId(link.targetId);
    return group->id.isEmpty() ? nullptr : group;
}

} // namespace kestrine
