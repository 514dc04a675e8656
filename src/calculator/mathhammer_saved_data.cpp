/*
 * Converts the calculator's saved data to and from a JSON record. The three static writers build
 * the "selection", profile and "profileCounts" maps, and fromRecord reads them back; profileMap
 * and profileFrom use the same keys, so a profile's fields and characteristics come back as they
 * were written. Only the selection's id, name, entry id and number are stored, so its children and
 * profiles are not in the record.
 */
#include "calculator/mathhammer_saved_data.h"

namespace kestrine {

namespace {

// A missing or non-array "characteristics" leaves the list empty, and entries that are not objects
// are skipped.
ProfilePtr profileFrom(const Json &map)
{
    auto profile = std::make_shared<Profile>();
    profile->name = jsonString(map, "name");
    profile->typeId = jsonString(map, "typeId");
    profile->typeName = jsonString(map, "typeName");
    profile->hidden = jsonBool(map, "hidden");
    profile->id = jsonString(map, "id");
    const auto characteristics = map.find("characteristics");
    if (characteristics != map.end() && characteristics->is_array()) {
        for (const Json &c : *characteristics) {
            if (c.is_object())
                profile->characteristics.emplace_back(jsonString(c, "name"), jsonString(c, "typeId"),
                                                      jsonString(c, "value"));
        }
    }
    return profile;
}

} // namespace

std::optional<MathhammerSavedData> MathhammerSavedData::fromRecord(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto selection = record.find("selection");
    const auto profiles = record.find("weaponProfiles");
    const auto counts = record.find("profileCounts");
    // All three keys must be present with the right kinds; any one missing or wrong makes the
    // whole record none.
    if (selection == record.end() || profiles == record.end() || counts == record.end() || !selection->is_object()
        || !profiles->is_array() || !counts->is_object())
        return std::nullopt;
    MathhammerSavedData data;
    // A missing "number" reads as 0.
    data.selection = std::make_shared<Selection>(jsonString(*selection, "id"), jsonString(*selection, "name"),
                                                 jsonString(*selection, "entryId"),
                                                 jsonToInt64(selection->value("number", Json(0))));
    // Profile entries that are not objects are skipped rather than failing the record.
    for (const Json &profile : *profiles) {
        if (profile.is_object())
            data.weaponProfiles.push_back(profileFrom(profile));
    }
    // Only numeric counts are kept; other values drop their key.
    for (const auto &[key, value] : counts->items()) {
        if (value.is_number())
            data.profileCounts.insert(QString::fromStdString(key), jsonToInt64(value));
    }
    return data;
}

Json MathhammerSavedData::selectionMap(const Selection &selection, const QString &title)
{
    Json map = Json::object();
    map["id"] = selection.id;
    // The stored name is the given title, not the selection's own name.
    map["name"] = title;
    map["entryId"] = selection.entryId;
    map["number"] = selection.number;
    return map;
}

Json MathhammerSavedData::profileMap(const Profile &profile)
{
    Json map = Json::object();
    map["name"] = profile.name;
    map["typeId"] = profile.typeId;
    map["typeName"] = profile.typeName;
    map["hidden"] = profile.hidden;
    map["id"] = profile.id;
    Json characteristics = Json::array();
    for (const Characteristic &c : profile.characteristics) {
        Json entry = Json::object();
        entry["name"] = c.name;
        entry["typeId"] = c.typeId;
        entry["value"] = c.value;
        characteristics.push_back(std::move(entry));
    }
    map["characteristics"] = std::move(characteristics);
    return map;
}

Json MathhammerSavedData::countsMap(const ProfileCounts &counts)
{
    Json map = Json::object();
    for (const auto &[key, count] : counts)
        map[key.toStdString()] = count;
    return map;
}

} // namespace kestrine
