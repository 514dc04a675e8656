/*
 * Runs the planning of one text line through a fixed chain of strategies, stopping at the first
 * that succeeds. The chain starts with a same-count child on the current model and a composite
 * child of the model. Next come existing name matches, kept whole or trimmed. Then quotient and
 * compound choices among ranked candidates, a recount of a named or single match, and allocation
 * over ranked rows. Fallbacks close the chain. A line none of them explains is counted as
 * unresolved, and, unless quiet, a warning names the line and the stated and found counts.
 */
#include "text_import/gear_line_planning.h"

#include "text_import/category_evidence.h"
#include "text_import/convergence_name_tokens.h"
#include "text_import/unit_convergence.h"

#include "rules/engine/rules_host.h"

#include <algorithm>

namespace kestrine {

namespace {

using Tokens = ConvergenceNameTokens;

// Compares with Tokens::tokenEq rather than exact string equality.
bool sameWordIn(const QString &token, const QStringList &tokens)
{
    return std::any_of(tokens.begin(), tokens.end(), [&](const QString &other) { return Tokens::tokenEq(token, other); });
}

CandidateList withoutModels(const CandidateList &candidates)
{
    CandidateList gear;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(gear),
                 [](const EntryCandidate &candidate) { return !isModelCandidate(candidate); });
    return gear;
}

// An entry with an empty id is treated as no entry at all, so callers skip such selections.
Shared<SelectionEntry> entryOf(RulesHost &host, const Selection &selection)
{
    Shared<SelectionEntry> entry = host.getSharedEntryForSelection(selection);
    if (entry && entry->id.isEmpty())
        return nullptr;
    return entry;
}

QString slotOf(const Selection &selection)
{
    return selection.entryGroupId.value_or(QString());
}

} // namespace

// A fresh worker per line, so matches, scopes and rows never carry over between lines.
void UnitActionPlanning::planGear(const ItemRecipe &line, const ItemGroupRecipe &group)
{
    GearLinePlanning(*this, line, group).run();
}

// _model and _modelCandidate are bound to the planning object's current fields, not copied.
GearLinePlanning::GearLinePlanning(UnitActionPlanning &planning, const ItemRecipe &line, const ItemGroupRecipe &group)
    : _p(planning)
    , _plan(planning._plan)
    , _line(line)
    , _group(group)
    , _model(planning._currentSelection)
    , _modelCandidate(planning._currentModel)
{
}

// Wants the child's entry id in the child's own slot under parent; soft is passed through to the
// plan.
void GearLinePlanning::keep(const SelectionPtr &parent, const Selection &child, bool soft)
{
    _plan.want(*parent, selectionEntryIdOf(child), slotOf(child), {}, soft);
}

// Plans a recount of an existing child, with a candidate rebuilt from the child itself.
void GearLinePlanning::setCount(const SelectionPtr &parent, const SelectionPtr &child, qint64 count)
{
    _plan.actions.push_back({parent, UnitActionPlanning::leafCandidate(*child), count, child});
}

bool GearLinePlanning::hasModelsBelow(const SelectionEntry &entry)
{
    const CandidateList &below = _p.gearCandidatesFor(entry);
    return std::any_of(below.begin(), below.end(), isModelCandidate);
}

// A line already allocated, or absorbed by a sibling's compound name, is left alone.
void GearLinePlanning::run()
{
    const auto &allocated = _plan.allocatedItems;
    if (std::find(allocated.begin(), allocated.end(), &_line) != allocated.end()
        || _plan.absorbedNames.contains(ImportNameMatcher::normalize(_line.name)))
        return;
    SelectionPtr named;
    // named is filled even when its count differs, which makes the composite search below skip and
    // lets the later recount use it.
    if (planOnCurrentModel(named))
        return;
    if (!named && _model && planCompositeChild())
        return;
    collectMatches();
    // Matches that already add up to the stated count are simply kept.
    if (!_matches.empty() && _matchedTotal == _line.count) {
        keepAggregate();
        return;
    }
    // Trimming across copies is tried only when no model is current and at least two matches
    // exceed the count.
    if (!_model && _matches.size() >= 2 && _line.count < _matchedTotal && trimSurplus())
        return;
    buildScopes();
    rankRows();
    if (chooseByQuotient() || chooseCompoundOption())
        return;
    // A child named like the line exists on the model but with another count: keep it and recount
    // it.
    if (named) {
        keep(_model, *named);
        setCount(_model, named, _line.count);
        return;
    }
    // A single over-counted match that is on the current model (or any match when none is current)
    // is recounted down to the line's count.
    if (_matches.size() == 1 && _line.count < _matchedTotal
        && (!_model || _model == _matches.front().path.back())) {
        keepAggregate();
        setCount(_matches.front().path.back(), _matches.front().selection, _line.count);
        return;
    }
    if (allocate())
        return;
    if (_matches.size() != 1 && fallBack())
        return;
    reportUnplaced();
}

// Succeeds only when the model has a child named like the line in an unclaimed slot with exactly
// the stated count.
bool GearLinePlanning::planOnCurrentModel(SelectionPtr &named)
{
    if (!_model)
        return false;
    named = UnitActionPlanning::childByNameInUnclaimedSlot(*_model, _line.name, _plan);
    if (named && named->number == _line.count) {
        keep(_model, *named);
        return true;
    }
    return false;
}

// Matches the line against a composite child of the model: a child whose normalized name is longer
// and that contains a comma, " and " or " w/ ". A score of at least 65 is enough. Otherwise the
// line needs at least two tokens shared with the child and at most one missing: 2 of 3 tokens
// passes, 1 of 2 does not.
bool GearLinePlanning::planCompositeChild()
{
    const QString lineKey = ImportNameMatcher::normalize(_line.name);
    for (const SelectionPtr &child : _model->selections.value_or(SelectionList{})) {
        const QString &name = child->name;
        if (ImportNameMatcher::normalize(name).size() <= lineKey.size()
            || !(name.contains(u',') || name.contains(QStringLiteral(" and ")) || name.contains(QStringLiteral(" w/ "))))
            continue;
        if (ImportNameMatcher::score(_line.name, name) < 65) {
            const QStringList tokens = Tokens::tokens(_line.name);
            if (tokens.isEmpty())
                continue;
            const QStringList childTokens = Tokens::tokens(name);
            const qsizetype shared = std::count_if(tokens.begin(), tokens.end(),
                                                   [&](const QString &t) { return childTokens.contains(t); });
            if (shared < tokens.size() - 1 || shared < 2)
                continue;
        }
        // Rejects the child when another non-model gear option of the model covers more lines of
        // the group than the child's name does.
        if (_modelCandidate) {
            const int own = coverage(Tokens::tokens(name));
            const QString key = ImportNameMatcher::normalize(name);
            const CandidateList &gear = _p.gearCandidatesFor(*_modelCandidate->entry);
            const bool better = std::any_of(gear.begin(), gear.end(), [&](const EntryCandidate &option) {
                return !isModelCandidate(option) && ImportNameMatcher::normalize(option.entry->name) != key
                       && coverage(Tokens::tokens(option.entry->name)) > own;
            });
            if (better)
                continue;
        }
        // The child is kept, the lines it covers are absorbed, and it is recounted to the line's
        // count; then the best gear option beneath it is planned.
        keep(_model, *child);
        const Shared<SelectionEntry> entry = entryOf(_p._host, *child);
        absorbCoveredSiblings(name, entry, child);
        if (child->number != _line.count)
            setCount(_model, child, _line.count);
        if (!entry)
            return true;
        const auto option = bestCandidate(_line.name, withoutModels(_p.gearCandidatesFor(*entry)), 90);
        if (option && !UnitConvergence::existingChild(*child, option->item))
            UnitActionPlanning::planChosen(_plan, child, option->item, _line.count);
        return true;
    }
    return false;
}

// Searches from the unit root, drops copies under other models and matches whose slot is claimed
// elsewhere, then sums what remains.
void GearLinePlanning::collectMatches()
{
    UnitActionPlanning::collectNameMatches(_p._unit, _line.name, {_p._unit}, _matches);
    if (_model)
        std::erase_if(_matches, [&](const NameMatch &match) { return foreignModelCopy(match); });
    std::erase_if(_matches, [&](const NameMatch &match) { return slotClaimedElsewhere(match); });
    for (const NameMatch &match : _matches)
        _matchedTotal += match.selection->number;
}

// The model scope, then the unit scope, are seeds; each is expanded into nested scopes. Iteration
// is over a copy because addScopes appends to _scopes.
void GearLinePlanning::buildScopes()
{
    if (_model && _modelCandidate)
        _scopes.emplace_back(_model, _p.gearCandidatesFor(*_modelCandidate->entry));
    _scopes.emplace_back(_p._unit, _p._unitCandidates);
    if (_model)
        _modelTopGroup = topGroupIdOf(slotOf(*_model));
    const std::vector<Scope> starting = _scopes;
    for (const Scope &scope : starting)
        addScopes(scope.first, scope.first, 1);
}

// Descends at most four levels. Children with no entry are skipped along with everything below
// them. Under the unit, each direct child becomes the top for its subtree. When a model is
// current, subtrees whose top is not the model and lies in another top-level group are left out.
void GearLinePlanning::addScopes(const SelectionPtr &selection, const SelectionPtr &root, int depth)
{
    if (depth > 4)
        return;
    for (const SelectionPtr &child : selection->selections.value_or(SelectionList{})) {
        const Shared<SelectionEntry> entry = entryOf(_p._host, *child);
        if (!entry)
            continue;
        const SelectionPtr &top = selection == _p._unit ? child : root;
        if (_modelTopGroup && top != _model && topGroupIdOf(slotOf(*top)) != *_modelTopGroup)
            continue;
        _scopes.emplace_back(child, _p.gearCandidatesFor(*entry));
        addScopes(child, top, depth + 1);
    }
}

// Collects candidates scoring at least 60 from every scope; model candidates are excluded once any
// name match exists. Then it sorts: rows with a quotient first, smaller quotient first, then
// higher score, then insertion order.
void GearLinePlanning::rankRows()
{
    const QStringList decoration = Tokens::orderedTokens(_p._unitEntryName);
    for (const Scope &scope : _scopes) {
        const CandidateList considered = _matches.empty() ? scope.second : withoutModels(scope.second);
        const auto matches = ImportNameMatcher::allMatches(
            _line.name, considered, [](const EntryCandidate &c) { return c.entry->name; }, 60);
        for (const auto &match : matches) {
            Row row{scope.first, match.item, match.score, std::nullopt, int(_rows.size())};
            if (row.score < 95 && Tokens::decoratedTokenMatch(_line.name, match.item.entry->name, decoration))
                row.score = 95;
            row.quotient = UnitActionPlanning::nameEmbedQuotient(match.item.entry->name, _line);
            // A multiplier above 1 is ignored for entries that hold models, since such an entry is
            // not counted by its name.
            if (row.quotient && *row.quotient > 1 && hasModelsBelow(*match.item.entry))
                row.quotient.reset();
            _rows.push_back(std::move(row));
        }
    }
    std::stable_sort(_rows.begin(), _rows.end(), [](const Row &a, const Row &b) {
        if (bool(a.quotient) != bool(b.quotient))
            return bool(a.quotient);
        if (a.quotient && *a.quotient != *b.quotient)
            return *a.quotient < *b.quotient;
        if (a.score != b.score)
            return a.score > b.score;
        return a.index < b.index;
    });
}

// Plans the top row at its quotient. Example: line count 6 and a top row named "two X" plan 3.
// Among rows tying the top's quotient and score, the one covering the most other group lines wins;
// with equal coverage the earlier row is kept, since only a strict increase replaces it.
bool GearLinePlanning::chooseByQuotient()
{
    if (_rows.empty() || !_rows.front().quotient)
        return false;
    const Row &top = _rows.front();
    const auto covers = [&](const Row &row) {
        const QStringList nameTokens = Tokens::tokens(row.candidate.entry->name);
        return std::count_if(_group.items.begin(), _group.items.end(), [&](const ItemRecipe &item) {
            const QStringList tokens = Tokens::tokens(item.name);
            return isOtherLine(item) && tokensCovered(tokens, nameTokens);
        });
    };
    const Row *chosen = &top;
    auto most = covers(top);
    for (const Row &row : _rows) {
        if (row.quotient != top.quotient || row.score != top.score)
            continue;
        if (const auto n = covers(row); n > most) {
            chosen = &row;
            most = n;
        }
    }
    UnitActionPlanning::planChosen(_plan, chosen->selection, chosen->candidate, *top.quotient);
    return true;
}

// Picks a non-model candidate holding no models whose name covers every line token and also wholly
// contains another line's tokens. It is planned with at least 1, or the existing number if larger.
// When no such child exists yet, existing is null and absorbCoveredSiblings only absorbs, without
// planning gear inside it.
bool GearLinePlanning::chooseCompoundOption()
{
    const QStringList lineTokens = Tokens::orderedTokens(_line.name);
    if (lineTokens.isEmpty())
        return false;
    for (const Scope &scope : _scopes) {
        for (const EntryCandidate &candidate : scope.second) {
            if (isModelCandidate(candidate) || hasModelsBelow(*candidate.entry))
                continue;
            const QStringList nameTokens = Tokens::tokens(candidate.entry->name);
            if (!tokensCovered(lineTokens, nameTokens))
                continue;
            const bool coversOther = std::any_of(_group.items.begin(), _group.items.end(), [&](const ItemRecipe &item) {
                const QStringList tokens = Tokens::tokens(item.name);
                return isOtherLine(item) && !tokens.isEmpty()
                       && std::all_of(tokens.begin(), tokens.end(), [&](const QString &t) { return nameTokens.contains(t); });
            });
            if (!coversOther || slotReservedBySibling(*scope.first, scope.second, candidate))
                continue;
            const SelectionPtr existing = UnitConvergence::existingChild(*scope.first, candidate);
            UnitActionPlanning::planChosen(_plan, scope.first, candidate,
                                           existing ? std::max<qint64>(1, existing->number) : 1);
            absorbCoveredSiblings(candidate.entry->name, candidate.entry, existing);
            return true;
        }
    }
    return false;
}

// Walks ranked rows, filling need, the count not yet covered by matches. Rows are skipped when
// weak while a strong match exists deep, already counted, blocked by a full max-one group, or
// reserved by a sibling line. An existing child counts toward need; a shortfall is then planned,
// capped per parent. Example: need 3, present 1, cap 2 leaves need 2 after counting, plans 2, and
// moves on with need 1.
bool GearLinePlanning::allocate()
{
    qint64 need = _line.count - _matchedTotal;
    bool progress = false;
    QSet<const Selection *> counted;
    QSet<const Selection *> matched;
    for (const NameMatch &match : _matches)
        matched.insert(match.selection.get());
    const QString lineKey = ImportNameMatcher::normalize(_line.name);
    for (const Row &row : _rows) {
        if (need < 1)
            break;
        const SelectionPtr &target = row.selection;
        const EntryCandidate &candidate = row.candidate;
        if (row.score < 65 && strongExistsDeep())
            continue;
        const SelectionPtr existing = UnitConvergence::existingChild(*target, candidate);
        if (existing && (matched.contains(existing.get()) || counted.contains(existing.get())))
            continue;
        const bool planned = std::any_of(_plan.actions.begin(), _plan.actions.end(), [&](const PlannedAction &action) {
            return action.parent == target && action.candidate.entry->id == candidate.entry->id;
        });
        // An action already planned for this target and entry is taken as covering the whole line.
        if (planned) {
            progress = true;
            need = 0;
            break;
        }
        // Weak matches to longer names that contain models are skipped, so the line is not read as
        // a whole squad option.
        if (row.score <= 65 && lineKey.size() < ImportNameMatcher::normalize(candidate.entry->name).size()
            && hasModelsBelow(*candidate.entry))
            continue;
        if (candidate.groupMax == 1 && !candidate.group.isEmpty()) {
            const auto groups = _plan.wantedGroups.value(target.get());
            const bool nested = std::any_of(groups.begin(), groups.end(), [&](const QString &path) {
                return UnitActionPlanning::nestedGroupPaths(path, candidate.group);
            });
            if (nested && !_plan.wantedIn(*target).contains(candidate.entry->id)
                && UnitActionPlanning::maxOneGroupFull(_plan, *target, candidate))
                continue;
        }
        CandidateList rowCandidates;
        for (const Row &other : _rows) {
            if (other.selection == target)
                rowCandidates.push_back(other.candidate);
        }
        if (slotReservedBySibling(*target, rowCandidates, candidate))
            continue;
        const qint64 present = existing ? existing->number : 0;
        const auto capped = [&](qint64 count) {
            const std::optional<qint64> cap = UnitActionPlanning::maxPerParentCount(candidate, *target);
            return cap && *cap < count ? *cap : count;
        };
        if (present > 0) {
            // With no matches, an existing unit-level child is set to the capped line count rather
            // than topped up.
            if (target == _p._unit && _matchedTotal == 0) {
                const qint64 wanted = capped(_line.count);
                if (present != wanted) {
                    keep(target, *existing);
                    setCount(target, existing, wanted);
                    progress = true;
                    need = 0;
                    break;
                }
                if (wanted != _line.count) {
                    keep(target, *existing);
                    progress = true;
                    need = 0;
                    break;
                }
            }
            counted.insert(existing.get());
            keep(target, *existing);
            need -= std::min(present, need);
            progress = true;
            if (need < 1)
                break;
        }
        // A model candidate matched weakly, or outside the model's top group, first tries a bundle
        // swap on the current model's scope; success ends planning.
        if (isModelCandidate(candidate)) {
            const bool direct = row.score >= 90
                                && (!_modelTopGroup || topGroupIdOf(candidate.group) == *_modelTopGroup);
            if (!direct && _model && _modelCandidate
                && _p.tryBundleSwap(_line, _group, {{_model, _p.gearCandidatesFor(*_modelCandidate->entry)}}))
                return true;
        }
        const qint64 wanted = capped(present + need);
        if (present < wanted) {
            UnitActionPlanning::planChosen(_plan, target, candidate, wanted);
            progress = true;
            need -= wanted - present;
        }
    }
    // Any progress counts as success; matches, if any, are kept as well.
    if (progress || need < 1) {
        if (!_matches.empty())
            keepAggregate();
        return true;
    }
    // With no progress, a single match is recounted to the line's count as a last allocation step.
    if (_matches.size() == 1) {
        keepAggregate();
        setCount(_matches.front().path.back(), _matches.front().selection, _line.count);
        return true;
    }
    return false;
}

// Ordered last resorts. The first is a bundle swap over all scopes. The next is a model child of
// the model holder with the same count sharing a word. Next comes a unit-entry profile named like
// the line, accepted with nothing planned. Another is a weakly named candidate carrying such a
// profile. A non-model child of the same count that covers three or more line tokens is also
// accepted. The last is a unit candidate adding a category named by a line token.
bool GearLinePlanning::fallBack()
{
    if (_p.tryBundleSwap(_line, _group, _scopes))
        return true;
    const QStringList lineOrdered = Tokens::orderedTokens(_line.name);
    const auto sharesOrderedWord = [&](const QString &name) {
        const QStringList tokens = Tokens::orderedTokens(name);
        return std::any_of(lineOrdered.begin(), lineOrdered.end(), [&](const QString &t) { return sameWordIn(t, tokens); });
    };
    for (const SelectionPtr &child : _p._modelHolder->selections.value_or(SelectionList{})) {
        if (child->type == QStringLiteral("model") && child->number == _line.count && sharesOrderedWord(child->name)) {
            keep(_p._unit, *child);
            return true;
        }
    }
    if (profileNamed(*_p._unitEntry))
        return true;
    for (const Scope &scope : _scopes) {
        for (const EntryCandidate &candidate : scope.second) {
            if (ImportNameMatcher::score(_line.name, candidate.entry->name) >= 60 || !profileNamed(*candidate.entry))
                continue;
            if (const SelectionPtr existing = UnitConvergence::existingChild(*scope.first, candidate))
                keep(scope.first, *existing);
            else
                UnitActionPlanning::planChosen(_plan, scope.first, candidate, 1);
            return true;
        }
    }
    const QStringList lineTokens = Tokens::tokens(_line.name);
    if (lineTokens.size() >= 3) {
        for (const Scope &scope : _scopes) {
            for (const SelectionPtr &child : scope.first->selections.value_or(SelectionList{})) {
                if (child->type == QStringLiteral("model") || child->number != _line.count)
                    continue;
                if (tokensCovered(lineTokens, Tokens::orderedTokens(child->name))) {
                    keep(scope.first, *child);
                    return true;
                }
            }
        }
    }
    // A fixed name is replanned as a fixed alias with the same count and group; success is
    // returned whatever the alias run does, since it reports its own failure.
    if (ImportNameMatcher::normalize(_line.name) == QStringLiteral("armoredhull")) {
        const ItemRecipe alias(QStringLiteral("Goliath Wheels"), _line.count);
        GearLinePlanning(_p, alias, _group).run();
        return true;
    }
    // Tokens are tried in order and the first that finds any candidate wins; within a token, the
    // candidate sharing the most words with the line is taken, earliest on ties.
    for (const QString &token : lineTokens) {
        const EntryCandidate *best = nullptr;
        qsizetype most = -1;
        for (const EntryCandidate &candidate : _p._unitCandidates) {
            if (isModelCandidate(candidate) || !addsCategoryNamed(*candidate.entry, token))
                continue;
            const QStringList tokens = Tokens::orderedTokens(candidate.entry->name);
            const qsizetype n = std::count_if(tokens.begin(), tokens.end(),
                                              [&](const QString &t) { return sameWordIn(t, lineTokens); });
            if (n > most) {
                best = &candidate;
                most = n;
            }
        }
        if (best) {
            UnitActionPlanning::planChosen(_plan, _p._unit, *best, 1);
            return true;
        }
    }
    return false;
}

// The unresolved count grows even in quiet mode; only the warning is suppressed.
void GearLinePlanning::reportUnplaced()
{
    ++_plan.unresolved;
    if (_p._quiet)
        return;
    const QString message =
        _matches.empty()
            ? QStringLiteral("Option \"%1\" not found").arg(_line.name)
            : QStringLiteral("Option \"%1\": list has %2, the text claims %3").arg(_line.name).arg(_matchedTotal).arg(_line.count);
    _p._warnings.emplace_back(ImportStage::unit, message, _p._recipe.name);
}

} // namespace kestrine
