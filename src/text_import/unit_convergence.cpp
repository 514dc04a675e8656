/*
 * Adds an imported unit to a force and drives its option tree toward the recipe by running a
 * plan-then-apply loop. The loop asks the unit action planner for actions, applies them through
 * the rules host's selection edits, and re-derives the unit before the next round. Once the loop
 * stops, a final non-quiet plan either reports leftovers or lets optional picks be dropped, and
 * then keyword upgrades, warlord and enhancement are applied. The static path helpers decide which
 * stored group a child sits in, and both planning and cleanup rely on them.
 */
#include "text_import/unit_convergence.h"

#include "text_import/import_name_matcher.h"

#include "rules/picks/count_rescaling.h"
#include "rules/picks/force_building.h"
#include "rules/picks/pick_limits.h"
#include "rules/engine/rules_host.h"
#include "rules/picks/selection_edits.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine {

namespace {

// Caps the plan/apply rounds. A plan that still changes something after four rounds stops here,
// and the final plan reports what is left.
constexpr int kConvergencePasses = 4;

QStringList pathSegments(const std::optional<QString> &path)
{
    if (!path)
        return {};
    return path->split(QStringLiteral("::"), Qt::SkipEmptyParts);
}

// An id with no "::" is returned whole, because split yields that single segment.
QString entryIdOf(const Selection &selection)
{
    const QStringList segments = selection.entryId.split(QStringLiteral("::"));
    return segments.isEmpty() ? QString() : segments.last();
}

// Identifies a child by entry id plus storage group. A removal therefore erases every child that
// shares both.
QString pathKey(const Selection &selection)
{
    return selection.entryId + u'|' + selection.entryGroupId.value_or(QString());
}

// A slot fits a storage path when it is empty, equal, or one ends with "::" and the other.
bool slotFits(const QString &slot, const QString &storage)
{
    if (slot.isEmpty() || slot == storage)
        return true;
    // Example: slot "a::b" fits storage "b", and slot "b" fits storage "a::b".
    return slot.endsWith(QStringLiteral("::") + storage) || storage.endsWith(QStringLiteral("::") + slot);
}

SelectionList &childrenOf(Selection &selection)
{
    return selection.children();
}

} // namespace

// A null planner falls back to the default one.
UnitConvergence::UnitConvergence(RulesHost &host, std::shared_ptr<ArmyList> list,
                                 std::vector<ImportWarning> &warnings, UnitActionPlanner planner)
    : _host(host)
    , _list(std::move(list))
    , _warnings(warnings)
    , _planner(planner ? std::move(planner) : defaultUnitActionPlanner())
{
}

void UnitConvergence::warn(const UnitRecipe &recipe, QString message)
{
    _warnings.emplace_back(ImportStage::unit, std::move(message), recipe.name);
}

Shared<SelectionEntry> UnitConvergence::resolveUnitEntry(const UnitRecipe &recipe)
{
    SharedList<SelectionEntry> candidates;
    for (const Shared<SelectionEntry> &entry : _host.selectionEntriesFromLinks) {
        // Hidden entries are never offered as matches.
        if (entry && !_host.isEntryHidden(Subject{entry.get()}))
            candidates.push_back(entry);
    }
    const auto nameOf = [](const Shared<SelectionEntry> &entry) { return entry->name; };
    auto match = ImportNameMatcher::bestMatch(recipe.name, candidates, nameOf, 75);
    // If the full name fails, the name is split on a spaced dash and each tail is tried in turn.
    // "A - B - C" tries "B C" and then "C".
    if (!match) {
        static const QRegularExpression dash(QStringLiteral("\\s+[-\u2013\u2014]\\s+"));
        const QStringList pieces = recipe.name.split(dash);
        for (qsizetype i = 1; i < pieces.size() && !match; ++i)
            match = ImportNameMatcher::bestMatch(pieces.mid(i).join(u' ').trimmed(), candidates, nameOf, 75);
    }
    if (!match) {
        warn(recipe, QStringLiteral("No matching datasheet in the catalogue"));
        return nullptr;
    }
    // An ambiguous match still resolves, but leaves a warning naming the datasheet chosen.
    if (match->ambiguous)
        warn(recipe, QStringLiteral("Several datasheets match; using \"%1\"").arg(match->item->name));
    return match->item;
}

QCoro::Task<SelectionPtr> UnitConvergence::addAndConverge(ForcePtr force, const UnitRecipe &recipe)
{
    SelectionPtr unit;
    const Shared<SelectionEntry> entry = resolveUnitEntry(recipe);
    if (!entry)
        co_return unit;
    // Success is judged by the force's selection count growing, because a failed add is logged
    // rather than rethrown.
    const std::size_t before = force->selections.size();
    try {
        co_await addSelectionFromEntry(force, entry, {});
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[textImport] adding %1 failed: %2").arg(recipe.name, errorText(error)));
    }
    if (force->selections.size() <= before) {
        warn(recipe, QStringLiteral("Could not add unit to the roster"));
        co_return unit;
    }
    // The newly added unit is taken to be the force's last selection.
    unit = force->selections.back();
    _host.selectedSelection().setValue(unit);

    for (int pass = 0; pass < kConvergencePasses; ++pass) {
        // The loop's plans run with quiet set; only the final planning call runs with it cleared.
        const UnitPlan plan = _planner(unit, recipe, _warnings, true);
        if (plan.actions.empty())
            break;
        int changed = 0;
        for (const PlannedAction &action : plan.actions) {
            if (applyAction(action, plan))
                ++changed;
        }
        // A round that applies nothing ends the loop, since the next plan would be the same.
        if (changed == 0)
            break;
        rederive(*unit, false, false);
    }

    const UnitPlan finalPlan = _planner(unit, recipe, _warnings, false);
    if (!finalPlan.actions.empty())
        warnUnconverged(finalPlan.actions, recipe);
    else if (finalPlan.unresolved == 0 && dropUnmentionedOptional(*unit, *force, finalPlan))
        rebuildUnit(*unit);
    if (applyKeywordUpgrades(*unit, recipe))
        rebuildUnit(*unit, true);
    applyWarlord(*unit, recipe);
    applyEnhancement(unit, recipe);
    rebuildUnit(*unit);
    co_return unit;
}

void UnitConvergence::rederive(Selection &unit, bool wholeList, bool recalculate)
{
    // The unit is reset to catalogue state before the update, so modifiers and defaults are
    // recomputed from scratch. The update is not persisted.
    _host.resetSelectionToCatalogState(unit);
    _host.repopulateSizeDefaults(unit, false);
    ArmyListUpdateOptions update;
    update.partialUpdate = false;
    update.recalculate = recalculate;
    update.reassessHidden = true;
    update.persist = false;
    // Unless the whole list is wanted, modifiers are reassessed only within this unit.
    if (!wholeList)
        update.modifierScope = unit.id;
    _host.updateArmyList(_list, update);
}

void UnitConvergence::rebuildUnit(Selection &unit, bool recalculate)
{
    // One flag drives both the whole-list scope and recalculation.
    rederive(unit, recalculate, recalculate);
}

// Runs one plan/apply round for each placed unit, selecting each unit first. Returns whether any
// action changed the tree.
bool UnitConvergence::reconvergeOnce(const PlacedUnits &placed)
{
    bool changed = false;
    for (const auto &[recipe, unit] : placed) {
        _host.selectedSelection().setValue(unit);
        const UnitPlan plan = _planner(unit, *recipe, _warnings, true);
        for (const PlannedAction &action : plan.actions) {
            if (applyAction(action, plan))
                changed = true;
        }
    }
    return changed;
}

bool UnitConvergence::applyAction(const PlannedAction &action, const UnitPlan &plan)
{
    Selection &parent = *action.parent;
    // An action with an existing child either sets its count, or removes it when the count is
    // below 1.
    if (action.existing) {
        Selection &existing = *action.existing;
        if (action.number == existing.number)
            return false;
        if (action.number >= 1) {
            const qint64 delta = action.number - existing.number;
            existing.number = action.number;
            // Changing a model's count also rescales its gear by the same difference.
            if (existing.selections && !existing.selections->empty())
                scaleModelChildren(existing, delta);
            return true;
        }
        const QString key = pathKey(existing);
        SelectionList &children = childrenOf(parent);
        // Every child that shares the existing child's entry id and storage group is erased.
        std::erase_if(children, [&](const SelectionPtr &child) { return pathKey(*child) == key; });
        return true;
    }
    if (action.number < 1)
        return false;

    const EntryCandidate &candidate = action.candidate;
    const QString &group = candidate.group;
    const QString &link = candidate.link;
    const QString candidateId = candidate.entry->id;
    SelectionList &children = childrenOf(parent);
    // Adding into a group first clears siblings stored in that exact group. A sibling of the same
    // entry stays unless a link is wanted and its id's second-to-last segment differs. Unwanted
    // siblings go, and so do wanted ones stored in a slot that doesn't fit. A wanted sibling in a
    // fitting slot goes only in a one-pick group whose new candidate already carries gear of that
    // name.
    if (!group.isEmpty()) {
        const QSet<QString> wanted = plan.wantedIn(parent);
        const auto slots = plan.wantedSlots.value(&parent);
        std::erase_if(children, [&](const SelectionPtr &sibling) {
            if (!storageInExactGroup(sibling->entryGroupId, group))
                return false;
            const QString siblingId = entryIdOf(*sibling);
            if (siblingId == candidateId) {
                if (link.isEmpty())
                    return false;
                const QStringList segments = sibling->entryId.split(QStringLiteral("::"));
                if (segments.size() >= 2 && segments.at(segments.size() - 2) == link)
                    return false;
                return true;
            }
            if (!wanted.contains(siblingId))
                return true;
            const QSet<QString> recorded = slots.value(siblingId);
            const QString storage = sibling->entryGroupId.value_or(QString());
            const bool fits = recorded.isEmpty()
                              || std::any_of(recorded.begin(), recorded.end(),
                                             [&](const QString &slot) { return slotFits(slot, storage); });
            if (!fits)
                return true;
            return candidate.groupMax == 1 && candidateSubtreeCarries(*candidate.entry, sibling->name);
        });
    }
    // The group limit scales with the parent's count. Example: max 1, parent number 5, 3 already
    // in the group and 4 being added gives 7 > 5, so the unwanted, unprotected others are removed.
    if (!group.isEmpty() && candidate.groupMax) {
        qint64 total = action.number;
        for (const SelectionPtr &child : children) {
            if (qualifierInStoragePath(child->entryGroupId, group))
                total += child->number;
        }
        if (total > *candidate.groupMax * std::max<qint64>(parent.number, 1)) {
            const QSet<QString> wanted = plan.wantedIn(parent);
            std::erase_if(children, [&](const SelectionPtr &child) {
                const QString childId = entryIdOf(*child);
                return qualifierInStoragePath(child->entryGroupId, group) && childId != candidateId
                       && !wanted.contains(childId) && !plan.isProtected(parent, childId);
            });
        }
    }
    addUnder(parent, candidate, action.number);
    return true;
}

void UnitConvergence::addUnder(Selection &parent, const EntryCandidate &candidate, qint64 number)
{
    AddSelectionOptions options;
    options.selectionEntryGroupId = candidate.group;
    if (!candidate.link.isEmpty())
        options.entryLinkId = candidate.link;
    options.numberToAdd = number;
    options.warlordAllowed = true;
    addSelectionToSelection(parent, candidate.entry, options);
}

// Returns the first child of the candidate's entry and, when the candidate names a group, the
// first stored in that exact group.
SelectionPtr UnitConvergence::existingChild(const Selection &selection, const EntryCandidate &candidate)
{
    if (!selection.selections)
        return nullptr;
    for (const SelectionPtr &child : *selection.selections) {
        if (entryIdOf(*child) != candidate.entry->id)
            continue;
        if (candidate.group.isEmpty() || storageInExactGroup(child->entryGroupId, candidate.group))
            return child;
    }
    return nullptr;
}

bool UnitConvergence::storageInExactGroup(const std::optional<QString> &storage, const QString &group)
{
    const QStringList a = pathSegments(storage);
    const QStringList b = pathSegments(group);
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QStringList &shorter = a.size() <= b.size() ? a : b;
    const QStringList &longer = a.size() <= b.size() ? b : a;
    // The shorter path must be a suffix of the longer: "a::b::c" matches "b::c", but "a::b" does
    // not match "b::c".
    return longer.mid(longer.size() - shorter.size()) == shorter;
}

bool UnitConvergence::qualifierInStoragePath(const std::optional<QString> &storage, const QString &group)
{
    const QStringList stored = pathSegments(storage);
    const QStringList wanted = pathSegments(group);
    if (stored.isEmpty() || wanted.isEmpty())
        return false;
    // A stored path shorter than the group must be its suffix. Otherwise the group's segments must
    // appear as a contiguous run anywhere in storage, so stored "a::b::c" contains "b".
    if (stored.size() < wanted.size())
        return wanted.mid(wanted.size() - stored.size()) == stored;
    for (qsizetype start = 0; start + wanted.size() <= stored.size(); ++start) {
        if (stored.mid(start, wanted.size()) == wanted)
            return true;
    }
    return false;
}

void UnitConvergence::scaleModelChildren(Selection &selection, qint64 delta)
{
    if (delta == 0 || !selection.selections || selection.selections->empty())
        return;
    // The old count is recovered from the new count and the delta.
    const qint64 old = selection.number - delta;
    for (const auto &[storage, group] : childrenByEntryGroup(selection)) {
        for (const SelectionPtr &child : group) {
            // Children whose names contain "upgrade" are only capped at the new model count, never
            // scaled.
            if (child->name.toLower().contains(QStringLiteral("upgrade"))) {
                child->number = std::min(child->number, selection.number);
                continue;
            }
            // A child that divides evenly by the old count scales per model; otherwise it moves by
            // one per model. Example: old 2, new 5, child 4 gives 2 per model, a step of 6, and 10
            // in total.
            const qint64 perModel = old >= 1 && child->number % old == 0 ? child->number / old : 1;
            const qint64 step = perModel * delta;
            if (delta < 1) {
                // When shrinking, a child that would fall below 1 is erased instead.
                if (child->number + step < 1) {
                    childrenOf(selection).erase(
                        std::remove(childrenOf(selection).begin(), childrenOf(selection).end(), child),
                        childrenOf(selection).end());
                    continue;
                }
                child->number += step;
            } else {
                child->number += step;
                // When growing, the child is capped at its absolute maximum, but never below what
                // the parent requires.
                if (const std::optional<qint64> max = absoluteChildMax(*child))
                    child->number = std::min(child->number, std::max(*max, requiredChildMin(selection, *child)));
            }
            // The child's own children are rescaled by the same step.
            scaleModelChildren(*child, step);
        }
    }
}

bool UnitConvergence::candidateSubtreeCarries(const SelectionEntry &entry, const QString &name, int depth)
{
    // Searches three levels of non-model entries (depths 0 to 2) for a name scoring at least 90.
    if (depth > 2)
        return false;
    for (const EntryCandidate &candidate : EntryCandidateFinder::childCandidates(entry)) {
        if (!candidate.entry || candidate.entry->type == QStringLiteral("model"))
            continue;
        if (ImportNameMatcher::score(name, candidate.entry->name) >= 90
            || candidateSubtreeCarries(*candidate.entry, name, depth + 1))
            return true;
    }
    return false;
}

QString UnitConvergence::stripTrailingParenthetical(const QString &text)
{
    // Removes one trailing parenthetical with no nested ")", plus the spaces around it, so "Bolt
    // rifle (x2) " becomes "Bolt rifle".
    static const QRegularExpression trailing(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    QString stripped = text;
    stripped.remove(trailing);
    return stripped;
}

} // namespace kestrine
