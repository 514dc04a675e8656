/*
 * Builds a read-only view of one faction catalogue. The constructor indexes shared entries and
 * groups from the catalogue, then its libraries, then the game system, keeping the first one seen
 * for each id. It then resolves the catalogue's entry links into roots, picks the subfaction host
 * root by the game profile's host name, and keeps the other unit and model roots as units. Groups,
 * options and points are later resolved through those id indexes, and unitDetails builds a unit
 * page from a root, the system's lore and the option groups. All members after construction are
 * const, so later calls only read.
 */
#include "reference/catalogue_reference_faction.h"

#include "gamedata/display_categories.h"
#include "reference/catalogue_profiles.h"

#include <QSet>

namespace kestrine {

namespace {

// Keeps the first occurrence of each name in the original order; for example ["A","B","A"] gives
// ["A","B"].
QStringList withoutRepeats(const QStringList &names)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &name : names) {
        if (!seen.contains(name)) {
            seen.insert(name);
            result.append(name);
        }
    }
    return result;
}

// An absent profile list gives an empty JSON array, not null.
Json profilesJson(const OptionalList<Profile> &profiles)
{
    Json list = Json::array();
    for (const Shared<Profile> &profile : catalogueItems(profiles))
        list.push_back(catalogueProfileJson(*profile));
    return list;
}

// The value of the first constraint of the type whose value is 0 or more.
std::optional<int> firstLimit(const SelectionEntryGroup &group, QStringView type)
{
    // A negative value such as -1 is passed over, so a later constraint of the same type can still
    // supply the limit.
    for (const Shared<Constraint> &constraint : catalogueItems(group.constraints)) {
        if (constraint->type == type && constraint->value >= 0)
            return constraint->value;
    }
    return std::nullopt;
}

} // namespace

QList<Shared<CategoryLink>> CatalogueRoot::categories() const
{
    // Category links on the link replace the entry's completely; the two lists are never merged.
    if (link && !link->categoryLinks.empty())
        return {link->categoryLinks.begin(), link->categoryLinks.end()};
    const SharedList<CategoryLink> &own = catalogueItems(entry->categoryLinks);
    return {own.begin(), own.end()};
}

QString CatalogueRoot::category() const
{
    for (const Shared<CategoryLink> &category : categories()) {
        if (category->primary)
            return category->name;
    }
    return {};
}

QStringList CatalogueRoot::keywords() const
{
    QStringList names;
    for (const Shared<CategoryLink> &category : categories()) {
        if (!category->primary)
            names.append(category->name);
    }
    return names;
}

CatalogueFaction::CatalogueFaction(QString name, const Catalogue &catalogue, const SharedList<Catalogue> &libraries,
                                   std::shared_ptr<const CatalogueReferenceSystem> system, GameProfile profile)
    : _name(std::move(name))
    , _catalogueId(catalogue.id)
    , _system(std::move(system))
    , _profile(std::move(profile))
{
    // The catalogue is indexed first, so its entries win over library or game-system entries
    // sharing an id, because index keeps the first one seen.
    index(catalogue.sharedSelectionEntries, catalogue.sharedSelectionEntryGroups);
    for (const Shared<Catalogue> &library : libraries)
        index(library->sharedSelectionEntries, library->sharedSelectionEntryGroups);
    if (const Shared<GameSystem> &game = _system->gameSystem)
        index(game->sharedSelectionEntries, game->sharedSelectionEntryGroups);

    QList<CatalogueRoot> roots;
    // Links whose target id is not indexed are dropped; root order follows the catalogue's link
    // order.
    for (const Shared<EntryLink> &link : catalogue.entryLinks) {
        if (Shared<SelectionEntry> entry = _entries.value(link->targetId))
            roots.append({link, std::move(entry)});
    }
    qsizetype hostAt = -1;
    const QString &hostName = _profile.subfactionHostName;
    // An exact name match anywhere beats a containment match. For host "Detachment" with roots
    // "Detachments Extra" then "Detachment", the first loop picks index 1 and the second loop
    // never runs.
    if (!hostName.isEmpty()) {
        for (qsizetype i = 0; i < roots.size() && hostAt < 0; ++i) {
            if (roots[i].entry->name == hostName)
                hostAt = i;
        }
        for (qsizetype i = 0; i < roots.size() && hostAt < 0; ++i) {
            if (roots[i].entry->name.contains(hostName))
                hostAt = i;
        }
    }
    // The host root is never a unit even when its type is unit or model; roots of any other type
    // are ignored.
    for (qsizetype i = 0; i < roots.size(); ++i) {
        const QString &type = roots[i].entry->type;
        if (i != hostAt && (type == u"unit" || type == u"model"))
            _unitRoots.append(roots[i]);
    }
    // Subfactions are the options found through the host's groups, not its loose child entries or
    // links.
    if (hostAt >= 0) {
        _host = roots[hostAt].entry;
        for (const CatalogueOption &option : optionsUnder(*_host))
            _subfactions.append(option.entry);
    }
    // _units is filled in _unitRoots order; unitDetails relies on this to pair a root with its
    // unit by position.
    for (const CatalogueRoot &root : std::as_const(_unitRoots))
        _units.append(unitOf(root));
    // readUnitCategories reads _unitRoots, so it must run after the roots are chosen above.
    _unitCategories = readUnitCategories();
    _upgrades = readUpgrades();
}

void CatalogueFaction::index(const SharedList<SelectionEntry> &entries, const OptionalList<SelectionEntryGroup> &groups)
{
    for (const Shared<SelectionEntry> &entry : entries) {
        // A duplicate id is ignored rather than overwriting, which gives the earlier index call
        // precedence.
        if (!_entries.contains(entry->id))
            _entries.insert(entry->id, entry);
    }
    for (const Shared<SelectionEntryGroup> &group : catalogueItems(groups)) {
        if (!_groups.contains(group->id))
            _groups.insert(group->id, group);
    }
}

QList<Shared<SelectionEntryGroup>> CatalogueFaction::groupsOf(const SelectionEntry &entry) const
{
    QList<Shared<SelectionEntryGroup>> result;
    // Visited ids make each group appear once even when several links reach it. They also stop a
    // group that links back to an ancestor from looping forever.
    QSet<QString> visited;
    // An explicit stack keeps the depth-first order without recursion.
    struct Pending
    {
        QList<Shared<SelectionEntryGroup>> groups;
        qsizetype next = 0;
    };
    // Direct child groups come before link targets, and links to unindexed group ids are dropped.
    const auto underOf = [this](const SharedList<SelectionEntryGroup> &children, const SharedList<EntryLink> &links) {
        QList<Shared<SelectionEntryGroup>> under(children.begin(), children.end());
        for (const Shared<EntryLink> &link : links) {
            if (Shared<SelectionEntryGroup> target = _groups.value(link->targetId))
                under.append(std::move(target));
        }
        return under;
    };
    QList<Pending> stack{{underOf(catalogueItems(entry.selectionEntryGroups), catalogueItems(entry.entryLinks)), 0}};
    while (!stack.isEmpty()) {
        Pending &top = stack.last();
        // A frame with no groups left is popped so the walk resumes in its parent frame.
        if (top.next == top.groups.size()) {
            stack.removeLast();
            continue;
        }
        // The index is advanced before the child frame is pushed, so the parent continues with the
        // next sibling later. For groups A (holding A1) and B, the result is A, A1, B.
        const Shared<SelectionEntryGroup> group = top.groups[top.next++];
        if (visited.contains(group->id))
            continue;
        visited.insert(group->id);
        result.append(group);
        stack.append({underOf(catalogueItems(group->selectionEntryGroups), catalogueItems(group->entryLinks)), 0});
    }
    return result;
}

QList<CatalogueOption> CatalogueFaction::groupOptions(const SelectionEntryGroup &group) const
{
    QList<CatalogueOption> options;
    // A child entry is reached without a link, so its option carries a null link.
    for (const Shared<SelectionEntry> &child : group.selectionEntries)
        options.append({child, nullptr});
    for (const Shared<EntryLink> &link : catalogueItems(group.entryLinks)) {
        if (Shared<SelectionEntry> target = _entries.value(link->targetId))
            options.append({std::move(target), link});
    }
    return options;
}

QList<CatalogueOption> CatalogueFaction::optionsUnder(const SelectionEntry &entry) const
{
    QList<CatalogueOption> options;
    for (const Shared<SelectionEntryGroup> &group : groupsOf(entry))
        options.append(groupOptions(*group));
    return options;
}

QList<CatalogueOption> CatalogueFaction::looseOptions(const SelectionEntry &entry) const
{
    QList<CatalogueOption> options;
    for (const Shared<SelectionEntry> &child : catalogueItems(entry.selectionEntries))
        options.append({child, nullptr});
    for (const Shared<EntryLink> &link : catalogueItems(entry.entryLinks)) {
        if (Shared<SelectionEntry> target = _entries.value(link->targetId))
            options.append({std::move(target), link});
    }
    return options;
}

int CatalogueFaction::optionPoints(const CatalogueOption &option) const
{
    // The link's cost comes first (null for a child option), then the entry's own costs; the
    // system turns the whole list into one points value.
    QList<Shared<Cost>> costs{option.link ? option.link->cost : nullptr};
    for (const Shared<Cost> &cost : catalogueItems(option.entry->costs))
        costs.append(cost);
    return _system->points(costs);
}

Unit CatalogueFaction::unitOf(const CatalogueRoot &root) const
{
    // Roots always come from entry links, so the link's cost is always the first item here.
    QList<Shared<Cost>> costs{root.link->cost};
    for (const Shared<Cost> &cost : catalogueItems(root.entry->costs))
        costs.append(cost);
    Json keywords = Json::array();
    for (const QString &keyword : root.keywords())
        keywords.push_back(keyword);
    Json data = Json::object();
    data["id"] = root.entry->id;
    data["name"] = root.entry->name;
    data["factionName"] = _name;
    data["category"] = root.category();
    data["points"] = _system->points(costs);
    data["keywords"] = std::move(keywords);
    return Unit{root.entry->id, root.entry->name, std::move(data)};
}

QStringList CatalogueFaction::readUnitCategories() const
{
    // A root without a primary category contributes an empty name.
    QStringList seen;
    for (const CatalogueRoot &root : _unitRoots)
        seen.append(root.category());
    seen = withoutRepeats(seen);
    QStringList ordered;
    // Categories known to the game system's display headings come first, in heading order; the
    // rest follow in first-seen order. Seen ["Troops","HQ","Other"] with headings HQ, Troops gives
    // ["HQ","Troops","Other"].
    if (const Shared<GameSystem> &game = _system->gameSystem) {
        const CategoryHeadings headings = displayCategoriesFromData(game->forceEntries, game->categoryEntries);
        for (const Shared<CategoryEntry> &category : *headings) {
            if (seen.contains(category->name) && !ordered.contains(category->name))
                ordered.append(category->name);
        }
    }
    for (const QString &name : std::as_const(seen)) {
        if (!ordered.contains(name))
            ordered.append(name);
    }
    return ordered;
}

Json CatalogueFaction::optionGroup(const QString &id, const QString &name, const QList<CatalogueOption> &options,
                                   const SelectionEntryGroup *group, const QHash<QString, QString> &restrictions) const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    // Without a group, as for loose options, min is 0 and max is null.
    const std::optional<int> min = group ? firstLimit(*group, u"min") : std::nullopt;
    const std::optional<int> max = group ? firstLimit(*group, u"max") : std::nullopt;
    json["min"] = min.value_or(0);
    json["max"] = max ? Json(*max) : Json(nullptr);
    // The group's default may name one of its links. In that case it is swapped for the link's
    // target id, so it matches an option's entry id. An id matching no link is kept unchanged.
    QString defaultId = group ? group->defaultSelectionEntryId : QString();
    if (group) {
        for (const Shared<EntryLink> &link : catalogueItems(group->entryLinks)) {
            if (link->id == defaultId)
                defaultId = link->targetId;
        }
    }
    json["defaultOptionId"] = defaultId.isEmpty() ? Json(nullptr) : Json(defaultId);
    Json list = Json::array();
    for (const CatalogueOption &option : options) {
        Json item = Json::object();
        item["id"] = option.entry->id;
        item["name"] = option.entry->name;
        item["points"] = optionPoints(option);
        item["profiles"] = profilesJson(option.entry->profiles);
        // Only options whose entry id has non-empty restriction text in the upgrades get a
        // "restriction" key.
        const QString restriction = restrictions.value(option.entry->id);
        if (!restriction.isEmpty())
            item["restriction"] = restriction;
        list.push_back(std::move(item));
    }
    json["options"] = std::move(list);
    return json;
}

std::optional<Json> CatalogueFaction::unitDetails(const QString &unitId) const
{
    const CatalogueRoot *root = nullptr;
    qsizetype place = 0;
    // The loop stops at the first root with that id; place is its index into _units.
    for (qsizetype i = 0; i < _unitRoots.size() && !root; ++i) {
        if (_unitRoots[i].entry->id == unitId) {
            root = &_unitRoots[i];
            place = i;
        }
    }
    if (!root)
        return std::nullopt;
    QHash<QString, QString> restrictions;
    // Keyed by upgrade id; a later upgrade with the same id overwrites the earlier restriction.
    for (const Enhancement &upgrade : _upgrades)
        restrictions.insert(upgrade.id, jsonString(upgrade.data, "restriction"));
    // A copy of the unit's summary map. Lore keys overwrite summary keys of the same name, and
    // "profiles" is written after the lore, so it always wins.
    Json details = _units[place].data;
    const Json lore = _system->unitLore(root->entry->id);
    for (auto it = lore.begin(); it != lore.end(); ++it)
        details[it.key()] = it.value();
    details["profiles"] = profilesJson(root->entry->profiles);
    Json groups = Json::array();
    const QList<CatalogueOption> loose = looseOptions(*root->entry);
    // Loose options form a leading group with empty id and name, added only when there are any;
    // groups without options are omitted.
    if (!loose.isEmpty())
        groups.push_back(optionGroup(QString(), QString(), loose, nullptr, restrictions));
    for (const Shared<SelectionEntryGroup> &group : groupsOf(*root->entry)) {
        const QList<CatalogueOption> options = groupOptions(*group);
        if (!options.isEmpty())
            groups.push_back(optionGroup(group->id, group->name, options, group.get(), restrictions));
    }
    details["optionGroups"] = std::move(groups);
    return details;
}

} // namespace kestrine
