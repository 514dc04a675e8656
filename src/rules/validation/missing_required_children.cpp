/*
 * Finds the options that a unit's game data requires under a selection (a "min" on "selections" in
 * parent scope) when no selection of that entry exists anywhere below it. MissingSearch walks the
 * unit's selection tree depth first. At each selection, enumerate and descend gather candidate
 * entries from the selection's entry, its groups and its links, skipping entries already present.
 * visit then reports the candidates that are visible and whose effective constraint still asks for
 * a positive count. Hidden tests are memoised by element address for the whole search, so _keep
 * holds every entry and group that the memo may have seen.
 */
#include "rules/engine/effective_constraints.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/resolved_links.h"
#include "rules/engine/unit_constraint_modifiers.h"
#include "rules/engine/roster_access.h"
#include "rules/validation/roster_constraints_service.h"
#include "rules/engine/rules_host.h"

#include <QHash>
#include <QSet>

namespace kestrine {

namespace {

// One possible missing option, with the groups passed through to reach it, outermost first; visit
// tests each of these groups for hiddenness.
struct Candidate
{
    Shared<SelectionEntry> entry;
    std::vector<const SelectionEntryGroup *> groups;
};

bool isRequiredMin(const Constraint &constraint)
{
    // All three fields must match exactly; a "min" in any other scope or on another field is never
    // reported here.
    return constraint.type == u"min" && constraint.scope == u"parent" && constraint.field == u"selections";
}

// Whether an option can be reported missing: it is no Warlord or points-limit override and some
// constraint of its own requires it of its parent.
bool mayBeRequired(const SelectionEntry &option)
{
    const SharedList<Constraint> &constraints = detail::orEmpty(option.constraints);
    if (std::none_of(constraints.begin(), constraints.end(),
                     [](const Shared<Constraint> &constraint) { return isRequiredMin(*constraint); }))
        return false;
    if (option.name == u"Warlord")
        return false;
    const QString trimmed = option.name.trimmed();
    return trimmed != u"Override points limit?" && trimmed != u"Override points limit";
}

bool hasMin(const SharedList<Constraint> &constraints)
{
    return std::any_of(constraints.begin(), constraints.end(),
                       [](const Shared<Constraint> &constraint) { return constraint->type == u"min"; });
}

// Collects the entry ids of every descendant at any depth, not the selection's own id. Only the
// part after the last "::" is kept: "a::b::c" gives "c", and an id without "::" is kept whole.
// This lets the ids be compared with plain entry ids and link targets.
void collectPresent(const Selection &selection, QSet<QString> &present)
{
    for (const auto &child : roster::children(selection)) {
        const qsizetype at = child->entryId.lastIndexOf(u"::");
        present.insert(at < 0 ? child->entryId : child->entryId.mid(at + 2));
        collectPresent(*child, present);
    }
}

class MissingSearch final
{
public:
    // The host is fetched once, and the unit serves as the context of every hidden test.
    MissingSearch(const Selection &unit, ResolvedLinks &links, UnitConstraintModifiers *unitModifiers)
        : _host(rulesHost())
        , _links(links)
        , _unitModifiers(unitModifiers)
        , _unit(unit)
    {
    }

    std::vector<MissingRequiredChild> run()
    {
        // The unit counts as visible from above; only its own entry's hidden state can stop its
        // reports.
        visit(_unit, {}, true);
        return std::move(_found);
    }

private:
    // A raised own flag answers at once without a memo entry. Otherwise the result for the
    // element's address is asked of the host once and reused; an empty subject maps to the null
    // key, so all empty subjects share one answer.
    bool hidden(const Subject &element, bool ownFlag)
    {
        if (ownFlag)
            return true;
        const void *key = std::visit([](auto pointer) -> const void * {
            if constexpr (std::is_same_v<decltype(pointer), std::monostate>)
                return nullptr;
            else
                return pointer;
        }, element);
        if (const auto found = _hidden.constFind(key); found != _hidden.cend())
            return *found;
        const bool result = _host.isEntryHidden(element, &_unit);
        _hidden.insert(key, result);
        return result;
    }

    // Direct entries must pass mayBeRequired before they become candidates. Linked entries only
    // need some "min" on the link or its shared entry, so visit checks them again.
    void enumerate(const SharedList<SelectionEntry> &entries, const SharedList<SelectionEntryGroup> &groups,
                   const SharedList<EntryLink> &links, const std::vector<const SelectionEntryGroup *> &passed,
                   const QSet<QString> &present, QSet<QString> &visitedGroups, std::vector<Candidate> &out)
    {
        for (const auto &entry : entries) {
            if (mayBeRequired(*entry) && !present.contains(entry->id)) {
                out.push_back({entry, passed});
                _keep.push_back(entry);
            }
        }
        for (const auto &group : groups)
            descend(group, passed, present, visitedGroups, out);
        for (const auto &link : links) {
            // A link to a group is never checked against present; only the group's own members
            // are.
            if (link->type == u"selectionEntryGroup") {
                descend(groupOf(link), passed, present, visitedGroups, out);
                continue;
            }
            if (present.contains(link->targetId))
                continue;
            // A link whose target is a shared entry yields that entry. A link without one is
            // treated as reaching a group.
            const auto shared = _host.getSharedEntryByPathSegments({link->targetId}, 0);
            if (shared && !shared->id.isEmpty()) {
                // A link with no "min" on either side cannot carry a requirement, so it is skipped
                // before resolving.
                if (!hasMin(link->constraints) && !hasMin(detail::orEmpty(shared->constraints)))
                    continue;
                const EntryOrGroup resolved = _links.resolve(link);
                if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved);
                    entry && *entry && !(*entry)->id.isEmpty()) {
                    out.push_back({*entry, passed});
                    _keep.push_back(*entry);
                }
            } else {
                descend(groupOf(link), passed, present, visitedGroups, out);
            }
        }
    }

    Shared<SelectionEntryGroup> groupOf(const Shared<EntryLink> &link)
    {
        // Returns null when the link resolves to something other than a group; descend ignores
        // null.
        const EntryOrGroup resolved = _links.resolve(link, true, true);
        const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&resolved);
        return group ? *group : nullptr;
    }

    void descend(const Shared<SelectionEntryGroup> &group, const std::vector<const SelectionEntryGroup *> &passed,
                 const QSet<QString> &present, QSet<QString> &visitedGroups, std::vector<Candidate> &out)
    {
        // visitedGroups is fresh for each visited selection. It makes a group reached twice,
        // through links or nesting, contribute its candidates once and stops group cycles.
        if (!group || group->id.isEmpty() || visitedGroups.contains(group->id))
            return;
        _keep.push_back(group);
        visitedGroups.insert(group->id);
        // Each branch gets its own copy of the path, so siblings do not see each other's groups.
        auto extended = passed;
        extended.push_back(group.get());
        enumerate(group->selectionEntries, detail::orEmpty(group->selectionEntryGroups),
                  detail::orEmpty(group->entryLinks), extended, present, visitedGroups, out);
    }

    void visit(const Selection &selection, const QStringList &path, bool visibleFromAbove)
    {
        const auto entry = _host.getSharedEntryForSelection(selection);
        // A selection without an entry is skipped together with its whole subtree.
        if (!entry || entry->id.isEmpty())
            return;
        // The hidden memo is keyed by address: keep what it saw alive for the whole search.
        _keep.push_back(entry);
        QStringList ownPath = path;
        ownPath.append(selection.name);
        QSet<QString> present;
        collectPresent(selection, present);

        std::vector<Candidate> candidates;
        QSet<QString> visitedGroups;
        enumerate(detail::orEmpty(entry->selectionEntries), detail::orEmpty(entry->selectionEntryGroups),
                  detail::orEmpty(entry->entryLinks), {}, present, visitedGroups, candidates);

        // Visibility of this selection's entry is only asked for once a candidate needs it, or
        // before recursing.
        std::optional<bool> visible;
        for (const Candidate &candidate : candidates) {
            const SelectionEntry &option = *candidate.entry;
            // Repeated here because entries reached through links were admitted without this test.
            if (!mayBeRequired(option))
                continue;
            SharedList<Constraint> required;
            for (const auto &constraint : detail::orEmpty(option.constraints)) {
                if (isRequiredMin(*constraint))
                    required.push_back(constraint);
            }
            if (required.empty())
                continue;
            if (!visible)
                visible = visibleFromAbove && !hidden(entry.get(), entry->hidden);
            if (!*visible)
                continue;
            // A candidate inside any hidden group along its path is not reported, even if the
            // option itself is visible.
            if (std::any_of(candidate.groups.begin(), candidate.groups.end(),
                            [this](const SelectionEntryGroup *group) { return hidden(group, group->hidden); }))
                continue;
            if (hidden(&option, option.hidden))
                continue;
            // Modifiers may change or drop the required minimums for this selection; only the
            // effective values decide.
            const auto effective =
                processConstraintModifiers(required, selection, &option, _unit, true, _unitModifiers);
            for (const auto &shared : effective) {
                const Constraint &constraint = *shared;
                // The minimum is multiplied by the selection's count. With value 1 and number 3,
                // the report asks for 3. A zero product, or a negative value, means nothing is
                // required.
                if (constraint.value < 0 || qint64(constraint.value) * selection.number <= 0)
                    continue;
                Constraint scaled = constraint;
                scaled.value = int(constraint.value * selection.number);
                scaled.id = u"missing-required-"_qs + constraint.id;
                QStringList optionPath = ownPath;
                optionPath.append(option.name);
                _found.push_back({&selection, candidate.entry, scaled, optionPath});
                // At most one report per candidate: the first effective minimum that asks for
                // something.
                break;
            }
        }

        if (!visible)
            visible = visibleFromAbove && !hidden(entry.get(), entry->hidden);
        for (const auto &child : roster::children(selection))
            visit(*child, ownPath, *visible);
    }

    RulesHost &_host;
    ResolvedLinks &_links;
    UnitConstraintModifiers *_unitModifiers;
    const Selection &_unit;
    // Memo of hidden tests by element address; valid only while _keep holds the elements.
    QHash<const void *, bool> _hidden;
    std::vector<std::shared_ptr<const void>> _keep;
    std::vector<MissingRequiredChild> _found;
};

} // namespace

// Uses the modifiers memo of the run in progress; outside a run unitModifiers is null.
std::vector<MissingRequiredChild> RosterConstraintsService::missingRequiredChildren(const Selection &unit,
                                                                                   ResolvedLinks &links)
{
    return MissingSearch(unit, links, unitModifiers()).run();
}

} // namespace kestrine
