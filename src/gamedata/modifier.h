#pragma once

#include "gamedata/handles.h"

#include <QString>

#include <optional>

namespace pugi {
class xml_node;
}

namespace kestrine {

// A test on the roster that gates a modifier, a repeat or an association.
struct Condition final
{
    QString field;
    QString scope;
    int value = 0;
    bool includeChildSelections = false;
    QString childId;
    QString type;
    bool queryFromSelf = false;
    bool traverseAssociationGroup = false;

    static Shared<Condition> fromXml(const pugi::xml_node &element);
};

// Conditions counted together: holds when `value` of them hold (the engine reads `type`).
struct LocalConditionGroup final
{
    QString type;
    int value = 0;
    QString scope;
    QString field;
    int repeats = 1;
    bool includeChildSelections = false;
    SharedList<Condition> conditions;

    static Shared<LocalConditionGroup> fromXml(const pugi::xml_node &element);
};

// Conditions and nested groups joined by `type` ("and", "or").
struct ConditionGroup final
{
    QString type;
    SharedList<Condition> conditions;
    SharedList<ConditionGroup> conditionGroups;
    SharedList<LocalConditionGroup> localConditionGroups;

    static Shared<ConditionGroup> fromXml(const pugi::xml_node &element);
};

// How often a modifier applies: once per `value` of what `field` counts in `scope`.
struct Repeat final
{
    int value = 0;
    QString field;
    QString scope;
    QString childId;
    bool roundUp = false;
    bool includeChildSelections = true;
    bool traverseAssociationGroup = false;

    static Shared<Repeat> fromXml(const pugi::xml_node &element);
};

// A change of one field of an entry, constraint, category, profile or rule; every text is stored
// as written and interpreted by the rules engine. A modifier read from data always has both
// condition lists; one made in code may leave them absent.
struct Modifier final
{
    QString type;
    QString value;
    QString field;
    OptionalList<Condition> conditions;
    OptionalList<ConditionGroup> conditionGroups;
    OptionalList<Repeat> repeats;
    std::optional<QString> affects;
    std::optional<QString> scope;
    std::optional<QString> join;
    std::optional<QString> arg;
    std::optional<int> position;
    std::optional<QString> skipIfPresent;

    static Shared<Modifier> fromXml(const pugi::xml_node &element);
};

// Modifiers sharing conditions and repeats. Nested groups are not kept.
struct ModifierGroup final
{
    std::optional<QString> type;
    SharedList<Modifier> modifiers;
    SharedList<Condition> conditions;
    SharedList<ConditionGroup> conditionGroups;
    OptionalList<Repeat> repeats;

    static Shared<ModifierGroup> fromXml(const pugi::xml_node &element);
};

// Every `modifier` child of every `modifiers` child, in document order.
SharedList<Modifier> parseModifiers(const pugi::xml_node &element);
// Every `modifierGroup` child of every `modifierGroups` child, in document order.
SharedList<ModifierGroup> parseModifierGroups(const pugi::xml_node &element);

} // namespace kestrine
