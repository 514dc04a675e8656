/*
 * Plans bundle entries, meaning non-model entries whose options include model entries. The helpers
 * here weigh a bundle by the models it requires per parent, pick the single largest top group
 * among candidates, list the bundles in a group and check whether the text favours a sibling over
 * a bundle. tryBundleSwap uses them to account for a gear line by wanting an existing bundle or
 * planning a new one. The choice is recorded in _plan as a wanted group and, for new bundles, a
 * PlannedAction with a count.
 */
#include "text_import/unit_action_planning.h"

#include "text_import/unit_convergence.h"

#include <algorithm>

namespace kestrine {

qint64 UnitActionPlanning::minPerParent(const SelectionEntry &entry)
{
    // The largest parent-scoped min constraint, or 0 when there is none; null constraints are
    // skipped.
    qint64 most = 0;
    for (const Shared<Constraint> &constraint : entry.constraints.value_or(SharedList<Constraint>{})) {
        if (constraint && constraint->type == QStringLiteral("min") && constraint->scope == QStringLiteral("parent"))
            most = std::max<qint64>(most, constraint->value);
    }
    return most;
}

qint64 UnitActionPlanning::bundleModelWeight(const SelectionEntry &entry)
{
    qint64 weight = 0;
    // Sums the required counts of the entry's model options, so a bundle requiring 1 of one model
    // and 2 of another weighs 3.
    for (const EntryCandidate &candidate : gearCandidatesFor(entry)) {
        if (isModelCandidate(candidate))
            weight += minPerParent(*candidate.entry);
    }
    return weight;
}

CandidateList UnitActionPlanning::dominantGroupBucket(const CandidateList &candidates)
{
    // Fewer than two candidates cannot disagree, so they come back unchanged.
    if (candidates.size() < 2)
        return candidates;
    std::vector<std::pair<QString, CandidateList>> buckets;
    for (const EntryCandidate &candidate : candidates) {
        const QString top = topGroupIdOf(candidate.group);
        auto bucket = std::find_if(buckets.begin(), buckets.end(), [&](const auto &b) { return b.first == top; });
        if (bucket == buckets.end())
            buckets.emplace_back(top, CandidateList{candidate});
        else
            bucket->second.push_back(candidate);
    }
    if (buckets.size() == 1)
        return candidates;
    std::size_t largest = 0;
    for (const auto &bucket : buckets)
        largest = std::max(largest, bucket.second.size());
    // A tie for the largest bucket yields an empty list and no group is chosen: buckets of 2, 2
    // and 1 give none, while buckets of 3 and 1 give the 3.
    if (std::count_if(buckets.begin(), buckets.end(), [&](const auto &b) { return b.second.size() == largest; }) > 1)
        return {};
    return std::find_if(buckets.begin(), buckets.end(), [&](const auto &b) { return b.second.size() == largest; })->second;
}

CandidateList UnitActionPlanning::modelBundlesFor(const CandidateList &bucket, const CandidateList &scope)
{
    if (bucket.empty())
        return {};
    const QString top = topGroupIdOf(bucket.front().group);
    // A bucket whose first candidate has no top group id yields no bundles.
    if (top.isEmpty())
        return {};
    CandidateList bundles;
    for (const EntryCandidate &candidate : scope) {
        if (!isModelCandidate(candidate) && topGroupIdOf(candidate.group) == top && bundleModelWeight(*candidate.entry) > 0)
            bundles.push_back(candidate);
    }
    return bundles;
}

bool UnitActionPlanning::textPrefersSibling(const EntryCandidate &bundle)
{
    const QString top = topGroupIdOf(bundle.group);
    CandidateList siblings;
    // Siblings are other entries of the same top group not yet present on the unit.
    for (const EntryCandidate &candidate : _unitCandidates) {
        if (candidate.entry->id != bundle.entry->id && topGroupIdOf(candidate.group) == top
            && !UnitConvergence::existingChild(*_unit, candidate))
            siblings.push_back(candidate);
    }
    if (siblings.empty())
        return false;
    for (const ItemGroupRecipe &group : _recipe.itemGroups) {
        for (const ItemRecipe &item : group.items) {
            // Each line is scored with its count written in front, e.g. "3 Bolter", so entry names
            // that contain a number can match.
            const QString text = QString::number(item.count) + u' ' + item.name;
            const int own = ImportNameMatcher::score(text, bundle.entry->name);
            for (const EntryCandidate &sibling : siblings) {
                const int score = ImportNameMatcher::score(text, sibling.entry->name);
                // A sibling wins only when it scores above the bundle and reaches 65.
                if (score > own && score >= 65)
                    return true;
            }
        }
    }
    return false;
}

bool UnitActionPlanning::tryBundleSwap(const ItemRecipe &item, const ItemGroupRecipe &group,
                                       const std::vector<Scope> &pairs)
{
    const Scope *bestScope = nullptr;
    const EntryCandidate *best = nullptr;
    std::size_t bestCount = 0;
    for (const Scope &pair : pairs) {
        const SelectionPtr &selection = pair.first;
        const auto wantedGroups = _plan.wantedGroups.value(selection.get());
        for (const EntryCandidate &candidate : pair.second) {
            if (isModelCandidate(candidate) || candidate.group.isEmpty())
                continue;
            // A present bundle that offers the line accounts for it; a second copy is never planned.
            if (UnitConvergence::existingChild(*selection, candidate)) {
                // A bundle already present claims the line when one of its gear options matches at
                // 65 or more; otherwise the next candidate is tried.
                if (bestCandidate(item.name, gearCandidatesFor(*candidate.entry), 65)) {
                    _plan.want(*selection, candidate.entry->id, candidate.group);
                    return true;
                }
                continue;
            }
            // A group already wanted on this selection accounts for the line only when the wanted
            // entry is this candidate and its gear matches; otherwise the candidate is passed
            // over.
            const bool groupTaken = std::any_of(wantedGroups.begin(), wantedGroups.end(), [&](const QString &path) {
                return UnitConvergence::storageInExactGroup(candidate.group, path);
            });
            if (groupTaken) {
                if (_plan.wantedIn(*selection).contains(candidate.entry->id)
                    && bestCandidate(item.name, gearCandidatesFor(*candidate.entry), 65))
                    return true;
                continue;
            }
            const CandidateList &gear = gearCandidatesFor(*candidate.entry);
            if (gear.empty() || !bestCandidate(item.name, gear, 65))
                continue;
            // Candidates are ranked by how many lines of the same group their gear matches; only a
            // strictly larger count replaces the best, so ties keep the first found.
            const std::size_t n = std::count_if(group.items.begin(), group.items.end(), [&](const ItemRecipe &other) {
                return bool(bestCandidate(other.name, gear, 65));
            });
            if (n > bestCount) {
                bestScope = &pair;
                best = &candidate;
                bestCount = n;
            }
        }
    }
    if (!best)
        return false;
    const SelectionPtr &selection = bestScope->first;
    if (_plan.wantedIn(*selection).contains(best->entry->id))
        return true;
    // The last planned action on this selection supplies its number, so a planned resize is used
    // instead of the current size.
    qint64 number = selection->number;
    for (const PlannedAction &action : _plan.actions) {
        if (action.existing == selection)
            number = action.number;
    }
    qint64 per = 1;
    if (const auto gear = bestCandidate(item.name, gearCandidatesFor(*best->entry), 65))
        per = std::max<qint64>(1, minPerParent(*gear->item.entry));
    // The bundle count is the line count divided by models per bundle, rounded up, then clamped
    // between 1 and groupMax times the number: 5 models at 2 per bundle gives 3 with a cap of 3,
    // or 2 with a cap of 2.
    const qint64 cap = best->groupMax.value_or(1) * std::max<qint64>(1, number);
    const qint64 count = std::clamp<qint64>((item.count + per - 1) / per, 1, std::max<qint64>(1, cap));
    _plan.want(*selection, best->entry->id, best->group);
    _plan.actions.push_back({selection, *best, count, nullptr});
    return true;
}

} // namespace kestrine
