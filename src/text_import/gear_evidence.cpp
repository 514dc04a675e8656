/*
 * Weighs name evidence for one text line against the unit's selection tree. Matches are found by
 * walking children whose names score at least 90 against the line. They are then filtered to the
 * current model's copy and kept whole or trimmed to the stated count. Separately, a multiplier can
 * be read from an entry name, and other lines of the same group that a composite name already
 * covers are absorbed. Every outcome is written into the shared UnitPlan as wants (entries to
 * keep) or actions (children to add or recount); nothing here edits the selections directly.
 */
#include "text_import/gear_line_planning.h"

#include "text_import/convergence_name_tokens.h"
#include "text_import/unit_convergence.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine {

namespace {

using Tokens = ConvergenceNameTokens;

// Empty when the selection has no entry group, so two group-less selections compare equal in the
// slot checks below.
QString slotOf(const Selection &selection)
{
    return selection.entryGroupId.value_or(QString());
}

} // namespace

// Records a choice of candidate under parent with the given count. Actions are deduplicated by
// parent pointer and entry id. An action is also skipped when the existing child already has the
// count, with a missing child counting as 0: existing number 2 and count 2 plans nothing.
void UnitActionPlanning::planChosen(UnitPlan &plan, const SelectionPtr &parent, const EntryCandidate &candidate,
                                    qint64 count)
{
    const bool planned = std::any_of(plan.actions.begin(), plan.actions.end(), [&](const PlannedAction &action) {
        return action.parent == parent && action.candidate.entry->id == candidate.entry->id;
    });
    // The want is recorded before either early return, so a repeated or already satisfied choice
    // still marks the entry as wanted under the parent.
    plan.want(*parent, candidate.entry->id, candidate.group, candidate.exclusivePrefix);
    if (planned)
        return;
    const SelectionPtr existing = UnitConvergence::existingChild(*parent, candidate);
    if ((existing ? existing->number : 0) == count)
        return;
    plan.actions.push_back({parent, candidate, count, existing});
}

// Depth-first search whose path ends with the selection being searched, so each match's
// path.back() is the matched child's parent. Starting from a one-element path, the size-4 stop
// limits matches to three levels below the root. The search keeps descending into matched
// children, so nested copies are reported as separate matches.
void UnitActionPlanning::collectNameMatches(const SelectionPtr &selection, const QString &name,
                                            const std::vector<SelectionPtr> &path, std::vector<NameMatch> &out)
{
    if (path.size() >= 4)
        return;
    for (const SelectionPtr &child : selection->selections.value_or(SelectionList{})) {
        if (ImportNameMatcher::score(name, child->name) >= 90)
            out.push_back({path, child});
        std::vector<SelectionPtr> deeper = path;
        deeper.push_back(child);
        collectNameMatches(child, name, deeper, out);
    }
}

// Reads how many of the entry the line amounts to when the entry name embeds a count. The words
// one to ten become digits first. Then each divisor j of line.count is tried from largest down,
// looking for j directly followed by the normalized line name, or that name plus "s" or "es"; the
// result is count / j. For count 6, j = 6 and 3 fail, j = 2 is found, and 3 is returned. A count
// below 1 never enters the loop and yields nullopt.
std::optional<qint64> UnitActionPlanning::nameEmbedQuotient(const QString &entryName, const ItemRecipe &line)
{
    static const QRegularExpression numberWord(QStringLiteral("\\b(one|two|three|four|five|six|seven|eight|nine|ten)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QStringList words{QStringLiteral("one"), QStringLiteral("two"),   QStringLiteral("three"),
                                   QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"),
                                   QStringLiteral("seven"), QStringLiteral("eight"), QStringLiteral("nine"),
                                   QStringLiteral("ten")};
    QString digits;
    qsizetype last = 0;
    for (auto it = numberWord.globalMatch(entryName); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        digits += entryName.mid(last, match.capturedStart() - last);
        // The pattern is case-insensitive, so the lowercased capture is always in words and the
        // index plus one gives 1 to 10.
        digits += QString::number(words.indexOf(match.captured(1).toLower()) + 1);
        last = match.capturedEnd();
    }
    digits += entryName.mid(last);
    const QString text = ImportNameMatcher::normalize(digits);
    const QString key = ImportNameMatcher::normalize(line.name);
    if (key.isEmpty())
        return std::nullopt;
    for (qint64 j = line.count; j >= 1; --j) {
        if (line.count % j != 0)
            continue;
        const QString number = QString::number(j);
        for (const QString &form : {key, key + u's', key + QStringLiteral("es")}) {
            const QString wanted = number + form;
            for (qsizetype at = text.indexOf(wanted); at >= 0; at = text.indexOf(wanted, at + 1)) {
                // Rejects a hit whose number continues an earlier digit, so "12" is never read as
                // "2".
                if (at == 0 || !text.at(at - 1).isDigit())
                    return line.count / j;
            }
        }
    }
    return std::nullopt;
}

// True when the match sits under a different model copy than the current one. Matches at, or
// beneath, the current model are kept.
bool GearLinePlanning::foreignModelCopy(const NameMatch &match) const
{
    const SelectionPtr &model = _model;
    if (match.selection == model || std::find(match.path.begin(), match.path.end(), model) != match.path.end())
        return false;
    // path[0] is the unit root, so path[1] is the unit's direct child holding the match; a direct
    // child of the unit is its own top.
    const SelectionPtr &top = match.path.size() >= 2 ? match.path[1] : match.selection;
    if (top == model)
        return false;
    const QString topId = selectionEntryIdOf(*top);
    // A claimed top entry counts as foreign unless it is listed in the current model entry's
    // variant bucket.
    if (_p._claimed.contains(topId)) {
        const auto bucket = _p._variantBuckets.constFind(selectionEntryIdOf(*model));
        if (bucket == _p._variantBuckets.constEnd() || !bucket->contains(topId))
            return true;
    }
    // Otherwise the top and the model are compared by the top-level part of their entry-group ids.
    return topGroupIdOf(slotOf(*top)) != topGroupIdOf(slotOf(*model));
}

// Keeps every match and softly wants each link of its path, so the chain of ancestors leading to a
// kept child is also kept.
void GearLinePlanning::keepAggregate()
{
    for (const NameMatch &match : _matches) {
        keep(match.path.back(), *match.selection);
        for (std::size_t at = 1; at < match.path.size(); ++at)
            _plan.want(*match.path[at - 1], selectionEntryIdOf(*match.path[at]), QString(), {}, true);
    }
}

// Drops whole matches, shallowest first, whose numbers fit exactly into the surplus. A match that
// would overshoot is skipped, and the next one is tried. It succeeds only when the dropped numbers
// sum to the surplus and every dropped match is shallower than every kept one. Example: 2 at depth
// 2 and 3 at depth 3 with line count 3 gives surplus 2, so the first is set to 0 and the second is
// kept.
bool GearLinePlanning::trimSurplus()
{
    const qint64 surplus = _matchedTotal - _line.count;
    std::vector<const NameMatch *> order;
    for (const NameMatch &match : _matches)
        order.push_back(&match);
    std::stable_sort(order.begin(), order.end(),
                     [](const NameMatch *a, const NameMatch *b) { return a->path.size() < b->path.size(); });
    qint64 sum = 0;
    std::size_t deepest = 0;
    QSet<const Selection *> dropped;
    for (const NameMatch *match : order) {
        if (sum >= surplus)
            break;
        if (match->selection->number + sum <= surplus) {
            dropped.insert(match->selection.get());
            deepest = std::max(deepest, match->path.size());
            sum += match->selection->number;
        }
    }
    // A start far above any path size, so it is lowered by the first kept match; when every match
    // is dropped it stays high and the depth test passes.
    std::size_t shallowestKept = 1048576;
    for (const NameMatch &match : _matches) {
        if (!dropped.contains(match.selection.get()))
            shallowestKept = std::min(shallowestKept, match.path.size());
    }
    // On failure nothing has been written to the plan yet, so run() can go on to other strategies.
    if (sum != surplus || deepest >= shallowestKept)
        return false;
    for (const NameMatch &match : _matches) {
        if (dropped.contains(match.selection.get())) {
            setCount(match.path.back(), match.selection, 0);
            continue;
        }
        keep(match.path.back(), *match.selection);
        for (std::size_t at = 1; at < match.path.size(); ++at)
            _plan.want(*match.path[at - 1], selectionEntryIdOf(*match.path[at]), QString(), {}, true);
    }
    return true;
}

// Counts group lines whose own tokens are non-empty and all present in tokens; this ranks how many
// text lines one name accounts for.
int GearLinePlanning::coverage(const QStringList &tokens) const
{
    return int(std::count_if(_group.items.begin(), _group.items.end(), [&](const ItemRecipe &item) {
        const QStringList own = Tokens::tokens(item.name);
        return !own.isEmpty() && std::all_of(own.begin(), own.end(), [&](const QString &t) { return tokens.contains(t); });
    }));
}

// Absorbs each other line of the group whose ordered tokens all appear in the cover name. Run()
// then skips an absorbed line by its normalized name. Not-yet-existing actions scoring at least 90
// against it are withdrawn. When the cover has both an entry and a selection, the best non-model
// child option for that line is planned inside the cover with the line's count, unless it already
// exists.
void GearLinePlanning::absorbCoveredSiblings(const QString &coverName, const Shared<SelectionEntry> &coverEntry,
                                             const SelectionPtr &coverSelection)
{
    const QStringList cover = Tokens::tokens(coverName);
    for (const ItemRecipe &item : _group.items) {
        if (!isOtherLine(item))
            continue;
        const QStringList ordered = Tokens::orderedTokens(item.name);
        if (ordered.isEmpty()
            || !std::all_of(ordered.begin(), ordered.end(), [&](const QString &t) { return cover.contains(t); }))
            continue;
        _plan.absorbedNames.insert(ImportNameMatcher::normalize(item.name));
        std::erase_if(_plan.actions, [&](const PlannedAction &action) {
            return !action.existing && ImportNameMatcher::score(action.candidate.entry->name, item.name) >= 90;
        });
        if (!coverEntry || !coverSelection)
            continue;
        CandidateList gear;
        for (const EntryCandidate &candidate : EntryCandidateFinder::childCandidates(*coverEntry)) {
            if (!isModelCandidate(candidate))
                gear.push_back(candidate);
        }
        const auto option = bestCandidate(item.name, gear, 90);
        if (option && !UnitConvergence::existingChild(*coverSelection, option->item))
            UnitActionPlanning::planChosen(_plan, coverSelection, option->item, item.count);
    }
}

// Memoized: true when any scope candidate, or any gear candidate beneath one, scores at least 90
// against the line. It is set to false before searching so the negative result is cached too.
bool GearLinePlanning::strongExistsDeep()
{
    if (_strongDeep)
        return *_strongDeep;
    _strongDeep = false;
    for (const Scope &scope : _scopes) {
        for (const EntryCandidate &candidate : scope.second) {
            if (ImportNameMatcher::score(_line.name, candidate.entry->name) >= 90) {
                _strongDeep = true;
                return true;
            }
            for (const EntryCandidate &option : _p.gearCandidatesFor(*candidate.entry)) {
                if (ImportNameMatcher::score(_line.name, option.entry->name) >= 90) {
                    _strongDeep = true;
                    return true;
                }
            }
        }
    }
    return false;
}

// Null profiles are skipped; a single profile scoring at least 90 against the line is enough.
bool GearLinePlanning::profileNamed(const SelectionEntry &entry) const
{
    for (const Shared<Profile> &profile : entry.profiles.value_or(SharedList<Profile>{})) {
        if (profile && ImportNameMatcher::score(_line.name, profile->name) >= 90)
            return true;
    }
    return false;
}

} // namespace kestrine
