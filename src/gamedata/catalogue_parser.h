#pragma once

#include "gamedata/catalogue.h"
#include "gamedata/common_elements.h"
#include "gamedata/game_system.h"
#include "gamedata/handles.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace pugi {
class xml_node;
}

namespace kestrine {

// Reads catalogue documents and the lists that game systems and catalogues share. Content never
// fails: missing attributes and lists give their defaults. Malformed XML and nesting deeper than
// the XML reader allows throw FormatError.
class CatalogueParser final
{
public:
    // Any root element name is accepted.
    static std::shared_ptr<Catalogue> parseCatalogue(QByteArrayView utf8);
    static std::shared_ptr<Catalogue> parseCatalogue(const QString &text);
    // Reads a root element (also the one built from the JSON form), resolving association links
    // against the catalogue's own shared associations.
    static std::shared_ptr<Catalogue> parseCatalogueElement(const pugi::xml_node &element);

    // `selectionEntry` children of every child named wrapper.
    static SharedList<SelectionEntry> parseSelectionEntries(const pugi::xml_node &element,
                                                            const char *wrapper);
    static SharedList<SelectionEntryGroup> parseSelectionEntryGroups(const pugi::xml_node &element);
    // Absent when no group is found.
    static OptionalList<SelectionEntryGroup>
    parseSharedSelectionEntryGroups(const pugi::xml_node &element);
    static SharedList<CategoryEntry> parseCategoryEntries(const pugi::xml_node &element);
    static SharedList<Rule> parseRules(const pugi::xml_node &element);
    static SharedList<Rule> parseSharedRules(const pugi::xml_node &element);
    static SharedList<InfoGroup> parseInfoGroups(const pugi::xml_node &element);
    // Absent when no group is found.
    static OptionalList<InfoGroup> parseSharedInfoGroups(const pugi::xml_node &element);
    static SharedList<Profile> parseProfiles(const pugi::xml_node &element);
    // Shared profiles: "isModified" is not read and bullets are not restored.
    static SharedList<Profile> parseSharedProfiles(const pugi::xml_node &element);
    static std::vector<Characteristic> parseCharacteristics(const pugi::xml_node &element);
    static SharedList<CatalogueLink> parseCatalogueLinks(const pugi::xml_node &element);
    static SharedList<Publication> parsePublications(const pugi::xml_node &element);
    static SharedList<Cost> parseCosts(const pugi::xml_node &element);
};

} // namespace kestrine
