/*
 * Brings a stored roster up to the installed game data when the data version it was stamped with
 * differs from the current one. repair checks staleness, then walks each force not yet at that
 * version. Units whose entry still resolves go through Repair::node, which keeps, drops or
 * alias-replaces each pick and fills empty option groups that need a minimum. Units whose entry is
 * gone go through replaceOrRemoveUnit, which rebuilds them from an aliased entry at the same
 * position and carries their picks over. Every change goes into one DataReconcileReport, and the
 * points limit is synced last.
 */
#include "data_updates/data_version_reconcile.h"

#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"
#include "gamedata/game_profile.h"
#include "rules/picks/default_fill.h"
#include "rules/picks/force_building.h"
#include "rules/validation/points_limit.h"
#include "rules/engine/rules_host.h"
#include "rules/picks/selection_edits.h"
#include "rules/engine/subject.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kestrine {

namespace {

// Splits a "::"-joined path into its parts and drops empty ones, so "a::::b" gives [a, b]; an
// absent path gives an empty list.
QStringList segments(const std::optional<QString> &path)
{
    return path.value_or(QString()).split(QStringLiteral("::"), Qt::SkipEmptyParts);
}

// The last part of an entry id path, e.g. "x::y" gives "y"; candidates and aliases are matched
// against this id.
QString leaf(const QString &entryPath)
{
    const QStringList parts = segments(entryPath);
    return parts.isEmpty() ? QString() : parts.last();
}

// Returns a copy, so callers may remove or add children of node while iterating the result.
SelectionList childrenOf(const Selection &node)
{
    return node.selections ? *node.selections : SelectionList();
}

void removeChild(Selection &node, const SelectionPtr &child)
{
    if (!node.selections)
        return;
    const auto found = std::find(node.selections->begin(), node.selections->end(), child);
    if (found != node.selections->end())
        node.selections->erase(found);
}

// The children of node that are not among before, in child order.
SelectionList newChildren(const Selection &node, const SelectionList &before)
{
    // Membership is by pointer identity, so a new child equal in content to an old one still
    // counts as new.
    SelectionList added;
    for (const SelectionPtr &child : childrenOf(node)) {
        if (std::find(before.begin(), before.end(), child) == before.end())
            added.push_back(child);
    }
    return added;
}

bool hiddenFor(RulesHost &host, const SelectionEntry &entry, const Selection &unit)
{
    return host.isEntryHidden(Subject(&entry), &unit);
}

const EntryCandidate *candidateWithId(const std::vector<EntryCandidate> &candidates, const QString &id)
{
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&id](const EntryCandidate &candidate) { return candidate.entry->id == id; });
    return found == candidates.end() ? nullptr : &*found;
}

// Only a "min" constraint above zero counts. A group with no constraints, or only other kinds, is
// never filled.
bool hasMinimum(const SelectionEntryGroup &group)
{
    if (!group.constraints)
        return false;
    return std::any_of(group.constraints->begin(), group.constraints->end(), [](const Shared<Constraint> &constraint) {
        return constraint->type == u"min" && constraint->value > 0;
    });
}

// One repair pass over a list. The rules host, selections operations, alias map and report are
// only borrowed and must outlive the pass.
struct Repair
{
    RulesHost &host;
    ReconcileSelections &selections;
    const AliasIds &aliases;
    DataReconcileReport &report;

    // Adds a pick below node; the new child, or null when nothing was added.
    SelectionPtr add(Selection &node, const EntryCandidate &candidate, qint64 count, Selection &unit) const
    {
        // The children are snapshotted first so the new one can be found by comparing against this
        // list after the add.
        const SelectionList before = childrenOf(node);
        std::optional<QString> linkId;
        // An empty link is passed as no link at all rather than as an empty id.
        if (!candidate.link.isEmpty())
            linkId = candidate.link;
        selections.addSelectionToSelection(node, candidate.entry, candidate.group, linkId, count, unit);
        const SelectionList added = newChildren(node, before);
        return added.empty() ? nullptr : added.front();
    }

    // Walks one selection. current and currentEntry move down the tree, while unit and unitEntry
    // stay the top-level unit through the recursion, for hidden checks and default fills.
    void node(Selection &current, const SelectionEntry &currentEntry, Selection &unit, const SelectionEntry &unitEntry) const
    {
        const std::vector<EntryCandidate> candidates = selections.childCandidates(currentEntry);
        // Iterates a copy of the children, since removeChild and add change current's list during
        // the loop.
        for (const SelectionPtr &child : childrenOf(current)) {
            const QString childLeaf = leaf(child->entryId);
            const EntryCandidate *chosen = nullptr;
            // Candidates match by the child's leaf id. The first match is kept as a fallback, but
            // one whose option group the child was picked in wins, e.g. the same entry offered in
            // two groups.
            for (const EntryCandidate &candidate : candidates) {
                if (candidate.entry->id != childLeaf)
                    continue;
                if (!chosen)
                    chosen = &candidate;
                if (DataVersionReconcile::pickedInGroup(*child, candidate.group)) {
                    chosen = &candidate;
                    break;
                }
            }
            if (chosen) {
                // A pick whose entry is still offered but now hidden for this unit is dropped
                // instead of walked.
                if (hiddenFor(host, *chosen->entry, unit)) {
                    removeChild(current, child);
                    report.removedPicks.append(unit.name + QStringLiteral(": ") + child->name);
                } else {
                    node(*child, *chosen->entry, unit, unitEntry);
                }
                continue;
            }
            // No candidate carries the child's id any more. Its alias, if any, names the
            // successor, which must also be offered here and be visible.
            const QString successor = aliases.value(childLeaf);
            const EntryCandidate *replacement = successor.isEmpty() ? nullptr : candidateWithId(candidates, successor);
            // The old child is removed even when a replacement follows, and the replacement takes
            // the old child's count.
            removeChild(current, child);
            SelectionPtr added;
            if (replacement && !hiddenFor(host, *replacement->entry, unit))
                added = add(current, *replacement, child->number, unit);
            // When nothing was added (no successor, a hidden one, or the add put nothing in), the
            // child is reported as removed.
            if (added)
                report.replacedUnits.append(
                    QStringLiteral("%1 is now %2 (%3)").arg(child->name, added->name, unit.name));
            else
                report.removedPicks.append(unit.name + QStringLiteral(": ") + child->name);
        }
        if (!currentEntry.selectionEntryGroups)
            return;
        // After the existing picks are settled, each visible option group that demands a minimum
        // and has no pick left gets its defaults, sized by this node's count.
        for (const Shared<SelectionEntryGroup> &group : *currentEntry.selectionEntryGroups) {
            if (!hasMinimum(*group) || host.isEntryHidden(Subject(group.get()), &unit))
                continue;
            const SelectionList before = childrenOf(current);
            const bool picked = std::any_of(before.begin(), before.end(), [&group](const SelectionPtr &child) {
                // pickedInGroup matches by path suffix, so a child picked in "outer::group" counts
                // for a group whose id is "group".
                return DataVersionReconcile::pickedInGroup(*child, group->id);
            });
            if (picked)
                continue;
            selections.addDefaultSelectionsInGroup(current, *group, unit, current.number, unitEntry);
            for (const SelectionPtr &added : newChildren(current, before))
                report.addedDefaults.append(unit.name + QStringLiteral(": ") + added->name);
        }
    }

    // The first visible entry of that id among the entries reached from links.
    Shared<SelectionEntry> visibleLinkedEntry(const QString &id) const
    {
        // Hidden is checked without a unit, since the entry is for a new top-level unit.
        for (const Shared<SelectionEntry> &entry : host.selectionEntriesFromLinks) {
            if (entry->id == id && !host.isEntryHidden(Subject(entry.get())))
                return entry;
        }
        return nullptr;
    }

    // Carries the old unit's direct picks over to its replacement.
    void carryOver(const Selection &oldUnit, Selection &newUnit) const
    {
        // An unresolved new entry leaves no candidates, so every old pick is then reported as
        // removed.
        const Shared<SelectionEntry> newEntry = host.getSharedEntryForSelection(newUnit);
        const std::vector<EntryCandidate> candidates =
            newEntry ? selections.childCandidates(*newEntry) : std::vector<EntryCandidate>();
        for (const SelectionPtr &oldChild : childrenOf(oldUnit)) {
            const QString oldLeaf = leaf(oldChild->entryId);
            // Each old pick is looked up under its alias when one exists, else under its own id.
            const QString target = aliases.value(oldLeaf, oldLeaf);
            const EntryCandidate *candidate = candidateWithId(candidates, target);
            if (candidate && !hiddenFor(host, *candidate->entry, newUnit)) {
                const SelectionList present = childrenOf(newUnit);
                const bool already = std::any_of(present.begin(), present.end(), [&target](const SelectionPtr &child) {
                    return leaf(child->entryId) == target;
                });
                // A pick the new unit already has, e.g. from its defaults, is skipped and not
                // reported.
                if (already)
                    continue;
                // When the target's group allows only one pick, whatever already fills that group
                // is removed so the carried pick can take the slot.
                if (candidate->groupMax == 1) {
                    for (const SelectionPtr &child : present) {
                        if (DataVersionReconcile::pickedInGroup(*child, candidate->group))
                            removeChild(newUnit, child);
                    }
                }
                if (add(newUnit, *candidate, oldChild->number, newUnit))
                    continue;
            }
            // Reached when the target is not offered, is hidden, or the add put nothing in.
            report.removedPicks.append(newUnit.name + QStringLiteral(": ") + oldChild->name);
        }
    }
};

qsizetype indexOf(const SelectionList &list, const SelectionPtr &selection)
{
    const auto found = std::find(list.begin(), list.end(), selection);
    return found == list.end() ? -1 : found - list.begin();
}

// The first selection of the force that is not among before.
SelectionPtr firstNew(const Force &force, const SelectionList &before)
{
    for (const SelectionPtr &selection : force.selections) {
        if (std::find(before.begin(), before.end(), selection) == before.end())
            return selection;
    }
    return nullptr;
}

// position is the old unit's index. Example: 5 units, old at index 2 removed, successor appended
// (5 again); the erase leaves 4 and the insert puts it back at index 2. The clamp keeps an index
// past the end valid.
void moveTo(Force &force, const SelectionPtr &selection, qsizetype position)
{
    const qsizetype from = indexOf(force.selections, selection);
    if (from < 0)
        return;
    force.selections.erase(force.selections.begin() + from);
    position = std::clamp<qsizetype>(position, 0, static_cast<qsizetype>(force.selections.size()));
    force.selections.insert(force.selections.begin() + position, selection);
}

// Takes the caller's pass by pointer. The caller awaits this at once, so the pass outlives every
// use here.
QCoro::Task<> replaceOrRemoveUnit(const Repair *repair, ForcePtr force, SelectionPtr unit)
{
    // The position is read before the removal so the successor can be put back in the same place.
    const qsizetype position = indexOf(force->selections, unit);
    force->removeSelection(unit);
    // The successor is the alias of the unit's leaf id and must be a visible entry reached from
    // links; without one the unit is only removed.
    const QString successor = repair->aliases.value(leaf(unit->entryId));
    const Shared<SelectionEntry> entry = successor.isEmpty() ? nullptr : repair->visibleLinkedEntry(successor);
    if (!entry) {
        repair->report.removedUnits.append(unit->name);
        co_return;
    }
    // A snapshot of the force's units lets firstNew find the unit the add built.
    const SelectionList before = force->selections;
    co_await repair->selections.addSelectionFromEntry(force, entry);
    const SelectionPtr added = firstNew(*force, before);
    if (!added) {
        repair->report.removedUnits.append(unit->name);
        co_return;
    }
    moveTo(*force, added, position);
    repair->report.replacedUnits.append(QStringLiteral("%1 is now %2").arg(unit->name, added->name));
    // unit is still held here after its removal from the force, so its old picks can be read for
    // the carry-over.
    repair->carryOver(*unit, *added);
}

// Only a JSON object with an object under "aliasIds" yields entries, and only string values are
// kept; any other shape gives an empty map.
AliasIds aliasIdsOf(const QByteArray &bytes)
{
    AliasIds aliases;
    const Json root = parseJson(bytes);
    if (!root.is_object() || !root.contains("aliasIds") || !root["aliasIds"].is_object())
        return aliases;
    for (const auto &[key, value] : root["aliasIds"].items()) {
        if (value.is_string())
            aliases.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return aliases;
}

} // namespace

std::vector<EntryCandidate> RulesReconcileSelections::childCandidates(const SelectionEntry &entry)
{
    return EntryCandidateFinder::childCandidates(entry);
}

void RulesReconcileSelections::addDefaultSelectionsInGroup(Selection &node, const SelectionEntryGroup &group,
                                                           Selection &unit, qint64 parentCount,
                                                           const SelectionEntry &unitEntry)
{
    // The node's count becomes the parent number and the unit's entry the top-level entry for the
    // default fill.
    DefaultFillOptions options;
    options.parentNumber = parentCount;
    options.topLevelSelectionEntry = &unitEntry;
    kestrine::addDefaultSelectionsInGroup(node, group, unit, options);
}

void RulesReconcileSelections::addSelectionToSelection(Selection &node, const Shared<SelectionEntry> &entry,
                                                       const QString &groupPath,
                                                       const std::optional<QString> &entryLinkId, qint64 count,
                                                       Selection &unit)
{
    AddSelectionOptions options;
    options.entryLinkId = entryLinkId;
    options.numberToAdd = count;
    options.selectionEntryGroupId = groupPath;
    options.topLevelSection = &unit;
    options.warlordAllowed = true;
    kestrine::addSelectionToSelection(node, entry, options);
}

QCoro::Task<> RulesReconcileSelections::addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry)
{
    co_await kestrine::addSelectionFromEntry(force, entry);
}

std::optional<qint64> RulesReconcileSelections::storedPointsLimit(const ArmyList &list)
{
    return PointsLimit::storedOn(list);
}

bool RulesReconcileSelections::syncRosterLimits(ArmyList &list, const GameSystem &gameSystem)
{
    return PointsLimit::syncRosterLimits(list, &gameSystem);
}

// Does nothing for an absent or empty version or for systems whose profile does not track data
// versions; otherwise every force takes the version.
void DataVersionReconcile::stamp(ArmyList &list, const std::optional<QString> &version)
{
    if (!version || version->isEmpty() || !GameProfiles::forSystemId(list.gameSystemId).tracksDataVersion)
        return;
    for (const ForcePtr &force : list.forces())
        force->catalogueRevision = *version;
}

bool DataVersionReconcile::isStale(const ArmyList &list, const std::optional<QString> &version)
{
    // Frozen lists are never stale. Otherwise one force whose revision differs from the version is
    // enough.
    if (!version || version->isEmpty() || list.isFrozen() || !GameProfiles::forSystemId(list.gameSystemId).tracksDataVersion)
        return false;
    const ForceList forces = list.forces();
    return std::any_of(forces.begin(), forces.end(),
                       [&version](const ForcePtr &force) { return force->catalogueRevision != *version; });
}

// Compares group paths from the end: own "a::b::c" lies in "b::c" but not in "a::b". An empty
// wanted path matches only picks made outside any group.
bool DataVersionReconcile::pickedInGroup(const Selection &selection, const std::optional<QString> &groupPath)
{
    const QStringList own = segments(selection.entryGroupId);
    const QStringList wanted = segments(groupPath);
    if (wanted.isEmpty())
        return own.isEmpty();
    if (own.size() < wanted.size())
        return false;
    return std::equal(wanted.rbegin(), wanted.rend(), own.rbegin());
}

// The fallback own lives in this frame across the await, so it outlives the inner repair that
// borrows it.
QCoro::Task<DataReconcileReport> DataVersionReconcile::repair(std::shared_ptr<ArmyList> list, AliasIds aliasIds,
                                                              std::optional<QString> version)
{
    RulesReconcileSelections own;
    ReconcileSelections *selections = Services::tryFind<ReconcileSelections>();
    if (!selections)
        selections = &own;
    DataReconcileReport report = co_await repair(list, aliasIds, version, *selections);
    co_return report;
}

QCoro::Task<DataReconcileReport> DataVersionReconcile::repair(std::shared_ptr<ArmyList> list, AliasIds aliasIds,
                                                              std::optional<QString> version,
                                                              ReconcileSelections &selections)
{
    DataReconcileReport report;
    // A stale result also means version holds a non-empty value, which the dereferences below rely
    // on.
    if (!isStale(*list, version))
        co_return report;
    // The rules host is fetched only once the list is known to be stale.
    RulesHost &host = rulesHost();
    const Repair pass{host, selections, aliasIds, report};
    for (const ForcePtr &force : list->forces()) {
        // Forces already at this version are left untouched; the rest are repaired and stamped.
        if (force->catalogueRevision == *version)
            continue;
        // The units are copied because replaceOrRemoveUnit removes and inserts into
        // force->selections.
        const SelectionList units = force->selections;
        for (const SelectionPtr &unit : units) {
            const Shared<SelectionEntry> entry = host.getSharedEntryForSelection(*unit);
            // A unit whose entry still resolves with an id is walked in place; any other unit is
            // replaced or removed.
            if (entry && !entry->id.isEmpty())
                pass.node(*unit, *entry, *unit, *entry);
            else
                co_await replaceOrRemoveUnit(&pass, force, unit);
        }
        force->catalogueRevision = *version;
        report.stamped = true;
    }
    // The limit is read before the sync. Both values go into the report only when the sync changed
    // the limits.
    const std::optional<qint64> limit = selections.storedPointsLimit(*list);
    const Shared<GameSystem> gameSystem = host.gameSystem().value();
    if (gameSystem && selections.syncRosterLimits(*list, *gameSystem)) {
        report.limitBefore = limit;
        report.limitAfter = selections.storedPointsLimit(*list);
    }
    // The summary is logged only when the report shows an edit.
    if (report.edited()) {
        LoggingService::info(
            QStringLiteral("Data reconcile (version %1): %2 unit(s) removed, %3 replaced, %4 pick(s) removed, %5 default(s) added")
                .arg(*version)
                .arg(report.removedUnits.size())
                .arg(report.replacedUnits.size())
                .arg(report.removedPicks.size())
                .arg(report.addedDefaults.size()));
    }
    co_return report;
}

QCoro::Task<AliasIds> DataVersionReconcile::loadAliasIds(QString systemId)
{
    AliasIds aliases;
    try {
        // An id that is not a safe path segment yields no aliases instead of being joined into the
        // path.
        if (!isSafePathSegment(systemId))
            co_return aliases;
        const QString directory = co_await getAppDataDirectory();
        const QString path = directory + QStringLiteral("/BSData/") + systemId + QStringLiteral("/meta/ids.json");
        // A missing file is a normal case and is not logged.
        if (!QFileInfo::exists(path))
            co_return aliases;
        QFile file(path);
        // A failed open throws into the handler below, so it is logged like any other failure and
        // still yields an empty map.
        if (!file.open(QIODevice::ReadOnly))
            throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        aliases = aliasIdsOf(file.readAll());
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Could not read alias ids for \"%1\" (non-fatal): %2").arg(systemId, errorText(error)));
        // Anything read before the failure is dropped, so callers get either the whole map or
        // none.
        aliases.clear();
    }
    co_return aliases;
}

} // namespace kestrine
