/*
 * Builds the rules-modifier data model from catalogue XML. Each struct's fromXml reads its own
 * attributes into a fresh shared object and passes nested lists to the list readers, which call
 * fromXml on each child element. Condition groups recurse into further condition groups and local
 * condition groups, so one call on a modifier element reads its whole condition tree. No call
 * order is needed, and texts are kept as written for the rules engine.
 */
#include "gamedata/modifier.h"

#include "gamedata/xml_lists.h"

#include "foundation/xml_reader.h"

namespace kestrine {

namespace {

using detail::readList;

// Modifiers, modifier groups, local condition groups and condition groups all read their
// conditions through this one `conditions`/`condition` pair.
SharedList<Condition> parseConditions(const pugi::xml_node &element)
{
    return readList<Condition>(element, "conditions", "condition");
}

SharedList<ConditionGroup> parseConditionGroups(const pugi::xml_node &element)
{
    return readList<ConditionGroup>(element, "conditionGroups", "conditionGroup");
}

// Only the first `repeats` child counts; none at all gives an absent list.
OptionalList<Repeat> parseRepeats(const pugi::xml_node &element)
{
    const pugi::xml_node list = element.child("repeats");
    // A present but empty `repeats` element still gives an engaged, empty list, which differs from
    // having no element at all.
    if (!list)
        return std::nullopt;
    SharedList<Repeat> result;
    for (const pugi::xml_node child : list.children("repeat"))
        result.push_back(Repeat::fromXml(child));
    return result;
}

} // namespace

Shared<Condition> Condition::fromXml(const pugi::xml_node &element)
{
    auto condition = std::make_shared<Condition>();
    condition->field = xml::text(element, "field");
    condition->scope = xml::text(element, "scope");
    condition->value = xml::integer(element, "value");
    condition->includeChildSelections = xml::flag(element, "includeChildSelections");
    condition->childId = xml::text(element, "childId");
    condition->type = xml::text(element, "type");
    condition->queryFromSelf = xml::flag(element, "queryFromSelf");
    condition->traverseAssociationGroup = xml::flag(element, "traverseAssociationGroup");
    return condition;
}

Shared<LocalConditionGroup> LocalConditionGroup::fromXml(const pugi::xml_node &element)
{
    auto group = std::make_shared<LocalConditionGroup>();
    group->type = xml::text(element, "type");
    group->value = xml::integer(element, "value");
    group->scope = xml::text(element, "scope");
    group->field = xml::text(element, "field");
    // A missing `repeats` attribute counts as one, matching the struct's default, not as zero.
    group->repeats = xml::integer(element, "repeats", 1);
    group->includeChildSelections = xml::flag(element, "includeChildSelections");
    group->conditions = parseConditions(element);
    return group;
}

Shared<ConditionGroup> ConditionGroup::fromXml(const pugi::xml_node &element)
{
    auto group = std::make_shared<ConditionGroup>();
    group->type = xml::text(element, "type");
    group->conditions = parseConditions(element);
    // The recursion happens here: each nested `conditionGroup` comes back through this function,
    // so the tree is read depth first to any depth.
    group->conditionGroups = parseConditionGroups(element);
    group->localConditionGroups =
        readList<LocalConditionGroup>(element, "localConditionGroups", "localConditionGroup");
    return group;
}

Shared<Repeat> Repeat::fromXml(const pugi::xml_node &element)
{
    auto repeat = std::make_shared<Repeat>();
    repeat->value = xml::integer(element, "value");
    repeat->field = xml::text(element, "field");
    repeat->scope = xml::text(element, "scope");
    repeat->childId = xml::text(element, "childId");
    repeat->roundUp = xml::flag(element, "roundUp");
    // Unlike the other flags, a missing attribute means true. Absent gives true, "true" gives
    // true, and any other text, such as "false" or "1", gives false.
    const pugi::xml_attribute includeChildSelections = element.attribute("includeChildSelections");
    repeat->includeChildSelections =
        !includeChildSelections || std::string_view(includeChildSelections.value()) == "true";
    repeat->traverseAssociationGroup = xml::flag(element, "traverseAssociationGroup");
    return repeat;
}

Shared<Modifier> Modifier::fromXml(const pugi::xml_node &element)
{
    auto modifier = std::make_shared<Modifier>();
    modifier->type = xml::text(element, "type");
    modifier->value = xml::text(element, "value");
    modifier->field = xml::text(element, "field");
    // Plain lists are stored into optional members, so a modifier read here always has both
    // condition lists engaged, possibly empty; only repeats can stay absent.
    modifier->conditions = parseConditions(element);
    modifier->conditionGroups = parseConditionGroups(element);
    modifier->repeats = parseRepeats(element);
    // These are read as optional text, so an absent attribute stays distinct from an empty one.
    modifier->affects = xml::optionalText(element, "affects");
    modifier->scope = xml::optionalText(element, "scope");
    modifier->join = xml::optionalText(element, "join");
    modifier->arg = xml::optionalText(element, "arg");
    modifier->position = xml::optionalInteger(element, "position");
    modifier->skipIfPresent = xml::optionalText(element, "skipIfPresent");
    return modifier;
}

Shared<ModifierGroup> ModifierGroup::fromXml(const pugi::xml_node &element)
{
    auto group = std::make_shared<ModifierGroup>();
    group->type = xml::optionalText(element, "type");
    // parseModifiers is declared in the header, so it can be called here before its definition
    // further down.
    group->modifiers = parseModifiers(element);
    group->conditions = parseConditions(element);
    group->conditionGroups = parseConditionGroups(element);
    group->repeats = parseRepeats(element);
    return group;
}

SharedList<Modifier> parseModifiers(const pugi::xml_node &element)
{
    return readList<Modifier>(element, "modifiers", "modifier");
}

SharedList<ModifierGroup> parseModifierGroups(const pugi::xml_node &element)
{
    return readList<ModifierGroup>(element, "modifierGroups", "modifierGroup");
}

} // namespace kestrine
