/*
 * Checks the constraints of one unit's entry tree against the roster. The constructor first
 * records the entry-id path of every selection below the unit, both as a flat list and grouped by
 * tail key, so that isPickedInUnit can answer suffix tests cheaply. The entry and group walks then
 * call each other recursively. For each picked element they find the selection that stands for it,
 * turn its constraints into effective ones, count by scope and field, and add a violation for each
 * unmet constraint and for each holding "add error" modifier. Each walk marks the size of the
 * violation list before its subtree, so that dropIfHidden can trim that subtree's violations
 * afterwards.
 */
#include "rules/validation/entry_tree_checks.h"

#include "rules/engine/attachment_services.h"
#include "rules/validation/constraint_wording.h"
#include "rules/engine/list_helpers.h"
#include "rules/validation/cost_service.h"
#include "rules/engine/effective_constraints.h"
#include "rules/validation/points_cost.h"
#include "rules/engine/resolved_links.h"
#include "rules/engine/unit_constraint_modifiers.h"
#include "rules/engine/roster_access.h"
#include "rules/validation/roster_constraints_service.h"
#include "rules/engine/rules_engine.h"
#include "rules/engine/rules_logging.h"

#include <cmath>

namespace kestrine {

namespace {

// Any effective constraint with this id, or with this field, is skipped in checkConstraints.
const QString skippedConstraintId = QStringLiteral("c312-7a4e-3c9e-d35a");
const QString skippedConstraintField = QStringLiteral("716d-91b7-d55a-1022");
// For a constraint with this id, the count is always the matched selection's own number, whatever
// its scope.
const QString modelCountConstraintId = QStringLiteral("c5a2-0842-57e9-1ab9");
// Paths are bucketed by this many last characters; shorter suffixes are tested against every path.
constexpr qsizetype tailLength = 8;

// The last characters of a text packed into one number (their low bytes and, for a short text, its
// length); equal tails give equal keys.
quint64 tailKey(const QString &text)
{
    // Example: "ab" has length 2, so the key is 0x6162 with the length 2 tagged into bits 56 to
    // 63. A text of 8 or more characters fills all 64 bits and has no tag. Only the low byte of
    // each character is kept, so different texts can share a key. For this reason, callers still
    // run endsWith on every path in a bucket.
    const qsizetype length = std::min(tailLength, text.size());
    quint64 key = 0;
    for (qsizetype at = text.size() - length; at < text.size(); ++at)
        key = (key << 8) | (text[at].unicode() & 0xffU);
    return length < tailLength ? key | (quint64(length) << 56) : key;
}

const Selection &placeholder()
{
    return RulesEngine::placeholderSelection();
}

// Keeps a name from appearing twice in a row. For example, ["A","B"] with "B" comes back
// unchanged, and ["A"] with "B" becomes ["A","B"].
QStringList appendedUnlessLast(const QStringList &list, const QString &value)
{
    if (!list.isEmpty() && list.last() == value)
        return list;
    QStringList extended = list;
    extended.append(value);
    return extended;
}

bool contains(const std::optional<QString> &text, const QString &part)
{
    return text && text->contains(part);
}

// Skips empty segments. For example, "::a::b" gives "a". A missing path gives an empty view.
QStringView firstNonEmptySegment(const std::optional<QString> &path)
{
    if (!path)
        return {};
    for (const QStringView segment : QStringView(*path).split(u"::")) {
        if (!segment.isEmpty())
            return segment;
    }
    return {};
}

QStringView lastSegment(const std::optional<QString> &path)
{
    if (!path)
        return {};
    return EntryTreeChecks::leafOf(*path);
}

// Only the first cost with the name is read. Text that is not a number, or is infinite or NaN,
// counts as 0, as does a selection with no costs.
double firstCostValue(const Selection &selection, const QString &costName)
{
    if (!selection.costs)
        return 0;
    for (const auto &cost : *selection.costs) {
        if (cost->name == costName) {
            bool ok = false;
            const double value = cost->value.trimmed().toDouble(&ok);
            return ok && std::isfinite(value) ? value : 0;
        }
    }
    return 0;
}

// Counts only the children, never the selection itself. With recursive set, it adds in matching
// selections at every depth. Each match adds its number.
qint64 sumInGroup(const Selection &selection, const QString &groupId, bool recursive)
{
    qint64 total = 0;
    for (const auto &child : roster::children(selection)) {
        if (contains(child->entryGroupId, groupId))
            total += child->number;
        if (recursive)
            total += sumInGroup(*child, groupId, true);
    }
    return total;
}

// The static empty list lets callers iterate by reference when an entry or group has no modifiers,
// and the reference stays valid after the call.
const SharedList<Modifier> &ownModifiers(const ConstraintOwner &owner)
{
    static const SharedList<Modifier> none;
    if (const auto *entry = std::get_if<const SelectionEntry *>(&owner))
        return (*entry)->modifiers ? *(*entry)->modifiers : none;
    if (const auto *group = std::get_if<const SelectionEntryGroup *>(&owner))
        return (*group)->modifiers ? *(*group)->modifiers : none;
    if (const auto *category = std::get_if<const CategoryEntry *>(&owner))
        return (*category)->modifiers;
    return none;
}

QString ownerName(const ConstraintOwner &owner)
{
    if (const auto *entry = std::get_if<const SelectionEntry *>(&owner))
        return (*entry)->name;
    if (const auto *group = std::get_if<const SelectionEntryGroup *>(&owner))
        return (*group)->name;
    if (const auto *category = std::get_if<const CategoryEntry *>(&owner))
        return (*category)->name;
    return {};
}

// Only modifiers with at least one condition or condition group are turned into "add error"
// violations.
bool hasConditions(const Modifier &modifier)
{
    return (modifier.conditions && !modifier.conditions->empty())
        || (modifier.conditionGroups && !modifier.conditionGroups->empty());
}

} // namespace

EntryTreeChecks::EntryTreeChecks(const RosterConstraintsService &service, ResolvedLinks &links,
                                 const ArmyList &currentList, const Force &force, const Selection &unit)
    : _service(service)
    , _host(rulesHost())
    , _links(links)
    , _currentList(currentList)
    , _force(force)
    , _unit(unit)
{
    // The flag is set only when the text after the first underscore of the game-system id is
    // exactly "veskarn". It turns on the Detachment skip in checkConstraints.
    const QString &systemId = currentList.gameSystemId;
    const qsizetype underscore = systemId.indexOf(u'_');
    _veskarn = underscore >= 0 && QStringView(systemId).mid(underscore + 1) == u"veskarn";
    // Stores pointers to the entryId strings owned by the unit's descendants, so the unit's tree
    // must stay alive and unchanged while this object is used. The unit's own entryId is not
    // collected; validateEntryRecursive tests it separately.
    const std::function<void(const Selection &)> collect = [&](const Selection &selection) {
        for (const auto &child : roster::children(selection)) {
            _treeEntryIds.push_back(&child->entryId);
            _treeEntryIdsByTail[tailKey(child->entryId)].push_back(&child->entryId);
            collect(*child);
        }
    };
    collect(unit);
}

// For example, "a::b::c" gives "c", and a path without "::" is returned whole.
QStringView EntryTreeChecks::leafOf(const QString &entryIdPath)
{
    const qsizetype at = entryIdPath.lastIndexOf(u"::");
    return at < 0 ? QStringView(entryIdPath) : QStringView(entryIdPath).mid(at + 2);
}

// A path that ends with an id of at least 8 characters shares that id's last 8 characters, and so
// its tail key, which means one bucket holds every candidate. Shorter ids have no such guarantee,
// so they scan all paths.
bool EntryTreeChecks::isPickedInUnit(const QString &entryId) const
{
    const auto endsWithId = [&entryId](const QString *held) { return held->endsWith(entryId); };
    if (entryId.size() < tailLength)
        return std::any_of(_treeEntryIds.begin(), _treeEntryIds.end(), endsWithId);
    const auto bucket = _treeEntryIdsByTail.constFind(tailKey(entryId));
    return bucket != _treeEntryIdsByTail.cend() && std::any_of(bucket->begin(), bucket->end(), endsWithId);
}

bool EntryTreeChecks::isHidden(const Subject &element) const
{
    return _host.isEntryHidden(element, &_unit);
}

void EntryTreeChecks::add(Violations &out, const Constraint &constraint, QString message) const
{
    out.push_back(ConstraintViolation{_unit.id, constraint.id, std::move(message), constraint});
}

void EntryTreeChecks::validateEntryRecursive(const SelectionEntry &entry, const QStringList &idPath,
                                             const QStringList &path, Violations &out)
{
    // An entry without a pick yields nothing, whether hidden or not, so hidden tests are only made
    // for picked entries; a Warlord option under a found parent is tested with a count of 0.
    const bool unitIsEntry = _unit.entryId.endsWith(entry.id);
    // The unit's own entry counts as picked even though its path is not among the collected
    // descendants.
    const bool picked = unitIsEntry || isPickedInUnit(entry.id);
    const auto &constraints = detail::orEmpty(entry.constraints);
    // A "Warlord" entry with a parent-scoped constraint is walked even when nothing in the unit
    // was picked from it.
    const bool warlordOption = entry.name == u"Warlord"
        && std::any_of(constraints.begin(), constraints.end(),
                       [](const auto &constraint) { return constraint->scope == u"parent"; });
    if (!picked && !warlordOption)
        return;

    // Both paths grow by this entry. validateGroupRecursive passes its paths through unchanged, so
    // groups add no segment.
    const QStringList newPath = appendedUnlessLast(path, entry.name);
    const QStringList newIdPath = appendedUnlessLast(idPath, entry.id);

    // A call with an empty name path has no parent. The parent-scope multiplier passed below then
    // defaults to 1.
    const Selection *parent = path.isEmpty()
        ? nullptr
        : &findParentSelection(entry.id, entry.name, newIdPath, newPath);

    // The placeholder's empty id marks "no selection found" in the test below.
    const Selection *matched = &placeholder();
    if (unitIsEntry) {
        matched = &_unit;
    } else if (parent && !roster::children(*parent).empty()) {
        const auto findIn = [&entry](const Selection &owner) -> const Selection * {
            for (const auto &child : roster::children(owner)) {
                if (child->entryId.endsWith(entry.id))
                    return child.get();
            }
            return nullptr;
        };
        // The parent's direct children are searched first, then the unit's direct children. The
        // first selection whose entry-id path ends with the entry id wins.
        if (const Selection *found = findIn(*parent))
            matched = found;
        else if (const Selection *found = findIn(_unit))
            matched = found;
    }

    // When no selection matches, the walk stops, unless the element is the unit itself or a
    // Warlord option whose parent has a real id. In that case the Warlord option is checked
    // against the placeholder.
    if (matched->id.isEmpty() && !unitIsEntry && !(warlordOption && parent && !parent->id.isEmpty()))
        return;
    if (entry.hidden)
        return;

    // Marks where this entry's violations begin, so that dropIfHidden can remove this entry's and
    // its subtree's violations together.
    const std::size_t start = out.size();
    // The parent's number scales parent-scoped limits in checkConstraints. For example, max 1
    // under a parent numbered 3 allows 3.
    checkConstraints(detail::orEmpty(entry.constraints), _unit, *matched, &entry, false, newPath, nullptr,
                     parent ? parent->number : 1, out);

    for (const auto &child : detail::orEmpty(entry.selectionEntries))
        validateEntryRecursive(*child, newIdPath, newPath, out);
    for (const auto &group : detail::orEmpty(entry.selectionEntryGroups))
        validateGroupRecursive(*group, newIdPath, newPath, out);
    validateEntryLinks(detail::orEmpty(entry.entryLinks), newIdPath, newPath, out);
    validateCategoryLinks(detail::orEmpty(entry.categoryLinks), _unit, newPath, out);
    dropIfHidden(&entry, start, out);
}

void EntryTreeChecks::dropIfHidden(const Subject &element, std::size_t start, Violations &out) const
{
    // A hidden element yields nothing for itself or below; it is only asked when there is
    // something to drop.
    if (out.size() != start && isHidden(element))
        out.erase(out.begin() + qsizetype(start), out.end());
}

void EntryTreeChecks::validateGroupRecursive(const SelectionEntryGroup &group, const QStringList &idPath,
                                             const QStringList &path, Violations &out)
{
    if (group.hidden)
        return;
    const std::size_t start = out.size();
    // With groupConstraint set, the whole id path is the search key, rather than the path without
    // its last id.
    const Selection &matched = findParentSelection(group.id, group.name, idPath, path, true);
    // Group constraints count members of this group below the matched selection, and they are
    // scaled by the matched selection's number.
    checkConstraints(detail::orEmpty(group.constraints), _unit, matched, &group, true, path, &group, matched.number,
                     out);
    for (const auto &entry : group.selectionEntries)
        validateEntryRecursive(*entry, idPath, path, out);
    for (const auto &child : detail::orEmpty(group.selectionEntryGroups))
        validateGroupRecursive(*child, idPath, path, out);
    validateEntryLinks(detail::orEmpty(group.entryLinks), idPath, path, out);
    dropIfHidden(&group, start, out);
}

// Each link is resolved as an entry first. Only when that gives no entry with a non-empty id is it
// resolved again with both extra flags set, and used as a group if that gives one with a non-empty
// id.
void EntryTreeChecks::validateEntryLinks(const SharedList<EntryLink> &links, const QStringList &idPath,
                                         const QStringList &path, Violations &out)
{
    for (const auto &link : links) {
        const EntryOrGroup resolved = _links.resolve(link);
        if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved); entry && *entry && !(*entry)->id.isEmpty()) {
            validateEntryRecursive(**entry, idPath, path, out);
            continue;
        }
        const EntryOrGroup asGroup = _links.resolve(link, true, true);
        if (const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&asGroup); group && *group && !(*group)->id.isEmpty())
            validateGroupRecursive(**group, idPath, path, out);
    }
}

void EntryTreeChecks::validateCategoryLinks(const SharedList<CategoryLink> &links, const Selection &selection,
                                            const QStringList &path, Violations &out)
{
    for (const auto &link : links) {
        // Only links whose target resolves to a shared category with at least one constraint are
        // checked. The category's name is appended to the path used for messages.
        const CategoryEntry *category = _host.rules().sharedCategoryEntry(link->targetId);
        if (!category || category->constraints.empty())
            continue;
        QStringList categoryPath = path;
        categoryPath.append(category->name);
        // The given selection serves as both the unit and the matched selection, with a parent
        // multiplier of 1.
        checkConstraints(category->constraints, selection, selection, category, false, categoryPath, nullptr, 1, out);
    }
}

const Selection &EntryTreeChecks::findParentSelection(const QString &elementId, const QString &elementName,
                                                      const QStringList &idPath, const QStringList &path,
                                                      bool groupConstraint) const
{
    // For an entry, the key drops the last id, because that id is the entry itself. For example,
    // ["U","E"] gives "U", while a group with the same id path uses "U::E". A one-id entry path
    // gives an empty key, which every entryId ends with, so the unit is returned.
    const QString key = groupConstraint ? idPath.join(u"::") : idPath.mid(0, std::max<qsizetype>(0, idPath.size() - 1)).join(u"::");

    const std::function<const Selection *(const Selection &)> byKey = [&](const Selection &selection) -> const Selection * {
        // The search is depth-first and starts with the unit itself. The first selection whose
        // entry-id path ends with the key is returned.
        if (selection.entryId.endsWith(key))
            return &selection;
        for (const auto &child : roster::children(selection)) {
            if (const Selection *found = byKey(*child))
                return found;
        }
        return nullptr;
    };
    if (const Selection *found = byKey(_unit))
        return *found;

    qCDebug(lcRules).noquote().nospace()
        << "No parent found for " << _unit.name << " and entry " << elementName << ", using fallback";

    // First fallback: the target is the second-to-last name in the path, or the only one. The
    // first unit child with that name that is not itself the element is returned if one of its
    // children was made from the element. The loop stops after that child either way.
    if (!path.isEmpty()) {
        const QString &target = path.size() < 2 ? path.last() : path.at(path.size() - 2);
        for (const auto &child : roster::children(_unit)) {
            if (child->name != target || leafOf(child->entryId) == elementId || lastSegment(child->entryGroupId) == elementId)
                continue;
            for (const auto &grandChild : roster::children(*child)) {
                if (leafOf(grandChild->entryId) == elementId)
                    return *child;
            }
            break;
        }
    }

    const auto mentions = [&elementId](const Selection &selection) {
        return selection.entryId.contains(elementId) || contains(selection.entryGroupId, elementId);
    };
    // Second fallback: the unit is returned if any of its direct children mentions the element id
    // and the path names the unit.
    bool childMentions = false;
    for (const auto &child : roster::children(_unit))
        childMentions = childMentions || mentions(*child);
    if (childMentions && path.contains(_unit.name))
        return _unit;

    // Third fallback: a depth-first search for a selection named in the path that has a child
    // mentioning the element id. When every fallback fails, the unit is returned, so this method
    // never returns the placeholder.
    const std::function<const Selection *(const Selection &)> byName = [&](const Selection &selection) -> const Selection * {
        for (const auto &child : roster::children(selection)) {
            bool holds = false;
            for (const auto &grandChild : roster::children(*child))
                holds = holds || mentions(*grandChild);
            if (holds && path.contains(child->name))
                return child.get();
            if (const Selection *found = byName(*child))
                return found;
        }
        return nullptr;
    };
    if (const Selection *found = byName(_unit))
        return *found;
    return _unit;
}

bool EntryTreeChecks::isConstraintSatisfied(const Constraint &constraint, qint64 count)
{
    // A negative value is always met, as is a type other than min, max or exactly. For example,
    // max 2 with a count of 3 is not met.
    if (constraint.value < 0)
        return true;
    if (constraint.type == u"min")
        return count >= constraint.value;
    if (constraint.type == u"max")
        return count <= constraint.value;
    if (constraint.type == u"exactly")
        return count == constraint.value;
    return true;
}

qint64 EntryTreeChecks::countMatchingSubselections(const Selection &selection, const QString &leaf)
{
    // The selection itself is counted too. Each selection whose last id segment equals the leaf
    // adds its number.
    qint64 total = leafOf(selection.entryId) == leaf ? selection.number : 0;
    for (const auto &child : roster::children(selection))
        total += countMatchingSubselections(*child, leaf);
    return total;
}

double EntryTreeChecks::forceCostTotalRaw(const std::vector<const Selection *> &selections, const QString &costName)
{
    double total = 0;
    for (const Selection *selection : selections) {
        // Example: a cost of 10 on a selection numbered 3 adds 30. A number of 0 or less counts as
        // 1. Children add their own cost times their own number, and this is not multiplied by the
        // parent's number.
        total += firstCostValue(*selection, costName) * double(std::max<qint64>(1, selection->number));
        total += forceCostTotalRaw(roster::pointers(roster::children(*selection)), costName);
    }
    return total;
}

std::optional<QString> EntryTreeChecks::costFieldName(const QString &field)
{
    const GameSystem *system = rulesHost().gameSystem().value().get();
    // The points type id is compared before the check for a missing game system. A result of
    // nullopt means the field is not a cost, and selections are counted instead.
    if (field == PointsCost::typeIdOf(system))
        return u"pts"_qs;
    if (!system)
        return std::nullopt;
    for (const auto &costType : system->costTypes) {
        if (costType->id == field
            && (CostService::isDetachmentPointsCostName(costType->name) || costType->name == u"Enhancements"))
            return costType->name;
    }
    return std::nullopt;
}

void EntryTreeChecks::checkConstraints(const SharedList<Constraint> &constraints, const Selection &unit,
                                       const Selection &matched, const ConstraintOwner &owner, bool groupFlag,
                                       const QStringList &path, const SelectionEntryGroup *currentGroup,
                                       qint64 parentNumber, Violations &out)
{
    if (!constraints.empty()) {
        // Modifiers are applied against the matched selection and the owner. Each effective
        // constraint is then copied, so the parent-scope scaling below changes only the copy.
        const SharedList<Constraint> effective =
            processConstraintModifiers(constraints, matched, owner, unit, false, _service.unitModifiers());
        for (const auto &shared : effective) {
            Constraint constraint = *shared;
            if (constraint.id == skippedConstraintId || constraint.field == skippedConstraintField)
                continue;
            // For the flagged game system, max 0 or max 1 limits on groups whose name contains
            // "Detachment" are not checked.
            if (groupFlag && constraint.type == u"max" && (constraint.value == 0 || constraint.value == 1)
                && currentGroup && currentGroup->name.contains(u"Detachment") && _veskarn)
                continue;
            const auto message = [&](qint64 count, const QString &noun) {
                // A constraint's own message takes precedence. Otherwise the service builds one
                // from the path, the count and a noun.
                return constraint.message.isEmpty()
                    ? _service.generateViolationMessage(constraint, path, count, noun, currentGroup)
                    : ConstraintWording::customMessage(constraint, path, unit.name);
            };
            if (constraint.field == u"associations") {
                // Association limits count the unit's attachment links for the constraint's child
                // id and never fall through to the scope count.
                const qint64 count = _host.attachments().attachmentLinkCount(_currentList, unit, constraint.childId);
                if (!isConstraintSatisfied(constraint, count))
                    add(out, constraint, message(count, RosterConstraintsService::associationNoun(constraint)));
                continue;
            }
            const std::optional<QString> costName = costFieldName(constraint.field);
            qint64 count = countByScope(constraint, unit, matched, owner, groupFlag, costName, currentGroup);
            if (constraint.id == modelCountConstraintId)
                count = matched.number;
            // When the constraint also covers the unit's attachment group and its field is a cost,
            // the count becomes the rounded cost total of the unit and its partners, children
            // included. For example, 100 plus 60 gives 160.
            if (constraint.traverseAssociationGroup && costName) {
                std::vector<const Selection *> group{&unit};
                const auto partners = _host.attachments().attachmentPartners(_currentList, unit);
                group.insert(group.end(), partners.begin(), partners.end());
                count = std::llround(forceCostTotalRaw(group, *costName));
            }
            // Example: max 2 under a parent numbered 3 becomes max 6. A min limit is scaled the
            // same way.
            if (constraint.scope == u"parent")
                constraint.value = int(parentNumber * constraint.value);
            if (isConstraintSatisfied(constraint, count))
                continue;
            add(out, constraint, message(count, QString()));
        }
    }

    // Runs even when there are no constraints. Each conditional "add error" modifier whose
    // evaluation holds produces one violation, built from a made-up "add" constraint with value 0.
    for (const auto &modifier : ownModifiers(owner)) {
        if (modifier->type != u"add" || modifier->field != u"error" || !hasConditions(*modifier))
            continue;
        // For this exact text only, the evaluation is called with its fourth and sixth arguments
        // swapped.
        const bool squadSize = modifier->value == u"Squad size must be 10";
        if (!_host.evaluateModifier(*modifier, &matched, unit, !squadSize, false, squadSize))
            continue;
        Constraint made;
        made.type = u"add"_qs;
        made.value = 0;
        made.field = u"error"_qs;
        made.scope = u"force"_qs;
        made.id = u"add-error-"_qs + modifier->value;
        made.includeChildSelections = false;
        QString text = modifier->value;
        // "{this}" in the modifier's text becomes the owner's name, and the full path is put in
        // front, separated by " > ".
        text.replace(u"{this}"_qs, ownerName(owner));
        add(out, made, ConstraintWording::joinedPath(path) + u" > "_qs + text);
    }
}

qint64 EntryTreeChecks::countByScope(const Constraint &constraint, const Selection &unit, const Selection &matched,
                                     const ConstraintOwner &owner, bool groupFlag, const std::optional<QString> &costName,
                                     const SelectionEntryGroup *currentGroup)
{
    const QString &scope = constraint.scope;
    const QString groupId = currentGroup ? currentGroup->id : QString();
    // For parent or self scope, a group counts its direct members under the matched selection, and
    // an entry counts the matched selection's number.
    if (scope == u"parent" || scope == u"self")
        return groupFlag ? sumInGroup(matched, groupId, false) : matched.number;
    if (scope == u"force" || scope == u"roster")
        return countSelectionsInForce(matched, owner, costName, constraint.includeChildSelections.value_or(false));
    const QString leaf = leafOf(matched.entryId).toString();
    // Unit scope counts, throughout the unit, the selections made from the same entry as the
    // matched selection.
    if (scope == u"unit")
        return countMatchingSubselections(unit, leaf);
    // A scope equal to the unit's own entry id, or to the first segment of the matched group path,
    // counts within the unit. A group counts the unit itself if it is a member, plus all its
    // members at any depth. Any other scope gives 0, so a positive min fails and any max holds.
    if (scope == leafOf(unit.entryId) || scope == firstNonEmptySegment(matched.entryGroupId)) {
        if (groupFlag)
            return (contains(unit.entryGroupId, groupId) ? unit.number : 0) + sumInGroup(unit, groupId, true);
        return countMatchingSubselections(unit, leaf);
    }
    return 0;
}

qint64 EntryTreeChecks::countSelectionsInForce(const Selection &matched, const ConstraintOwner &owner,
                                               const std::optional<QString> &costName, bool includeChildren)
{
    const QString leaf = leafOf(matched.entryId).toString();
    // The placeholder, with its empty leaf, always counts as 1.
    if (leaf.isEmpty())
        return 1;
    const auto *category = std::get_if<const CategoryEntry *>(&owner);
    const auto *group = std::get_if<const SelectionEntryGroup *>(&owner);
    // A category owner matches selections that hold that category. A group owner, when counting
    // with children, matches members of the group. Any other owner matches selections whose
    // entry-id path ends with the matched leaf.
    const auto matches = [&](const Selection &selection, bool groupRule) {
        if (category) {
            for (const auto &held : roster::categories(selection)) {
                if (held.entryId == (*category)->id)
                    return true;
            }
            return false;
        }
        if (group && groupRule && includeChildren)
            return contains(selection.entryGroupId, (*group)->id);
        return selection.entryId.endsWith(leaf);
    };

    // Costs are summed only over the force's top-level selections. Each adds its first matching
    // cost without multiplying by its number, and the total is rounded to the nearest integer.
    if (costName) {
        double total = 0;
        for (const auto &selection : _force.selections) {
            if (matches(*selection, false))
                total += firstCostValue(*selection, *costName);
        }
        return std::llround(total);
    }

    // The memo key holds everything the walk depends on: the category id, group id or leaf, and
    // the child flag. For example, "validate:e:abc:1".
    QString key = u"validate:"_qs;
    if (category)
        key += u"c:"_qs + (*category)->id;
    else if (group && includeChildren)
        key += u"g:"_qs + (*group)->id;
    else
        key += u"e:"_qs + leaf;
    key += includeChildren ? u":1" : u":0";
    return _host.rules().forceCountMemo().count(&_force, key, [&] {
        // The walk sums the numbers of matching top-level selections and, with includeChildren, of
        // matching selections at every depth.
        const std::function<qint64(const SelectionList &)> walk = [&](const SelectionList &selections) {
            qint64 total = 0;
            for (const auto &selection : selections) {
                if (matches(*selection, true))
                    total += selection->number;
                if (includeChildren)
                    total += walk(roster::children(*selection));
            }
            return total;
        };
        return walk(_force.selections);
    });
}

} // namespace kestrine
