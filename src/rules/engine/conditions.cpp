/*
 * Evaluates the conditions that decide whether a modifier holds. evaluateModifier needs every
 * direct condition and every group to hold. evaluateConditionGroup combines conditions, nested
 * groups and local groups by the group's type. evaluateCondition dispatches on the condition's
 * field to selection counts, force counts, association links or cost totals. The army list,
 * catalogue and game system come from the host, and a missing list turns counts into zero and
 * local groups into false.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/attachment_services.h"
#include "rules/engine/comparison.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/local_condition_evaluator.h"
#include "rules/engine/roster_access.h"

#include <cmath>

namespace kestrine {

using detail::orEmpty;

namespace {

// The list holding a selection and its index in it; a null list means the selection was not found.
struct SiblingPosition
{
    const SelectionList *list = nullptr;
    qsizetype index = -1;
};

SiblingPosition findIn(const SelectionList &selections, const QString &id)
{
    for (qsizetype index = 0; index < qsizetype(selections.size()); ++index) {
        if (selections[index]->id == id)
            return {&selections, index};
    }
    return {};
}

// Depth first: a selection's direct children are searched before its deeper descendants, and
// earlier subtrees before later ones; the first id match wins.
SiblingPosition locateInChildren(const SelectionList &selections, const QString &id)
{
    for (const auto &selection : selections) {
        const SelectionList &children = roster::children(*selection);
        if (children.empty())
            continue;
        if (auto found = findIn(children, id); found.list)
            return found;
        if (auto found = locateInChildren(children, id); found.list)
            return found;
    }
    return {};
}

// Forces are searched in order, each one's top-level selections before their descendants.
SiblingPosition locateSelectionSiblings(const ArmyList &list, const QString &id)
{
    for (const auto &force : list.forces()) {
        if (auto found = findIn(force->selections, id); found.list)
            return found;
        if (auto found = locateInChildren(force->selections, id); found.list)
            return found;
    }
    return {};
}

// Flattens depth first, with a group's own conditions before those of its nested groups; local
// condition groups are not included.
void collectConditions(const ConditionGroup &group, SharedList<Condition> &conditions)
{
    conditions.insert(conditions.end(), group.conditions.begin(), group.conditions.end());
    for (const auto &nested : group.conditionGroups)
        collectConditions(*nested, conditions);
}

} // namespace

SharedList<Condition> RulesEngine::getAllConditionsFromGroup(const ConditionGroup &group)
{
    SharedList<Condition> conditions;
    collectConditions(group, conditions);
    return conditions;
}

bool RulesEngine::evaluateModifier(const Modifier &modifier, const Subject &subject,
                                   const Selection &top, bool countLastIdSectionOnly,
                                   bool isGroupConstraint, bool modelsOnly)
{
    const SharedList<Condition> &conditions = orEmpty(modifier.conditions);
    const SharedList<ConditionGroup> &groups = orEmpty(modifier.conditionGroups);
    // With neither conditions nor groups the modifier holds; orEmpty makes absent lists empty.
    if (conditions.empty() && groups.empty())
        return true;
    const bool conditionsHold =
        std::all_of(conditions.begin(), conditions.end(), [&](const auto &condition) {
            return evaluateCondition(*condition, subject, top, countLastIdSectionOnly,
                                     isGroupConstraint, modelsOnly);
        });
    const bool groupsHold = std::all_of(groups.begin(), groups.end(), [&](const auto &group) {
        return evaluateConditionGroup(*group, subject, top, countLastIdSectionOnly,
                                      isGroupConstraint, modelsOnly);
    });
    return conditionsHold && groupsHold;
}

bool RulesEngine::evaluateConditionGroup(const ConditionGroup &group, const Subject &subject,
                                         const Selection &top, bool countLastIdSectionOnly,
                                         bool isGroupConstraint, bool modelsOnly)
{
    // Every child is evaluated before combining, even when an early result already decides the
    // group.
    std::vector<bool> results;
    for (const auto &condition : group.conditions)
        results.push_back(evaluateCondition(*condition, subject, top, countLastIdSectionOnly,
                                            isGroupConstraint, modelsOnly));
    for (const auto &nested : group.conditionGroups)
        results.push_back(evaluateConditionGroup(*nested, subject, top, countLastIdSectionOnly,
                                                 isGroupConstraint, modelsOnly));
    for (const auto &local : group.localConditionGroups)
        results.push_back(evaluateLocalGroup(*local, top));
    // An empty group holds whatever its type is.
    if (results.empty())
        return true;
    if (group.type == u"and")
        return std::all_of(results.begin(), results.end(), [](bool result) { return result; });
    // Any type other than "and", including "or" or an empty type, needs only one result to hold.
    return std::any_of(results.begin(), results.end(), [](bool result) { return result; });
}

bool RulesEngine::evaluateLocalGroup(const LocalConditionGroup &group, const Selection &top)
{
    const auto &list = _host.armyList().value();
    // False with no list or an empty top id, or when the top selection is not in any force.
    if (!list || top.id.isEmpty())
        return false;
    const SiblingPosition position = locateSelectionSiblings(*list, top.id);
    if (!position.list)
        return false;
    return LocalConditionEvaluator::evaluate(group, *position.list, position.index);
}

bool RulesEngine::evaluateCondition(const Condition &condition, const Subject &subject,
                                    const Selection &top, bool countLastIdSectionOnly,
                                    bool isGroupConstraint, bool modelsOnly)
{
    if (condition.field == u"selections")
        return evaluateSelectionsCondition(condition, subject, top, countLastIdSectionOnly,
                                           isGroupConstraint, modelsOnly);
    if (condition.field == u"forces")
        return evaluateForcesCondition(condition);
    if (condition.field == u"associations") {
        // Counts the links of the top selection, or of the subject's selection when top has no id;
        // with no unit or no list the count stays 0, so "instanceOf" fails and "notInstanceOf"
        // holds.
        const Selection *unit = nullptr;
        if (!top.id.isEmpty())
            unit = &top;
        else if (const Selection *selection = subjectSelection(subject); selection && !selection->id.isEmpty())
            unit = selection;
        qint64 count = 0;
        if (const auto &list = _host.armyList().value(); unit && list)
            count = _host.attachments().attachmentLinkCount(*list, *unit, condition.childId);
        if (isNumericComparisonType(condition.type))
            return compareValues(count, condition.value, condition.type);
        if (condition.type == u"instanceOf")
            return count > 0;
        if (condition.type == u"notInstanceOf")
            return count < 1;
        return false;
    }
    // Any other field is looked up as a cost type id. The total over the scope is rounded to the
    // nearest integer, halves away from zero, before comparing, so 2.5 is compared as 3.
    const std::optional<QString> costName = costTypeNameById(condition.field);
    if (!costName || !isNumericComparisonType(condition.type))
        return false;
    const double total = sumCostAcrossScope(*costName, condition.scope, subject, top);
    return compareValues(std::llround(total), condition.value, condition.type);
}

bool RulesEngine::evaluateSelectionsCondition(const Condition &condition, const Subject &subject,
                                              const Selection &top, bool countLastIdSectionOnly,
                                              bool isGroupConstraint, bool modelsOnly)
{
    if (!isNumericComparisonType(condition.type)) {
        if (isInstanceCheckType(condition.type))
            return evaluateInstanceCondition(condition, subject, top);
        return false;
    }
    const bool childIsModel = condition.childId == u"model";
    qint64 count = 0;
    // Models are counted instead of selections for the child id "model", for one fixed child id,
    // or when modelsOnly is requested.
    if (childIsModel || condition.childId == u"6fc8-d787-7895-ec66" || modelsOnly)
        count = countModelsWithScope(subject, condition.scope, top, condition.includeChildSelections);
    else
        count = countMatchingSelectionsInScope(subject, condition.scope, condition.childId,
                                               condition.includeChildSelections, top,
                                               countLastIdSectionOnly, isGroupConstraint);
    // Association group matches are added to the same count before the single comparison.
    if (condition.traverseAssociationGroup)
        count += associationGroupCount(subject, condition.scope, condition.childId,
                                       condition.includeChildSelections, top,
                                       modelsOnly || childIsModel);
    return compareValues(count, condition.value, condition.type);
}

bool RulesEngine::evaluateInstanceCondition(const Condition &condition, const Subject &subject,
                                            const Selection &top)
{
    const bool instanceOf = condition.type == u"instanceOf";
    // Outside the "primary-catalogue" scope, instanceOf needs at least one match in scope and
    // notInstanceOf needs none.
    if (condition.scope != u"primary-catalogue") {
        qint64 count = countMatchingSelectionsInScope(subject, condition.scope, condition.childId,
                                                      condition.includeChildSelections, top);
        if (condition.traverseAssociationGroup)
            count += associationGroupCount(subject, condition.scope, condition.childId,
                                           condition.includeChildSelections, top);
        return instanceOf ? count >= 1 : count <= 0;
    }
    // In the primary-catalogue scope an entry id is counted across every force. Any other id is
    // compared with the catalogue's id or its homebrew base catalogue id.
    const bool isEntry = entryIndex().contains(condition.childId) || sharedCategoryEntry(condition.childId);
    if (isEntry) {
        qint64 count = 0;
        if (const auto &list = _host.armyList().value()) {
            for (const auto &force : list->forces())
                count += countMatchingSelections(roster::pointers(force->selections),
                                                 condition.childId, false, true);
        }
        return instanceOf ? count >= 1 : count == 0;
    }
    const auto &catalogue = _host.catalogue().value();
    const QString catalogueId = catalogue ? catalogue->id : QString();
    const bool matches = condition.childId == catalogueId
        || (catalogue && catalogue->homebrewBaseCatalogueId
            && condition.childId == *catalogue->homebrewBaseCatalogueId);
    return instanceOf ? matches : !matches;
}

// Counts the forces whose id equals the child id; the instance types then test for presence or
// absence.
bool RulesEngine::evaluateForcesCondition(const Condition &condition)
{
    const auto &list = rulesHost().armyList().value();
    qint64 count = 0;
    if (list) {
        for (const auto &force : list->forces()) {
            if (force->id == condition.childId)
                ++count;
        }
    }
    if (isNumericComparisonType(condition.type))
        return compareValues(count, condition.value, condition.type);
    if (condition.type == u"instanceOf")
        return count > 0;
    if (condition.type == u"notInstanceOf")
        return count == 0;
    return false;
}

// Returns nullopt without a game system or a matching cost type, which makes the cost condition
// false.
std::optional<QString> RulesEngine::costTypeNameById(const QString &id)
{
    const auto &gameSystem = _host.gameSystem().value();
    if (!gameSystem)
        return std::nullopt;
    for (const auto &costType : gameSystem->costTypes) {
        if (costType->id == id)
            return costType->name;
    }
    return std::nullopt;
}

} // namespace kestrine
