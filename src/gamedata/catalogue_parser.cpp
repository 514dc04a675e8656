/*
 * Turns catalogue XML into a `Catalogue` and provides the list readers that game-system parsing
 * also uses. `readCatalogue` is the path for whole catalogues. It reads the root attributes and
 * indexes the catalogue's shared associations. It then builds entry links, shared entries and
 * shared groups against that index, and reads the remaining lists through the public helpers. The
 * public list readers pass no association index. Both text overloads parse a document and hand its
 * root element to `readCatalogue`.
 */
#include "gamedata/catalogue_parser.h"

#include "gamedata/game_system.h"
#include "gamedata/xml_lists.h"

#include "foundation/xml_reader.h"

namespace kestrine {

using detail::readList;

namespace {

std::shared_ptr<Catalogue> readCatalogue(const pugi::xml_node &element)
{
    auto catalogue = std::make_shared<Catalogue>();
    catalogue->id = xml::text(element, "id");
    catalogue->name = xml::text(element, "name");
    catalogue->revision = xml::text(element, "revision");
    catalogue->library = xml::flag(element, "library");
    catalogue->type = xml::text(element, "type");

    // Association links are resolved while the entries are built, against this catalogue's own
    // shared associations (a later one of the same id wins), so entries are never changed later.
    catalogue->sharedAssociations = Association::parseShared(element);
    // The index must be complete before any entry reader runs, because those readers resolve links
    // while building.
    detail::AssociationIndex index;
    if (catalogue->sharedAssociations) {
        for (const auto &association : *catalogue->sharedAssociations)
            index.insert(association->id, association);
    }
    // An empty index is passed as a null resolver, the same value the public list readers below
    // pass.
    const detail::AssociationIndex *resolver = index.isEmpty() ? nullptr : &index;

    catalogue->entryLinks = detail::readEntryLinks(element, resolver);
    catalogue->catalogueLinks = CatalogueParser::parseCatalogueLinks(element);
    catalogue->categoryEntries = CatalogueParser::parseCategoryEntries(element);
    catalogue->sharedRules = CatalogueParser::parseSharedRules(element);
    catalogue->rules = CatalogueParser::parseRules(element);
    catalogue->sharedProfiles = CatalogueParser::parseSharedProfiles(element);
    catalogue->sharedSelectionEntries =
        detail::readSelectionEntries(element, "sharedSelectionEntries", resolver);
    // Groups are stored only when at least one was read, leaving the field absent rather than
    // empty for a catalogue with none.
    SharedList<SelectionEntryGroup> groups =
        detail::readSelectionEntryGroups(element, "sharedSelectionEntryGroups", resolver);
    if (!groups.empty())
        catalogue->sharedSelectionEntryGroups = std::move(groups);
    catalogue->sharedInfoGroups = CatalogueParser::parseSharedInfoGroups(element);
    return catalogue;
}

} // namespace

std::shared_ptr<Catalogue> CatalogueParser::parseCatalogue(QByteArrayView utf8)
{
    const xml::Document document = xml::parse(utf8);
    return readCatalogue(document.root());
}

std::shared_ptr<Catalogue> CatalogueParser::parseCatalogue(const QString &text)
{
    // Encodes the text to UTF-8 and delegates to the byte overload; the temporary byte array lives
    // until that call returns.
    return parseCatalogue(QByteArrayView(text.toUtf8()));
}

std::shared_ptr<Catalogue> CatalogueParser::parseCatalogueElement(const pugi::xml_node &element)
{
    // The depth check runs before any reading, since this element comes from the caller rather
    // than from the `xml::parse` call in this file.
    xml::checkDepth(element);
    return readCatalogue(element);
}

SharedList<SelectionEntry> CatalogueParser::parseSelectionEntries(const pugi::xml_node &element,
                                                                  const char *wrapper)
{
    // Passes no association index, unlike the catalogue path in `readCatalogue`.
    return detail::readSelectionEntries(element, wrapper, nullptr);
}

SharedList<SelectionEntryGroup>
CatalogueParser::parseSelectionEntryGroups(const pugi::xml_node &element)
{
    return detail::readSelectionEntryGroups(element, "selectionEntryGroups", nullptr);
}

OptionalList<SelectionEntryGroup>
CatalogueParser::parseSharedSelectionEntryGroups(const pugi::xml_node &element)
{
    SharedList<SelectionEntryGroup> groups =
        detail::readSelectionEntryGroups(element, "sharedSelectionEntryGroups", nullptr);
    // An empty result becomes absent, matching how `readCatalogue` fills
    // `sharedSelectionEntryGroups`.
    if (groups.empty())
        return std::nullopt;
    return groups;
}

SharedList<CategoryEntry> CatalogueParser::parseCategoryEntries(const pugi::xml_node &element)
{
    return readList<CategoryEntry>(element, "categoryEntries", "categoryEntry");
}

SharedList<Rule> CatalogueParser::parseRules(const pugi::xml_node &element)
{
    return readList<Rule>(element, "rules", "rule");
}

SharedList<Rule> CatalogueParser::parseSharedRules(const pugi::xml_node &element)
{
    // Shared rules go through `Rule::fromSharedXml` instead of the list's default reader.
    return readList<Rule>(element, "sharedRules", "rule", &Rule::fromSharedXml);
}

SharedList<InfoGroup> CatalogueParser::parseInfoGroups(const pugi::xml_node &element)
{
    return readList<InfoGroup>(element, "infoGroups", "infoGroup");
}

OptionalList<InfoGroup> CatalogueParser::parseSharedInfoGroups(const pugi::xml_node &element)
{
    return detail::readOptionalList<InfoGroup>(element, "sharedInfoGroups", "infoGroup",
                                               &InfoGroup::fromXml);
}

SharedList<Profile> CatalogueParser::parseProfiles(const pugi::xml_node &element)
{
    // The namespace qualifier makes this call reach the free `parseProfiles` instead of recursing
    // into this member.
    return kestrine::parseProfiles(element);
}

SharedList<Profile> CatalogueParser::parseSharedProfiles(const pugi::xml_node &element)
{
    // Reads the profile fields here in place of the entry-profile reader, so only these attributes
    // and lists are filled.
    return readList<Profile>(element, "sharedProfiles", "profile", [](const pugi::xml_node &child) {
        auto profile = std::make_shared<Profile>();
        profile->name = xml::text(child, "name");
        profile->typeId = xml::text(child, "typeId");
        profile->typeName = xml::text(child, "typeName");
        profile->hidden = xml::flag(child, "hidden");
        profile->id = xml::text(child, "id");
        profile->characteristics = parseCharacteristics(child);
        profile->modifiers = parseModifiers(child);
        profile->modifierGroups = parseModifierGroups(child);
        return profile;
    });
}

std::vector<Characteristic> CatalogueParser::parseCharacteristics(const pugi::xml_node &element)
{
    std::vector<Characteristic> result;
    // Every `characteristics` child is walked, so several lists merge in document order; each
    // value is the element's inner text.
    for (const pugi::xml_node list : element.children("characteristics")) {
        for (const pugi::xml_node child : list.children("characteristic")) {
            result.emplace_back(xml::text(child, "name"), xml::text(child, "typeId"),
                                xml::innerText(child));
        }
    }
    return result;
}

SharedList<CatalogueLink> CatalogueParser::parseCatalogueLinks(const pugi::xml_node &element)
{
    return readList<CatalogueLink>(
        element, "catalogueLinks", "catalogueLink", [](const pugi::xml_node &child) {
            auto link = std::make_shared<CatalogueLink>();
            link->id = xml::text(child, "id");
            link->name = xml::text(child, "name");
            link->targetId = xml::text(child, "targetId");
            link->type = xml::text(child, "type");
            link->importRootEntries = xml::flag(child, "importRootEntries");
            return link;
        });
}

SharedList<Publication> CatalogueParser::parsePublications(const pugi::xml_node &element)
{
    return readList<Publication>(element, "publications", "publication");
}

SharedList<Cost> CatalogueParser::parseCosts(const pugi::xml_node &element)
{
    // Qualified so that the free `parseCosts` is called, not this static member.
    return kestrine::parseCosts(element);
}

} // namespace kestrine
