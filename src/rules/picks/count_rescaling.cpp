/*
 * Helpers that keep a unit's picks consistent after numbers or visibility change. assessHidden
 * prunes picks that have become hidden, resolving each pick's ancestors, own entry and option
 * group through the host. scaleContentsWithOption rescales a pick's subtree in proportion to its
 * new count. updateChildSelections moves a model stack's wargear by the change in models, group by
 * group, and hands split weapon groups to SplitPickScaling. childrenByEntryGroup and
 * isUpgradeChild supply the grouping and the upgrade test that updateChildSelections relies on.
 */
#include "rules/picks/count_rescaling.h"

#include "rules/engine/installed_host.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/picks/pick_limits.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_engine.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/saturating.h"
#include "rules/picks/split_pick_scaling.h"

#include <QSet>

#include <cmath>

namespace kestrine {

using detail::orEmpty;

namespace {

// The group ids a search has entered: its own, and those a walk of the shared groups entered
// before it when that walk is known from the host's index.
class EnteredGroups final
{
public:
    explicit EnteredGroups(const SharedGroupIndex *walkedBefore = nullptr)
        : _walkedBefore(walkedBefore)
    {
    }
    // An id counts as entered when the index's walk passes through it or this search entered it,
    // so findGroup skips groups the index already accounts for.
    [[nodiscard]] bool contains(const QString &id) const
    {
        return (_walkedBefore && _walkedBefore->walksThrough(id)) || _own.contains(id);
    }
    void insert(const QString &id) { _own.insert(id); }

private:
    const SharedGroupIndex *_walkedBefore;
    QSet<QString> _own;
};

// Depth-first search for a group id; the first match wins. Every group it passes is marked
// entered, including the match, so a later search that shares visited skips groups already
// searched.
const SelectionEntryGroup *findGroup(const SharedList<SelectionEntryGroup> &groups, const QString &id,
                                     EnteredGroups &visited)
{
    for (const auto &group : groups) {
        if (visited.contains(group->id))
            continue;
        visited.insert(group->id);
        if (group->id == id)
            return group.get();
        if (const auto *found = findGroup(orEmpty(group->selectionEntryGroups), id, visited))
            return found;
    }
    return nullptr;
}

class HiddenPicks final
{
public:
    HiddenPicks(RulesHost &host, Selection &unit, const SharedList<SelectionEntryGroup> &sharedGroups)
        : _host(host), _unit(unit), _sharedGroups(sharedGroups)
    {
        // The index is used only when it was built for this very shared group list; otherwise
        // isHidden falls back to searching the list with findGroup.
        if (const SharedGroupIndex &index = host.rules().sharedGroupIndex(); index.isFor(sharedGroups))
            _index = &index;
    }

    // Iterates from the back so erasing a child does not shift children not yet visited. Each
    // child is held in a local pointer while it is recursed into and then tested, so descendants
    // are removed before their parent. The force-count memo is cleared after every removal because
    // cached counts no longer match the tree.
    bool removeBelow(Selection &node)
    {
        if (!node.selections)
            return false;
        bool removed = false;
        for (auto index = qsizetype(node.selections->size()) - 1; index >= 0; --index) {
            const SelectionPtr child = (*node.selections)[index];
            // The recursive call comes first in the expression, so it still runs once removed is
            // already true.
            removed = removeBelow(*child) || removed;
            if (isHidden(*child)) {
                auto &children = *node.selections;
                if (const auto found = std::find(children.begin(), children.end(), child); found != children.end())
                    children.erase(found);
                _host.rules().forceCountMemo().clear();
                removed = true;
            }
        }
        return removed;
    }

private:
    bool hidden(const Subject &subject) { return _host.isEntryHidden(subject, &_unit, true); }

    // Checks in order: the pick's own hidden flag, each ancestor entry named by its path, its own
    // entry, and its option group. The first one found hidden decides the result.
    bool isHidden(const Selection &node)
    {
        if (node.hidden.value_or(false))
            return true;
        const QStringList segments = pathSegments(node.entryId);
        SharedList<SelectionEntry> ancestors;
        // Stops before the last segment, which is the pick's own entry; for "a::b::c" the prefixes
        // ending at "a" and "b" are checked.
        for (qsizetype index = 0; index + 1 < segments.size(); ++index) {
            const Shared<SelectionEntry> ancestor = _host.getSharedEntryByPathSegments(segments, index);
            if (!ancestor || ancestor->id.isEmpty())
                continue;
            ancestors.push_back(ancestor);
            if (hidden(ancestor.get()))
                return true;
        }
        const SelectionEntryGroup *group = nullptr;
        if (node.entryGroupId) {
            const QString groupId = pathLastSegment(*node.entryGroupId).toString();
            // The walk of the shared groups is the same for every id: the index holds where it
            // finds each one, and a search that found nothing there entered all the walk did.
            EnteredGroups visited(_index);
            // With an index, the shared groups are a lookup. Ancestors' own groups are then
            // searched with visited seeded from the index walk, so groups already covered there
            // are skipped.
            group = _index ? _index->walked(groupId) : findGroup(_sharedGroups, groupId, visited);
            for (const auto &ancestor : ancestors) {
                if (group)
                    break;
                group = findGroup(orEmpty(ancestor->selectionEntryGroups), groupId, visited);
            }
        }
        Shared<SelectionEntry> own = _host.getSharedEntryForSelection(node);
        // When the host cannot resolve the pick's own entry, it is looked up by its leaf id among
        // the group's direct entries.
        if ((!own || own->id.isEmpty()) && group && !group->id.isEmpty()) {
            const QString leaf = pathLastSegment(node.entryId).toString();
            // Cleared so an entry with an empty id is never tested for hiddenness.
            own.reset();
            for (const auto &candidate : group->selectionEntries) {
                if (candidate->id == leaf) {
                    own = candidate;
                    break;
                }
            }
        }
        if (own && !own->id.isEmpty() && hidden(own.get()))
            return true;
        return group && hidden(group);
    }

    RulesHost &_host;
    Selection &_unit;
    const SharedList<SelectionEntryGroup> &_sharedGroups;
    const SharedGroupIndex *_index = nullptr;
};

} // namespace

bool assessHidden(Selection &unit, const SharedList<SelectionEntryGroup> &sharedGroups)
{
    HiddenPicks picks(rulesHost(), unit, sharedGroups);
    return picks.removeBelow(unit);
}

// Each child becomes child × new / old, rounded with llround. For example, a child of 3 under an
// option that went from 2 to 5 becomes 7.5, which rounds to 8. Each child's subtree is then scaled
// by that child's own old and new numbers. Results beyond about ±9.2e18 clamp to the qint64
// limits. A non-positive oldCount returns at once, so there is never a division by zero.
void scaleContentsWithOption(Selection &option, qint64 oldCount)
{
    const qint64 newCount = option.number;
    if (oldCount <= 0 || oldCount == newCount)
        return;
    for (const auto &child : roster::children(option)) {
        const qint64 old = child->number;
        const long double scaled = static_cast<long double>(old) * newCount / oldCount;
        child->number = std::fabs(scaled) >= 9.2e18L ? (scaled < 0 ? std::numeric_limits<qint64>::min()
                                                                    : std::numeric_limits<qint64>::max())
                                                     : std::llround(static_cast<double>(scaled));
        scaleContentsWithOption(*child, old);
    }
}

// The stack's number is already updated, so the count before is number minus change. Picks in a
// group path scale by change unless the group is split; upgrades are only clamped to the stack
// size when shrinking. Ungrouped picks also move by change, floored at zero, and are capped when
// growing. For example, a stack going 5 to 3 takes a 5-sword pick to 3.
void updateChildSelections(Selection &stack, const SelectionEntry &entry, qint64 change)
{
    if (entry.type != u"model" || !stack.selections)
        return;
    RulesHost *host = tryRulesHost();
    const SharedList<SelectionEntryGroup> *sharedGroups = host ? host->sharedSelectionEntryGroups.get() : nullptr;
    // Saturating subtraction keeps the earlier count in range even when the change is extreme.
    const qint64 modelsBefore = saturating::sub(stack.number, change);
    for (const auto &[path, picks] : childrenByEntryGroup(stack)) {
        if (!path.isEmpty()) {
            const SelectionEntryGroup *group = SplitPickScaling::groupFor(entry, path, sharedGroups);
            if (SplitPickScaling::isSplit(group, picks, modelsBefore)) {
                SplitPickScaling::scale(stack, group, picks, modelsBefore, change);
                continue;
            }
            for (const auto &pick : picks) {
                const qint64 old = pick->number;
                if (!isUpgradeChild(*pick))
                    pick->number = std::max<qint64>(saturating::add(pick->number, change), 0);
                else if (change < 0 && pick->number > stack.number)
                    pick->number = stack.number;
                scaleContentsWithOption(*pick, old);
            }
            continue;
        }
        for (const auto &child : picks) {
            const qint64 old = child->number;
            std::optional<qint64> cap;
            // The cap is the absolute max, raised to the required minimum when that is higher.
            // Growing by 3 from 2 with max 4 gives 4, not 5.
            if (const auto max = absoluteChildMax(*child))
                cap = std::max(*max, requiredChildMin(stack, *child));
            if (change <= 0 || !cap)
                child->number = std::max<qint64>(saturating::add(old, change), 0);
            else
                child->number = std::min(saturating::add(old, change), *cap);
            scaleContentsWithOption(*child, old);
        }
    }
}

// Keys are found by linear search, which keeps first-seen order.
std::vector<std::pair<QString, SelectionList>> childrenByEntryGroup(const Selection &selection)
{
    std::vector<std::pair<QString, SelectionList>> groups;
    for (const auto &child : roster::children(selection)) {
        const QString key = child->entryGroupId.value_or(QString());
        auto found = std::find_if(groups.begin(), groups.end(), [&key](const auto &group) { return group.first == key; });
        if (found == groups.end())
            groups.emplace_back(key, SelectionList{child});
        else
            found->second.push_back(child);
    }
    return groups;
}

// Compared in lower case, so "Upgrade" and "UPGRADE" match too.
bool isUpgradeChild(const Selection &selection)
{
    return selection.name.toLower().contains(u"upgrade");
}

} // namespace kestrine
