#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/handles.h"
#include "gamedata/modifier.h"
#include "gamedata/profile.h"

#include <QHash>
#include <QString>

#include <optional>

namespace pugi {
class xml_node;
}

namespace kestrine {

struct SelectionEntry;
struct SelectionEntryGroup;
struct EntryLink;

// A slot through which units of one entry may be attached to units of another.
struct Association final
{
    QString id;
    QString name;
    QString label;
    int min = 1;
    QString scope;
    // An entry or category id, or "model".
    QString childId;
    bool includeChildSelections = false;
    QString action;
    SharedList<Condition> conditions;
    SharedList<ConditionGroup> conditionGroups;

    [[nodiscard]] bool targetsAnyModel() const { return childId == u"model"; }

    static Shared<Association> fromXml(const pugi::xml_node &element);
    // `associations` / `association`; absent when none is found.
    static OptionalList<Association> parseAll(const pugi::xml_node &element);
    // `sharedAssociations` / `association`; absent when none is found.
    static OptionalList<Association> parseShared(const pugi::xml_node &element);
};

// A reference from an entry or entry link to a shared association of its catalogue.
struct AssociationLink final
{
    QString id;
    QString name;
    QString targetId;
    QString type;
    bool hidden = false;

    static Shared<AssociationLink> fromXml(const pugi::xml_node &element);
    // `associationLinks` / `associationLink`; absent when none is found.
    static OptionalList<AssociationLink> parseAll(const pugi::xml_node &element);
};

// A unit, model or upgrade that a list can contain.
struct SelectionEntry final
{
    QString id;
    QString name;
    bool hidden = false;
    QString type;
    OptionalList<CategoryLink> categoryLinks;
    OptionalList<SelectionEntry> selectionEntries;
    OptionalList<SelectionEntryGroup> selectionEntryGroups;
    OptionalList<Cost> costs;
    std::optional<QString> publicationId;
    std::optional<QString> page;
    OptionalList<InfoLink> infoLinks;
    OptionalList<InfoGroup> infoGroups;
    OptionalList<Profile> profiles;
    OptionalList<EntryLink> entryLinks;
    OptionalList<Constraint> constraints;
    OptionalList<Rule> rules;
    OptionalList<Modifier> modifiers;
    SharedList<ModifierGroup> modifierGroups;
    // Filled from the catalogue's shared associations while the catalogue is read.
    OptionalList<Association> associations;
    OptionalList<AssociationLink> associationLinks;
    // The id of the entry link through which the rules engine reached this entry; never read.
    QString entryLinkid;

    static Shared<SelectionEntry> fromXml(const pugi::xml_node &element);
};

// Alternative or grouped entries with an optional default.
struct SelectionEntryGroup final
{
    QString id;
    QString name;
    bool hidden = false;
    SharedList<SelectionEntry> selectionEntries;
    OptionalList<SelectionEntryGroup> selectionEntryGroups;
    OptionalList<Constraint> constraints;
    OptionalList<EntryLink> entryLinks;
    QString defaultSelectionEntryId;
    OptionalList<Modifier> modifiers;
    OptionalList<ModifierGroup> modifierGroups;
    OptionalList<CategoryLink> categoryLinks;

    static Shared<SelectionEntryGroup> fromXml(const pugi::xml_node &element);
};

// A reference to a shared entry or group, with its own modifiers, costs and children.
struct EntryLink final
{
    QString id;
    QString name;
    bool hidden = false;
    bool collective = false;
    bool import = false;
    QString targetId;
    // "selectionEntry" or "selectionEntryGroup" in the data.
    QString type;
    SharedList<CategoryLink> categoryLinks;
    SharedList<Modifier> modifiers;
    SharedList<ModifierGroup> modifierGroups;
    SharedList<Constraint> constraints;
    Shared<Cost> cost;
    int number = 0;
    SharedList<EntryLink> entryLinks;
    SharedList<Cost> costs;
    SharedList<Profile> profiles;
    SharedList<SelectionEntryGroup> selectionEntryGroups;
    SharedList<SelectionEntry> selectionEntries;
    OptionalList<Association> associations;
    OptionalList<AssociationLink> associationLinks;
    SharedList<InfoLink> infoLinks;

    static Shared<EntryLink> fromXml(const pugi::xml_node &element);

    // A copy with the edit applied; like the source it keeps the info links, but it carries no
    // association links (they have been resolved into associations by then).
    template <typename Edit> [[nodiscard]] Shared<EntryLink> copyWith(Edit &&edit) const
    {
        auto copy = std::make_shared<EntryLink>(*this);
        copy->associationLinks.reset();
        edit(*copy);
        return copy;
    }
};

// `entryLinks` / `entryLink`.
SharedList<EntryLink> parseEntryLinks(const pugi::xml_node &element);

namespace detail {

// Shared associations by id, used to resolve association links while a catalogue is read.
using AssociationIndex = QHash<QString, Shared<Association>>;

// Readers of entries, groups and links that resolve association links through the index
// (nullptr: leave them unresolved).
SharedList<SelectionEntry> readSelectionEntries(const pugi::xml_node &element, const char *wrapper,
                                                const AssociationIndex *index);
SharedList<SelectionEntryGroup> readSelectionEntryGroups(const pugi::xml_node &element,
                                                         const char *wrapper,
                                                         const AssociationIndex *index);
SharedList<EntryLink> readEntryLinks(const pugi::xml_node &element, const AssociationIndex *index);

} // namespace detail

} // namespace kestrine
