/*
 * Converts profiles into three forms: a readable text block, a JSON object of name, type name and
 * characteristic name/value pairs, and back from a JSON list into profiles. The reader is lenient.
 * It skips items that are not objects, and a missing key becomes empty text. Characteristics
 * rebuilt from JSON get an empty second constructor argument, so whatever that field held before
 * writing is not restored.
 */
#include "reference/catalogue_profiles.h"

#include "reference/reference_tables.h"

#include <QStringList>

namespace kestrine {

namespace {

// When textOf yields nothing, an empty string stands in, so callers never deal with an absent
// value.
QString textForm(const Json &object, const char *key)
{
    return ReferenceTables::textOf(object, key).value_or(QString());
}

} // namespace

QString catalogueProfileText(const Profile &profile)
{
    QStringList parts;
    QString description;
    for (const Characteristic &characteristic : profile.characteristics) {
        const QString value = characteristic.value.trimmed();
        // Values that are blank after trimming, or a lone "-", are left out of the text entirely.
        if (value.isEmpty() || value == u"-")
            continue;
        // Description goes on its own line after the joined parts, and a later Description
        // replaces an earlier one. For example, Range "24" and Description "Fires twice" give
        // "Range: 24.\nFires twice".
        if (characteristic.name == u"Description")
            description = value;
        else
            parts.append(characteristic.name + QStringLiteral(": ") + value + u'.');
    }
    QStringList lines;
    if (!parts.isEmpty())
        lines.append(parts.join(u' '));
    if (!description.isEmpty())
        lines.append(description);
    return lines.join(u'\n');
}

Json catalogueProfileJson(const Profile &profile)
{
    Json characteristics = Json::array();
    for (const Characteristic &characteristic : profile.characteristics)
        characteristics.push_back(Json{{"name", characteristic.name}, {"value", characteristic.value}});
    Json json = Json::object();
    json["name"] = profile.name;
    json["typeName"] = profile.typeName;
    json["characteristics"] = std::move(characteristics);
    return json;
}

QList<Profile> catalogueProfilesFrom(const Json &json)
{
    QList<Profile> profiles;
    if (!json.is_array())
        return profiles;
    for (const Json &item : json) {
        if (!item.is_object())
            continue;
        Profile profile;
        profile.name = textForm(item, "name");
        profile.typeName = textForm(item, "typeName");
        const Json &characteristics = ReferenceTables::valueOf(item, "characteristics");
        if (characteristics.is_array()) {
            for (const Json &characteristic : characteristics) {
                if (characteristic.is_object())
                    profile.characteristics.emplace_back(textForm(characteristic, "name"), QString(),
                                                         textForm(characteristic, "value"));
            }
        }
        profiles.append(std::move(profile));
    }
    return profiles;
}

} // namespace kestrine
