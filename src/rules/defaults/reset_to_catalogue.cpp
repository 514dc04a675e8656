/*
 * Rebuilds a selection tree from its catalogue entries. Each node's categories, visible profiles,
 * visible rules and deduplicated costs are refreshed. Sibling selections with the same entry and
 * group are folded into one. Visibility of profiles is judged against the node itself, while
 * visibility of rules is judged against the top-level selection passed down through the recursion.
 * Nodes whose entry cannot be found are left untouched, along with their subtrees.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/attachment_marker.h"
#include "rules/engine/category_reconcile.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_logging.h"

#include "gamedata/selection.h"

namespace kestrine {

using detail::orEmpty;

namespace {

// Builds a new Profile, so later edits to the selection's profile leave the catalogue's profile
// alone. Characteristics are rebuilt from their name, type and value; modifiers and modifier
// groups are assigned as they stand.
ProfilePtr freshCopy(const Profile &profile)
{
    auto copy = std::make_shared<Profile>();
    copy->name = profile.name;
    copy->typeId = profile.typeId;
    copy->typeName = profile.typeName;
    copy->hidden = profile.hidden;
    copy->id = profile.id;
    copy->modifiers = profile.modifiers;
    copy->modifierGroups = profile.modifierGroups;
    copy->characteristics.reserve(profile.characteristics.size());
    for (const auto &characteristic : profile.characteristics)
        copy->characteristics.emplace_back(characteristic.name, characteristic.typeId, characteristic.value);
    return copy;
}

} // namespace

// The selection is its own top-level node, so rule visibility anywhere in its subtree is judged
// against it.
void RulesEngine::resetSelectionToCatalogState(Selection &selection)
{
    resetToCatalogState(selection, selection);
}

// Uses the entry's own rules unless a rule infoLink points somewhere those rules do not cover.
// Example: own rules {R1} with a link to R1 returns {R1} directly, while a link to R2 forces a
// full resolve through the shared rules and profiles.
SharedList<Rule> RulesEngine::currentCatalogueRules(const SelectionEntry &entry)
{
    const SharedList<Rule> &own = orEmpty(entry.rules);
    if (orEmpty(entry.infoLinks).empty())
        return own;
    QSet<QString> ids;
    for (const auto &rule : own)
        ids.insert(rule->id);
    const bool linksOther = std::any_of(entry.infoLinks->begin(), entry.infoLinks->end(), [&](const auto &link) {
        return link->type == u"rule" && !isAttachmentMarkerName(link->name) && !ids.contains(link->targetId)
            && !ids.contains(link->id);
    });
    if (!linksOther)
        return own;
    SharedInfoSources sources;
    sources.profiles = &_host.sharedProfiles;
    sources.selectionEntries = _host.sharedSelectionEntries.get();
    sources.infoGroups = &_host.sharedInfoGroups;
    sources.rules = &_host.sharedRules;
    return orEmpty(resolveProfiles(entry, sources)->rules);
}

void RulesEngine::resetToCatalogState(Selection &selection, const Selection &topLevelSelection)
{
    // An unknown entry leaves this node and its whole subtree unchanged.
    const Shared<SelectionEntry> entry = entryForSelection(selection);
    if (!entry)
        return;
    CategoryReconcile::reconcileCategories(selection, *entry);

    // An entry with no profiles of its own may still gain them through links, so resolution is
    // tried as a fallback.
    SharedList<Profile> profiles = orEmpty(entry->profiles);
    if (profiles.empty()) {
        SharedInfoSources sources;
        sources.profiles = &_host.sharedProfiles;
        sources.selectionEntries = _host.sharedSelectionEntries.get();
        sources.infoGroups = &_host.sharedInfoGroups;
        sources.rules = &_host.sharedRules;
        profiles = orEmpty(resolveProfiles(*entry, sources)->profiles);
    }
    // Profiles are replaced only when the selection already has a profile list and the catalogue
    // yields at least one profile; otherwise the existing ones stay.
    if (selection.profiles && !profiles.empty()) {
        ProfileList refilled;
        for (const auto &profile : profiles) {
            if (!isEntryHidden(profile.get(), &selection))
                refilled.push_back(freshCopy(*profile));
        }
        *selection.profiles = std::move(refilled);
    }

    SharedList<Rule> rules;
    for (const auto &rule : currentCatalogueRules(*entry)) {
        if (!isEntryHidden(rule.get(), &topLevelSelection))
            rules.push_back(rule);
    }
    // Rules are always replaced, even with an empty list.
    selection.rules = std::move(rules);

    if (entry->costs) {
        SharedList<Cost> costs;
        QSet<QString> types;
        // When the catalogue repeats a cost type, the first entry wins and later ones are logged
        // and dropped.
        for (const auto &cost : *entry->costs) {
            if (types.contains(cost->typeId)) {
                qCWarning(lcRules).noquote() << u"Duplicate cost detected in catalogue for "_qs + selection.name
                        + QStringLiteral(": typeId=") + cost->typeId + QStringLiteral(", deduplicating");
                continue;
            }
            types.insert(cost->typeId);
            auto copy = std::make_shared<Cost>();
            copy->name = cost->name;
            copy->typeId = cost->typeId;
            copy->value = cost->value;
            costs.push_back(copy);
        }
        selection.costs = std::move(costs);
    }

    if (selection.selections) {
        auto &children = *selection.selections;
        QHash<QString, Selection *> firstOfKey;
        SelectionList merged;
        for (const auto &child : children) {
            // Key is entry id plus group id, with an empty group when there is none. Two children
            // keyed "A|g" with numbers 1 and 2 become one child of number 3. The second child's
            // own sub-selections are dropped with it.
            const QString key = child->entryId + u'|' + child->entryGroupId.value_or(QString());
            if (Selection *first = firstOfKey.value(key)) {
                first->number += child->number;
                continue;
            }
            firstOfKey.insert(key, child.get());
            merged.push_back(child);
        }
        children = std::move(merged);
        // Iterates a copy of the list, so the loop does not depend on the vector while each child
        // recurses.
        for (const auto &child : SelectionList(children))
            resetToCatalogState(*child, topLevelSelection);
    }
}

} // namespace kestrine
