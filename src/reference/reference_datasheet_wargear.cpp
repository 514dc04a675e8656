// The wargear sections of a datasheet map: items with profiles and abilities, default loadouts,
// wargear rules, loadout choices and option costs.
#include "reference/reference_datasheet_parts.h"

#include "reference/reference_row_text.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace kestrine::ReferenceDatasheet {

namespace {

using ReferenceIds::hasIdText;
using ReferenceIds::IdSet;
using ReferenceIds::idIn;
using ReferenceIds::idText;
using ReferenceRows::cleanCell;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

const Json *firstWith(const Json &rows, const char *column, const std::string &id)
{
    for (const Json &row : rows) {
        if (hasIdText(row, column, id))
            return &row;
    }
    return nullptr;
}

std::unordered_map<std::string, std::vector<const Json *>> groupedBy(const Json &rows, const char *column,
                                                                      const IdSet &ids)
{
    return ReferenceRows::groupRowsBy(rows, column, &ids);
}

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
    const std::optional<std::string> abilityId = idText(ability, "id");
    const Json *container = abilityId ? firstWith(source.table("rule_container"), "wargearAbilityId", *abilityId) : nullptr;
    if (!container || valueOf(*container, "id").is_null())
        return description;
    const std::string containerId = *idText(*container, "id");
    const Json &components = source.table("rule_container_component");
    QStringList texts;
    for (const char *column : {"ruleContainerId", "ruleContainerComponentId"}) {
        for (const Json &component : components) {
            if (!hasIdText(component, column, containerId))
                continue;
            const QString text = componentText(component);
            if (!text.isEmpty())
                texts.append(text);
        }
    }
    return texts.join(u' ');
}

class ItemBuilder
{
public:
    ItemBuilder(const DatasheetSource &source, const IdSet &itemIds)
        : _source(source)
        , _profiles(groupedBy(source.table("wargear_item_profile"), "wargearItemId", itemIds))
    {
        IdSet profileIds;
        for (const auto &[item, profiles] : _profiles) {
            for (const Json *profile : profiles) {
                if (std::optional<std::string> id = idText(*profile, "id"))
                    profileIds.insert(std::move(*id));
            }
        }
        _abilityLinks = groupedBy(source.table("wargear_item_profile_wargear_ability"), "wargearItemProfileId", profileIds);
    }

    [[nodiscard]] Json item(const Json &row, const std::string &id) const
    {
        Json item = Json::object();
        item["id"] = id;
        item["name"] = cleanCell(row, "name").toStdString();
        item["wargearType"] = textOrNull(textOf(row, "wargearType"));
        Json profiles = Json::array();
        if (const auto found = _profiles.find(id); found != _profiles.end()) {
            for (const Json *profile : found->second)
                profiles.push_back(this->profile(*profile));
        }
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
        IdSet abilityIds;
        const std::optional<std::string> id = idText(row, "id");
        if (const auto links = id ? _abilityLinks.find(*id) : _abilityLinks.end(); links != _abilityLinks.end()) {
            for (const Json *link : links->second) {
                if (std::optional<std::string> ability = idText(*link, "wargearAbilityId"))
                    abilityIds.insert(std::move(*ability));
            }
        }
        Json abilities = Json::array();
        if (!abilityIds.empty()) {
            for (const Json &ability : _source.table("wargear_ability")) {
                if (!idIn(ability, "id", abilityIds))
                    continue;
                abilities.push_back(Json{{"id", textOrNull(textOf(ability, "id"))},
                                         {"name", cleanCell(ability, "name").toStdString()},
                                         {"description", abilityDescription(_source, ability).toStdString()}});
            }
        }
        profile["abilities"] = std::move(abilities);
        return profile;
    }

    const DatasheetSource &_source;
    std::unordered_map<std::string, std::vector<const Json *>> _profiles;
    std::unordered_map<std::string, std::vector<const Json *>> _abilityLinks;
};

Json defaultLoadouts(const DatasheetSource &source)
{
    const std::vector<const Json *> loadouts = rowsWith(source.table("base_miniature_loadout"), "datasheetId", source.unitId);
    IdSet loadoutIds;
    for (const Json *loadout : loadouts) {
        if (std::optional<std::string> id = idText(*loadout, "id"))
            loadoutIds.insert(std::move(*id));
    }
    const auto optionLinks =
        groupedBy(source.table("base_miniature_loadout_wargear_option"), "baseMiniatureLoadoutId", loadoutIds);
    IdSet optionIds;
    for (const auto &[loadout, links] : optionLinks) {
        for (const Json *link : links) {
            if (std::optional<std::string> id = idText(*link, "wargearOptionId"))
                optionIds.insert(std::move(*id));
        }
    }
    std::unordered_map<std::string, const Json *> options;
    for (const Json &row : source.table("wargear_option")) {
        if (idIn(row, "id", optionIds))
            options[*idText(row, "id")] = &row;
    }
    Json result = Json::array();
    for (const Json *loadout : loadouts) {
        const std::optional<QString> modelId = textOf(*loadout, "miniatureId");
        const Json *model = modelId ? firstWith(source.table("miniature"), "id", modelId->toStdString()) : nullptr;
        Json items = Json::array();
        const std::optional<std::string> loadoutId = idText(*loadout, "id");
        if (const auto links = loadoutId ? optionLinks.find(*loadoutId) : optionLinks.end(); links != optionLinks.end()) {
            for (const Json *link : links->second) {
                const std::optional<std::string> optionId = idText(*link, "wargearOptionId");
                const auto option = optionId ? options.find(*optionId) : options.end();
                if (option == options.end())
                    continue;
                const std::optional<QString> itemId = textOf(*option->second, "wargearItemId");
                if (!itemId)
                    continue;
                items.push_back(Json{{"wargearItemId", itemId->toStdString()},
                                     {"count", wholeNumber(valueOf(*link, "count"), 1)}});
            }
        }
        result.push_back(Json{{"miniatureId", textOrNull(modelId)},
                              {"miniatureName", model ? cleanCell(*model, "name").toStdString() : std::string()},
                              {"items", std::move(items)}});
    }
    return result;
}

Json wargearCosts(const DatasheetSource &source, const std::unordered_map<std::string, const Json *> &items)
{
    IdSet groups;
    for (const Json *group : rowsWith(source.table("wargear_option_group"), "datasheetId", source.unitId)) {
        if (std::optional<std::string> id = idText(*group, "id"))
            groups.insert(std::move(*id));
    }
    const Json &itemRows = source.table("wargear_item");
    QList<std::pair<QString, std::int64_t>> costs;
    QSet<QString> seen;
    for (const Json &option : source.table("wargear_option")) {
        const std::int64_t points = wholeNumber(valueOf(option, "points"), 0);
        if (points < 1 || !idIn(option, "wargearOptionGroupId", groups))
            continue;
        const std::optional<std::string> itemId = idText(option, "wargearItemId");
        const Json *item = nullptr;
        if (itemId) {
            const auto known = items.find(*itemId);
            item = known != items.end() ? known->second : firstWith(itemRows, "id", *itemId);
        }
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

void addWargearSections(Json &datasheet, const DatasheetSource &source)
{
    IdSet choiceSets;
    for (const Json *set : rowsWith(source.table("loadout_choice_set"), "datasheetId", source.unitId)) {
        if (std::optional<std::string> id = idText(*set, "id"))
            choiceSets.insert(std::move(*id));
    }
    std::vector<const Json *> choices;
    IdSet choiceIds;
    for (const Json &row : source.table("loadout_choice")) {
        if (!idIn(row, "loadoutChoiceSetId", choiceSets))
            continue;
        choices.push_back(&row);
        if (std::optional<std::string> id = idText(row, "id"))
            choiceIds.insert(std::move(*id));
    }
    const auto choiceLinks = groupedBy(source.table("loadout_choice_wargear_item"), "loadoutChoiceId", choiceIds);
    IdSet itemIds;
    for (const auto &[choice, links] : choiceLinks) {
        for (const Json *link : links) {
            if (std::optional<std::string> id = idText(*link, "wargearItemId"))
                itemIds.insert(std::move(*id));
        }
    }

    // First row of each linked item, and the items in table order, each id once.
    std::unordered_map<std::string, const Json *> items;
    const ItemBuilder builder(source, itemIds);
    Json weapons = Json::array();
    Json other = Json::array();
    for (const Json &row : source.table("wargear_item")) {
        if (!idIn(row, "id", itemIds))
            continue;
        std::string id = *idText(row, "id");
        if (!items.emplace(id, &row).second)
            continue;
        Json item = builder.item(row, id);
        (item["wargearType"] == "weapon" ? weapons : other).push_back(std::move(item));
    }
    datasheet["weapons"] = std::move(weapons);
    datasheet["otherWargear"] = std::move(other);
    datasheet["defaultLoadouts"] = defaultLoadouts(source);

    Json rules = Json::array();
    for (const Json *row : rowsWith(source.table("wargear_rule"), "datasheetId", source.unitId)) {
        const QString text = textOf(*row, "rulesText") ? cleanCell(*row, "rulesText") : cleanCell(*row, "rules");
        if (!text.isEmpty())
            rules.push_back(text.toStdString());
    }
    datasheet["wargearRules"] = std::move(rules);

    Json options = Json::array();
    for (const Json *choice : choices) {
        const QString text = textOf(*choice, "text") ? cleanCell(*choice, "text") : cleanCell(*choice, "description");
        const QString name = cleanCell(*choice, "name");
        if (text.isEmpty() && name.isEmpty())
            continue;
        Json subOptions = Json::array();
        const std::optional<std::string> choiceId = idText(*choice, "id");
        if (const auto links = choiceId ? choiceLinks.find(*choiceId) : choiceLinks.end(); links != choiceLinks.end()) {
            for (const Json *link : links->second) {
                const std::optional<std::string> itemId = idText(*link, "wargearItemId");
                const auto item = itemId ? items.find(*itemId) : items.end();
                const QString itemName = item != items.end() ? cleanCell(*item->second, "name") : QString();
                if (!itemName.isEmpty())
                    subOptions.push_back(itemName.toStdString());
            }
        }
        options.push_back(Json{{"text", (text.isEmpty() ? name : text).toStdString()}, {"subOptions", std::move(subOptions)}});
    }
    datasheet["wargearOptions"] = std::move(options);
    datasheet["wargearCosts"] = wargearCosts(source, items);
}

} // namespace kestrine::ReferenceDatasheet
