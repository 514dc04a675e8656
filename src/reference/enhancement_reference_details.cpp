/*
 * Reads enhancement details from a JSON object of reference tables, where each table is a list of
 * row objects linked by id columns. attachGroups follows enhancement → bodyguard groups →
 * datasheet and keyword link rows → names. weapons follows enhancement → granted profile ids →
 * profiles and their items → ability links → abilities, and builds one JSON map per item. Ids are
 * compared with ReferenceIds::sameAsText on raw column values. Each shown text goes through the
 * caller's cleaner, and a name that cleans to empty is dropped.
 */
#include "reference/enhancement_reference_details.h"

#include "reference/reference_ids.h"
#include "reference/reference_text_normalizer.h"

#include <QHash>
#include <QSet>

namespace kestrine {

namespace {

using ReferenceTables::textOf;
using ReferenceTables::valueOf;

std::string utf8(const QString &text)
{
    // Converts to the std::string form from which the Json values are built.
    return text.toStdString();
}

// Raw names by id; the last row of an id wins.
QHash<QString, std::optional<QString>> namesById(const Json *tables, const char *table)
{
    QHash<QString, std::optional<QString>> names;
    // Rows without an id are skipped. A row with an id but no name still maps to an empty
    // optional, which the cleaner receives later.
    for (const Json *row : EnhancementReferenceDetails::rows(tables, table)) {
        if (const std::optional<QString> id = textOf(*row, "id"))
            names.insert(*id, textOf(*row, "name"));
    }
    return names;
}

// Adds, in link-table order, the cleaned name of each link row whose group column equals groupId.
// Empty and already present names are skipped, so a datasheet linked twice is shown once.
void appendNames(QStringList &names, const QList<const Json *> &links, const char *groupColumn, const QString &groupId,
                 const char *idColumn, const QHash<QString, std::optional<QString>> &lookup,
                 const EnhancementReferenceDetails::Cleaner &clean)
{
    for (const Json *link : links) {
        if (!ReferenceIds::sameAsText(valueOf(*link, groupColumn), groupId))
            continue;
        // A link without an id column looks up an empty key. A key that is not found gives an
        // empty optional, which is passed to the cleaner.
        const QString name = clean(lookup.value(textOf(*link, idColumn).value_or(QString())));
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
}

// Builds one profile's map: its id, display name, the eight stat columns cleaned, and the linked
// abilities whose ability row is known.
Json profileMap(const Json &profile, const QList<const Json *> &abilityLinks, const QHash<QString, const Json *> &abilities,
                const EnhancementReferenceDetails::Cleaner &clean)
{
    const QString id = textOf(profile, "id").value_or(QString());
    Json map = Json::object();
    map["id"] = utf8(id);
    map["name"] = utf8(referenceWeaponProfileName(profile));
    for (const char *column : {"type", "range", "attacks", "ballisticSkill", "weaponSkill", "strength",
                               "armourPenetration", "damage"})
        map[column] = utf8(clean(textOf(profile, column)));
    Json list = Json::array();
    for (const Json *link : abilityLinks) {
        // abilityLinks holds the links of all granted profiles, so only the rows of this profile
        // are taken.
        if (!ReferenceIds::sameAsText(valueOf(*link, "wargearItemProfileId"), id))
            continue;
        const auto ability = abilities.constFind(textOf(*link, "wargearAbilityId").value_or(QString()));
        // Links to ability ids missing from the lookup are dropped rather than written with blank
        // fields.
        if (ability == abilities.cend())
            continue;
        list.push_back(Json{{"id", utf8(textOf(**ability, "id").value_or(QString()))},
                            {"name", utf8(clean(textOf(**ability, "name")))},
                            {"description", utf8(clean(textOf(**ability, "rules")))}});
    }
    map["abilities"] = std::move(list);
    return map;
}

} // namespace

QList<const Json *> EnhancementReferenceDetails::rows(const Json *tables, const char *table)
{
    QList<const Json *> found;
    // A null pointer, a non-object, or a table that is missing or not a list all give an empty
    // list, so callers need no checks of their own. The returned pointers point into tables and
    // are valid only while it is unchanged.
    if (!tables || !tables->is_object())
        return found;
    const auto entry = tables->find(table);
    if (entry == tables->end() || !entry->is_array())
        return found;
    for (const Json &row : *entry) {
        if (row.is_object())
            found.append(&row);
    }
    return found;
}

QList<Json> EnhancementReferenceDetails::attachGroups(const Json *tables, const QString &enhancementId, const Cleaner &clean)
{
    QList<const Json *> groups;
    // This enhancement's groups are collected first; when there are none, the other tables are
    // never read.
    for (const Json *group : rows(tables, "enhancement_bodyguard_group")) {
        if (ReferenceIds::sameAsText(valueOf(*group, "enhancementId"), enhancementId))
            groups.append(group);
    }
    if (groups.isEmpty())
        return {};
    const QHash<QString, std::optional<QString>> datasheets = namesById(tables, "datasheet");
    const QHash<QString, std::optional<QString>> keywords = namesById(tables, "keyword");
    const QList<const Json *> datasheetLinks = rows(tables, "enhancement_bodyguard_group_datasheet");
    const QList<const Json *> keywordLinks = rows(tables, "enhancement_bodyguard_group_keyword");
    QStringList kinds;
    QHash<QString, QStringList> namesByKind;
    for (const Json *group : groups) {
        const Json &type = valueOf(*group, "bodyguardType");
        // A null bodyguardType counts as "leader"; a non-null type with no text gives an empty
        // kind name.
        const QString kind = type.is_null() ? QStringLiteral("leader") : textOf(type).value_or(QString());
        // kinds keeps the order in which kinds are first met, which the hash would not keep. Two
        // groups of the same kind merge their names into one entry.
        if (!kinds.contains(kind))
            kinds.append(kind);
        QStringList &names = namesByKind[kind];
        const QString groupId = textOf(*group, "id").value_or(QString());
        appendNames(names, datasheetLinks, "enhancementBodyguardGroupId", groupId, "datasheetId", datasheets, clean);
        appendNames(names, keywordLinks, "enhancementBodyguardGroupId", groupId, "keywordId", keywords, clean);
    }
    QList<Json> result;
    for (const QString &kind : kinds) {
        const QStringList &names = namesByKind[kind];
        // A kind whose groups resolved no names is left out of the result.
        if (names.isEmpty())
            continue;
        Json list = Json::array();
        for (const QString &name : names)
            list.push_back(utf8(name));
        result.append(Json{{"type", utf8(kind)}, {"names", std::move(list)}});
    }
    return result;
}

QList<Json> EnhancementReferenceDetails::weapons(const Json *tables, const QString &enhancementId, const Cleaner &clean)
{
    QSet<QString> profileIds;
    // Step one collects the ids of the profiles linked to this enhancement; links without a
    // profile id are ignored.
    for (const Json *link : rows(tables, "enhancement_wargear_item_profile")) {
        const std::optional<QString> profile = textOf(*link, "wargearItemProfileId");
        if (profile && ReferenceIds::sameAsText(valueOf(*link, "enhancementId"), enhancementId))
            profileIds.insert(*profile);
    }
    if (profileIds.isEmpty())
        return {};
    QList<const Json *> profiles;
    QSet<QString> itemIds;
    // Step two keeps those profiles in table order and notes their items, so an item appears only
    // through its granted profiles.
    for (const Json *profile : rows(tables, "wargear_item_profile")) {
        const std::optional<QString> id = textOf(*profile, "id");
        if (!id || !profileIds.contains(*id))
            continue;
        profiles.append(profile);
        if (const std::optional<QString> item = textOf(*profile, "wargearItemId"))
            itemIds.insert(*item);
    }
    QList<const Json *> abilityLinks;
    QSet<QString> abilityIds;
    // Step three keeps the ability links of the granted profiles and the ids they name; the
    // ability lookup below is limited to those ids.
    for (const Json *link : rows(tables, "wargear_item_profile_wargear_ability")) {
        const std::optional<QString> profile = textOf(*link, "wargearItemProfileId");
        if (!profile || !profileIds.contains(*profile))
            continue;
        abilityLinks.append(link);
        if (const std::optional<QString> ability = textOf(*link, "wargearAbilityId"))
            abilityIds.insert(*ability);
    }
    QHash<QString, const Json *> abilities;
    for (const Json *ability : rows(tables, "wargear_ability")) {
        const std::optional<QString> id = textOf(*ability, "id");
        if (id && abilityIds.contains(*id))
            abilities.insert(*id, ability);
    }
    QList<Json> result;
    // Items come out in item-table order, not link order. Each lists only its granted profiles, so
    // an item with three profiles of which one is granted shows one.
    for (const Json *item : rows(tables, "wargear_item")) {
        const std::optional<QString> id = textOf(*item, "id");
        if (!id || !itemIds.contains(*id))
            continue;
        Json weapon = Json::object();
        weapon["id"] = utf8(*id);
        weapon["name"] = utf8(clean(textOf(*item, "name")));
        const std::optional<QString> wargearType = textOf(*item, "wargearType");
        // A missing wargearType is written as JSON null rather than left out.
        weapon["wargearType"] = wargearType ? Json(utf8(*wargearType)) : Json();
        Json profileList = Json::array();
        for (const Json *profile : profiles) {
            if (ReferenceIds::sameAsText(valueOf(*profile, "wargearItemId"), *id))
                profileList.push_back(profileMap(*profile, abilityLinks, abilities, clean));
        }
        weapon["profiles"] = std::move(profileList);
        // ruleText is copied as it is, without the cleaner, and only when its value is not null.
        if (const Json &ruleText = valueOf(*item, "ruleText"); !ruleText.is_null())
            weapon["ruleText"] = ruleText;
        result.append(std::move(weapon));
    }
    return result;
}

} // namespace kestrine
