/*
 * Reads selection entries, entry groups, entry links, associations and association links from
 * pugixml elements into shared objects. readEntry, readGroup and readLink recurse into one another
 * through the detail list readers and pass an optional association index down the whole tree. When
 * an index is given, each entry and entry link also receives the associations that its association
 * links target, merged into its own list. The public fromXml functions and parseEntryLinks pass a
 * null index, so these paths resolve nothing. Groups never resolve associations.
 */
#include "gamedata/selection_entry.h"

#include "gamedata/xml_lists.h"

#include "foundation/xml_reader.h"

#include <QSet>

namespace kestrine {

using detail::AssociationIndex;
using detail::readList;
using detail::readOptionalList;

namespace {

// The three readers need these forward declarations because they call each other through the
// detail helpers defined at the end of the file.
Shared<SelectionEntry> readEntry(const pugi::xml_node &element, const AssociationIndex *index);
Shared<SelectionEntryGroup> readGroup(const pugi::xml_node &element, const AssociationIndex *index);
Shared<EntryLink> readLink(const pugi::xml_node &element, const AssociationIndex *index);

// The associations that the links point at, after the ones already held (each id once among the
// held ones; links to the same target add it once per link).
void resolveInto(const OptionalList<AssociationLink> &links, OptionalList<Association> &current,
                 const AssociationIndex *index)
{
    // With no index, or no link list, or an empty one, current is left exactly as it was,
    // including when it is absent.
    if (!index || !links || links->empty())
        return;
    SharedList<Association> collected;
    for (const auto &link : *links) {
        // A link whose targetId is not in the index is skipped without notice.
        if (const auto found = index->constFind(link->targetId); found != index->cend())
            collected.push_back(*found);
    }
    // When no link resolves, current is not touched, so an absent list stays absent instead of
    // becoming empty.
    if (collected.empty())
        return;
    SharedList<Association> merged = current.value_or(SharedList<Association>());
    QSet<QString> heldIds;
    // heldIds is filled before appending and is not updated in the loop. Example: held [A] with
    // links to B, B and A gives [A, B, B].
    for (const auto &association : merged)
        heldIds.insert(association->id);
    for (const auto &association : collected) {
        if (!heldIds.contains(association->id))
            merged.push_back(association);
    }
    current = std::move(merged);
}

Shared<SelectionEntry> readEntry(const pugi::xml_node &element, const AssociationIndex *index)
{
    auto entry = std::make_shared<SelectionEntry>();
    entry->id = xml::text(element, "id");
    entry->name = xml::text(element, "name");
    entry->hidden = xml::flag(element, "hidden");
    entry->type = xml::text(element, "type");
    entry->categoryLinks = parseCategoryLinks(element);
    // Child entries, groups and entry links get the same index, so resolution applies at every
    // depth.
    entry->selectionEntries = detail::readSelectionEntries(element, "selectionEntries", index);
    entry->selectionEntryGroups =
        detail::readSelectionEntryGroups(element, "selectionEntryGroups", index);
    entry->costs = parseCosts(element);
    entry->publicationId = xml::optionalText(element, "publicationId");
    entry->page = xml::optionalText(element, "page");
    entry->infoLinks = parseInfoLinks(element);
    entry->infoGroups = readList<InfoGroup>(element, "infoGroups", "infoGroup");
    entry->profiles = parseProfiles(element);
    entry->entryLinks = detail::readEntryLinks(element, index);
    entry->constraints = parseConstraints(element);
    entry->rules = readList<Rule>(element, "rules", "rule");
    entry->modifiers = parseModifiers(element);
    entry->modifierGroups = parseModifierGroups(element);
    entry->associations = Association::parseAll(element);
    entry->associationLinks = AssociationLink::parseAll(element);
    // This runs after both lists are read, so the element's own associations decide which ids are
    // already held.
    resolveInto(entry->associationLinks, entry->associations, index);
    return entry;
}

Shared<SelectionEntryGroup> readGroup(const pugi::xml_node &element, const AssociationIndex *index)
{
    auto group = std::make_shared<SelectionEntryGroup>();
    group->id = xml::text(element, "id");
    group->name = xml::text(element, "name");
    group->hidden = xml::flag(element, "hidden");
    group->selectionEntries = detail::readSelectionEntries(element, "selectionEntries", index);
    group->selectionEntryGroups =
        detail::readSelectionEntryGroups(element, "selectionEntryGroups", index);
    group->constraints = parseConstraints(element);
    group->entryLinks = detail::readEntryLinks(element, index);
    group->defaultSelectionEntryId = xml::text(element, "defaultSelectionEntryId");
    group->modifiers = parseModifiers(element);
    group->modifierGroups = parseModifierGroups(element);
    group->categoryLinks = parseCategoryLinks(element);
    return group;
}

Shared<EntryLink> readLink(const pugi::xml_node &element, const AssociationIndex *index)
{
    auto link = std::make_shared<EntryLink>();
    link->id = xml::text(element, "id");
    link->name = xml::text(element, "name");
    link->hidden = xml::flag(element, "hidden");
    link->collective = xml::flag(element, "collective");
    link->import = xml::flag(element, "import");
    link->targetId = xml::text(element, "targetId");
    link->type = xml::text(element, "type");
    // An entry link keeps a plain list, so a missing categoryLinks container becomes an empty
    // list.
    link->categoryLinks = parseCategoryLinks(element).value_or(SharedList<CategoryLink>());
    link->modifiers = parseModifiers(element);
    link->modifierGroups = parseModifierGroups(element);
    link->constraints = parseConstraints(element);
    // Both a single cost through parseCost and the cost list through parseCosts are read from the
    // same element.
    link->cost = parseCost(element);
    link->number = xml::integer(element, "number");
    link->entryLinks = detail::readEntryLinks(element, index);
    link->costs = parseCosts(element);
    link->profiles = parseProfiles(element);
    link->selectionEntryGroups =
        detail::readSelectionEntryGroups(element, "selectionEntryGroups", index);
    link->selectionEntries = detail::readSelectionEntries(element, "selectionEntries", index);
    link->associations = Association::parseAll(element);
    link->associationLinks = AssociationLink::parseAll(element);
    link->infoLinks = parseInfoLinks(element);
    // This resolves the same way as for entries, after the link's own associations are read.
    resolveInto(link->associationLinks, link->associations, index);
    return link;
}

} // namespace

Shared<Association> Association::fromXml(const pugi::xml_node &element)
{
    auto association = std::make_shared<Association>();
    association->id = xml::text(element, "id");
    association->name = xml::text(element, "name");
    association->label = xml::text(element, "label");
    // min is read with 1 passed as the fallback argument.
    association->min = xml::integer(element, "min", 1);
    association->scope = xml::text(element, "scope");
    association->childId = xml::text(element, "childId");
    association->includeChildSelections = xml::flag(element, "includeChildSelections");
    association->action = xml::text(element, "action");
    association->conditions = readList<Condition>(element, "conditions", "condition");
    association->conditionGroups =
        readList<ConditionGroup>(element, "conditionGroups", "conditionGroup");
    return association;
}

OptionalList<Association> Association::parseAll(const pugi::xml_node &element)
{
    // The children come from the associations wrapper, while parseShared reads the same child name
    // from sharedAssociations.
    return readOptionalList<Association>(element, "associations", "association", &fromXml);
}

OptionalList<Association> Association::parseShared(const pugi::xml_node &element)
{
    return readOptionalList<Association>(element, "sharedAssociations", "association", &fromXml);
}

Shared<AssociationLink> AssociationLink::fromXml(const pugi::xml_node &element)
{
    auto link = std::make_shared<AssociationLink>();
    link->id = xml::text(element, "id");
    link->name = xml::text(element, "name");
    link->targetId = xml::text(element, "targetId");
    link->type = xml::text(element, "type");
    link->hidden = xml::flag(element, "hidden");
    return link;
}

OptionalList<AssociationLink> AssociationLink::parseAll(const pugi::xml_node &element)
{
    return readOptionalList<AssociationLink>(element, "associationLinks", "associationLink",
                                             &fromXml);
}

Shared<SelectionEntry> SelectionEntry::fromXml(const pugi::xml_node &element)
{
    // No index is passed, so the entry keeps only its own association children, and its
    // association links stay unresolved throughout the subtree.
    return readEntry(element, nullptr);
}

Shared<SelectionEntryGroup> SelectionEntryGroup::fromXml(const pugi::xml_node &element)
{
    return readGroup(element, nullptr);
}

Shared<EntryLink> EntryLink::fromXml(const pugi::xml_node &element)
{
    return readLink(element, nullptr);
}

SharedList<EntryLink> parseEntryLinks(const pugi::xml_node &element)
{
    // The same null index applies here, so no entry link read on this path resolves association
    // links.
    return detail::readEntryLinks(element, nullptr);
}

namespace detail {

SharedList<SelectionEntry> readSelectionEntries(const pugi::xml_node &element, const char *wrapper,
                                                const AssociationIndex *index)
{
    // The lambda copies the index pointer, so nested entries resolve against the same index as
    // their parent. The wrapper name is a parameter, so callers can read entries from containers
    // named differently.
    return readList<SelectionEntry>(
        element, wrapper, "selectionEntry",
        [index](const pugi::xml_node &child) { return readEntry(child, index); });
}

SharedList<SelectionEntryGroup> readSelectionEntryGroups(const pugi::xml_node &element,
                                                         const char *wrapper,
                                                         const AssociationIndex *index)
{
    return readList<SelectionEntryGroup>(
        element, wrapper, "selectionEntryGroup",
        [index](const pugi::xml_node &child) { return readGroup(child, index); });
}

SharedList<EntryLink> readEntryLinks(const pugi::xml_node &element, const AssociationIndex *index)
{
    // Unlike the two readers above, the wrapper name is fixed as entryLinks.
    return readList<EntryLink>(
        element, "entryLinks", "entryLink",
        [index](const pugi::xml_node &child) { return readLink(child, index); });
}

} // namespace detail

} // namespace kestrine
