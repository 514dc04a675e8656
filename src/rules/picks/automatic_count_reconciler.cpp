/*
 * Brings each model stack under a unit to the bounds set by its automatic "selections"
 * constraints, after modifiers. visit walks the unit's selection tree depth-first. For each node,
 * Hosts collects the model entries reachable from the node's entry that carry such a constraint:
 * direct child entries, entry-link targets and entries inside nested groups. reconcileHost then
 * totals the matching picks and clamps the total to the effective min and max. It either adds a
 * new stack, grows the first pick or shrinks picks from the last, and calls updateChildSelections
 * so the stacks' wargear follows the new model count.
 */
#include "rules/picks/automatic_count_reconciler.h"

#include "rules/picks/count_rescaling.h"
#include "rules/engine/effective_constraints.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"
#include "rules/engine/saturating.h"
#include "rules/picks/selection_edits.h"

#include <QSet>

#include <algorithm>

namespace kestrine::AutomaticCountReconciler {

using detail::orEmpty;

namespace {

// A qualifying model entry, the id of the entry link it was reached through (empty when it is a
// direct child), and the "::"-joined ids of the groups it sits in (empty outside any group).
struct ModelHost
{
    Shared<SelectionEntry> entry;
    QString linkId;
    QString groupPath;
};

// Only constraints flagged automatic on the "selections" field are adjusted here; all other
// constraints are ignored by the reconciler.
bool isAutomaticSelections(const Constraint &constraint)
{
    return constraint.automatic && constraint.field == u"selections";
}

// Gathers the ModelHost records for one entry at a time into _result, which of() moves out to the
// caller.
class Hosts final
{
public:
    explicit Hosts(RulesHost &host) : _host(host) {}

    std::vector<ModelHost> of(const SelectionEntry &entry)
    {
        // Needed because the previous call moved _result out, leaving its contents unspecified.
        _result.clear();
        for (const auto &child : orEmpty(entry.selectionEntries))
            add(child, {}, {});
        walkLinks(orEmpty(entry.entryLinks), {});
        // A single visited set covers the whole group walk, so a group reachable along two paths
        // is walked once and a group that contains itself ends the recursion.
        QSet<QString> visited;
        walkGroups(orEmpty(entry.selectionEntryGroups), {}, visited);
        return std::move(_result);
    }

private:
    void add(const Shared<SelectionEntry> &entry, const QString &linkId, const QString &path)
    {
        // Only model entries with an id count, and only when at least one of their constraints is
        // automatic on selections.
        if (entry->id.isEmpty() || entry->type != u"model")
            return;
        const auto &constraints = orEmpty(entry->constraints);
        if (std::any_of(constraints.begin(), constraints.end(), [](const auto &c) { return isAutomaticSelections(*c); }))
            _result.push_back({entry, linkId, path});
    }

    void walkLinks(const SharedList<EntryLink> &links, const QString &path)
    {
        for (const auto &link : links) {
            // Links that resolve to a group or to nothing are skipped; the walk does not descend
            // into groups reached through links.
            const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link);
            if (const auto *target = std::get_if<Shared<SelectionEntry>>(&resolved); target && *target)
                add(*target, link->id, path);
        }
    }

    void walkGroups(const SharedList<SelectionEntryGroup> &groups, const QString &path, QSet<QString> &visited)
    {
        for (const auto &group : groups) {
            if (visited.contains(group->id))
                continue;
            visited.insert(group->id);
            // The path grows with each nesting level: group "a" holding group "b" gives "a::b" for
            // the entries of "b".
            const QString inner = path.isEmpty() ? group->id : path + u"::"_qs + group->id;
            for (const auto &entry : group->selectionEntries)
                add(entry, {}, inner);
            walkLinks(orEmpty(group->entryLinks), inner);
            walkGroups(orEmpty(group->selectionEntryGroups), inner, visited);
        }
    }

    RulesHost &_host;
    std::vector<ModelHost> _result;
};

// Gives picks of the host entry that have no group id the host's full group path, prefixed by the
// node's own group path. For example, node group "g1" and host path "g2::g3" give "g1::g2::g3".
// This keeps group-based matching and rescaling consistent for picks created without a group.
void healGroupPath(Selection &node, const ModelHost &host)
{
    if (host.groupPath.isEmpty() || !node.selections)
        return;
    const QString full = node.entryGroupId ? *node.entryGroupId + u"::"_qs + host.groupPath : host.groupPath;
    for (const auto &child : *node.selections) {
        if (pathLastSegmentIs(child->entryId, host.entry->id) && (!child->entryGroupId || child->entryGroupId->isEmpty()))
            child->entryGroupId = full;
    }
}

void reconcileHost(Selection &unit, Selection &node, const ModelHost &host)
{
    // The last segment of the node's entry path identifies picks that sit directly under this node
    // when the host came through a link.
    const QString nodeLeaf = pathLastSegment(node.entryId).toString();
    healGroupPath(node, host);
    SelectionList picks;
    // A child matches when its entry path ends in the host entry's id. For a linked host it must
    // also name the link id in its path, or have this node's entry as its parent segment, so the
    // same model reached by another route is not counted.
    for (const auto &child : roster::children(node)) {
        if (!pathLastSegmentIs(child->entryId, host.entry->id))
            continue;
        const QStringList segments = pathSegments(child->entryId);
        if (host.linkId.isEmpty() || segments.contains(host.linkId)
            || (segments.size() >= 2 && segments[segments.size() - 2] == nodeLeaf))
            picks.push_back(child);
    }
    // Saturating addition clamps at the qint64 limits instead of overflowing on very large stacks.
    qint64 current = 0;
    for (const auto &pick : picks)
        current = saturating::add(current, pick->number);
    std::optional<qint64> min;
    std::optional<qint64> max;
    // Modifiers are applied with the anchor flag set. When several constraints match, the last min
    // and the last max win, and a negative max is treated as no upper bound.
    for (const auto &c :
         processConstraintModifiers(orEmpty(host.entry->constraints), node, host.entry.get(), unit, true)) {
        if (!isAutomaticSelections(*c))
            continue;
        if (c->type == u"min")
            min = c->value;
        else if (c->type == u"max" && c->value >= 0)
            max = c->value;
    }
    if (!min && !max)
        return;
    // Max is applied before min, so min wins when they conflict. With min 3 and max 5: current 7
    // becomes 5, current 1 becomes 3, and current 4 stays 4 and returns below.
    qint64 target = current;
    if (max && target > *max)
        target = *max;
    if (min && target < *min)
        target = *min;
    if (target == current)
        return;
    auto bound = [](const std::optional<qint64> &value) { return value ? QString::number(*value) : QStringLiteral("null"); };
    qCDebug(lcRules).noquote() << u"Automatic count "_qs + host.entry->name + u" in "_qs + node.name + u": "_qs
            + QString::number(current) + u" -> "_qs + QString::number(target) + u" (min="_qs + bound(min) + u", max="_qs + bound(max)
            + u")"_qs;
    // When no matching pick exists, one new stack of the target size is created under the host's
    // group path, with the unit as the top-level selection.
    if (picks.empty()) {
        AddSelectionOptions add;
        add.selectionEntryGroupId = host.groupPath;
        add.numberToAdd = target;
        add.topLevelSection = &unit;
        addSelectionToSelection(node, host.entry, add);
        return;
    }
    // All growth goes to the first pick, and its wargear is moved by the same difference.
    if (target > current) {
        const qint64 difference = target - current;
        picks.front()->number = saturating::add(picks.front()->number, difference);
        updateChildSelections(*picks.front(), *host.entry, difference);
        return;
    }
    // Shrinking takes from the last pick backward. With picks of 3 and 2 and target 1: the last
    // pick loses 2 and reaches 0, then the first loses 2 and keeps 1, with its wargear reduced by
    // 2.
    qint64 remaining = current - target;
    for (auto it = picks.rbegin(); it != picks.rend() && remaining > 0; ++it) {
        const SelectionPtr &pick = *it;
        const qint64 take = std::min(pick->number, remaining);
        pick->number -= take;
        remaining -= take;
        // A pick that drops to zero is erased from the node rather than rescaled, so its wargear
        // goes with it.
        if (pick->number > 0) {
            updateChildSelections(*pick, *host.entry, -take);
        } else if (node.selections) {
            auto &children = *node.selections;
            if (const auto found = std::find(children.begin(), children.end(), pick); found != children.end())
                children.erase(found);
        }
    }
}

// The node's own stacks are reconciled before recursing, so the recursion sees stacks that were
// just added and skips those just erased. Children are copied into a local list before the loop.
void visit(RulesHost &rules, Hosts &hosts, Selection &unit, Selection &node)
{
    // Nodes whose entry cannot be resolved, or resolves with an empty id, are not reconciled but
    // are still descended into.
    const Shared<SelectionEntry> entry = rules.getSharedEntryForSelection(node);
    if (entry && !entry->id.isEmpty()) {
        for (const auto &host : hosts.of(*entry))
            reconcileHost(unit, node, host);
    }
    const SelectionList children = roster::children(node);
    for (const auto &child : children)
        visit(rules, hosts, unit, *child);
}

} // namespace

// Uses the host installed for the current thread; the unit is both the top-level selection for
// constraint evaluation and the first node visited.
void reconcile(Selection &unit)
{
    RulesHost &host = rulesHost();
    Hosts hosts(host);
    visit(host, hosts, unit, unit);
}

} // namespace kestrine::AutomaticCountReconciler
