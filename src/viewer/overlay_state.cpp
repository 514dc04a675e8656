/*
 * Serialises the overlay state records into JSON, with each record's toJson building one object
 * and handing nested records to their own toJson through arrayOf. The helpers turn std::optional
 * into null and string lists into arrays of strings, so OverlayState::toJson walks the whole tree
 * from one call.
 */
#include "viewer/overlay_state.h"

namespace kestrine {

namespace {

// Needs Json to be constructible from T; an empty optional becomes JSON null, not a missing key.
template <typename T> Json optionalJson(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Works for any record type with a toJson; an empty vector gives [] rather than null.
template <typename Record> Json arrayOf(const std::vector<Record> &records)
{
    Json array = Json::array();
    for (const Record &record : records)
        array.push_back(record.toJson());
    return array;
}

Json textArray(const QStringList &texts)
{
    Json array = Json::array();
    for (const QString &text : texts)
        array.push_back(text);
    return array;
}

} // namespace

Json OverlayCharacteristic::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["value"] = value;
    return json;
}

Json OverlayProfile::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["typeName"] = typeName;
    json["characteristics"] = arrayOf(characteristics);
    json["count"] = optionalJson(count);
    return json;
}

Json OverlaySubSelection::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["number"] = number;
    json["hasUsedWeapons"] = hasUsedWeapons;
    json["hasUsedAbilities"] = hasUsedAbilities;
    json["weaponUsedCount"] = optionalJson(weaponUsedCount);
    return json;
}

Json OverlayUnit::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["expanded"] = expanded;
    json["usedWeapons"] = textArray(usedWeapons);
    json["usedAbilities"] = textArray(usedAbilities);
    json["unitProfiles"] = arrayOf(unitProfiles);
    json["weaponProfiles"] = arrayOf(weaponProfiles);
    json["otherProfiles"] = arrayOf(otherProfiles);
    json["subSelections"] = arrayOf(subSelections);
    json["notes"] = optionalJson(notes);
    if (counters) {
        Json map = Json::object();
        // Each counter becomes a key named after it. Absent counters write null, while present but
        // empty counters write {}.
        for (const auto &[name, value] : *counters)
            map[name.toStdString()] = value;
        json["counters"] = std::move(map);
    } else {
        json["counters"] = nullptr;
    }
    json["selectionModelCount"] = selectionModelCount;
    json["abilities"] = textArray(abilities);
    json["keywords"] = textArray(keywords);
    json["keywordGroups"] = arrayOf(keywordGroups);
    return json;
}

Json OverlayRule::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["description"] = description;
    return json;
}

Json OverlayDetachment::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["rules"] = arrayOf(rules);
    return json;
}

Json OverlayStratagem::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["cpCost"] = cpCost;
    json["whenRules"] = optionalJson(whenRules);
    json["targetRules"] = optionalJson(targetRules);
    json["effectRules"] = optionalJson(effectRules);
    json["restrictionRules"] = optionalJson(restrictionRules);
    json["secondaryEffect"] = optionalJson(secondaryEffect);
    json["secondaryEffectAdditionalCpCost"] = secondaryEffectAdditionalCpCost;
    return json;
}

Json OverlayListData::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["detachmentName"] = optionalJson(detachmentName);
    json["units"] = arrayOf(units);
    json["killedUnits"] = arrayOf(killedUnits);
    json["stratagems"] = arrayOf(stratagems);
    // The flag written next comes from this same vector being non-empty, so the key always holds
    // exactly armyRules.
    json["armyRules"] = armyRulesExpanded() ? arrayOf(armyRules) : Json::array();
    json["armyRulesExpanded"] = armyRulesExpanded();
    json["detachmentRules"] = detachmentRulesExpanded() ? arrayOf(detachmentRules) : Json::array();
    json["detachmentRulesExpanded"] = detachmentRulesExpanded();
    // detachments is gated on detachmentRules, not on itself, so detachments with no detachment
    // rules come out as []. The builder fills both from the same open rules.
    json["detachments"] = detachmentRulesExpanded() ? arrayOf(detachments) : Json::array();
    return json;
}

Json OverlayState::toJson() const
{
    Json json = Json::object();
    // An absent side is written as null, so both keys are always present.
    json["playerList"] = playerList ? playerList->toJson() : Json(nullptr);
    json["opponentList"] = opponentList ? opponentList->toJson() : Json(nullptr);
    return json;
}

} // namespace kestrine
