// The wargear sections of a datasheet map: items with profiles and abilities, default loadouts,
// wargear rules, loadout choices and option costs.
#include "reference/reference_datasheet_parts.h"

#include "reference/reference_row_text.h"

#include <QSet>

#include <algorithm>

namespace kestrine::ReferenceDatasheet {

namespace {

using ReferenceIds::hasIdText;
using ReferenceIds::IdSet;
using ReferenceIds::idText;
using ReferenceRows::cleanCell;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

// Absent text becomes JSON null rather than an empty string.
Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

// Prefers textContent and falls back to text when textContent cleans to empty.
QString componentText(const Json &component)
{
    QString text = cleanCell(component, "textContent");
    return text.isEmpty() ? cleanCell(component, "text") : text;
}

// An ability's rules, else the texts of its rule container's components.
QString abilityDescription(const DatasheetSource &source, const Json &ability)
{
    QString description = cleanCell(ability, "rules");
    if (!description.isEmpty())
        return description;
    // Falls back to the first rule_container linked to the ability. Without one, or when its id is
    // null, the empty description is returned.
    const std::optional<std::string> abilityId = idText(ability, "id");
    const Json *container = abilityId ? source.firstWith("rule_container", "wargearAbilityId", *abilityId) : nullptr;
    if (!container || valueOf(*container, "id").is_null())
        return description;
    const std::optional<std::string> containerId = idText(*container, "id");
    QStringList texts;
    // Components linked by either column are gathered, container-id matches first, and joined with
    // single spaces. A component that matches both columns appears twice.
    for (const char *column : {"ruleContainerId", "ruleContainerComponentId"}) {
        for (const Json *component : source.rowsWith("rule_container_component", column, containerId)) {
            const QString text = componentText(*component);
            if (!text.isEmpty())
                texts.append(text);
        }
    }
    return texts.join(u' ');
}

// Turns wargear_item rows into item maps with their profiles, each profile carrying its linked
// abilities.
class ItemBuilder
{
public:
    explicit ItemBuilder(const DatasheetSource &source)
        : _source(source)
    {
    }

    // wargearType is null when absent. ruleText is copied as stored, and only when it is non-null.
    // Profiles follow the index order of wargear_item_profile.
    [[nodiscard]] Json item(const Json &row, const std::string &id) const
    {
        Json item = Json::object();
        item["id"] = id;
        item["name"] = cleanCell(row, "name").toStdString();
        item["wargearType"] = textOrNull(textOf(row, "wargearType"));
        Json profiles = Json::array();
        for (const Json *profile : _source.rowsWith("wargear_item_profile", "wargearItemId", id))
            profiles.push_back(this->profile(*profile));
        item["profiles"] = std::move(profiles);
        const Json &ruleText = valueOf(row, "ruleText");
        if (!ruleText.is_null())
            item["ruleText"] = ruleText;
        return item;
    }

private:
    [[nodiscard]] Json profile(const Json &row) const
    {
        Json profile = Json::object();
        profile["id"] = textOrNull(textOf(row, "id"));
        profile["name"] = referenceWeaponProfileName(row).toStdString();
        for (const char *column : {"type", "range", "attacks", "ballisticSkill", "weaponSkill", "strength",
                                   "armourPenetration", "damage"})
            profile[column] = cleanCell(row, column).toStdString();
        // Ability ids are gathered into a set first, so an ability linked twice to one profile
        // appears once. Output order follows rowsIn.
        IdSet abilityIds;
        for (const Json *link : _source.rowsWith("wargear_item_profile_wargear_ability", "wargearItemProfileId", idText(row, "id"))) {
            if (std::optional<std::string> ability = idText(*link, "wargearAbilityId"))
                abilityIds.insert(std::move(*ability));
        }
        Json abilities = Json::array();
        for (const Json *ability : _source.rowsIn("wargear_ability", "id", abilityIds)) {
            abilities.push_back(Json{{"id", textOrNull(textOf(*ability, "id"))},
                                     {"name", cleanCell(*ability, "name").toStdString()},
                                     {"description", abilityDescription(_source, *ability).toStdString()}});
        }
        profile["abilities"] = std::move(abilities);
        return profile;
    }

    const DatasheetSource &_source;
};

// One entry per base_miniature_loadout row of the unit. miniatureName is empty when the miniature
// row is missing.
Json defaultLoadouts(const DatasheetSource &source)
{
    const Rows &loadouts = source.unitRows("base_miniature_loadout");
    Json result = Json::array();
    for (const Json *loadout : loadouts) {
        const std::optional<QString> modelId = textOf(*loadout, "miniatureId");
        const Json *model = modelId ? source.firstWith("miniature", "id", modelId->toStdString()) : nullptr;
        Json items = Json::array();
        for (const Json *link :
             source.rowsWith("base_miniature_loadout_wargear_option", "baseMiniatureLoadoutId", idText(*loadout, "id"))) {
            // The last option row of an id counts.
            const Rows &options = source.rowsWith("wargear_option", "id", idText(*link, "wargearOptionId"));
            const std::optional<QString> itemId = options.empty() ? std::nullopt : textOf(*options.back(), "wargearItemId");
            if (!itemId)
                continue;
            // count defaults to 1 when the link row has none.
            items.push_back(Json{{"wargearItemId", itemId->toStdString()},
                                 {"count", wholeNumber(valueOf(*link, "count"), 1)}});
        }
        result.push_back(Json{{"miniatureId", textOrNull(modelId)},
                              {"miniatureName", model ? cleanCell(*model, "name").toStdString() : std::string()},
                              {"items", std::move(items)}});
    }
    return result;
}

// Paid options in the unit's option groups. Options under 1 point or without a named item are
// dropped, and each name-and-points pair is kept once: two "Plasma gun" options at 5 give one
// entry, while 5 and 10 give two. The sort by name is stable, so equal names keep table order.
Json wargearCosts(const DatasheetSource &source)
{
    IdSet groups;
    for (const Json *group : source.unitRows("wargear_option_group")) {
        if (std::optional<std::string> id = idText(*group, "id"))
            groups.insert(std::move(*id));
    }
    QList<std::pair<QString, std::int64_t>> costs;
    QSet<QString> seen;
    for (const Json *row : source.rowsIn("wargear_option", "wargearOptionGroupId", groups)) {
        const Json &option = *row;
        const std::int64_t points = wholeNumber(valueOf(option, "points"), 0);
        if (points < 1)
            continue;
        const Json *item = source.firstWith("wargear_item", "id", idText(option, "wargearItemId"));
        const QString name = item ? cleanCell(*item, "name") : QString();
        if (name.isEmpty())
            continue;
        const QString key = name + u'|' + QString::number(points);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        costs.append({name, points});
    }
    std::stable_sort(costs.begin(), costs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json result = Json::array();
    for (const auto &[name, points] : costs)
        result.push_back(Json{{"name", name.toStdString()}, {"points", points}});
    return result;
}

} // namespace

// Follows a chain: the unit's choice sets, then their choices, then the items those choices link.
// The items are split into weapons and other wargear.
void addWargearSections(Json &datasheet, const DatasheetSource &source)
{
    IdSet choiceSets;
    for (const Json *set : source.unitRows("loadout_choice_set")) {
        if (std::optional<std::string> id = idText(*set, "id"))
            choiceSets.insert(std::move(*id));
    }
    const Rows choices = source.rowsIn("loadout_choice", "loadoutChoiceSetId", choiceSets);
    IdSet choiceIds;
    for (const Json *choice : choices) {
        if (std::optional<std::string> id = idText(*choice, "id"))
            choiceIds.insert(std::move(*id));
    }
    IdSet itemIds;
    for (const Json *link : source.rowsIn("loadout_choice_wargear_item", "loadoutChoiceId", choiceIds)) {
        if (std::optional<std::string> id = idText(*link, "wargearItemId"))
            itemIds.insert(std::move(*id));
    }

    // The linked items in table order, each id once.
    IdSet taken;
    const ItemBuilder builder(source);
    Json weapons = Json::array();
    Json other = Json::array();
    for (const Json *row : source.rowsIn("wargear_item", "id", itemIds)) {
        // Rows come from an id lookup, so each has an id. taken drops repeats when the table holds
        // the same id twice.
        std::string id = *idText(*row, "id");
        if (!taken.insert(id).second)
            continue;
        Json item = builder.item(*row, id);
        (item["wargearType"] == "weapon" ? weapons : other).push_back(std::move(item));
    }
    datasheet["weapons"] = std::move(weapons);
    datasheet["otherWargear"] = std::move(other);
    datasheet["defaultLoadouts"] = defaultLoadouts(source);

    Json rules = Json::array();
    for (const Json *row : source.unitRows("wargear_rule")) {
        // rulesText wins whenever the column is present. If it cleans to empty, the rule is
        // dropped rather than falling back to rules.
        const QString text = textOf(*row, "rulesText") ? cleanCell(*row, "rulesText") : cleanCell(*row, "rules");
        if (!text.isEmpty())
            rules.push_back(text.toStdString());
    }
    datasheet["wargearRules"] = std::move(rules);

    Json options = Json::array();
    for (const Json *choice : choices) {
        // text wins whenever the column is present, even when it cleans to empty. A choice is
        // dropped only when both its text and its name are empty.
        const QString text = textOf(*choice, "text") ? cleanCell(*choice, "text") : cleanCell(*choice, "description");
        const QString name = cleanCell(*choice, "name");
        if (text.isEmpty() && name.isEmpty())
            continue;
        Json subOptions = Json::array();
        for (const Json *link : source.rowsWith("loadout_choice_wargear_item", "loadoutChoiceId", idText(*choice, "id"))) {
            const Json *item = source.firstWith("wargear_item", "id", idText(*link, "wargearItemId"));
            const QString itemName = item ? cleanCell(*item, "name") : QString();
            if (!itemName.isEmpty())
                subOptions.push_back(itemName.toStdString());
        }
        // The text falls back to the choice name. subOptions lists the named items linked to the
        // choice.
        options.push_back(Json{{"text", (text.isEmpty() ? name : text).toStdString()}, {"subOptions", std::move(subOptions)}});
    }
    datasheet["wargearOptions"] = std::move(options);
    datasheet["wargearCosts"] = wargearCosts(source);
}

} // namespace kestrine::ReferenceDatasheet
