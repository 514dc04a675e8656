/*
 * Carries out the finishing steps of a unit's convergence and the checks made once units are
 * placed. Each step edits the unit's selection tree in place: it asks the rules host for the entry
 * behind a selection, lists the candidates that may go under it, and adds picks through addUnder.
 * Removals and enhancement placements are tested against the rules. A pick is dropped only when no
 * new unit violation appears, and an enhancement counts as placed once it survives rederiving.
 * Enhancements no unit of their own can take wait in _deferred until applyDeferredEnhancements;
 * verifyPoints compares claimed and built points; failures become unit warnings.
 */
#include "text_import/unit_convergence.h"

#include "text_import/category_evidence.h"
#include "text_import/entry_candidates_of.h"
#include "text_import/import_name_matcher.h"

#include "rules/engine/constraints_service.h"
#include "rules/validation/cost_service.h"
#include "rules/validation/roster_constraints_service.h"
#include "rules/engine/rules_host.h"
#include "rules/picks/selection_edits.h"

#include "foundation/logging_service.h"

#include <QMap>

#include <algorithm>
#include <numeric>

namespace kestrine {

namespace {

// Keeps the part after the last "::", so "a::b::c" gives "c"; an id without the separator comes
// back whole.
QString lastSegment(const QString &entryId)
{
    const QStringList segments = entryId.split(QStringLiteral("::"));
    return segments.isEmpty() ? QString() : segments.last();
}

// Searches depth first below the selection, not the selection itself, matching each child by the
// last segment of its entry id.
bool treeHoldsEntry(const Selection &selection, const QString &entryId)
{
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{})) {
        if (lastSegment(child->entryId) == entryId || treeHoldsEntry(*child, entryId))
            return true;
    }
    return false;
}

// The messages of the unit's current violations, as a set so before-and-after snapshots can be
// compared; empty when the constraints service is not a RosterConstraintsService.
QSet<QString> violationMessages(RulesHost &host, const Selection &unit, const Force &force, const ArmyList &list)
{
    QSet<QString> messages;
    auto *roster = dynamic_cast<RosterConstraintsService *>(&host.constraintsService());
    if (!roster)
        return messages;
    for (const ConstraintViolation &violation : roster->validateUnit(unit, force, list))
        messages.insert(violation.message);
    return messages;
}

// True when the entry's own constraints demand at least one selection of it, which marks it as a
// pick that must not be dropped.
bool hasPositiveMin(const SelectionEntry &entry)
{
    for (const Shared<Constraint> &constraint : entry.constraints.value_or(SharedList<Constraint>{})) {
        if (constraint && constraint->type == QStringLiteral("min") && constraint->field == QStringLiteral("selections")
            && constraint->value > 0)
            return true;
    }
    return false;
}

// Formats values as "[100, 120]" for warning text.
QString pointsList(std::vector<qint64> values)
{
    QStringList texts;
    for (const qint64 value : values)
        texts << QString::number(value);
    return u'[' + texts.join(QStringLiteral(", ")) + u']';
}

} // namespace

// Records one warning per action the planner could not converge, with the entry name, the asked
// count and the current count (0 when no child exists yet).
void UnitConvergence::warnUnconverged(const std::vector<PlannedAction> &actions, const UnitRecipe &recipe)
{
    for (const PlannedAction &action : actions) {
        warn(recipe, QStringLiteral("Could not set \"%1\" to %2 (currently %3)")
                         .arg(action.candidate.entry ? action.candidate.entry->name : QString())
                         .arg(action.number)
                         .arg(action.existing ? action.existing->number : 0));
    }
    LoggingService::debug([&] {
        return QStringLiteral("[textImport] %1: %2 unconverged action(s)").arg(recipe.name).arg(actions.size());
    });
}

// Removes optional picks the text never named, holder by holder in the order they were first
// wanted. A child qualifies only when it is not a model, not protected by the plan, matches a
// child candidate by id and storage, and neither its group nor its entry has a positive minimum.
// Each removal is kept only when it brings no new violation message; the baseline then becomes the
// new set. Returns true when anything was dropped.
bool UnitConvergence::dropUnmentionedOptional(Selection &unit, const Force &force, const UnitPlan &plan)
{
    // Only computed once some child actually reaches a removal attempt.
    std::optional<QSet<QString>> baseline;
    QStringList dropped;
    for (const auto &[holderPointer, ids] : plan.wanted) {
        Selection *holder = holderPointer;
        if (!holder->selections || holder->selections->empty())
            continue;
        const Shared<SelectionEntry> entry = _host.getSharedEntryForSelection(*holder);
        if (!entry || entry->id.isEmpty())
            continue;
        const std::vector<EntryCandidate> candidates = EntryCandidateFinder::childCandidates(*entry);
        // Iterates a copy because children are erased from and reinserted into the live list
        // below.
        const SelectionList children = *holder->selections;
        for (const SelectionPtr &child : children) {
            if (child->type == QStringLiteral("model"))
                continue;
            const QString childId = lastSegment(child->entryId);
            if (plan.isProtected(*holder, childId))
                continue;
            const QString storage = child->entryGroupId.value_or(QString());
            const auto candidate = std::find_if(candidates.begin(), candidates.end(), [&](const EntryCandidate &c) {
                if (!c.entry || c.entry->id != childId)
                    return false;
                // A grouped candidate must be stored exactly in its group; an ungrouped one
                // matches only a child whose storage is empty or made of colons alone.
                if (!c.group.isEmpty())
                    return storageInExactGroup(child->entryGroupId, c.group);
                return std::all_of(storage.begin(), storage.end(), [](QChar ch) { return ch == u':'; });
            });
            if (candidate == candidates.end())
                continue;
            if ((candidate->groupMin && *candidate->groupMin >= 1) || hasPositiveMin(*candidate->entry))
                continue;
            if (!baseline)
                baseline = violationMessages(_host, unit, force, *_list);
            SelectionList &siblings = holder->children();
            const auto position = std::find(siblings.begin(), siblings.end(), child);
            if (position == siblings.end())
                continue;
            // The index lets a rejected removal put the child back where it was, keeping sibling
            // order.
            const auto index = position - siblings.begin();
            siblings.erase(position);
            const QSet<QString> after = violationMessages(_host, unit, force, *_list);
            // True when every message after the removal was already present: a baseline {A, B}
            // with {A} after keeps the drop, while {A, C} restores the child.
            if (baseline->contains(after)) {
                dropped << QStringLiteral("%1 x%2").arg(child->name).arg(child->number);
                baseline = after;
            } else {
                siblings.insert(siblings.begin() + index, child);
            }
        }
    }
    if (dropped.isEmpty())
        return false;
    LoggingService::debug([&] {
        return QStringLiteral("[textImport] %1: dropped %2 unmentioned optional pick(s): %3")
            .arg(unit.name)
            .arg(dropped.size())
            .arg(dropped.join(QStringLiteral(", ")));
    });
    return true;
}

// Compares normalized names, so spellings the matcher treats as equal still count.
bool UnitConvergence::unitHasCategory(const Selection &unit, const QString &keyword)
{
    const QString key = ImportNameMatcher::normalize(keyword);
    for (const Category &category : unit.categories.value_or(std::vector<Category>{})) {
        if (ImportNameMatcher::normalize(category.name) == key)
            return true;
    }
    return false;
}

// For each recipe keyword the unit lacks as a category, adds the first candidate below the unit's
// entry that grants a category of that name, unless that child is already there. A keyword no
// candidate grants becomes a warning. Returns true only when a child was added.
bool UnitConvergence::applyKeywordUpgrades(Selection &unit, const UnitRecipe &recipe)
{
    if (recipe.keywords.isEmpty())
        return false;
    const std::vector<EntryCandidate> candidates = candidatesBelowEntryOf(_host, unit);
    if (candidates.empty())
        return false;
    bool added = false;
    for (const QString &keyword : recipe.keywords) {
        if (unitHasCategory(unit, keyword))
            continue;
        const auto found = std::find_if(candidates.begin(), candidates.end(), [&](const EntryCandidate &candidate) {
            return candidate.entry && addsCategoryNamed(*candidate.entry, keyword);
        });
        if (found == candidates.end()) {
            warn(recipe, QStringLiteral("No upgrade grants the \"%1\" keyword").arg(keyword));
            continue;
        }
        if (!existingChild(unit, *found)) {
            addUnder(unit, *found, 1);
            added = true;
        }
    }
    return added;
}

// Looks for a candidate named exactly "Warlord", first under the unit and then under each direct
// child that has an entry, in child order. The first one found is added if missing and ends the
// search; when none exists a warning is recorded.
void UnitConvergence::applyWarlord(Selection &unit, const UnitRecipe &recipe)
{
    if (!recipe.warlord)
        return;
    const Shared<SelectionEntry> unitEntry = _host.getSharedEntryForSelection(unit);
    if (!unitEntry || unitEntry->id.isEmpty())
        return;
    std::vector<std::pair<Selection *, std::vector<EntryCandidate>>> holders;
    holders.emplace_back(&unit, EntryCandidateFinder::childCandidates(*unitEntry));
    for (const SelectionPtr &child : unit.selections.value_or(SelectionList{})) {
        const Shared<SelectionEntry> entry = _host.getSharedEntryForSelection(*child);
        if (entry && !entry->id.isEmpty())
            holders.emplace_back(child.get(), EntryCandidateFinder::childCandidates(*entry));
    }
    for (const auto &[holder, candidates] : holders) {
        for (const EntryCandidate &candidate : candidates) {
            if (!candidate.entry || candidate.entry->name != QStringLiteral("Warlord"))
                continue;
            if (!existingChild(*holder, candidate))
                addUnder(*holder, candidate, 1);
            return;
        }
    }
    warn(recipe, QStringLiteral("No Warlord option on this datasheet"));
}

// When the unit cannot take the enhancement and belongs to an attach group, the recipe is deferred
// so other members of the group can be tried later; otherwise it is a warning at once.
void UnitConvergence::applyEnhancement(const SelectionPtr &unit, const UnitRecipe &recipe)
{
    if (!recipe.enhancement || recipe.enhancement->isEmpty())
        return;
    if (tryApplyEnhancement(unit, *recipe.enhancement))
        return;
    if (recipe.attachGroup)
        _deferred.push_back(&recipe);
    else
        warn(recipe, QStringLiteral("Enhancement \"%1\" not found").arg(*recipe.enhancement));
}

// Collects candidates whose name, or name without its trailing parenthetical, fuzzily matches the
// wanted name or its stripped form at threshold 90. The unit's own candidates come first; if none
// match, the first model child with matches becomes the target. Each match is placed and the unit
// rederived, and the first one still in the tree afterwards wins. If the rules remove every match,
// the first is placed again without rederiving and true is still returned.
bool UnitConvergence::tryApplyEnhancement(const SelectionPtr &unit, const QString &name)
{
    const Shared<SelectionEntry> unitEntry = _host.getSharedEntryForSelection(*unit);
    if (!unitEntry || unitEntry->id.isEmpty())
        return false;
    QStringList names{name};
    if (const QString stripped = stripTrailingParenthetical(name); stripped != name)
        names << stripped;
    const auto matchesIn = [&](const std::vector<EntryCandidate> &candidates) {
        std::vector<EntryCandidate> matches;
        QSet<QString> seen;
        const auto keep = [&](const EntryCandidate &candidate) {
            // Deduplicates by entry id plus link, so an entry reached through several name forms
            // is kept once, in first-found order.
            const QString key = candidate.entry->id + u'|' + candidate.link;
            if (!seen.contains(key)) {
                seen.insert(key);
                matches.push_back(candidate);
            }
        };
        for (const QString &wanted : names) {
            const auto byName = ImportNameMatcher::allMatches(
                wanted, candidates, [](const EntryCandidate &c) { return c.entry ? c.entry->name : QString(); }, 90);
            for (const auto &outcome : byName)
                keep(outcome.item);
            const auto byStripped = ImportNameMatcher::allMatches(
                wanted, candidates,
                [](const EntryCandidate &c) { return c.entry ? stripTrailingParenthetical(c.entry->name) : QString(); },
                90);
            for (const auto &outcome : byStripped)
                keep(outcome.item);
        }
        return matches;
    };

    SelectionPtr target = unit;
    std::vector<EntryCandidate> matches = matchesIn(EntryCandidateFinder::childCandidates(*unitEntry));
    if (matches.empty()) {
        for (const SelectionPtr &child : unit->selections.value_or(SelectionList{})) {
            if (child->type != QStringLiteral("model"))
                continue;
            const Shared<SelectionEntry> entry = _host.getSharedEntryForSelection(*child);
            if (!entry || entry->id.isEmpty())
                continue;
            matches = matchesIn(EntryCandidateFinder::childCandidates(*entry));
            if (!matches.empty()) {
                target = child;
                break;
            }
        }
    }
    if (matches.empty())
        return false;

    // Placing into a group first erases whatever the target holds in that exact group, so the
    // enhancement replaces the slot's current pick.
    const auto place = [&](const EntryCandidate &candidate) {
        if (!candidate.group.isEmpty()) {
            std::erase_if(target->children(), [&](const SelectionPtr &child) {
                return storageInExactGroup(child->entryGroupId, candidate.group);
            });
        }
        addUnder(*target, candidate, 1);
    };
    for (const EntryCandidate &candidate : matches) {
        // Already present from an earlier match or call counts as success without placing
        // anything.
        if (treeHoldsEntry(*unit, candidate.entry->id))
            return true;
        place(candidate);
        // Rederiving lets the rules remove picks the unit may not take and can replace child
        // selections, so a model target is looked up again by entry id.
        rederive(*unit, false, false);
        if (target != unit) {
            const QString entryId = target->entryId;
            for (const SelectionPtr &child : unit->selections.value_or(SelectionList{})) {
                if (child->entryId == entryId) {
                    target = child;
                    break;
                }
            }
        }
        // Checked again after rederiving: a match the rules dropped falls through to the next one.
        if (treeHoldsEntry(*unit, candidate.entry->id))
            return true;
    }
    // Every match was rejected by the rules; the first is placed anyway as the last resort.
    place(matches.front());
    return true;
}

// Retries each deferred enhancement on the other placed units of the same attach group, in placing
// order. The first unit that takes it is rederived with the whole list and recalculation; a recipe
// no member takes gets the not-found warning.
void UnitConvergence::applyDeferredEnhancements(const PlacedUnits &placed)
{
    for (const UnitRecipe *recipe : _deferred) {
        bool taken = false;
        for (const auto &[other, unit] : placed) {
            if (other == recipe || other->attachGroup != recipe->attachGroup)
                continue;
            if (tryApplyEnhancement(unit, *recipe->enhancement)) {
                rederive(*unit, true, true);
                taken = true;
                break;
            }
        }
        if (!taken)
            warn(*recipe, QStringLiteral("Enhancement \"%1\" not found").arg(*recipe->enhancement));
    }
}

// Attach groups whose claimed and built totals agree pass as a whole, however the points split
// among members. Other units are grouped by name and compared as sorted lists, so same-named units
// match in any order, or else by sum. E.g. claims [100, 120] against built [110, 110] pass on the
// sum, while [100] against [115] warns "Built at [115] pts, the text claims [100] pts".
void UnitConvergence::verifyPoints(const PlacedUnits &placed) const
{
    const CostService &costs = CostService::instance();
    // Per attach group: the claimed sum and the built sum of its members.
    QMap<qint64, std::pair<qint64, qint64>> groups;
    for (const auto &[recipe, unit] : placed) {
        if (!recipe->attachGroup)
            continue;
        auto &sums = groups[*recipe->attachGroup];
        sums.first += recipe->points;
        sums.second += costs.calculateSelectionPoints(*unit);
    }
    // Names in first-seen order, so warnings follow placing order rather than hash order.
    std::vector<QString> names;
    QHash<QString, std::pair<std::vector<qint64>, std::vector<qint64>>> byName;
    for (const auto &[recipe, unit] : placed) {
        // A member of a group whose totals differ is still checked on its own, by name.
        if (recipe->attachGroup) {
            const auto &sums = groups.value(*recipe->attachGroup);
            if (sums.first == sums.second)
                continue;
        }
        if (!byName.contains(recipe->name))
            names.push_back(recipe->name);
        auto &lists = byName[recipe->name];
        lists.first.push_back(recipe->points);
        lists.second.push_back(costs.calculateSelectionPoints(*unit));
    }
    for (const QString &name : names) {
        auto [claimed, built] = byName.value(name);
        std::sort(claimed.begin(), claimed.end());
        std::sort(built.begin(), built.end());
        const auto sum = [](const std::vector<qint64> &values) {
            return std::accumulate(values.begin(), values.end(), qint64{0});
        };
        if (claimed == built || sum(claimed) == sum(built))
            continue;
        _warnings.emplace_back(ImportStage::unit,
                               QStringLiteral("Built at %1 pts, the text claims %2 pts").arg(pointsList(built), pointsList(claimed)),
                               name);
    }
}

} // namespace kestrine
