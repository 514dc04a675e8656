/*
 * Fills one option group of a selection with default picks. addDefaultSelectionsInGroup runs a
 * GroupFill for one receiver, group and top-level selection. run skips guarded groups and groups
 * already being filled on this thread, then counts what the group already holds. It then takes
 * either a generic pass or the 40k pass chosen by usesWh40kDefaultHeuristics. The 40k pass works
 * out the group's minimum and limit, collects candidate entries and nested groups, and runs its
 * steps in a fixed order. Every add goes through addOrUpdateSelection, which applies the skip
 * rules and keeps the running count current.
 */
#include "rules/picks/default_fill.h"

#include "rules/picks/count_rescaling.h"
#include "rules/engine/effective_constraints.h"
#include "rules/engine/installed_host.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/path_segments.h"
#include "rules/picks/pick_limits.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"
#include "rules/engine/saturating.h"
#include "rules/picks/selection_edits.h"
#include "rules/picks/size_reconciler.h"

#include "gamedata/game_profile.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace kestrine {

using detail::orEmpty;

namespace {

// Stands in for "no limit": it is the default group limit and per-entry max, smallestMax ignores
// max constraints at or above it, and addMaxOptionalWargear only trusts a limit below it.
constexpr qint64 kNoMaximum = 99;

// Thread-local, so each thread keeps its own stack of groups being filled.
QStringList &groupFillPath()
{
    thread_local QStringList path;
    return path;
}

// Pushes on construction and pops on destruction, so every return from run unwinds the path.
// Copying is deleted so no copy can pop twice.
class GroupPathScope final
{
public:
    explicit GroupPathScope(const QString &id) { groupFillPath().push_back(id); }
    ~GroupPathScope() { groupFillPath().pop_back(); }
    GroupPathScope(const GroupPathScope &) = delete;
    GroupPathScope &operator=(const GroupPathScope &) = delete;
};

// Text that does not parse as a number counts as 0, so a malformed cost reads as free.
double numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// Looks through the entry's costs and, recursively, its direct child entries, but not its entry
// links. True if any "pts" cost anywhere below is positive.
bool entryHasPointsCost(const SelectionEntry &entry)
{
    const auto &costs = orEmpty(entry.costs);
    if (std::any_of(costs.begin(), costs.end(),
                    [](const auto &cost) { return cost->name == u"pts" && numberOf(cost->value) > 0; }))
        return true;
    const auto &children = orEmpty(entry.selectionEntries);
    return std::any_of(children.begin(), children.end(), [](const auto &child) { return entryHasPointsCost(*child); });
}

bool isFree(const SelectionEntry &entry)
{
    return !entryHasPointsCost(entry);
}

bool isMinTest(const Constraint &c)
{
    return c.type == u"min" && c.field == u"selections";
}

bool isMaxTest(const Constraint &c)
{
    // A negative max counts as no maximum and fails the test.
    return c.type == u"max" && c.field == u"selections" && c.value >= 0;
}

bool isParentMinTest(const Constraint &c)
{
    // Requires a positive value, so a parent-scoped min of 0 never triggers a generic-mode add.
    return c.type == u"min" && c.field == u"selections" && c.scope == u"parent" && c.value > 0;
}

// Sorted descending in addMaxOptionalWargear: names without "drone" come first (5), then other
// drones (4), shield (3), gun (2) and marker drones (1). The specific names must be tested before
// plain "drone", which they also contain.
int droneRank(const QString &name)
{
    const QString lower = name.toLower();
    if (lower.contains(u"shield drone"))
        return 3;
    if (lower.contains(u"gun drone"))
        return 2;
    if (lower.contains(u"marker drone"))
        return 1;
    if (lower.contains(u"drone"))
        return 4;
    return 5;
}

// A stable insertion sort: the orderings of the fill mix several keys, so they need not be strict
// weak orders, and insertion sort stays well-defined for any comparison.
template <typename T, typename Before> void stableInsertionSort(std::vector<T> &items, Before before)
{
    for (std::size_t i = 1; i < items.size(); ++i) {
        std::size_t j = i;
        // An item moves only past earlier items it strictly precedes, so items that compare equal
        // keep their order. Inserting 2 into [1, 3, 4] with less-than places it at index 1.
        while (j > 0 && before(items[i], items[j - 1]))
            --j;
        if (j != i) {
            T item = std::move(items[i]);
            items.erase(items.begin() + qsizetype(i));
            items.insert(items.begin() + qsizetype(j), std::move(item));
        }
    }
}

// An entry offered by the group, with the link id it came through; empty for direct entries.
struct Candidate
{
    Shared<SelectionEntry> entry;
    QString linkId;
};

// Holds references to the receiver, group, top-level selection and options, so it must not outlive
// them. Its state is built for a single run.
class GroupFill final
{
public:
    GroupFill(Selection &receiver, const SelectionEntryGroup &group, Selection &top, const DefaultFillOptions &options)
        : _host(rulesHost()), _receiver(receiver), _group(group), _top(top), _options(options)
    {
    }

    void run()
    {
        // Set before guarded, whose name checks depend on the mode.
        _heuristics = usesWh40kDefaultHeuristics();
        if (guarded())
            return;
        // A group already on this thread's fill path would recurse into itself, so the fill stops
        // with a warning.
        if (groupFillPath().contains(_group.id)) {
            qCWarning(lcRules).noquote() << u"Default fill stopped: "_qs + _group.name + u" requires itself"_qs;
            return;
        }
        GroupPathScope onPath(_group.id);
        // Counted before the constraints are processed, so the minimum and limit logic starts from
        // what the group already holds.
        recount();
        _groupConstraints = effective(orEmpty(_group.constraints), &_group);
        if (_heuristics)
            runWh40k();
        else
            runGeneric();
    }

private:
    // "Default Entry" groups are always skipped. In 40k mode, Crusade groups, Order of Battle
    // tops, enhancement or upgrade names and the listed trait and honour names are also skipped.
    // Hidden groups are skipped in both modes.
    bool guarded()
    {
        if (_group.name == u"Default Entry")
            return true;
        if (_heuristics) {
            if (_group.name == u"Crusade" || _top.name == u"Order of Battle")
                return true;
            if (nameLooksLikeEnhancementOrUpgrade(_group.name))
                return true;
            for (const char16_t *word : {u"Battle Traits", u"Battle Tallies", u"Relics", u"Battle Honours", u"Battle Scars"}) {
                if (_group.name.contains(QStringView(word)))
                    return true;
            }
        }
        if (_host.isEntryHidden(&_group)) {
            qCWarning(lcRules).noquote() << u"Group "_qs + _group.name + u" is hidden, skipping"_qs;
            return true;
        }
        return false;
    }

    SharedList<Constraint> effective(const SharedList<Constraint> &constraints, ConstraintOwner owner,
                                     bool anchor = false)
    {
        // Constraints after modifiers, evaluated with the receiver as the selection and the
        // top-level selection as the unit.
        return processConstraintModifiers(constraints, _receiver, owner, _top, anchor);
    }

    SharedList<Constraint> effectiveOf(const SelectionEntry &entry, bool anchor = false)
    {
        return effective(orEmpty(entry.constraints), &entry, anchor);
    }

    // A child counts when its group path contains the group id anywhere, so picks in nested groups
    // count toward this group too; "g::h" counts for "g".
    void recount()
    {
        _count = 0;
        for (const auto &child : roster::children(_receiver)) {
            if (child->entryGroupId && child->entryGroupId->contains(_group.id))
                _count = saturating::add(_count, child->number);
        }
    }

    QString nestedParentGroupId() const
    {
        // With parent "p" and group "g" this gives "p::g".
        return _options.parentGroupId.isEmpty() ? _group.id : _options.parentGroupId + u"::"_qs + _group.id;
    }

    SharedInfoSources infoSources()
    {
        return {&_host.sharedProfiles, _host.sharedSelectionEntries.get(), &_host.sharedInfoGroups, &_host.sharedRules};
    }

    // Asks getMaxAllowedToAdd how many of the desired amount can be added. withGroup also checks
    // the group's own limit scaled by the parent number.
    qint64 grant(const SelectionEntry &entry, qint64 desired, bool withGroup = false)
    {
        MaxAllowedOptions limits;
        if (withGroup) {
            limits.selectionEntryGroupId = _group.id;
            limits.parentNumber = _options.parentNumber;
        }
        return getMaxAllowedToAdd(_receiver, entry, desired, _top, _options.topLevelSelectionEntry, limits);
    }

    bool hidden(const SelectionEntry &entry) { return _host.isEntryHidden(&entry, &_top); }

    // Applies the skip rules, then grows an existing pick or creates a new one. An existing pick
    // is matched by its exact "receiver::entry" path; growing it also moves its wargear. New picks
    // get resolved profiles and are recorded in _createdIds, so fillDirectEntries will not add
    // them again. Either way the running count grows by value.
    void addOrUpdateSelection(const Shared<SelectionEntry> &entry, qint64 value, const QString &entryLinkId = {},
                              const QString &groupId = {})
    {
        if (value < 1) {
            qCDebug(lcRules) << "    Value to add is less than 1, skipping";
            return;
        }
        const QString trimmed = entry->name.trimmed();
        // Entries named as points-limit overrides are never added by default, with or without the
        // question mark.
        if (trimmed == u"Override points limit?" || trimmed == u"Override points limit") {
            qCDebug(lcRules).noquote() << u"Entry "_qs + entry->name + u" is suppressed, skipping default add"_qs;
            return;
        }
        if (_heuristics
            && (entryIsEnhancement(*entry) || nameLooksLikeEnhancementOrUpgrade(entry->name)
                || nameLooksLikeEnhancementOrUpgrade(_group.name) || nameLooksLikeEnhancementOrUpgrade(_receiver.name)
                || nameLooksLikeEnhancementOrUpgrade(_top.name))) {
            qCDebug(lcRules).noquote() << u"Entry "_qs + entry->name + u" is an enhancement/upgrade, skipping default add"_qs;
            return;
        }
        if (entryIsOptionalAssociation(*entry)) {
            qCDebug(lcRules).noquote() << u"Entry "_qs + entry->name
                    + u" is optional model-associated wargear, skipping default add"_qs;
            return;
        }
        if (hidden(*entry)) {
            qCWarning(lcRules).noquote() << u"Entry "_qs + entry->name + u" is hidden, skipping"_qs;
            return;
        }
        const QString childPath = _receiver.entryId + u"::"_qs + entry->id;
        SelectionPtr existing;
        for (const auto &child : roster::children(_receiver)) {
            if (child->entryId == childPath) {
                existing = child;
                break;
            }
        }
        if (!existing) {
            // The same path as nestedParentGroupId, extended by the nested group when one is
            // given, for example "p::g::n".
            QString groupPath = _options.parentGroupId.isEmpty() ? _group.id : _options.parentGroupId + u"::"_qs + _group.id;
            if (!groupId.isEmpty())
                groupPath += u"::"_qs + groupId;
            AddSelectionOptions add;
            add.numberToAdd = value;
            add.topLevelSection = &_top;
            if (!entryLinkId.isEmpty())
                add.entryLinkId = entryLinkId;
            add.selectionEntryGroupId = groupPath;
            addSelectionToSelection(_receiver, resolveProfiles(*entry, infoSources()), add);
            _createdIds.insert(entry->id);
        } else {
            existing->number = saturating::add(existing->number, value);
            updateChildSelections(*existing, *entry, value);
        }
        _count = saturating::add(_count, value);
    }

    // --- Generic mode ---------------------------------------------------------------------

    void runGeneric()
    {
        std::vector<Candidate> records;
        for (const auto &entry : _group.selectionEntries)
            records.push_back({_host.getProcessedSelectionEntry(entry), {}});
        SharedList<SelectionEntryGroup> nested = orEmpty(_group.selectionEntryGroups);
        for (const auto &link : orEmpty(_group.entryLinks)) {
            const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link, true);
            if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved); entry && *entry && !(*entry)->id.isEmpty())
                records.push_back({*entry, link->id});
            else if (const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&resolved);
                     group && *group && !(*group)->id.isEmpty())
                nested.push_back(*group);
        }
        for (const auto &record : records) {
            const auto constraints = effectiveOf(*record.entry);
            if (const Constraint *min = firstConstraint(constraints, isParentMinTest))
                addOrUpdateSelection(record.entry, saturating::mul(min->value, _options.parentNumber), record.linkId);
        }
        const QString &defaultId = _group.defaultSelectionEntryId;
        if (!defaultId.isEmpty() && _count == 0) {
            for (const auto &record : records) {
                // The default id may name either the entry itself or the link that reached it.
                if (record.entry->id == defaultId || record.linkId == defaultId) {
                    addOrUpdateSelection(record.entry, _options.parentNumber, record.linkId);
                    break;
                }
            }
        }
        fillNestedRuns(nested);
    }

    // Each nested group gets its own GroupFill with this group's path as its parent path; its adds
    // do not update this fill's count.
    void fillNestedRuns(const SharedList<SelectionEntryGroup> &nested)
    {
        DefaultFillOptions inner = _options;
        inner.parentGroupId = nestedParentGroupId();
        for (const auto &group : nested)
            addDefaultSelectionsInGroup(_receiver, *group, _top, inner);
    }

    // --- 40k mode -------------------------------------------------------------------------

    const Constraint *smallestMax(bool parentScope) const
    {
        const Constraint *best = nullptr;
        for (const auto &c : _groupConstraints) {
            if (c->type != u"max" || c->field != u"selections" || c->id.isEmpty() || c->value < 0
                || (c->scope == u"parent") != parentScope || c->value >= kNoMaximum)
                continue;
            if (!best || c->value < best->value)
                best = c.get();
        }
        return best;
    }

    // Counts matches by a path that ends in the group id, through the whole subtree.
    static qint64 countSelectionsRecursively(const SelectionList &selections, const QString &groupId)
    {
        qint64 total = 0;
        for (const auto &selection : selections) {
            if (selection->entryGroupId && selection->entryGroupId->endsWith(groupId))
                total = saturating::add(total, selection->number);
            total = saturating::add(total, countSelectionsRecursively(roster::children(*selection), groupId));
        }
        return total;
    }

    // The minimum is the group min × parent number, or 0 when it has no id. The limit is the
    // smaller of the parent-scoped max × parent number and the room a non-parent max leaves under
    // the top. For example, parent max 2 and parent number 3 give 6; a top-scoped max of 4 with 1
    // already taken gives room 3, so the limit is 3. Below 1 nothing is added.
    void runWh40k()
    {
        const Constraint *min = firstConstraint(_groupConstraints, isMinTest);
        _groupMin = min && !min->id.isEmpty() ? saturating::mul(min->value, _options.parentNumber) : 0;
        const Constraint *parentMax = smallestMax(true);
        const qint64 groupMax = saturating::mul(parentMax ? parentMax->value : kNoMaximum, _options.parentNumber);
        qint64 room = kNoMaximum;
        if (const Constraint *other = smallestMax(false); other && _top.entryId.endsWith(other->scope))
            room = saturating::sub(other->value, countSelectionsRecursively(roster::children(_top), _group.id));
        _groupLimit = std::min(groupMax, room);
        if (_groupLimit < 1)
            return;

        for (const auto &entry : _group.selectionEntries)
            _candidates.push_back({_host.getProcessedSelectionEntry(entry), {}});
        for (const auto &link : orEmpty(_group.entryLinks)) {
            const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link);
            if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved); entry && *entry)
                _candidates.push_back({*entry, link->id});
        }
        _nested = orEmpty(_group.selectionEntryGroups);
        for (const auto &link : orEmpty(_group.entryLinks)) {
            // Links are resolved again, this time for group targets; entry targets were collected
            // above.
            const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link, false, true);
            if (const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&resolved); group && *group)
                _nested.push_back(*group);
        }
        QSet<QString> nestedIds;
        for (const auto &group : _nested) {
            if (!group->id.isEmpty())
                nestedIds.insert(group->id);
        }
        // Some candidate's minimum is reduced by repeats counting a nested group. The direct
        // minimums then wait until the nested groups are filled, and are evaluated with the anchor
        // flag.
        _deferredMinimum = !nestedIds.isEmpty() && std::any_of(_candidates.begin(), _candidates.end(), [&](const Candidate &c) {
            return hasDeferredMinimum(*c.entry, nestedIds);
        });

        battleSizePick();
        if (!_deferredMinimum)
            fillDirectMinEntries();
        if (!_nested.empty()) {
            // The first pass aims at each nested group's minimum. The second pass, run only if
            // this group's minimum is still unmet, aims at their maximum.
            nestedPass(false);
            if (_count < _groupMin)
                nestedPass(true);
        }
        if (_deferredMinimum)
            fillDirectMinEntries();
        fillNestedRuns(_nested);
        // Nested fills added picks without updating this count, so it is recounted before the
        // direct fill.
        recount();
        if (!_candidates.empty() && _count < _groupMin)
            fillDirectEntries();
        // Optional free wargear is skipped in min-fill-only mode; the default entry is still
        // considered.
        if (!_options.minFillOnly)
            addMaxOptionalWargear();
        addDefaultEntry();
    }

    // True when a candidate's min selections constraint is the target of a decrement modifier that
    // repeats over one of the nested group ids.
    static bool hasDeferredMinimum(const SelectionEntry &entry, const QSet<QString> &nestedIds)
    {
        for (const auto &constraint : orEmpty(entry.constraints)) {
            if (!isMinTest(*constraint))
                continue;
            for (const auto &modifier : orEmpty(entry.modifiers)) {
                if (modifier->type != u"decrement" || modifier->field != constraint->id)
                    continue;
                for (const auto &repeat : orEmpty(modifier->repeats)) {
                    if (nestedIds.contains(repeat->childId))
                        return true;
                }
            }
        }
        return false;
    }

    // In a group named "Battle Size", adds one of the first candidate whose name contains "Strike
    // Force" and has an id.
    void battleSizePick()
    {
        if (_group.name != u"Battle Size")
            return;
        for (const auto &candidate : _candidates) {
            if (candidate.entry->name.contains(u"Strike Force") && !candidate.entry->id.isEmpty()) {
                addOrUpdateSelection(candidate.entry, 1);
                return;
            }
        }
    }

    qint64 existingCount(const SelectionEntry &entry) const
    {
        // Matches only a pick directly under the receiver with the exact "receiver::entry" path.
        const QString path = _receiver.entryId + u"::"_qs + entry.id;
        for (const auto &child : roster::children(_receiver)) {
            if (child->entryId == path)
                return child->number;
        }
        return 0;
    }

    // Each candidate's parent-scoped min, of any field, is multiplied by the parent number when
    // that exceeds 1. What already exists is subtracted and the result is passed through grant.
    // With min 1, parent number 5 and 2 existing, 3 are requested.
    void fillDirectMinEntries()
    {
        for (const auto &candidate : _candidates) {
            const auto constraints = effectiveOf(*candidate.entry, _deferredMinimum);
            const Constraint *min = firstConstraint(
                constraints, [](const Constraint &c) { return c.type == u"min" && c.scope == u"parent"; });
            if (!min || min->value < 1)
                continue;
            qint64 value = min->value;
            if (_options.parentNumber > 1)
                value = saturating::mul(value, _options.parentNumber);
            const qint64 needed = std::max<qint64>(saturating::sub(value, existingCount(*candidate.entry)), 0);
            const qint64 granted = grant(*candidate.entry, needed);
            if (granted > 0) {
                qCDebug(lcRules).noquote() << u"Added "_qs + candidate.entry->name + u" with"_qs << granted << "models";
                addOrUpdateSelection(candidate.entry, granted);
            }
        }
    }

    // --- Nested passes --------------------------------------------------------------------

    struct Record
    {
        Shared<SelectionEntry> entry;
        qint64 value = 0;
    };

    // For each nested group, entries are split into three steps. Step A holds entries with their
    // own minimum, largest first. Step B holds entries with a max, free entries first and then the
    // smaller max. Step C holds the rest, from which one is chosen. Every grant is limited by the
    // entry's value, what the nested target still needs and what this group's minimum still needs.
    void nestedPass(bool second)
    {
        for (const auto &nested : _nested) {
            if (nested->name == u"Default Entry") {
                qCDebug(lcRules) << "Default group, skipping";
                continue;
            }
            qCDebug(lcRules).noquote() << (second ? u"Second pass - Processing group: "_qs : u"First pass - Processing group: "_qs)
                    + nested->name;
            const auto groupConstraints = effective(orEmpty(nested->constraints), nested.get());
            qint64 target = 0;
            qint64 tally = 0;
            if (!second) {
                const Constraint *min = firstConstraint(groupConstraints, isMinTest);
                target = min ? min->value : 0;
            } else {
                const Constraint *max = firstConstraint(groupConstraints, isMaxTest);
                // In the second pass the target is the max (1 without one), adjusted by
                // applyErrorModifierAdjustment; the tally starts at what is already in that nested
                // group.
                target = applyErrorModifierAdjustment(max ? max->value : 1, orEmpty(nested->modifiers),
                                                      roster::children(_receiver));
                for (const auto &child : roster::children(_receiver)) {
                    if (child->entryGroupId && pathLastSegmentIs(*child->entryGroupId, nested->id))
                        tally = saturating::add(tally, child->number);
                }
            }

            std::vector<Record> stepA;
            std::vector<Record> stepB;
            SharedList<SelectionEntry> stepC;
            for (const auto &entry : nested->selectionEntries) {
                const auto constraints = effectiveOf(*entry);
                const Constraint *min = firstConstraint(constraints, isMinTest);
                if (min && min->value > 0) {
                    stepA.push_back({entry, min->value});
                    continue;
                }
                const Constraint *max = firstConstraint(constraints, isMaxTest);
                const qint64 maxValue = max ? max->value : 0;
                // In the second pass with a deferred minimum, costed entries fall to step C
                // instead of being filled up to their max.
                if (maxValue >= 1 && !(second && _deferredMinimum && !isFree(*entry)))
                    stepB.push_back({entry, maxValue});
                else
                    stepC.push_back(entry);
            }
            stableInsertionSort(stepA, [](const Record &a, const Record &b) { return a.value > b.value; });
            stableInsertionSort(stepB, [](const Record &a, const Record &b) {
                const bool freeA = isFree(*a.entry);
                const bool freeB = isFree(*b.entry);
                if (freeA != freeB)
                    return freeA;
                return a.value < b.value;
            });

            auto grantIn = [&](const Shared<SelectionEntry> &entry, qint64 desired) {
                const qint64 granted = grant(*entry, desired);
                if (granted > 0) {
                    addOrUpdateSelection(entry, granted, {}, nested->id);
                    tally = saturating::add(tally, granted);
                }
            };
            // The steps stop once either the nested target or this group's minimum is met.
            auto open = [&] { return tally < target && _count < _groupMin; };
            for (const auto &record : stepA) {
                if (!open())
                    continue;
                // For a record of 3, target 4 with tally 2, and group min 5 with count 4, 1 is
                // requested.
                grantIn(record.entry, std::min({record.value, target - tally, _groupMin - _count}));
            }
            if (open()) {
                for (const auto &record : stepB) {
                    if (!open())
                        continue;
                    grantIn(record.entry, std::min({record.value, target - tally, _groupMin - _count}));
                }
            }
            if (open() && !stepC.empty()) {
                Shared<SelectionEntry> chosen;
                for (const auto &entry : stepC) {
                    if (entry->id == nested->defaultSelectionEntryId) {
                        chosen = entry;
                        break;
                    }
                }
                // Step C takes the nested group's default entry, else the first free one, else the
                // first.
                if (!chosen) {
                    const auto free = std::find_if(stepC.begin(), stepC.end(), [](const auto &e) { return isFree(*e); });
                    chosen = free != stepC.end() ? *free : stepC.front();
                }
                grantIn(chosen, std::min(target - tally, _groupMin - _count));
            }
        }
    }

    // --- Direct entries, wargear cap and optional wargear ---------------------------------

    struct PoolRecord
    {
        Shared<SelectionEntry> entry;
        qint64 maxValue = kNoMaximum;
        QString scope;
    };

    // Fills toward the group minimum from candidates not created earlier in this run. The pool is
    // reversed unless the group name mentions "Detachment" or some name contains a digit. It is
    // then ordered by parsed model count for unit-size groups, then free first, then smaller max.
    // Finally, entries carrying an error modifier move to the front, keeping their order.
    void fillDirectEntries()
    {
        QStringList names;
        for (const auto &candidate : _candidates)
            names << candidate.entry->name;
        const bool unitSize = SizeReconciler::isUnitSizeOptionGroup(names);
        std::vector<PoolRecord> pool;
        for (const auto &candidate : _candidates) {
            if (_createdIds.contains(candidate.entry->id))
                continue;
            PoolRecord record{candidate.entry, kNoMaximum, {}};
            const auto constraints = effectiveOf(*candidate.entry);
            if (const Constraint *max = firstConstraint(constraints, isMaxTest)) {
                record.maxValue = max->value;
                record.scope = max->scope;
            }
            pool.push_back(record);
        }
        const bool hasDigit = std::any_of(names.begin(), names.end(), [](const QString &name) {
            return std::any_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        });
        if (!_group.name.contains(u"Detachment") && !hasDigit)
            std::reverse(pool.begin(), pool.end());
        stableInsertionSort(pool, [unitSize](const PoolRecord &a, const PoolRecord &b) {
            if (unitSize) {
                const auto countA = SizeReconciler::parseModelCountFromName(a.entry->name);
                const auto countB = SizeReconciler::parseModelCountFromName(b.entry->name);
                if (countA && countB && *countA != *countB)
                    return *countA < *countB;
            }
            const bool freeA = isFree(*a.entry);
            const bool freeB = isFree(*b.entry);
            if (freeA != freeB)
                return freeA;
            return a.maxValue < b.maxValue;
        });
        std::stable_partition(pool.begin(), pool.end(), [](const PoolRecord &record) {
            const auto &modifiers = orEmpty(record.entry->modifiers);
            return std::any_of(modifiers.begin(), modifiers.end(), [](const auto &m) { return m->field == u"error"; });
        });
        for (const auto &record : pool) {
            qCDebug(lcRules).noquote() << u"Processing entry "_qs + record.entry->name;
            const auto constraints = effectiveOf(*record.entry);
            const Constraint *max = firstConstraint(constraints, isMaxTest);
            qint64 h = max ? max->value : kNoMaximum;
            // A parent-scoped max is per parent, so it is multiplied by the parent number.
            if (record.scope == u"parent")
                h = saturating::mul(h, _options.parentNumber);
            // The remaining minimum shrinks as earlier pool entries are added, because each add
            // raises the running count.
            qint64 granted = grant(*record.entry, std::min(h, saturating::sub(_groupMin, _count)));
            // A model entry is cut to the number of models whose required capped wargear can still
            // be granted.
            if (granted > 0 && record.entry->type == u"model")
                granted = std::min(granted, modelsRequiredCappedWargearAllows(*record.entry, granted));
            if (granted <= 0)
                continue;
            QString linkId;
            // The link id comes from the first candidate with the same entry id, so linked entries
            // are added through their link.
            for (const auto &candidate : _candidates) {
                if (candidate.entry->id == record.entry->id) {
                    linkId = candidate.linkId;
                    break;
                }
            }
            qCDebug(lcRules).noquote() << u"Adding "_qs + record.entry->name << granted;
            addOrUpdateSelection(record.entry, granted, linkId);
        }
    }

    // For each wargear child, direct or linked, that carries an error modifier and a positive
    // per-model parent minimum, asks how much of per-model × models can be granted. The model
    // count is then cut to what that allows. With 2 per model and 5 models, 10 are asked; if 6 are
    // granted, 3 models remain. Linked children use the link's constraints and the link's plus the
    // target's modifiers.
    qint64 modelsRequiredCappedWargearAllows(const SelectionEntry &entry, qint64 models)
    {
        qint64 result = models;
        auto check = [&](const SelectionEntry &child, const SharedList<Constraint> &constraints,
                         const SharedList<Modifier> &modifiers) {
            if (std::none_of(modifiers.begin(), modifiers.end(), [](const auto &m) { return m->field == u"error"; }))
                return;
            qint64 perModel = 0;
            for (const auto &c : constraints) {
                if (c->type == u"min" && c->scope == u"parent" && c->field == u"selections" && c->value > perModel)
                    perModel = c->value;
            }
            if (perModel <= 0)
                return;
            const qint64 allowed = grant(child, saturating::mul(perModel, models));
            // Integer division rounds down, so a partly covered model is dropped.
            result = std::min(result, allowed / perModel);
        };
        for (const auto &child : orEmpty(entry.selectionEntries))
            check(*child, orEmpty(child->constraints), orEmpty(child->modifiers));
        for (const auto &link : orEmpty(entry.entryLinks)) {
            const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link);
            const auto *target = std::get_if<Shared<SelectionEntry>>(&resolved);
            if (!target || !*target || (*target)->id.isEmpty())
                continue;
            SharedList<Modifier> modifiers = link->modifiers;
            const auto &own = orEmpty((*target)->modifiers);
            modifiers.insert(modifiers.end(), own.begin(), own.end());
            check(**target, link->constraints, modifiers);
        }
        return result;
    }

    // Adds free non-model wargear until the group limit is reached. The pool is reversed and then
    // stably sorted by drone rank. Each round takes the first visible entry not tried yet that has
    // no positive cost under any cost name, and asks for its max × parent number, capped by the
    // room left. Each entry is tried at most once, so the loop ends.
    void addMaxOptionalWargear()
    {
        qCDebug(lcRules).noquote() << u"Adding max optional wargear for group: "_qs + _group.name;
        SharedList<SelectionEntry> pool = _group.selectionEntries;
        for (const auto &link : orEmpty(_group.entryLinks)) {
            const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link);
            if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved); entry && *entry)
                pool.push_back(*entry);
        }
        std::reverse(pool.begin(), pool.end());
        std::stable_sort(pool.begin(), pool.end(),
                         [](const auto &a, const auto &b) { return droneRank(a->name) > droneRank(b->name); });
        qint64 current = _count;
        QSet<QString> skip;
        while (current < _groupLimit) {
            Shared<SelectionEntry> pick;
            for (const auto &entry : pool) {
                if (entry->type == u"model" || skip.contains(entry->id) || hidden(*entry))
                    continue;
                const auto &costs = orEmpty(entry->costs);
                if (std::any_of(costs.begin(), costs.end(), [](const auto &cost) { return numberOf(cost->value) > 0; }))
                    continue;
                pick = entry;
                break;
            }
            if (!pick || pick->id.isEmpty())
                return;
            const auto constraints = effectiveOf(*pick);
            const Constraint *max = firstConstraint(constraints, isMaxTest);
            const qint64 v = max ? max->value : kNoMaximum;
            const qint64 desired = std::min(saturating::mul(v, _options.parentNumber), saturating::sub(_groupLimit, current));
            const qint64 granted = grant(*pick, desired, true);
            skip.insert(pick->id);
            // An entry with no max, under a group with no real limit, whose grant met the request,
            // is marked tried but not added, so kNoMaximum never becomes a pick count.
            if (max || _groupLimit < kNoMaximum || granted < desired) {
                qCDebug(lcRules).noquote() << u"Adding wargear: "_qs + pick->name << granted;
                addOrUpdateSelection(pick, granted);
                // Clamped at zero so a non-positive grant never lowers the running total.
                current = saturating::add(current, std::max<qint64>(granted, 0));
            }
        }
    }

    // --- Default entry --------------------------------------------------------------------

    Shared<SelectionEntry> defaultEntry()
    {
        const QString &defaultId = _group.defaultSelectionEntryId;
        for (const auto &entry : _group.selectionEntries) {
            if (entry->name.contains(u"shield drone") || entry->name.contains(u"Shield Drone")) {
                const auto processed = _host.getProcessedSelectionEntry(entry);
                if (!processed->id.isEmpty() && !hidden(*processed))
                    return processed;
                break;
            }
        }
        for (const auto &entry : _group.selectionEntries) {
            if (entry->id == defaultId) {
                const auto processed = _host.getProcessedSelectionEntry(entry);
                if (!processed->id.isEmpty() && !hidden(*processed))
                    return processed;
                break;
            }
        }
        for (const auto &link : orEmpty(_group.entryLinks)) {
            if (link->id != defaultId)
                continue;
            const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link);
            const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved);
            if (entry && *entry && !(*entry)->id.isEmpty() && !hidden(**entry))
                return *entry;
            break;
        }
        if (!_group.selectionEntries.empty()) {
            Shared<SelectionEntry> firstVisible;
            for (const auto &entry : _group.selectionEntries) {
                const auto processed = _host.getProcessedSelectionEntry(entry);
                if (processed->id.isEmpty() || hidden(*processed))
                    continue;
                if (isFree(*processed))
                    return processed;
                if (!firstVisible)
                    firstVisible = processed;
            }
            if (firstVisible)
                return firstVisible;
        } else if (_group.entryLinks && !_group.entryLinks->empty()) {
            Shared<SelectionEntry> first;
            Shared<SelectionEntry> freeOne;
            for (const auto &link : *_group.entryLinks) {
                const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(*link);
                const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved);
                if (!entry || !*entry || (*entry)->id.isEmpty() || hidden(**entry))
                    continue;
                if (!first)
                    first = *entry;
                const bool linkCostsPoints = std::any_of(link->costs.begin(), link->costs.end(), [](const auto &cost) {
                    return cost->name == u"pts" && numberOf(cost->value) > 0;
                });
                if (!linkCostsPoints) {
                    freeOne = *entry;
                    break;
                }
            }
            return freeOne ? freeOne : first;
        }
        return nullptr;
    }

    void addDefaultEntry()
    {
        // The default entry is skipped once the minimum is met and one of these holds:
        // min-fill-only mode, a non-empty group, or a zero minimum with default id "none". So an
        // empty optional group still gets one default pick.
        const qint64 shortfall = saturating::sub(_groupMin, _count);
        if (_count >= _groupMin
            && (_options.minFillOnly || _count != 0 || (_groupMin == 0 && _group.defaultSelectionEntryId == u"none")))
            return;
        // Min-fill-only asks exactly the shortfall; otherwise at least 1.
        qint64 n = _options.minFillOnly ? shortfall : std::max<qint64>(shortfall, 1);
        const Shared<SelectionEntry> entry = defaultEntry();
        if (!entry) {
            qCWarning(lcRules).noquote() << u"No valid default entry found for group: "_qs + _group.name;
            return;
        }
        qint64 ownMin = 0;
        // In an empty group the default entry's own minimum raises the request.
        if (_count == 0) {
            const auto constraints = effectiveOf(*entry);
            if (const Constraint *min = firstConstraint(constraints, isMinTest); min && !min->id.isEmpty())
                ownMin = min->value;
            n = std::max(n, ownMin);
        }
        // With no shortfall and no own minimum the add is optional: model entries are skipped, and
        // other entries go through grant with the group limits.
        if (shortfall < 1 && ownMin < 1) {
            if (entry->type == u"model") {
                qCDebug(lcRules).noquote() << u"Skipping forced default add of model entry "_qs + entry->name
                        + u": no minimum shortfall in group "_qs + _group.name;
                return;
            }
            n = grant(*entry, n, true);
        }
        // grant may return 0 or less, in which case nothing is added.
        if (n > 0)
            addOrUpdateSelection(entry, n);
    }

    RulesHost &_host;
    Selection &_receiver;
    const SelectionEntryGroup &_group;
    Selection &_top;
    const DefaultFillOptions &_options;
    bool _heuristics = true;
    // Picks currently in this group, set by recount and raised by every add.
    qint64 _count = 0;
    // Entry ids created by this fill, so fillDirectEntries does not add them a second time.
    QSet<QString> _createdIds;
    SharedList<Constraint> _groupConstraints;
    // The group minimum × parent number, set in runWh40k; nested passes and the default entry aim
    // at it.
    qint64 _groupMin = 0;
    // The 40k limit for this group; addMaxOptionalWargear stops at it.
    qint64 _groupLimit = kNoMaximum;
    std::vector<Candidate> _candidates;
    SharedList<SelectionEntryGroup> _nested;
    bool _deferredMinimum = false;
};

} // namespace

// One GroupFill per call, so no state carries over between groups; nested groups recurse back into
// this function.
void addDefaultSelectionsInGroup(Selection &receiver, const SelectionEntryGroup &group, Selection &topLevelSelection,
                                 const DefaultFillOptions &options)
{
    qCDebug(lcRules).noquote() << u"Adding default selections in group "_qs + group.name;
    GroupFill fill(receiver, group, topLevelSelection, options);
    fill.run();
}

// With no installed host, or no game system loaded yet, the 40k heuristics are used.
bool usesWh40kDefaultHeuristics()
{
    RulesHost *host = tryRulesHost();
    if (!host)
        return true;
    const Shared<GameSystem> gameSystem = host->gameSystem().value();
    if (!gameSystem)
        return true;
    return GameProfiles::isWh40kGameSystem(gameSystem->id, gameSystem->name);
}

} // namespace kestrine
