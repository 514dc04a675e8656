/*
 * Converts a TargetGroup to and from JSON maps and builds its one-line label. Both readers go
 * through readGroup, which differs only in the key that holds the model count and in whether
 * "character" is read. Every integer field passes through readInt and clampToInt, so malformed or
 * out-of-range values become defaults or the int limits instead of failing. flat writes the
 * statline under "number" and toMap the full group under "models", so a round trip through flat
 * and fromFlat loses the name and the character flag.
 */
#include "dice/target_group.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace kestrine {
namespace {

// Returns null both when the map is not an object and when the key is absent, so callers treat a
// non-object map as if every key were missing and fall back to defaults.
const Json *member(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// Truncates toward zero and saturates at the int limits: 3.9 gives 3, -3.9 gives -3, 1e12 or
// infinity gives INT_MAX, and NaN gives 0.
int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // The bounds are compared as doubles, where the int limits are exact, so out-of-range values
    // saturate before the cast instead of overflowing it.
    if (truncated >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (truncated <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(truncated);
}

TargetGroup readGroup(const Json &map, const char *modelsKey, bool readCharacter)
{
    TargetGroup group;
    // A non-string name is stored as its JSON text, so 42 becomes "42", while a null name becomes
    // empty.
    if (const Json *name = member(map, "name"))
        group.name = name->is_string() ? QString::fromStdString(name->get<std::string>())
                                       : QString::fromStdString(name->is_null() ? std::string() : name->dump());
    // Unreadable counts fall back to 1 model, toughness 1 and wounds 1, save falls back to 6, and
    // every other stat falls back to 0, which label treats as absent.
    group.models = TargetGroup::readInt(member(map, modelsKey), 1);
    group.toughness = TargetGroup::readInt(member(map, "toughness"), 1);
    group.wounds = TargetGroup::readInt(member(map, "wounds"), 1);
    group.save = TargetGroup::readInt(member(map, "save"), 6);
    group.invul = TargetGroup::readInt(member(map, "invul"), 0);
    group.invulRanged = TargetGroup::readInt(member(map, "invulRanged"), 0);
    group.invulMelee = TargetGroup::readInt(member(map, "invulMelee"), 0);
    group.feelNoPain = TargetGroup::readInt(member(map, "feelNoPain"), 0);
    group.fnpMortal = TargetGroup::readInt(member(map, "fnpMortal"), 0);
    group.fnpPsychic = TargetGroup::readInt(member(map, "fnpPsychic"), 0);
    group.points = TargetGroup::readInt(member(map, "points"), 0);
    if (readCharacter) {
        const Json *character = member(map, "character");
        // Only a JSON boolean true sets the flag; the string "true" or the number 1 leaves it
        // false. fromFlat skips this step, so its groups are never characters.
        group.character = character && character->is_boolean() && character->get<bool>();
    }
    return group;
}

} // namespace

// Strings are parsed after trimming, and other non-null values are parsed from their JSON dump. So
// " 4 " gives 4, while "4.5", true, arrays and null all fail to parse and give the fallback.
int TargetGroup::readInt(const Json *value, int fallback)
{
    if (value && value->is_number())
        return clampToInt(value->get<double>());
    QString text;
    if (value && value->is_string())
        text = QString::fromStdString(value->get<std::string>());
    else if (value && !value->is_null())
        text = QString::fromStdString(value->dump());
    bool ok = false;
    const qlonglong parsed = text.trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    // Parsed text beyond the int range saturates, so "9999999999" gives INT_MAX.
    return clampToInt(static_cast<double>(parsed));
}

TargetGroup TargetGroup::fromMap(const Json &map)
{
    return readGroup(map, "models", true);
}

TargetGroup TargetGroup::fromFlat(const Json &map)
{
    return readGroup(map, "number", false);
}

Json TargetGroup::flat() const
{
    Json map = Json::object();
    map["number"] = models;
    map["toughness"] = toughness;
    map["wounds"] = wounds;
    map["save"] = save;
    map["invul"] = invul;
    map["invulRanged"] = invulRanged;
    map["invulMelee"] = invulMelee;
    map["feelNoPain"] = feelNoPain;
    map["fnpMortal"] = fnpMortal;
    map["fnpPsychic"] = fnpPsychic;
    map["points"] = points;
    return map;
}

Json TargetGroup::toMap() const
{
    Json map = Json::object();
    map["name"] = name;
    map["models"] = models;
    map["toughness"] = toughness;
    map["wounds"] = wounds;
    map["save"] = save;
    map["invul"] = invul;
    map["invulRanged"] = invulRanged;
    map["invulMelee"] = invulMelee;
    map["feelNoPain"] = feelNoPain;
    map["fnpMortal"] = fnpMortal;
    map["fnpPsychic"] = fnpPsychic;
    map["character"] = character;
    map["points"] = points;
    return map;
}

// Example: 3 models named Terminators with wounds 3, save 2, invul 4 and feelNoPain 5 give "3x
// Terminators W3 2+/4++ FNP 5+". A single model drops the count prefix, and toughness and points
// never appear.
QString TargetGroup::label() const
{
    QString text;
    if (models >= 2)
        text += QString::number(models) + QLatin1String("x ");
    text += name + QLatin1String(" W") + QString::number(wounds) + QLatin1Char(' ') + QString::number(save)
        + QLatin1Char('+');
    if (invul > 0)
        text += QLatin1Char('/') + QString::number(invul) + QLatin1String("++");
    QStringList extras;
    if (invulRanged > 0)
        extras.append(QString::number(invulRanged) + QLatin1String("++ ranged"));
    if (invulMelee > 0)
        extras.append(QString::number(invulMelee) + QLatin1String("++ melee"));
    if (feelNoPain > 0)
        extras.append(QLatin1String("FNP ") + QString::number(feelNoPain) + QLatin1Char('+'));
    if (fnpMortal > 0)
        extras.append(QLatin1String("FNP ") + QString::number(fnpMortal) + QLatin1String("+ vs Mortal"));
    if (fnpPsychic > 0)
        extras.append(QLatin1String("FNP ") + QString::number(fnpPsychic) + QLatin1String("+ vs Psychic"));
    if (!extras.isEmpty())
        text += QLatin1Char(' ') + extras.join(QLatin1Char(' '));
    return text;
}

} // namespace kestrine
