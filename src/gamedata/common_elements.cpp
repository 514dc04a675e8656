/*
 * Builds the shared catalogue elements from XML nodes: constraints, costs, category links and
 * entries, rules, info groups and info links. `Cost`, `CategoryLink` and `CategoryEntry` can also
 * be turned back into JSON. Each `fromXml` copies attributes field by field into a new shared
 * object. The free parse functions collect the children of wrapper elements, mostly through
 * `detail::readList`. `Rule` routes both its constructor and its setter through
 * `CatalogTextUtils::normalizeGlyphs`.
 */
#include "gamedata/common_elements.h"

#include "gamedata/catalog_text_utils.h"
#include "gamedata/xml_lists.h"

#include "foundation/xml_reader.h"

namespace kestrine {

using detail::readList;

namespace {

// The text of the first `description` child, "" without one.
QString descriptionOf(const pugi::xml_node &element)
{
    const pugi::xml_node description = element.child("description");
    return description ? xml::innerText(description) : QString();
}

} // namespace

Shared<Constraint> Constraint::fromXml(const pugi::xml_node &element)
{
    auto constraint = std::make_shared<Constraint>();
    constraint->type = xml::text(element, "type");
    constraint->value = xml::integer(element, "value");
    constraint->field = xml::text(element, "field");
    constraint->scope = xml::text(element, "scope");
    constraint->shared = xml::flag(element, "shared");
    constraint->id = xml::text(element, "id");
    constraint->includeChildSelections = xml::flag(element, "includeChildSelections");
    constraint->automatic = xml::flag(element, "automatic");
    constraint->childId = xml::text(element, "childId");
    constraint->childName = xml::text(element, "childName");
    constraint->includeChildForces = xml::flag(element, "includeChildForces");
    constraint->message = xml::text(element, "message");
    constraint->traverseAssociationGroup = xml::flag(element, "traverseAssociationGroup");
    return constraint;
}

Shared<Cost> Cost::fromXml(const pugi::xml_node &element)
{
    auto cost = std::make_shared<Cost>();
    cost->name = xml::text(element, "name");
    cost->typeId = xml::text(element, "typeId");
    cost->value = xml::text(element, "value");
    return cost;
}

Json Cost::toJson() const
{
    // These keys and their order define the JSON form; `fromXml` reads the same three attributes.
    return Json{{"name", name}, {"typeId", typeId}, {"value", value}};
}

Shared<CategoryLink> CategoryLink::fromXml(const pugi::xml_node &element)
{
    auto link = std::make_shared<CategoryLink>();
    link->targetId = xml::text(element, "targetId");
    link->id = xml::text(element, "id");
    link->primary = xml::flag(element, "primary");
    link->name = xml::text(element, "name");
    return link;
}

Json CategoryLink::toJson() const
{
    // `primary` is written as a JSON boolean, the other fields as strings.
    return Json{{"targetId", targetId}, {"id", id}, {"primary", primary}, {"name", name}};
}

Shared<CategoryEntry> CategoryEntry::fromXml(const pugi::xml_node &element)
{
    auto entry = std::make_shared<CategoryEntry>();
    entry->id = xml::text(element, "id");
    entry->name = xml::text(element, "name");
    entry->hidden = xml::flag(element, "hidden");
    entry->constraints = parseConstraints(element);
    entry->modifiers = parseModifiers(element);
    return entry;
}

Json CategoryEntry::toJson() const
{
    return Json{{"id", id}, {"name", name}, {"hidden", hidden}};
}

Rule::Rule(QString id, QString name, const QString &description, bool hidden,
           SharedList<Modifier> modifiers, std::optional<SharedList<ModifierGroup>> modifierGroups)
    : id(std::move(id))
    , name(std::move(name))
    , hidden(hidden)
    , modifiers(std::move(modifiers))
    , modifierGroups(std::move(modifierGroups))
    , _description(CatalogTextUtils::normalizeGlyphs(description))
{}

void Rule::setDescription(const QString &description)
{
    _description = CatalogTextUtils::normalizeGlyphs(description);
}

Shared<Rule> Rule::fromXml(const pugi::xml_node &element)
{
    // Bullets are restored on the raw text, before the constructor normalises glyphs. So " - "
    // followed by an `ins` tag sees '<' and stays inline, although the same text after
    // normalisation would start with "**" and break.
    return std::make_shared<Rule>(xml::text(element, "id"), xml::text(element, "name"),
                                  CatalogTextUtils::restoreFlattenedBullets(descriptionOf(element)),
                                  xml::flag(element, "hidden"), parseModifiers(element),
                                  parseModifierGroups(element));
}

Shared<Rule> Rule::fromSharedXml(const pugi::xml_node &element)
{
    // No bullet restoration and no modifier groups; the default `nullopt` for `modifierGroups`
    // marks them as unread.
    return std::make_shared<Rule>(xml::text(element, "id"), xml::text(element, "name"),
                                  descriptionOf(element), xml::flag(element, "hidden"),
                                  parseModifiers(element));
}

Shared<InfoGroup> InfoGroup::fromXml(const pugi::xml_node &element)
{
    auto group = std::make_shared<InfoGroup>();
    group->id = xml::text(element, "id");
    group->name = xml::text(element, "name");
    group->hidden = xml::flag(element, "hidden");
    group->profiles = parseProfiles(element);
    // Nested groups are read through the same list reader, so groups can nest to any depth the XML
    // holds; `infoLinks` children are not read.
    group->infoGroups = readList<InfoGroup>(element, "infoGroups", "infoGroup");
    group->modifiers = parseModifiers(element);
    return group;
}

Shared<InfoLink> InfoLink::fromXml(const pugi::xml_node &element)
{
    auto link = std::make_shared<InfoLink>();
    link->name = xml::text(element, "name");
    link->hidden = xml::flag(element, "hidden");
    link->type = xml::text(element, "type");
    link->id = xml::text(element, "id");
    link->targetId = xml::text(element, "targetId");
    link->modifiers = parseModifiers(element);
    return link;
}

SharedList<Constraint> parseConstraints(const pugi::xml_node &element)
{
    return readList<Constraint>(element, "constraints", "constraint");
}

SharedList<Cost> parseCosts(const pugi::xml_node &element)
{
    return readList<Cost>(element, "costs", "cost");
}

Shared<Cost> parseCost(const pugi::xml_node &element)
{
    // pugixml returns an empty node for a missing child, so the chained lookup needs one test
    // covering both a missing `costs` and a missing `cost`.
    const pugi::xml_node cost = element.child("costs").child("cost");
    return cost ? Cost::fromXml(cost) : nullptr;
}

OptionalList<CategoryLink> parseCategoryLinks(const pugi::xml_node &element)
{
    const pugi::xml_node list = element.child("categoryLinks");
    // Only the first `categoryLinks` element is read. Its absence gives `nullopt`, while a present
    // but empty one gives an empty list, so callers can tell the two apart.
    if (!list)
        return std::nullopt;
    SharedList<CategoryLink> result;
    for (const pugi::xml_node child : list.children("categoryLink"))
        result.push_back(CategoryLink::fromXml(child));
    return result;
}

SharedList<InfoLink> parseInfoLinks(const pugi::xml_node &element)
{
    return readList<InfoLink>(element, "infoLinks", "infoLink");
}

SharedList<Profile> parseProfiles(const pugi::xml_node &element)
{
    // Uses the list's default reader; shared profiles take the separate reader in
    // `CatalogueParser`.
    return readList<Profile>(element, "profiles", "profile");
}

} // namespace kestrine
