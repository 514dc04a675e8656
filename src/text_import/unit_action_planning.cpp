/*
 * Plans how one unit's existing option tree should change to match its imported text lines, and
 * returns a UnitPlan of wanted entries and count actions without editing the tree. run finds the
 * unit's entry and its model candidates, or a single model-bearing bundle, then reshapes the
 * recipe's item groups. It then makes two passes over the lines: the first reserves model entries
 * the lines name clearly, and the second plans each line as a model count, a variant split or a
 * wargear line. Ids reserved in _taken steer later lines away from models already claimed. A final
 * walk plans the removal of unwanted picks in the groups the plan touched.
 */
#include "text_import/unit_action_planning.h"

#include "text_import/convergence_name_tokens.h"
#include "text_import/unit_convergence.h"

#include "rules/engine/rules_host.h"

#include <algorithm>

namespace kestrine {

bool isModelEntry(const SelectionEntry &entry)
{
    // Whether an entry is a model is decided only by its type string.
    return entry.type == QStringLiteral("model");
}

bool isModelCandidate(const EntryCandidate &candidate)
{
    // A candidate with no entry counts as a non-model.
    return candidate.entry && isModelEntry(*candidate.entry);
}

QString selectionEntryIdOf(const Selection &selection)
{
    // For example "a::b::c" gives "c", and an id with no "::" is returned whole.
    const qsizetype at = selection.entryId.lastIndexOf(QStringLiteral("::"));
    return at < 0 ? selection.entryId : selection.entryId.mid(at + 2);
}

QString topGroupIdOf(const QString &groupPath)
{
    // For example "a::b" gives "a", and a path with no separator is returned whole.
    return groupPath.section(QStringLiteral("::"), 0, 0);
}

std::optional<MatchOutcome<EntryCandidate>> bestCandidate(const QString &name, const CandidateList &candidates,
                                                         int minScore)
{
    // The name lambda dereferences candidate.entry without a check, so every candidate passed here
    // must carry an entry.
    return ImportNameMatcher::bestMatch(
        name, candidates, [](const EntryCandidate &candidate) { return candidate.entry->name; }, minScore);
}

bool tokensCovered(const QStringList &a, const QStringList &b)
{
    // An empty token list covers nothing, so an empty name never counts as a subset of another.
    if (a.isEmpty())
        return false;
    return std::all_of(a.begin(), a.end(), [&](const QString &token) {
        return std::any_of(b.begin(), b.end(),
                           [&](const QString &other) { return ConvergenceNameTokens::tokenEq(token, other); });
    });
}

UnitActionPlanning::UnitActionPlanning(RulesHost &host, QString catalogueName, SelectionPtr unit,
                                       const UnitRecipe &recipe, std::vector<ImportWarning> &warnings, bool quiet)
    : _host(host)
    , _catalogueName(std::move(catalogueName))
    , _factionTokens(ConvergenceNameTokens::tokens(_catalogueName))
    , _unit(std::move(unit))
    , _recipe(recipe)
    , _warnings(warnings)
    , _quiet(quiet)
{
}

const CandidateList &UnitActionPlanning::gearCandidatesFor(const SelectionEntry &entry)
{
    // Results are cached by entry id, so repeated lookups under the same entry reuse one list.
    // std::map keeps references valid across later inserts, so a caller may hold one result while
    // asking for another.
    auto found = _gearCache.find(entry.id);
    if (found == _gearCache.end())
        found = _gearCache.emplace(entry.id, EntryCandidateFinder::childCandidates(entry)).first;
    return found->second;
}

UnitPlan UnitActionPlanning::run()
{
    _unitEntry = _host.getSharedEntryForSelection(*_unit);
    // A unit whose entry cannot be resolved yields an empty plan.
    if (!_unitEntry || _unitEntry->id.isEmpty())
        return _plan;
    _unitEntryName = _unitEntry->name;
    _unitTokens = ConvergenceNameTokens::tokens(_unitEntryName);
    // The unit's own children are copied; by default models are counted and added directly under
    // the unit.
    _unitCandidates = gearCandidatesFor(*_unitEntry);
    std::copy_if(_unitCandidates.begin(), _unitCandidates.end(), std::back_inserter(_models), isModelCandidate);
    _modelHolder = _unit;
    _scope = _unitCandidates;
    // The unit has no direct model children, so models may sit one level down inside a bundle.
    if (_models.empty())
        adoptBundle();

    // Group reshaping needs _models to be final, because each step matches line names against it.
    _groups = resolveComboGroups(_recipe.itemGroups, _models);
    foldUnknownLeaders(_groups, _models);
    _groups = mergeGearRuns(_groups, _models);

    firstPass();
    // This snapshot of first-pass reservations lets planResolvedModel skip model ids that other
    // lines claimed up front.
    _claimed = _taken;
    secondPass();
    cleanUpGroups();
    // The consumed lines are this call's rewritten lines, which end with it.
    _plan.allocatedItems.clear();
    return std::move(_plan);
}

void UnitActionPlanning::adoptBundle()
{
    std::vector<std::pair<SelectionPtr, EntryCandidate>> present;
    // Only non-model children that are already present in the tree, and that have model entries of
    // their own below them, qualify as bundles.
    for (const EntryCandidate &candidate : _unitCandidates) {
        if (isModelCandidate(candidate))
            continue;
        SelectionPtr child = UnitConvergence::existingChild(*_unit, candidate);
        if (!child)
            continue;
        const CandidateList &below = gearCandidatesFor(*candidate.entry);
        if (std::any_of(below.begin(), below.end(), isModelCandidate))
            present.emplace_back(std::move(child), candidate);
    }
    // A bundle is adopted only when exactly one qualifies and the text does not favour a sibling.
    // Otherwise the unit stays the model holder and _models stays empty.
    if (present.size() != 1 || textPrefersSibling(present.front().second))
        return;
    const auto &[child, candidate] = present.front();
    _modelHolder = child;
    _scope = gearCandidatesFor(*candidate.entry);
    std::copy_if(_scope.begin(), _scope.end(), std::back_inserter(_models), isModelCandidate);
    // Wanting the bundle under the unit stops cleanUpGroups from removing it.
    _plan.want(*_unit, candidate.entry->id, candidate.group);
}

bool UnitActionPlanning::namesUnit(const QString &name) const
{
    // A line names the unit when its tokens fall within the unit entry's name, with the
    // catalogue's faction words allowed as extras.
    return tokenSubsetIgnoringFaction(name, _unitEntryName);
}

void UnitActionPlanning::firstPass()
{
    // Reserves each model that a line identifies clearly, before any counts are planned, so the
    // second pass does not hand the same model to a vaguer line.
    for (const ItemGroupRecipe &group : _groups) {
        for (const ItemRecipe &item : group.items) {
            // Lines that name the whole unit, or that match some model's gear, reserve nothing.
            if (namesUnit(item.name) || matchesAnyGearChild(item, _models))
                continue;
            std::optional<Match> match = bestCandidate(item.name, _models, 60);
            // Scores from 65 to 89 are discarded. A score of 62 or 92 reserves the model, but 75
            // falls through to the family lookup.
            if (match && match->score >= 65 && match->score <= 89)
                match.reset();
            if (match) {
                _taken.insert(match->item.entry->id);
                continue;
            }
            const CandidateList family = familyFor(item, _models, false, {});
            // A single-member family is reserved and also remembered for this line, so that its
            // own reservation does not exclude it later. With several members, all of them are
            // marked ambiguous instead.
            if (family.size() == 1) {
                _taken.insert(family.front().entry->id);
                _ownFamily.insert(&item, family.front().entry->id);
            } else {
                for (const EntryCandidate &member : family)
                    _ambiguous.insert(member.entry->id);
            }
        }
    }
}

void UnitActionPlanning::secondPass()
{
    // The loops use indices so that planLine can hand a line's position to evidenceAfter.
    for (int g = 0; g < int(_groups.size()); ++g) {
        for (int i = 0; i < int(_groups[g].items.size()); ++i)
            planLine(g, i);
    }
}

void UnitActionPlanning::setCurrentModel(const EntryCandidate &candidate)
{
    _currentModel = candidate;
    // _currentSelection stays null when the model is planned but not yet in the tree.
    _currentSelection = UnitConvergence::existingChild(*_modelHolder, candidate);
}

void UnitActionPlanning::planLine(int g, int i)
{
    const ItemRecipe &item = _groups[g].items[i];
    // The line's own first-pass reservation stays available to it.
    const QString ownFamily = _ownFamily.value(&item);
    const bool lineNamesUnit = namesUnit(item.name);
    QSet<QString> excluded = _taken;
    excluded.remove(ownFamily);
    // A line counting the whole unit also skips ambiguous family members, so the unit-wide count
    // is not pinned to one of several look-alike models.
    if (lineNamesUnit)
        excluded.unite(_ambiguous);

    const std::optional<ModelResolution> resolution = resolveModel(item, g, i, excluded);
    if (resolution) {
        // An exact match at 90 or above is let back into the bucket even though it is reserved.
        const std::optional<Match> exact = bestCandidate(item.name, _models, 90);
        QSet<QString> bucketExcluded = _taken;
        if (exact)
            bucketExcluded.remove(exact->item.entry->id);
        bucketExcluded.remove(ownFamily);
        if (lineNamesUnit)
            bucketExcluded.unite(_ambiguous);
        const CandidateList bucket =
            dominantGroupBucket(familyFor(item, _models, resolution->namesUnit, bucketExcluded));
        // When two or more variants share the dominant group, the line is split across them. On
        // success every bucket id is reserved and mapped to the whole bucket.
        if (bucket.size() >= 2) {
            if (const std::optional<EntryCandidate> variant =
                    tryVariantAllocation(item, bucket, evidenceAfter(g, i), modelBundlesFor(bucket, _scope))) {
                QSet<QString> ids;
                for (const EntryCandidate &member : bucket)
                    ids.insert(member.entry->id);
                for (const QString &id : ids) {
                    _taken.insert(id);
                    _variantBuckets.insert(id, ids);
                }
                setCurrentModel(*variant);
                return;
            }
        }
        // With no variant split, the line sets the count of the single resolved model.
        planResolvedModel(item, g, i, *resolution);
        return;
    }

    // The line reads like a model yet resolved to none, so look in scope for bundles whose
    // required model child the line names.
    if (looksLikeModelLine(item, _models)) {
        CandidateList bundles;
        for (const EntryCandidate &candidate : _scope) {
            if (isModelCandidate(candidate) || bundleModelWeight(*candidate.entry) < 1)
                continue;
            const CandidateList &below = gearCandidatesFor(*candidate.entry);
            const bool covers = std::any_of(below.begin(), below.end(), [&](const EntryCandidate &model) {
                return isModelCandidate(model) && minPerParent(*model.entry) > 0
                       && (ConvergenceNameTokens::tokenSubset(item.name, model.entry->name)
                           || tokenSubsetIgnoringFaction(item.name, model.entry->name));
            });
            if (covers)
                bundles.push_back(candidate);
        }
        const CandidateList bucket = dominantGroupBucket(bundles);
        if (bucket.size() >= 2) {
            if (const std::optional<EntryCandidate> variant =
                    tryVariantAllocation(item, {}, evidenceAfter(g, i), bucket)) {
                setCurrentModel(*variant);
                return;
            }
        }
    }
    // A model that is only added by this plan gets its wargear on the next planning call.
    if (!_currentModel || _currentSelection)
        planGear(item, _groups[g]);
}

void UnitActionPlanning::planResolvedModel(const ItemRecipe &item, int g, int i, const ModelResolution &resolution)
{
    // Reserving the id here keeps later lines in the second pass off this model.
    const EntryCandidate &candidate = resolution.candidate;
    _taken.insert(candidate.entry->id);
    setCurrentModel(candidate);
    _plan.want(*_modelHolder, candidate.entry->id, candidate.group);
    const qint64 present = _currentSelection ? _currentSelection->number : 0;
    // A line that names one model sets that model's count, and an action is added only when the
    // count differs.
    if (!resolution.namesUnit) {
        if (present != item.count)
            _plan.actions.push_back({_modelHolder, candidate, item.count, _currentSelection});
        return;
    }
    // The line counts the whole unit: spread it over the model entries already there.
    const std::vector<const ItemRecipe *> evidence = evidenceAfter(g, i);
    QSet<QString> modelIds;
    for (const EntryCandidate &model : _models)
        modelIds.insert(model.entry->id);
    qint64 sum = 0;
    // Missing selections are read as an empty list.
    for (const SelectionPtr &child : _modelHolder->selections.value_or(SelectionList{})) {
        const QString id = selectionEntryIdOf(*child);
        // Ids claimed in the first pass belong to other lines, and non-model children are never
        // counted.
        if (_claimed.contains(id) || !modelIds.contains(id))
            continue;
        // A sibling model joins the unit total when a following line names it (score 65 or more)
        // but does not name the resolved candidate.
        const bool named = std::any_of(evidence.begin(), evidence.end(), [&](const ItemRecipe *line) {
            return ImportNameMatcher::score(line->name, child->name) >= 65
                   && ImportNameMatcher::score(line->name, candidate.entry->name) < 65;
        });
        if (id == candidate.entry->id || named) {
            _plan.want(*_modelHolder, id, QString());
            sum += child->number;
        }
    }
    if (sum != item.count) {
        // Worked example: the candidate has 2, the line counts 5, and the wanted models sum to 4,
        // so the target is 2 + 5 - 4 = 3 and the total becomes 5.
        const qint64 target = present + item.count - sum;
        // A negative target means the other models already exceed the line's count, so no action
        // is planned.
        if (target >= 0)
            _plan.actions.push_back({_modelHolder, candidate, target, _currentSelection});
    }
}

bool UnitActionPlanning::isRequiredPick(const Selection &child)
{
    // A pick is required when the data's minimum per parent is above zero.
    const Shared<SelectionEntry> entry = _host.getSharedEntryForSelection(child);
    return entry && !entry->id.isEmpty() && minPerParent(*entry) > 0;
}

// Removes what sits in a group the plan wants something else in; a pick the data requires stays,
// since removing it only leaves the unit invalid.
void UnitActionPlanning::cleanUpGroups()
{
    // Guards against planning the same child's removal twice.
    QSet<const Selection *> removed;
    // The plan keys parents by address; the walk finds their shared handles in the tree.
    std::vector<std::pair<SelectionPtr, SelectionPtr>> removals;
    // Walks the tree depth-first, so a parent's children are judged against the groups wanted
    // under that parent.
    std::function<void(const SelectionPtr &)> visit = [&](const SelectionPtr &parent) {
        const auto groups = _plan.wantedGroups.constFind(parent.get());
        const auto exclusive = _plan.exclusiveGroups.constFind(parent.get());
        for (const SelectionPtr &child : parent->selections.value_or(SelectionList{})) {
            const QString id = selectionEntryIdOf(*child);
            // Protected ids and required picks are never removed.
            if (!_plan.isProtected(*parent, id) && !isRequiredPick(*child)) {
                const bool inGroup = groups != _plan.wantedGroups.constEnd()
                                     && std::any_of(groups->begin(), groups->end(), [&](const QString &path) {
                                            // Wanted groups match only when one path ends with the
                                            // other.
                                            return UnitConvergence::storageInExactGroup(child->entryGroupId, path);
                                        });
                const bool inExclusive =
                    exclusive != _plan.exclusiveGroups.constEnd()
                    && std::any_of(exclusive->begin(), exclusive->end(), [&](const QString &path) {
                           // Exclusive groups match when the group's segments appear as a run
                           // anywhere in the child's storage path.
                           return UnitConvergence::qualifierInStoragePath(child->entryGroupId, path);
                       });
                if ((inGroup || inExclusive) && !removed.contains(child.get())) {
                    removed.insert(child.get());
                    removals.emplace_back(parent, child);
                }
            }
        }
        // Recursion runs after the parent's own children have been judged, so nested option levels
        // are checked too.
        for (const SelectionPtr &child : parent->selections.value_or(SelectionList{}))
            visit(child);
    };
    visit(_unit);
    for (const auto &[parent, child] : removals)
        _plan.actions.push_back({parent, leafCandidate(*child), 0, child});
}

// Gathers the lines that follow a model line, up to the next line that looks like a model, as
// evidence for that model's loadout.
std::vector<const ItemRecipe *> UnitActionPlanning::evidenceAfter(int g, int i)
{
    std::vector<const ItemRecipe *> lines;
    for (int group = g; group < int(_groups.size()); ++group) {
        // The cap of 12 is checked only when a new group starts, so one long group can push the
        // list past it.
        if (lines.size() >= 12)
            break;
        const std::vector<ItemRecipe> &items = _groups[group].items;
        for (int at = group == g ? i + 1 : 0; at < int(items.size()); ++at) {
            if (looksLikeModelLine(items[at], _models))
                return lines;
            lines.push_back(&items[at]);
        }
    }
    return lines;
}

std::optional<UnitActionPlanning::ModelResolution>
UnitActionPlanning::resolveModel(const ItemRecipe &item, int g, int i, const QSet<QString> &excluded)
{
    // A line that is gear of any model never resolves to a model.
    if (matchesAnyGearChild(item, _models))
        return std::nullopt;
    const bool lineNamesUnit = namesUnit(item.name);
    if (!lineNamesUnit) {
        // A strong match wins outright unless the line names the whole unit.
        if (const std::optional<Match> strong = strongModelMatch(item, _models))
            return ModelResolution{strong->item, false};
    }
    const CandidateList family = familyFor(item, _models, lineNamesUnit, excluded);
    if (family.empty())
        return std::nullopt;
    if (family.size() == 1)
        return ModelResolution{family.front(), lineNamesUnit};
    // Ties between family members are broken by how well the following lines fit each member's
    // gear.
    const std::vector<const ItemRecipe *> evidence = evidenceAfter(g, i);
    const EntryCandidate *winner = nullptr;
    qint64 best = -1;
    for (const EntryCandidate &member : family) {
        qint64 score = 0;
        for (const ItemRecipe *line : evidence) {
            if (!bestCandidate(line->name, gearCandidatesFor(*member.entry), 65))
                continue;
            // Each evidence line that matches this member's gear adds its count. When the line
            // also repeats the model line's count and names the member, the count is added three
            // times in total: for example, 3 becomes 9.
            score += line->count;
            if (line->count == item.count && ImportNameMatcher::score(line->name, member.entry->name) >= 65)
                score += 2 * line->count;
        }
        if (score > best) {
            best = score;
            winner = &member;
        }
    }
    // winner is set, because the family is non-empty and every score starts at 0, above the
    // initial -1. The first member with the highest score wins.
    return ModelResolution{*winner, lineNamesUnit};
}

std::optional<UnitActionPlanning::Match> UnitActionPlanning::strongModelMatch(const ItemRecipe &item,
                                                                              const CandidateList &models)
{
    std::optional<Match> match = bestCandidate(item.name, models, 60);
    // Uses the same 65–89 rejection band as firstPass, so middling matches defer to the family
    // lookup.
    if (match && match->score >= 65 && match->score < 90)
        return std::nullopt;
    return match;
}

bool UnitActionPlanning::matchesAnyGearChild(const ItemRecipe &item, const CandidateList &models)
{
    for (const EntryCandidate &model : models) {
        CandidateList gear;
        // Model entries below a model are left out, so only gear names can match, and they must
        // score at least 90.
        for (const EntryCandidate &candidate : gearCandidatesFor(*model.entry)) {
            if (!isModelCandidate(candidate))
                gear.push_back(candidate);
        }
        if (bestCandidate(item.name, gear, 90))
            return true;
    }
    return false;
}

bool UnitActionPlanning::looksLikeModelLine(const ItemRecipe &item, const CandidateList &models)
{
    // With no models, no line is a model line. Gear matches are ruled out first.
    if (models.empty() || matchesAnyGearChild(item, models))
        return false;
    if (namesUnit(item.name) || strongModelMatch(item, models))
        return true;
    return !familyFor(item, models, false, {}).empty();
}

bool UnitActionPlanning::tokenSubsetIgnoringFaction(const QString &a, const QString &b) const
{
    if (ConvergenceNameTokens::tokenSubset(a, b))
        return true;
    if (_factionTokens.isEmpty())
        return false;
    const QStringList tokensOfA = ConvergenceNameTokens::tokens(a);
    QStringList rest;
    for (const QString &token : tokensOfA) {
        if (!std::any_of(_factionTokens.begin(), _factionTokens.end(),
                         [&](const QString &faction) { return ConvergenceNameTokens::tokenEq(token, faction); }))
            rest << token;
    }
    // Example: with faction tokens ["X"], "X Captain" leaves ["Captain"], which is covered by
    // "Captain in Armour". The name must contain at least one faction word and at least one other
    // word.
    return !rest.isEmpty() && rest.size() < tokensOfA.size() && tokensCovered(rest, ConvergenceNameTokens::tokens(b));
}

EntryCandidate UnitActionPlanning::leafCandidate(const Selection &child)
{
    // Builds a candidate from the selection itself, so a removal action can name a child without
    // any catalogue lookup. A missing type or group becomes an empty string.
    auto entry = std::make_shared<SelectionEntry>();
    entry->id = selectionEntryIdOf(child);
    entry->name = child.name;
    entry->type = child.type.value_or(QString());
    EntryCandidate candidate;
    candidate.entry = std::move(entry);
    candidate.group = child.entryGroupId.value_or(QString());
    return candidate;
}

} // namespace kestrine
