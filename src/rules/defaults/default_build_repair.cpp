/*
 * Lowers a unit's cap violations after a default build by trimming picks and refilling their
 * groups with minimum defaults. Missing required children are supplied first. Then up to
 * kMaxRounds rounds each search for one trial that leaves fewer distinct violation messages and
 * only ones already seen. Trials snapshot the unit and restore it on failure, and restoring
 * replaces every node. For that reason a Trim, which holds the pick, its parent, the parent's
 * shared pointer, a count and an optional pinned child, is found again by entry id and group id
 * before each use. Attempts maps leaf ids to caps that are applied through TemporaryPickCaps while
 * refilling, and they carry over between rounds.
 */
#include "rules/defaults/default_build_repair.h"

#include "rules/picks/count_rescaling.h"
#include "rules/picks/default_fill.h"
#include "rules/picks/entry_candidate_finder.h"
#include "rules/picks/force_building.h"
#include "rules/picks/pick_limits.h"
#include "rules/validation/roster_constraints_service.h"
#include "rules/engine/rules_engine.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"
#include "rules/picks/selection_edits.h"
#include "rules/picks/temporary_pick_caps.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// Caps the number of accepted trims in one repair.
constexpr int kMaxRounds = 8;
// Caps the refill passes inside one trial.
constexpr int kMaxPasses = 4;

QString leafId(const Selection &selection)
{
    const qsizetype at = selection.entryId.lastIndexOf(QStringLiteral("::"));
    return at < 0 ? selection.entryId : selection.entryId.mid(at + 2);
}

// A missing path gives an empty list; empty parts are dropped.
QStringList segmentsOf(const std::optional<QString> &path)
{
    return path ? path->split(QStringLiteral("::"), Qt::SkipEmptyParts) : QStringList();
}

// An empty prefix always matches.
bool startsWith(const QStringList &list, const QStringList &prefix)
{
    return list.size() >= prefix.size() && list.mid(0, prefix.size()) == prefix;
}

qsizetype capViolationCount(const std::vector<ConstraintViolation> &violations)
{
    return std::count_if(violations.begin(), violations.end(), DefaultBuildRepair::isCapViolation);
}

// A set, so repeated messages collapse and trials compare distinct messages only.
QSet<QString> messagesOf(const std::vector<ConstraintViolation> &violations)
{
    QSet<QString> messages;
    for (const auto &violation : violations)
        messages.insert(violation.message);
    return messages;
}

// Allows live model picks and live picks made inside a group whose id holds more than colons;
// remove acts on a temporary copy, not on the selection.
bool isTrimmable(const Selection &selection)
{
    if (selection.number < 1)
        return false;
    if (selection.type == QStringLiteral("model"))
        return true;
    return !selection.entryGroupId.value_or(QString()).remove(u':').isEmpty();
}

void restore(Selection &unit, const Selection &snapshot)
{
    // Deep-clones again, so the snapshot stays usable for later restores. Pointers into the
    // replaced children stop referring to the unit's tree.
    unit.selections = snapshot.clone(true)->selections;
}

// The node of the unit's tree at that address, as the list holds it.
SelectionPtr holdOf(Selection &root, const Selection *node)
{
    // Searches depth-first and never returns the root itself; gives nullptr when the address is
    // not in the tree.
    if (!root.selections)
        return nullptr;
    for (const SelectionPtr &child : *root.selections) {
        if (child.get() == node)
            return child;
        if (auto found = holdOf(*child, node))
            return found;
    }
    return nullptr;
}

} // namespace

// "add-error-" constraints always count and "missing-required-" ones never do. Otherwise only
// selection-count constraints count: a max outside force and roster scope, or a min at parent
// scope. So a max with scope "parent" counts, while a max with scope "force" does not.
bool DefaultBuildRepair::isCapViolation(const ConstraintViolation &violation)
{
    const Constraint &constraint = violation.constraint;
    if (constraint.id.startsWith(QStringLiteral("add-error-")))
        return true;
    if (constraint.id.startsWith(QStringLiteral("missing-required-")))
        return false;
    if (constraint.field != QStringLiteral("selections"))
        return false;
    if (constraint.type == QStringLiteral("max"))
        return constraint.scope != QStringLiteral("force") && constraint.scope != QStringLiteral("roster");
    if (constraint.type == QStringLiteral("min"))
        return constraint.scope == QStringLiteral("parent");
    return false;
}

void DefaultBuildRepair::install()
{
    // Registers the overload that takes its checks from the installed rules host.
    setDefaultBuildRepair([](Selection &unit, Force &force) { repair(unit, force); });
}

void DefaultBuildRepair::repair(Selection &unit, Force &force)
{
    if (!usesWh40kDefaultHeuristics())
        return;
    const std::shared_ptr<ArmyList> list = rulesHost().armyList().value();
    if (!list)
        return;
    // The lambdas share the service through the shared pointer; force is captured by reference, so
    // checks must not outlive this call.
    auto service = std::make_shared<RosterConstraintsService>();
    const Checks checks{
        [service, &force, list](const Selection &checked) { return service->validateUnit(checked, force, *list); },
        [service](const Selection &checked) { return service->missingRequiredChildren(checked); },
    };
    repair(unit, force, checks);
}

void DefaultBuildRepair::repair(Selection &unit, Force &, const Checks &checks)
{
    if (!usesWh40kDefaultHeuristics())
        return;
    // validate closes over unit, so each call re-checks the tree as it stands after the latest
    // edit.
    const Validate validate = [&checks, &unit] { return checks.validate(unit); };
    Violations violations = validate();
    const bool missing = std::any_of(violations.begin(), violations.end(), [](const ConstraintViolation &v) {
        return v.constraint.id.startsWith(QStringLiteral("missing-required-"));
    });
    // Revalidates only when something was added.
    if (missing && _supplyMissing(unit, checks))
        violations = validate();
    const qsizetype before = capViolationCount(violations);
    // Returns without logging when there is nothing to trim.
    if (before == 0)
        return;
    int rounds = 0;
    Attempts attempts;
    // Stops when the caps are met, a round finds no acceptable trial, or kMaxRounds rounds have
    // run.
    while (rounds < kMaxRounds && capViolationCount(violations) > 0) {
        ++rounds;
        auto next = _round(unit, violations, attempts, validate);
        if (!next)
            break;
        violations = std::move(*next);
    }
    qCDebug(lcRules).noquote() << QStringLiteral("Default build repair for ") + unit.name + QStringLiteral(": ")
            + QString::number(before) + QStringLiteral(" -> ") + QString::number(capViolationCount(violations))
            + QStringLiteral(" cap violation(s) in ") + QString::number(rounds) + QStringLiteral(" round(s)");
}

bool DefaultBuildRepair::_supplyMissing(Selection &unit, const Checks &checks)
{
    RulesHost &host = rulesHost();
    const Shared<SelectionEntry> unitEntry = host.getSharedEntryForSelection(unit);
    bool added = false;
    for (const MissingRequiredChild &missing : checks.missingRequiredChildren(unit)) {
        if (!missing.parent || !missing.entry)
            continue;
        // The parent is the unit itself or a node found by address in its tree; one found nowhere
        // is skipped.
        Selection *parent = missing.parent == &unit ? &unit : holdOf(unit, missing.parent).get();
        if (!parent)
            continue;
        const Shared<SelectionEntry> parentEntry = host.getSharedEntryForSelection(*parent);
        const std::vector<EntryCandidate> candidates = EntryCandidateFinder::childCandidates(*parentEntry);
        const auto candidate = std::find_if(candidates.begin(), candidates.end(), [&](const EntryCandidate &each) {
            return each.entry && each.entry->id == missing.entry->id;
        });
        if (candidate == candidates.end())
            continue;
        // The constraint's value goes in as the wanted count, and getMaxAllowedToAdd decides how
        // many may actually be added.
        const qint64 allowed = getMaxAllowedToAdd(*parent, *candidate->entry, missing.constraint.value, unit,
                                                  unitEntry.get());
        if (allowed <= 0)
            continue;
        // An empty candidate link is passed as no link id.
        addSelectionToSelection(*parent, candidate->entry,
                                AddSelectionOptions{
                                    .entryLinkId = candidate->link.isEmpty() ? std::nullopt
                                                                             : std::optional<QString>(candidate->link),
                                    .numberToAdd = allowed,
                                    .selectionEntryGroupId = candidate->group,
                                    .topLevelSection = &unit,
                                });
        added = true;
    }
    return added;
}

// "Unit > Squad > Gun: too many" gives the parts Unit, Squad and Gun before the first ": ". If the
// first part is not the unit's name, only the unit is returned. Otherwise the walk follows the
// first child of each matching name and stops at the first name it cannot find. The path always
// starts with the unit.
std::vector<Selection *> DefaultBuildRepair::_messagePath(const QString &message, Selection &unit)
{
    const qsizetype colon = message.indexOf(QStringLiteral(": "));
    const QStringList parts = (colon < 0 ? message : message.left(colon)).split(QStringLiteral(" > "));
    std::vector<Selection *> path{&unit};
    if (parts.isEmpty() || parts.front() != unit.name)
        return path;
    for (qsizetype index = 1; index < parts.size(); ++index) {
        Selection *last = path.back();
        if (!last->selections)
            break;
        const auto child = std::find_if(last->selections->begin(), last->selections->end(),
                                        [&](const SelectionPtr &each) { return each->name == parts[index]; });
        if (child == last->selections->end())
            break;
        path.push_back(child->get());
    }
    return path;
}

// Indexes every node in pre-order with its parent and the parent's shared pointer, which is null
// for the unit's direct children. Trims aimed at the violations are listed first, then every
// trimmable node cut by one, largest number first. add drops unknown nodes, keeps outside 0 to
// number-1, and nodes already listed, so each node appears once with its first keep.
std::vector<DefaultBuildRepair::Trim> DefaultBuildRepair::_candidates(Selection &unit, const Violations &violations)
{
    struct Indexed
    {
        SelectionPtr node;
        Selection *parent;
        SelectionPtr parentHold;
    };
    std::vector<Indexed> index;
    QHash<const Selection *, std::size_t> position;
    const std::function<void(Selection &, const SelectionPtr &)> walk = [&](Selection &parent,
                                                                             const SelectionPtr &hold) {
        if (!parent.selections)
            return;
        for (const SelectionPtr &child : *parent.selections) {
            position.insert(child.get(), index.size());
            index.push_back(Indexed{child, &parent, hold});
            walk(*child, child);
        }
    };
    walk(unit, nullptr);

    std::vector<Trim> trims;
    QSet<const Selection *> added;
    const auto add = [&](const Selection *selection, qint64 keep, const SelectionPtr &pinned) {
        const auto found = position.constFind(selection);
        if (found == position.constEnd() || keep < 0 || keep >= selection->number || added.contains(selection))
            return;
        added.insert(selection);
        const Indexed &entry = index[*found];
        trims.push_back(Trim{entry.node, entry.parent, entry.parentHold, keep, pinned});
    };

    for (const ConstraintViolation &violation : violations) {
        if (!isCapViolation(violation))
            continue;
        const std::vector<Selection *> path = _messagePath(violation.message, unit);
        Selection *leaf = path.back();
        // A min at parent scope needs the path unit > model stack > leaf with at least 2 models.
        // Minimum 6 over 3 models is 2 per model, so a leaf of 4 keeps 4/2=2 models, and the leaf
        // is pinned so its number is not rescaled.
        if (violation.constraint.type == QStringLiteral("min")) {
            if (path.size() < 3)
                continue;
            Selection *stack = path[path.size() - 2];
            if (stack->type != QStringLiteral("model") || stack->number < 2)
                continue;
            const qint64 perModel = violation.constraint.value / stack->number;
            // Integer division: a minimum of 2 over 3 models gives 0, and the violation is
            // skipped.
            if (perModel < 1)
                continue;
            const auto pinned = position.constFind(leaf);
            add(stack, leaf->number / perModel, pinned == position.constEnd() ? nullptr : index[*pinned].node);
        } else if (leaf != &unit) {
            add(leaf, leaf->number - 1, nullptr);
        }
    }

    std::vector<const Indexed *> trimmable;
    for (const Indexed &entry : index) {
        if (isTrimmable(*entry.node))
            trimmable.push_back(&entry);
    }
    // Stable, so equal numbers keep tree order.
    std::stable_sort(trimmable.begin(), trimmable.end(),
                     [](const Indexed *a, const Indexed *b) { return a->node->number > b->node->number; });
    for (const Indexed *entry : trimmable)
        add(entry->node.get(), entry->node->number - 1, nullptr);
    return trims;
}

// Tries the candidates in order. A pinned trim tries only its own count; any other tries every
// keep from number-1 down to 0, where 0 removes the pick. The first accepted trial's violations
// are returned, and nullopt ends the repair loop.
std::optional<DefaultBuildRepair::Violations> DefaultBuildRepair::_round(Selection &unit, const Violations &violations,
                                                                         Attempts &attempts, const Validate &validate)
{
    const QSet<QString> before = messagesOf(violations);
    for (const Trim &trim : _candidates(unit, violations)) {
        const auto counterpart = _findCounterpart(unit, trim);
        if (!counterpart)
            continue;
        std::vector<qint64> counts;
        if (counterpart->pinned) {
            counts.push_back(counterpart->count);
        } else {
            for (qint64 keep = counterpart->pick->number - 1; keep >= 0; --keep)
                counts.push_back(keep);
        }
        for (const qint64 keep : counts) {
            // Found again each time, because a failed trial restores the unit from a clone and
            // replaces the nodes the previous counterpart held.
            const auto current = _findCounterpart(unit, *counterpart);
            if (!current)
                break;
            if (auto result = _trial(unit, *current, keep, before, attempts, validate))
                return result;
        }
    }
    return std::nullopt;
}

// Works on a copy of attempts, which replaces the caller's only on success.
std::optional<DefaultBuildRepair::Violations> DefaultBuildRepair::_trial(Selection &unit, const Trim &trim,
                                                                         qint64 keep, const QSet<QString> &before,
                                                                         Attempts &attempts,
                                                                         const Validate &validate)
{
    const SelectionPtr snapshot = unit.clone(true);
    Attempts local = attempts;
    Trim current{trim.pick, trim.parent, trim.parentHold, keep, trim.pinned};
    _apply(current);

    const QSet<QString> afterTrim = messagesOf(validate());
    // If every earlier message is still there, the trim helped nothing and the unit is restored at
    // once.
    if (std::all_of(before.begin(), before.end(), [&](const QString &message) { return afterTrim.contains(message); })) {
        restore(unit, *snapshot);
        return std::nullopt;
    }
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const QString leaf = leafId(*current.pick);
        // Caps the trimmed leaf at its current total in the unit before each refill.
        local.insert(leaf, _countInUnit(unit, leaf));
        _refill(unit, current, local);
        Violations result = validate();
        const QSet<QString> messages = messagesOf(result);
        const bool onlyOld = std::all_of(messages.begin(), messages.end(),
                                         [&](const QString &message) { return before.contains(message); });
        // Earlier {A,B} and now {A} is accepted; now {A,C} is rejected because C is new, even
        // though the count did not grow.
        if (messages.size() < before.size() && onlyOld) {
            attempts = local;
            return result;
        }
        // Must run before the restore, because it compares the snapshot with the refilled tree the
        // trim still points into.
        const Attempts grown = _grownSiblings(*snapshot, current);
        restore(unit, *snapshot);
        if (grown.isEmpty())
            return std::nullopt;
        for (auto it = grown.constBegin(); it != grown.constEnd(); ++it)
            local.insert(it.key(), it.value());
        const auto again = _findCounterpart(unit, current);
        if (!again)
            return std::nullopt;
        current = *again;
        _apply(current);
    }
    restore(unit, *snapshot);
    return std::nullopt;
}

SelectionPtr DefaultBuildRepair::_locate(const SelectionPtr &node, const Selection &target)
{
    // Matches the first node in pre-order, the node itself included, with the same entry id and
    // entry group id.
    if (node->entryId == target.entryId && node->entryGroupId == target.entryGroupId)
        return node;
    if (!node->selections)
        return nullptr;
    for (const SelectionPtr &child : *node->selections) {
        if (auto found = _locate(child, target))
            return found;
    }
    return nullptr;
}

// A parent that is the root, or carries the root's ids, maps to the root with no shared pointer.
// The pinned child is searched only inside the found pick.
std::optional<DefaultBuildRepair::Trim> DefaultBuildRepair::_findCounterpart(Selection &root, const Trim &trim)
{
    // The root is searched through its children: it is never a pick of its own trims.
    const auto locateBelow = [&root](const Selection &target) -> SelectionPtr {
        if (!root.selections)
            return nullptr;
        for (const SelectionPtr &child : *root.selections) {
            if (auto found = _locate(child, target))
                return found;
        }
        return nullptr;
    };
    const SelectionPtr pick = locateBelow(*trim.pick);
    if (!pick)
        return std::nullopt;
    Selection *parent = &root;
    SelectionPtr parentHold;
    if (trim.parent != &root) {
        const bool sameAsRoot = trim.parent->entryId == root.entryId && trim.parent->entryGroupId == root.entryGroupId;
        if (!sameAsRoot) {
            parentHold = locateBelow(*trim.parent);
            if (!parentHold)
                return std::nullopt;
            parent = parentHold.get();
        }
    }
    SelectionPtr pinned = trim.pinned ? _locate(pick, *trim.pinned) : nullptr;
    return Trim{pick, parent, parentHold, trim.count, pinned};
}

void DefaultBuildRepair::_apply(const Trim &trim)
{
    Selection &pick = *trim.pick;
    // A positive count rescales each child except the pinned one in proportion: a pick going from
    // 4 to 2 turns a child of 8 into llround(2*8/4)=4, and scaleContentsWithOption then gets the
    // child's old number.
    if (trim.count > 0) {
        const qint64 old = pick.number;
        pick.number = trim.count;
        // An old number of 0 or less cannot give a ratio, so children are left as they are.
        if (old <= 0 || !pick.selections)
            return;
        for (const SelectionPtr &child : *pick.selections) {
            if (child == trim.pinned)
                continue;
            const qint64 childOld = child->number;
            child->number = static_cast<qint64>(std::llround(static_cast<double>(trim.count) * static_cast<double>(childOld)
                                                             / static_cast<double>(old)));
            scaleContentsWithOption(*child, childOld);
        }
        return;
    }
    // A count of 0 removes the pick from its parent, matched by pointer.
    if (!trim.parent->selections)
        return;
    auto &siblings = *trim.parent->selections;
    const auto found = std::find(siblings.begin(), siblings.end(), trim.pick);
    if (found != siblings.end())
        siblings.erase(found);
}

// Searches the entry's groups, then its links to groups, depth-first, and resolves linked ids
// through the rules engine. visited stops any group id from being entered twice, which ends cycles
// through links. Only the entry's direct links also match on the link's own id.
Shared<SelectionEntryGroup> DefaultBuildRepair::_findGroup(const SelectionEntry &entry, const QString &id,
                                                           QSet<QString> &visited)
{
    RulesEngine &engine = rulesHost().rules();
    std::function<Shared<SelectionEntryGroup>(const Shared<SelectionEntryGroup> &)> inGroup;
    inGroup = [&](const Shared<SelectionEntryGroup> &group) -> Shared<SelectionEntryGroup> {
        if (!group || visited.contains(group->id))
            return nullptr;
        visited.insert(group->id);
        if (group->id == id)
            return group;
        if (group->selectionEntryGroups) {
            for (const auto &child : *group->selectionEntryGroups) {
                if (auto found = inGroup(child))
                    return found;
            }
        }
        if (group->entryLinks) {
            for (const auto &link : *group->entryLinks) {
                if (link->type != QStringLiteral("selectionEntryGroup"))
                    continue;
                if (auto found = inGroup(engine.getSelectionEntryGroupFromId(link->targetId)))
                    return found;
            }
        }
        return nullptr;
    };
    if (entry.selectionEntryGroups) {
        for (const auto &group : *entry.selectionEntryGroups) {
            if (auto found = inGroup(group))
                return found;
        }
    }
    if (entry.entryLinks) {
        for (const auto &link : *entry.entryLinks) {
            if (link->type != QStringLiteral("selectionEntryGroup"))
                continue;
            if (link->id == id || link->targetId == id)
                return engine.getSelectionEntryGroupFromId(link->targetId);
            if (auto found = inGroup(engine.getSelectionEntryGroupFromId(link->targetId)))
                return found;
        }
    }
    return nullptr;
}

void DefaultBuildRepair::_refill(Selection &unit, const Trim &trim, const Attempts &caps)
{
    // A path relative to the parent: a parent "g1" and a pick "g1::g2::g3" leave g2 and g3, and g2
    // is the group searched.
    QStringList segments = segmentsOf(trim.pick->entryGroupId);
    const QStringList parentSegments = segmentsOf(trim.parent->entryGroupId);
    if (parentSegments.size() < segments.size() && startsWith(segments, parentSegments))
        segments = segments.mid(parentSegments.size());
    if (segments.isEmpty())
        return;
    RulesHost &host = rulesHost();
    const Shared<SelectionEntry> parentEntry = host.getSharedEntryForSelection(*trim.parent);
    QSet<QString> visited;
    const Shared<SelectionEntryGroup> group = _findGroup(*parentEntry, segments.front(), visited);
    if (!group)
        return;
    const Shared<SelectionEntry> unitEntry = host.getSharedEntryForSelection(unit);
    // The caps scope lives until the function returns, which covers the fill call.
    const TemporaryPickCaps::Scope scope(caps);
    addDefaultSelectionsInGroup(*trim.parent, *group, unit,
                                DefaultFillOptions{.minFillOnly = true,
                                                   .parentNumber = trim.parent == &unit ? 1 : trim.parent->number,
                                                   .topLevelSelectionEntry = unitEntry.get()});
}

// Finds the trim parent's counterpart in the snapshot, falling back to the snapshot root. It then
// sums same-type children by leaf id before and after. Any leaf other than the trimmed one whose
// sum rose, say from 2 to 3, is returned with its total in the snapshot unit.
DefaultBuildRepair::Attempts DefaultBuildRepair::_grownSiblings(const Selection &snapshot, const Trim &trim)
{
    const Selection *earlier = &snapshot;
    SelectionPtr located;
    if (snapshot.selections) {
        for (const SelectionPtr &child : *snapshot.selections) {
            if ((located = _locate(child, *trim.parent)))
                break;
        }
    }
    if (located)
        earlier = located.get();
    const auto sums = [&trim](const Selection &parent) {
        QHash<QString, qint64> result;
        QStringList order;
        if (parent.selections) {
            for (const SelectionPtr &child : *parent.selections) {
                if (child->type != trim.pick->type)
                    continue;
                const QString leaf = leafId(*child);
                if (!result.contains(leaf))
                    order.append(leaf);
                result[leaf] += child->number;
            }
        }
        return std::make_pair(order, result);
    };
    const auto [beforeOrder, beforeSums] = sums(*earlier);
    const auto [afterOrder, afterSums] = sums(*trim.parent);
    const QString trimmed = leafId(*trim.pick);
    Attempts grown;
    for (const QString &leaf : afterOrder) {
        if (leaf != trimmed && afterSums.value(leaf) > beforeSums.value(leaf, 0))
            grown.insert(leaf, _countInUnit(snapshot, leaf));
    }
    return grown;
}

// Counts descendants only, not the selection itself, and adds numbers as stored without
// multiplying by their parents' numbers.
qint64 DefaultBuildRepair::_countInUnit(const Selection &selection, const QString &leaf)
{
    qint64 total = 0;
    if (!selection.selections)
        return total;
    for (const SelectionPtr &child : *selection.selections) {
        if (leafId(*child) == leaf)
            total += child->number;
        total += _countInUnit(*child, leaf);
    }
    return total;
}

} // namespace kestrine
