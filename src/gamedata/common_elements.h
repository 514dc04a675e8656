#pragma once

#include "gamedata/handles.h"
#include "gamedata/modifier.h"
#include "gamedata/profile.h"

#include "foundation/json.h"

#include <QString>

#include <optional>

namespace pugi {
class xml_node;
}

namespace kestrine {

// A limit on how often something may be chosen; `field` is "selections", "forces" or a cost type.
struct Constraint final
{
    QString type;
    int value = 0;
    QString field;
    QString scope;
    bool shared = false;
    QString id;
    // False when read from data; absent when a constraint made in code leaves it out.
    std::optional<bool> includeChildSelections;
    bool automatic = false;
    QString childId;
    QString childName;
    bool includeChildForces = false;
    QString message;
    bool traverseAssociationGroup = false;

    static Shared<Constraint> fromXml(const pugi::xml_node &element);

    friend bool operator==(const Constraint &, const Constraint &) = default;
};

// One cost of an entry; the value stays the text of the data until costs are summed.
struct Cost final
{
    QString name;
    QString typeId;
    QString value;

    static Shared<Cost> fromXml(const pugi::xml_node &element);
    [[nodiscard]] Json toJson() const;
};

// An entry's or force entry's membership of a category.
struct CategoryLink final
{
    QString targetId;
    QString id;
    bool primary = false;
    QString name;

    static Shared<CategoryLink> fromXml(const pugi::xml_node &element);
    [[nodiscard]] Json toJson() const;
};

// A category declared by a game system or catalogue.
struct CategoryEntry final
{
    QString id;
    QString name;
    bool hidden = false;
    SharedList<Constraint> constraints;
    SharedList<Modifier> modifiers;

    static Shared<CategoryEntry> fromXml(const pugi::xml_node &element);
    // id, name and hidden only.
    [[nodiscard]] Json toJson() const;
};

// A named rule text. The description is always held glyph-normalised, however the rule is made.
class Rule final
{
public:
    Rule() = default;
    Rule(QString id, QString name, const QString &description, bool hidden,
         SharedList<Modifier> modifiers = {},
         std::optional<SharedList<ModifierGroup>> modifierGroups = std::nullopt);

    QString id;
    QString name;
    bool hidden = false;
    SharedList<Modifier> modifiers;
    // Absent for shared rules, whose modifier groups are not read.
    std::optional<SharedList<ModifierGroup>> modifierGroups;

    [[nodiscard]] const QString &description() const { return _description; }
    void setDescription(const QString &description);

    // A rule of a catalogue, entry or roster: flattened bullets restored, modifier groups read.
    static Shared<Rule> fromXml(const pugi::xml_node &element);
    // A shared rule: description only normalised, no modifier groups.
    static Shared<Rule> fromSharedXml(const pugi::xml_node &element);

private:
    QString _description;
};

// A named group of profiles (and nested groups) shown with an entry. Info links inside are dropped.
struct InfoGroup final
{
    QString id;
    QString name;
    bool hidden = false;
    SharedList<Profile> profiles;
    SharedList<InfoGroup> infoGroups;
    SharedList<Modifier> modifiers;

    static Shared<InfoGroup> fromXml(const pugi::xml_node &element);
};

// A link from an entry to a shared profile, rule or info group (`type`).
struct InfoLink final
{
    QString name;
    bool hidden = false;
    QString type;
    QString id;
    QString targetId;
    SharedList<Modifier> modifiers;

    static Shared<InfoLink> fromXml(const pugi::xml_node &element);
};

// Every `constraint` of every `constraints` child.
SharedList<Constraint> parseConstraints(const pugi::xml_node &element);
// Every `cost` of every `costs` child.
SharedList<Cost> parseCosts(const pugi::xml_node &element);
// The first `cost` of the first `costs` child, or nothing.
Shared<Cost> parseCost(const pugi::xml_node &element);
// The `categoryLink` children of the first `categoryLinks` child; absent without one.
OptionalList<CategoryLink> parseCategoryLinks(const pugi::xml_node &element);
// Every `infoLink` of every `infoLinks` child.
SharedList<InfoLink> parseInfoLinks(const pugi::xml_node &element);
// Every `profile` of every `profiles` child, read as entry profiles.
SharedList<Profile> parseProfiles(const pugi::xml_node &element);

} // namespace kestrine
