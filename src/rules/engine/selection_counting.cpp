/*
 * Counts roster selections for rule checks: how many selections match an id inside a named scope,
 * how many models a unit holds, what an attachment group adds, and the total of a named cost. The
 * scope string picks an anchor, such as the first force, the subject's parent, the top-level
 * selection or the host's selected selection; the matching tree walk then runs from that anchor.
 * Parents come from entry-id paths split on "::", falling back in turn to containment by selection
 * id, a detachment and a placeholder. Scoped counts are memoized in _memo only while a memo depth
 * is active. Force and roster counts use a separate per-force memo.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/attachment_services.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_logging.h"

namespace kestrine {

namespace {

using roster::children;

// True when the last path segment of the entry id, or of the entry group id if there is one,
// equals id. Other segments are ignored.
bool entryOrGroupLastIs(const Selection &selection, QStringView id)
{
    return pathLastSegmentIs(selection.entryId, id)
        || (roster::hasEntryGroupId(selection) && pathLastSegmentIs(roster::entryGroupId(selection), id));
}

// Compares the full category entryId with no path splitting. Callers only test whether the result
// is above zero.
qint64 countCategories(const std::vector<Category> &categories, const QString &id)
{
    qint64 count = 0;
    for (const auto &category : categories) {
        if (category.entryId == id)
            ++count;
    }
    return count;
}

// The first selection, the node before its children and the children in order, for which the
// test holds; the start itself included when asked.
template <typename Test>
const Selection *findDepthFirst(const SelectionList &selections, const Test &test)
{
    // An empty list returns nullptr. A matching node's children are never visited, because the
    // node is returned first.
    for (const auto &selection : selections) {
        if (test(*selection))
            return selection.get();
        if (const Selection *found = findDepthFirst(children(*selection), test))
            return found;
    }
    return nullptr;
}

// Unlike findDepthFirst, the root itself is tested first, so a matching root always wins over its
// descendants.
template <typename Test> const Selection *findInTree(const Selection &root, const Test &test)
{
    if (test(root))
        return &root;
    return findDepthFirst(children(root), test);
}

// Returns the selection that directly holds a child with this selection id. At each node, all
// direct children are checked before any subtree is entered, so a match under the root returns the
// root itself.
const Selection *findContainer(const Selection &root, const QString &id)
{
    for (const auto &child : children(root)) {
        if (child->id == id)
            return &root;
    }
    for (const auto &child : children(root)) {
        if (const Selection *found = findContainer(*child, id))
            return found;
    }
    return nullptr;
}

// Takes the first force selection whose name contains "Detachment", with a case-sensitive match.
// If none does, the top-level selection is returned.
const Selection *detachmentOr(const std::vector<const Selection *> &forceSelections,
                              const Selection &topLevelSelection)
{
    for (const Selection *selection : forceSelections) {
        if (selection->name.contains(u"Detachment"))
            return selection;
    }
    return &topLevelSelection;
}

// A static selection with an empty id, created once. Callers read an empty id as "no parent
// found", so getParentSelection returns this when every lookup fails.
const Selection &defaultSelection()
{
    static const Selection placeholder(QString(), QStringLiteral("Default Selection"), QString(), 0);
    return placeholder;
}

// Only the first cost with a matching name is read. Its trimmed text is parsed, so " 15 " gives
// 15, and text that cannot be parsed counts as 0, as does a selection with no costs.
double costValue(const Selection &selection, const QString &costName)
{
    if (!selection.costs)
        return 0;
    for (const auto &cost : *selection.costs) {
        if (cost->name == costName) {
            bool ok = false;
            const double value = cost->value.trimmed().toDouble(&ok);
            return ok ? value : 0;
        }
    }
    return 0;
}

// Each selection's own cost is multiplied by its number, with numbers below 1 counted as 1.
// Children are added without the parent's multiplier: parent cost 10 × 3 plus a child cost 5 with
// number 0 gives 35.
double sumNamedCost(const std::vector<const Selection *> &selections, const QString &costName)
{
    double total = 0;
    for (const Selection *selection : selections) {
        total += costValue(*selection, costName) * double(std::max<qint64>(selection->number, 1));
        total += sumNamedCost(roster::pointers(children(*selection)), costName);
    }
    return total;
}

} // namespace

const Selection &RulesEngine::placeholderSelection()
{
    static const Selection placeholder(QString(), QString(), QString(), 0);
    return placeholder;
}

// Never returns null. With no army list or no forces, it gives a static empty Force, so callers
// can read selections and id without checks.
const Force *RulesEngine::firstForce() const
{
    static const Force empty;
    const auto &list = _host.armyList().value();
    if (!list)
        return &empty;
    const ForceList forces = list->forces();
    return forces.empty() ? &empty : forces.front().get();
}

std::vector<const Selection *> RulesEngine::firstForceSelections() const
{
    return roster::pointers(firstForce()->selections);
}

// Adds the number of each matching selection, so a match with number 3 adds 3. A match's children
// are never searched. A non-match is searched further only when child counting or one-level
// counting is on. Recursion turns one-level off, so one-level alone reaches only direct children.
// Last-segment mode compares only the final path segment of the entry or group id. Full mode asks
// the path-segment helper instead. Either way, a category whose entryId equals id also counts as a
// match.
qint64 RulesEngine::countMatchingSelections(const std::vector<const Selection *> &selections,
                                            const QString &id, bool countLastIdSectionOnly,
                                            bool includeChildSelections, bool includeOneChildLevel)
{
    // Debug tracing is limited to a single fixed id so that the log stays readable.
    const bool traced = id == u"c135-aa4c-6d86-2e05";
    // The hash is computed once per call and reused for every selection. Last-segment mode never
    // reads it, so it is left at 0 there.
    const size_t idHash = countLastIdSectionOnly ? 0 : qHash(QStringView(id));
    SelectionPathSegments &segments = SelectionPathSegments::ofThisThread();
    qint64 count = 0;
    for (const Selection *selection : selections) {
        // Null entries in the list are skipped and add nothing.
        if (!selection)
            continue;
        const QStringView groupId = roster::entryGroupId(*selection);
        const bool hasGroup = roster::hasEntryGroupId(*selection);
        bool matches = countLastIdSectionOnly
            ? (pathLastSegmentIs(selection->entryId, id) || (hasGroup && pathLastSegmentIs(groupId, id)))
            : segments.has(*selection, id, idHash);
        if (!matches)
            matches = countCategories(roster::categories(*selection), id) > 0;
        if (traced)
            qCDebug(lcRules).noquote().nospace()
                << "Checking " << selection->name << " (" << selection->entryId << ")";
        if (matches) {
            count += selection->number;
            if (traced)
                qCDebug(lcRules).noquote().nospace()
                    << "  Match: " << selection->name << ", running total " << count;
        } else if (!children(*selection).empty() && (includeChildSelections || includeOneChildLevel)) {
            count += countMatchingSelections(roster::pointers(children(*selection)), id,
                                             countLastIdSectionOnly, includeChildSelections, false);
        }
    }
    if (traced)
        qCDebug(lcRules).noquote().nospace() << "Final count for " << id << ": " << count;
    return count;
}

// Wraps countInScope with the engine's scope memo. The key covers the subject, its kind, the
// scope, the counted id, the address of top and the three flags, so any change to these gives a
// separate cache entry.
qint64 RulesEngine::countMatchingSelectionsInScope(const Subject &subject, const QString &scope,
                                                   const QString &childId,
                                                   bool includeChildSelections,
                                                   const Selection &top,
                                                   bool countLastIdSectionOnly,
                                                   bool isGroupConstraint)
{
    const auto count = [&] {
        return countInScope(subject, scope, childId, includeChildSelections, top, countLastIdSectionOnly,
                            isGroupConstraint);
    };
    // Force counts have their own memo; the unit scopes of an empty unit read the selected
    // selection, which the key does not hold.
    const bool readsSelected = top.id.isEmpty()
        && (scope == u"ancestor" || scope == u"unit" || scope == u"model-or-unit");
    // Calls outside an active memo depth, calls that read the selected selection, and force or
    // roster scopes are computed directly each time.
    if (_memo.depth() == 0 || readsSelected || scope == u"force" || scope == u"roster")
        return count();
    ScopeCountKey key;
    // Only a selection subject is read beyond its id; entries may be copies made for one call.
    key.subject = subjectSelection(subject);
    if (const QString *id = subjectEntryOrGroupId(subject))
        key.subjectId = *id;
    // The variant index keeps a selection subject and an entry subject with the same id under
    // separate keys.
    key.subjectKind = subject.index();
    key.scope = scope;
    key.childId = childId;
    key.top = &top;
    // Bit 0 is child counting, bit 1 is last-segment mode and bit 2 is group constraint. For
    // example, child counting plus group constraint gives 5.
    key.flags = (includeChildSelections ? 1U : 0U) | (countLastIdSectionOnly ? 2U : 0U) | (isGroupConstraint ? 4U : 0U);
    return _memo.scopeCount(key, count);
}

// Picks an anchor by scope string and counts childId under it. Unrecognised scope strings are
// treated as an entry, group or category name that is searched for from top.
qint64 RulesEngine::countInScope(const Subject &subject, const QString &scope, const QString &childId,
                                 bool includeChildSelections, const Selection &top, bool countLastIdSectionOnly,
                                 bool isGroupConstraint)
{
    const Selection *selection = subjectSelection(subject);
    // Both scopes count only the first force, always including children in full-id mode, and are
    // memoized per force and id. One more is added when the force's own id equals childId.
    if (scope == u"force" || scope == u"roster") {
        const Force *force = firstForce();
        return _memo.count(force, childId, [&] {
            return countMatchingSelections(roster::pointers(force->selections), childId, false, true,
                                           false)
                + (force->id == childId ? 1 : 0);
        });
    }
    if (scope == u"parent") {
        const auto countOne = [&](const Selection &counted) {
            return countMatchingSelections({&counted}, childId, countLastIdSectionOnly,
                                           includeChildSelections, true);
        };
        // The subject selection is its own anchor when it is a real selection and either a group
        // constraint is being checked or it is the top-level selection itself.
        if (selection && !selection->id.isEmpty()
            && (isGroupConstraint || selection->id == top.id))
            return countOne(*selection);
        const std::vector<const Selection *> forceSelections = firstForceSelections();
        const Selection *parent = getParentSelection(subject, forceSelections, top);
        // An empty id means that getParentSelection fell back to a placeholder, so no parent is
        // counted.
        if (!parent->id.isEmpty())
            return countOne(*parent);
        // A selection subject without a parent counts 0. Only a game-data subject falls back to
        // the whole first force.
        if (selection)
            return 0;
        return countMatchingSelections(forceSelections, childId, false, includeChildSelections);
    }
    if (scope == u"root-entry")
        return countMatchingSelections({&top}, childId, false, includeChildSelections);
    if (scope == u"self") {
        if (selection)
            return countMatchingSelections({selection}, childId, false, includeChildSelections);
        // For a game-data subject, the first node in top's tree whose entry or group id ends in
        // the subject's id is counted. No such node gives 0.
        const QString *entryId = subjectEntryOrGroupId(subject);
        if (!entryId)
            return 0;
        const Selection *found = findInTree(
            top, [entryId](const Selection &candidate) { return entryOrGroupLastIs(candidate, *entryId); });
        return found ? countMatchingSelections({found}, childId, false, includeChildSelections) : 0;
    }
    // Counts under the parent when there is one. Otherwise it counts across the subject
    // selection's own children, leaving the selection itself out.
    if (scope == u"upgrade") {
        const Selection *parent = getParentSelection(subject, firstForceSelections(), top);
        if (!parent->id.isEmpty())
            return countMatchingSelections({parent}, childId, false, includeChildSelections);
        if (selection)
            return countMatchingSelections(roster::pointers(children(*selection)), childId, false,
                                           includeChildSelections);
        return 0;
    }
    if (scope == u"ancestor" || scope == u"unit" || scope == u"model-or-unit") {
        const Selection *anchor = &top;
        // An empty top means that no unit is in context, so the host's selected selection is used
        // instead, or the placeholder when nothing is selected.
        if (top.id.isEmpty()) {
            const auto &selected = _host.selectedSelection().value();
            anchor = selected ? selected.get() : &placeholderSelection();
        }
        return countMatchingSelections({anchor}, childId, false, includeChildSelections, true);
    }

    // A scope that names an entry, group or category.
    if (scope == pathLastSegment(top.entryId)) {
        if (includeChildSelections)
            return countMatchingSelections({&top}, childId, countLastIdSectionOnly, true);
        qint64 count = countMatchingSelections({&top}, childId, countLastIdSectionOnly, false);
        for (const auto &child : children(top))
            count += countMatchingSelections({child.get()}, childId, countLastIdSectionOnly, false);
        return count;
    }
    std::vector<const Selection *> match;
    // Pre-order search that stops at the first node giving a result. A node whose entry or group
    // id ends in scope becomes the only match. Otherwise, all of its direct children whose group
    // id holds scope as any segment are collected together.
    const std::function<bool(const Selection &)> findMatching = [&](const Selection &node) {
        if (entryOrGroupLastIs(node, scope)) {
            match = {&node};
            return true;
        }
        for (const auto &child : children(node)) {
            if (roster::hasEntryGroupId(*child) && pathHasSegment(roster::entryGroupId(*child), scope))
                match.push_back(child.get());
        }
        if (!match.empty())
            return true;
        for (const auto &child : children(node)) {
            if (findMatching(*child))
                return true;
        }
        return false;
    };
    if (findMatching(top))
        return countMatchingSelections(match, childId, countLastIdSectionOnly, includeChildSelections,
                                       true);
    // With nothing found under top, a selection subject falls back to its own children, while a
    // game-data subject counts 0.
    if (selection)
        return countMatchingSelections(roster::pointers(children(*selection)), childId,
                                       countLastIdSectionOnly, includeChildSelections);
    return 0;
}

// Never returns null. An empty id in the result means that no parent was found. For a game-data
// subject, the first descendant of top (not top itself) whose entry or group id ends with the
// subject's id stands in for the selection. This is a plain suffix test, not a segment test.
const Selection *RulesEngine::getParentSelection(const Subject &subject,
                                                 const std::vector<const Selection *> &forceSelections,
                                                 const Selection &top)
{
    const Selection *selection = subjectSelection(subject);
    if (const QString *entryId = subjectEntryOrGroupId(subject)) {
        selection = findDepthFirst(children(top), [entryId](const Selection &candidate) {
            return candidate.entryId.endsWith(*entryId)
                || (candidate.entryGroupId && candidate.entryGroupId->endsWith(*entryId));
        });
        if (!selection) {
            // With no such descendant, a subject naming top's own entry, or an empty top, resolves
            // to a detachment or top. Anything else resolves to top.
            if (*entryId == pathLastSegment(top.entryId) || top.id.isEmpty())
                return detachmentOr(forceSelections, top);
            return &top;
        }
    }
    if (selection) {
        // The parent path drops the last "::" segment, so "a::b::c" looks for "a::b". The lookups
        // run in this order: top's descendants, then top, then each force selection's tree, then
        // containment by selection id, then a detachment when the final segments match top's. If
        // all of these fail, the empty-id default is returned.
        const qsizetype separator = selection->entryId.lastIndexOf(u"::");
        if (separator >= 0) {
            const QString parentPath = selection->entryId.left(separator);
            const auto isParent = [&parentPath](const Selection &candidate) {
                return candidate.entryId == parentPath;
            };
            if (const Selection *found = findDepthFirst(children(top), isParent))
                return found;
            if (top.entryId == parentPath)
                return &top;
            for (const Selection *root : forceSelections) {
                if (const Selection *found = findInTree(*root, isParent))
                    return found;
            }
            if (!selection->id.isEmpty()) {
                if (const Selection *found = findContainer(top, selection->id))
                    return found;
                for (const Selection *root : forceSelections) {
                    if (const Selection *found = findContainer(*root, selection->id))
                        return found;
                }
            }
            if (pathLastSegment(selection->entryId) == pathLastSegment(top.entryId))
                return detachmentOr(forceSelections, top);
            return &defaultSelection();
        }
    }
    // An entry id with no "::" has no parent path, so top is returned.
    qCDebug(lcRules) << "  No parent path found, using topLevelSelection as fallback";
    return &top;
}

// Adds the number of every model selection. Children are visited on the first level or when
// wholeTree is set, and recursion clears the first-level flag. With wholeTree off, only direct
// children are therefore added. A non-model unit with model children of number 5 and 1 gives 6.
qint64 RulesEngine::countModels(const Selection &selection, bool wholeTree, bool isFirstLevel)
{
    qint64 count = roster::isModel(selection) ? selection.number : 0;
    if (isFirstLevel || wholeTree) {
        for (const auto &child : children(selection))
            count += countModels(*child, wholeTree, false);
    }
    return count;
}

qint64 RulesEngine::countModelsWithScope(const Subject &subject, const QString &scope,
                                         const Selection &top, bool includeChildSelections)
{
    const Selection *selection = subjectSelection(subject);
    if (scope == u"parent") {
        const Selection *anchor = nullptr;
        if (selection) {
            // Top is the parent when the subject's entry path ends in top's last segment, or has
            // it as the second-to-last segment. For example, "x::y" with top ending in "x" anchors
            // on top.
            const QStringList segments = pathSegments(selection->entryId);
            const QStringView topLast = pathLastSegment(top.entryId);
            if (segments.last() == topLast
                || (segments.size() > 1 && segments[segments.size() - 2] == topLast))
                anchor = &top;
        }
        if (!anchor)
            anchor = getParentSelection(subject, firstForceSelections(), top);
        // A placeholder anchor with an empty id stands for no parent and counts no models.
        return anchor->id.isEmpty() ? 0 : countModels(*anchor, includeChildSelections);
    }
    if (scope == u"ancestor" || scope == u"unit") {
        const Selection *anchor = &top;
        if (top.id.isEmpty()) {
            const auto &selected = _host.selectedSelection().value();
            anchor = selected ? selected.get() : &placeholderSelection();
        }
        return countModels(*anchor, includeChildSelections);
    }
    if (scope == u"root-entry")
        return countModels(top, includeChildSelections);
    // For a selection subject, the first node in top's tree whose entry id ends in scope is
    // counted across its whole tree, whatever the child flag is.
    if (selection) {
        if (const Selection *found = findInTree(top, [&scope](const Selection &candidate) {
                return pathLastSegmentIs(candidate.entryId, scope);
            }))
            return countModels(*found, true);
    }
    // A direct child of top whose group id ends in scope means that the scope names a group inside
    // top, so top itself is counted.
    for (const auto &child : children(top)) {
        if (roster::hasEntryGroupId(*child) && pathLastSegmentIs(roster::entryGroupId(*child), scope))
            return countModels(top, includeChildSelections);
    }
    // An unselected game-data element stands for no models.
    return selection ? countModels(*selection, includeChildSelections) : 0;
}

// Counts what top's attachment group adds, either models or matches of childId. It gives 0 for
// force-wide scopes and when there is no top-level unit.
qint64 RulesEngine::associationGroupCount(const Subject &subject, const QString &scope,
                                          const QString &childId, bool includeChildSelections,
                                          const Selection &top, bool models)
{
    if (scope == u"force" || scope == u"roster" || scope == u"primary-catalogue" || top.id.isEmpty())
        return 0;
    const auto countUnit = [&](const Selection &unit) {
        return models ? countModels(unit, true)
                      : countMatchingSelections({&unit}, childId, false, includeChildSelections);
    };
    qint64 count = 0;
    // A subject that is neither a selection nor an entry with an id counts top itself under the
    // self scope, before the attachment group members are added.
    if (scope == u"self" && !subjectSelection(subject) && !subjectEntryOrGroupId(subject))
        count += countUnit(top);
    if (const auto &list = _host.armyList().value()) {
        for (const Selection *member : _host.attachments().attachmentGroupMembers(*list, top))
            count += countUnit(*member);
    }
    return count;
}

// Self and root-entry scopes with a real top sum over one anchor's tree. Otherwise, roster sums
// every force and any other scope sums only the first force. With no army list or no forces, the
// result is 0.
double RulesEngine::sumCostAcrossScope(const QString &costName, const QString &scope,
                                       const Subject &subject, const Selection &top)
{
    if ((scope == u"self" || scope == u"root-entry") && !top.id.isEmpty()) {
        const Selection *anchor = &top;
        if (scope == u"self") {
            const Selection *selection = subjectSelection(subject);
            const QString *entryId = subjectEntryOrGroupId(subject);
            // A real subject selection anchors the sum. Failing that, the first node in top's tree
            // matching the subject's entry or group id does. If neither exists, top anchors it.
            if (selection && !selection->id.isEmpty()) {
                anchor = selection;
            } else if (entryId && !entryId->isEmpty()) {
                if (const Selection *found = findInTree(top, [entryId](const Selection &candidate) {
                        return entryOrGroupLastIs(candidate, *entryId);
                    }))
                    anchor = found;
            }
        }
        return sumNamedCost({anchor}, costName);
    }
    const auto &list = _host.armyList().value();
    if (!list)
        return 0;
    const ForceList forces = list->forces();
    if (forces.empty())
        return 0;
    if (scope == u"roster") {
        double total = 0;
        for (const auto &force : forces)
            total += sumNamedCost(roster::pointers(force->selections), costName);
        return total;
    }
    return sumNamedCost(roster::pointers(forces.front()->selections), costName);
}

} // namespace kestrine
