/*
 * Turns one reference datasheet map into the sizes it can be fielded at and into the selection
 * tree of one unit at a chosen size. sizesOf reads each "unitComposition" entry into a size with
 * per-group model counts; build then walks those groups, matches each to a stats miniature and a
 * default loadout by id or else by normalised name, and makes model nodes carrying a stat profile
 * and weapon children. The small readers below return fallbacks for missing keys or values of
 * other kinds instead of throwing, so partial datasheets still build. Node ids start with
 * "ref:<unitId>:" and entry ids with "ref::", so building the same unit and size twice gives the
 * same ids.
 */
#include "calculator/mathhammer_reference_unit.h"

#include "calculator/calculator_limits.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace kestrine {

namespace {

// Shared null that at returns for absent keys, so callers can keep a reference to the result with
// no temporary to outlive.
const Json kNull;

// Gives kNull when the map is not an object or lacks the key, so chained lookups such as at(at(x,
// "a"), "b") never throw.
const Json &at(const Json &map, const char *key)
{
    if (!map.is_object())
        return kNull;
    const auto found = map.find(key);
    return found == map.end() ? kNull : *found;
}

// A value's text: strings as they are, other scalars in their JSON form, null as none.
std::optional<QString> textOf(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Arrays and objects come out as their JSON text, the same as numbers and booleans.
    if (value.is_structured())
        return QString::fromStdString(value.dump());
    return QString::fromStdString(value.dump());
}

QString textOr(const Json &value, const QString &fallback = {})
{
    return textOf(value).value_or(fallback);
}

// Trimmed text, or the fallback when the value is null, blank or the literal text "null"; for
// example "  " and "null" both give the fallback.
QString clean(const Json &value, const QString &fallback)
{
    const std::optional<QString> text = textOf(value);
    if (!text)
        return fallback;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() || trimmed == u"null" ? fallback : trimmed;
}

// An integer as is, else a text holding one.
std::optional<qint64> intOf(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// The pointers point into list, so they are valid only while that Json lives; elements that are
// not objects are dropped.
std::vector<const Json *> mapsIn(const Json &list)
{
    std::vector<const Json *> maps;
    if (!list.is_array())
        return maps;
    for (const Json &item : list) {
        if (item.is_object())
            maps.push_back(&item);
    }
    return maps;
}

// Lower-cases and keeps only ASCII letters and digits, so "Intercessor Sergeant" and
// "intercessor-sergeant" both become "intercessorsergeant".
QString norm(const QString &text)
{
    QString out;
    for (const QChar c : text.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out.append(c);
    }
    return out;
}

// Exact keys are tried first in list order; only then are the map's keys scanned
// case-insensitively in map order, so {"TOUGHNESS": "4"} is found by the second pass. Blank or
// "null" values count as absent, and "-" means nothing usable was found.
QString stat(const Json &map, const QStringList &keys)
{
    if (!map.is_object())
        return QStringLiteral("-");
    const auto usable = [](const Json &value) -> std::optional<QString> {
        const std::optional<QString> text = textOf(value);
        if (!text)
            return std::nullopt;
        const QString trimmed = text->trimmed();
        if (trimmed.isEmpty() || trimmed == u"null")
            return std::nullopt;
        return trimmed;
    };
    for (const QString &key : keys) {
        const auto found = map.find(key.toStdString());
        if (found != map.end()) {
            if (const auto value = usable(*found))
                return *value;
        }
    }
    for (const auto &[key, value] : map.items()) {
        const QString lower = QString::fromStdString(key).toLower();
        const bool listed = std::any_of(keys.begin(), keys.end(), [&lower](const QString &k) { return k.toLower() == lower; });
        if (!listed)
            continue;
        if (const auto text = usable(value))
            return *text;
    }
    return QStringLiteral("-");
}

// Spellings tried for each characteristic; order matters because the first usable key wins.
const QStringList kMove{QStringLiteral("movement"), QStringLiteral("move"), QStringLiteral("M"), QStringLiteral("m")};
const QStringList kToughness{QStringLiteral("toughness"), QStringLiteral("toughnessValue"), QStringLiteral("T"),
                             QStringLiteral("t"), QStringLiteral("Tough"), QStringLiteral("tough"),
                             QStringLiteral("toughness_value")};
const QStringList kSave{QStringLiteral("save"), QStringLiteral("saveValue"), QStringLiteral("SV"), QStringLiteral("sv"),
                        QStringLiteral("Save"), QStringLiteral("save_value"), QStringLiteral("armourSave"),
                        QStringLiteral("armourSaveValue")};
const QStringList kWounds{QStringLiteral("wounds"), QStringLiteral("woundsValue"), QStringLiteral("W"),
                          QStringLiteral("w"), QStringLiteral("Wound"), QStringLiteral("wound"),
                          QStringLiteral("wounds_value")};

// Only miniatures with a toughness or a wounds value are kept; the others cannot supply a stat
// line.
std::vector<const Json *> statMiniatures(const Json &datasheet)
{
    std::vector<const Json *> models;
    for (const Json *model : mapsIn(at(datasheet, "miniatures"))) {
        if (stat(*model, kToughness) == u"-" && stat(*model, kWounds) == u"-")
            continue;
        models.push_back(model);
    }
    return models;
}

// The first of "rules", "condition" and "description" that is present and not null wins, even if
// its text is empty, which then ends the search with no condition.
QString invulCondition(const Json &save)
{
    for (const char *key : {"rules", "condition", "description"}) {
        const Json &value = at(save, key);
        if (!value.is_null())
            return textOr(value).remove(u'*').trimmed();
    }
    return QString();
}

// Only the first ASCII digit is looked at, and it must be 2 to 6: "4++" gives 4, while "1+" and
// "10" give none.
std::optional<int> saveDigit(const Json &value)
{
    for (const QChar c : textOr(value)) {
        if (c.isDigit() && c.unicode() < 128) {
            const int digit = c.digitValue();
            return digit >= 2 && digit <= 6 ? std::optional<int>(digit) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Reads only the first entry of "invulnerableSaves". For {"save": "4+", "rangedSave": "5+"} it
// gives "4+ / 5+ (Ranged)", and with a condition present the first part becomes "4+*". An empty
// result means no usable save.
QString invulText(const Json &datasheet)
{
    const Json &saves = at(datasheet, "invulnerableSaves");
    if (!saves.is_array() || saves.empty() || !saves.front().is_object())
        return QString();
    const Json &save = saves.front();
    QStringList parts;
    const Json *base = nullptr;
    // The base save comes from "save", else "value", else "invulnerableSave"; a later key is never
    // read when an earlier one exists.
    if (save.contains("save"))
        base = &save["save"];
    else if (save.contains("value"))
        base = &save["value"];
    else if (save.contains("invulnerableSave"))
        base = &save["invulnerableSave"];
    if (base) {
        if (const auto digit = saveDigit(*base)) {
            const bool starred = textOr(*base).contains(u'*') || !invulCondition(save).isEmpty();
            parts.append(QString::number(*digit) + u'+' + (starred ? QStringLiteral("*") : QString()));
        }
    }
    if (const auto ranged = saveDigit(at(save, "rangedSave")))
        parts.append(QString::number(*ranged) + QStringLiteral("+ (Ranged)"));
    if (const auto melee = saveDigit(at(save, "meleeSave")))
        parts.append(QString::number(*melee) + QStringLiteral("+ (Melee)"));
    return parts.join(QStringLiteral(" / "));
}

// Characteristics are always M, T, Sv, W, InSv in that order, with "-" for stats not found; the id
// depends only on the name.
ProfilePtr statProfile(const QString &name, const Json &stats, const QString &invul)
{
    auto profile = std::make_shared<Profile>();
    profile->name = name;
    profile->id = QStringLiteral("ref-stat:") + name;
    profile->typeName = QStringLiteral("Unit");
    profile->characteristics.emplace_back(QStringLiteral("M"), QString(), stat(stats, kMove));
    profile->characteristics.emplace_back(QStringLiteral("T"), QString(), stat(stats, kToughness));
    profile->characteristics.emplace_back(QStringLiteral("Sv"), QString(), stat(stats, kSave));
    profile->characteristics.emplace_back(QStringLiteral("W"), QString(), stat(stats, kWounds));
    profile->characteristics.emplace_back(QStringLiteral("InSv"), QString(), invul);
    return profile;
}

ProfilePtr abilityProfile(const QString &name, const QString &description)
{
    auto profile = std::make_shared<Profile>();
    profile->name = name;
    profile->id = QStringLiteral("ref-ability:") + name;
    profile->typeName = QStringLiteral("Abilities");
    profile->characteristics.emplace_back(QStringLiteral("Description"), QString(), description);
    return profile;
}

// Abilities with a blank name are skipped, and the description is the first non-null of "rules",
// "rule" and "description", left empty when that value is not a string.
ProfileList abilityProfiles(const Json &datasheet)
{
    ProfileList abilities;
    for (const Json *ability : mapsIn(at(datasheet, "abilities"))) {
        const QString name = textOr(at(*ability, "name")).trimmed();
        if (name.isEmpty())
            continue;
        QString description;
        for (const char *key : {"rules", "rule", "description"}) {
            const Json &value = at(*ability, key);
            if (!value.is_null()) {
                description = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
                break;
            }
        }
        abilities.push_back(abilityProfile(name, description));
    }
    // An invulnerable save with a condition also becomes an ability, named after the first part of
    // invulText, such as "Invulnerable Save (4+*)".
    const Json &saves = at(datasheet, "invulnerableSaves");
    if (saves.is_array() && !saves.empty() && saves.front().is_object()) {
        const QString condition = invulCondition(saves.front());
        if (!condition.isEmpty()) {
            const QString first = invulText(datasheet).section(QStringLiteral(" / "), 0, 0);
            abilities.push_back(abilityProfile(QStringLiteral("Invulnerable Save (") + first + u')', condition));
        }
    }
    return abilities;
}

SelectionPtr node(const QString &id, const QString &entryId, const QString &name, qint64 number, const QString &type)
{
    auto selection = std::make_shared<Selection>(id, name, entryId, number);
    selection->type = type;
    return selection;
}

// A value read as an integer goes through clampDataCount under the given label; the fallback is
// used only when no integer can be read.
int readCount(const Json &value, int fallback, const QString &what)
{
    const std::optional<qint64> parsed = intOf(value);
    return parsed ? clampDataCount(double(*parsed), what) : fallback;
}

} // namespace

// For each composition, a group's count is its max, where min defaults to 1 and max defaults to
// min; the unit's models are the sum. For groups {min 1, max 1} and {min 4, max 9} the size is 10
// models.
std::vector<ReferenceUnitSize> MathhammerReferenceUnit::sizesOf(const Json &datasheet)
{
    std::vector<ReferenceUnitSize> sizes;
    for (const Json *composition : mapsIn(at(datasheet, "unitComposition"))) {
        std::vector<Json> groups;
        qint64 models = 0;
        for (const Json *group : mapsIn(at(*composition, "miniatures"))) {
            const int min = readCount(at(*group, "min"), 1, QStringLiteral("datasheet min"));
            int max = readCount(at(*group, "max"), min, QStringLiteral("datasheet max"));
            // A max below min is raised to min, so min 5 with max 3 counts 5.
            max = std::max(max, min);
            // Only a group with min and max both below 1 lands here and adds no models.
            if (max < 1)
                continue;
            const std::optional<QString> id = textOf(at(*group, "id"));
            groups.push_back(Json{{"id", id ? Json(*id) : Json()}, {"name", textOr(at(*group, "name"))}, {"count", max}});
            models += max;
        }
        // Compositions with no countable group give no size at all.
        if (groups.empty())
            continue;
        const int total = clampDataCount(double(models), QStringLiteral("datasheet models"));
        const int points = readCount(at(*composition, "points"), 0, QStringLiteral("datasheet points"));
        // Sizes with the same models and points collapse into the first one seen, keeping its
        // groups.
        const bool known = std::any_of(sizes.begin(), sizes.end(), [&](const ReferenceUnitSize &size) {
            return size.models == total && size.points == points;
        });
        if (!known)
            sizes.push_back(ReferenceUnitSize{total, points, std::move(groups)});
    }
    // When nothing usable was found, a single size of one model at 0 points is made from the first
    // stat miniature, or with a null id and empty name when there is none.
    if (sizes.empty()) {
        const std::vector<const Json *> models = statMiniatures(datasheet);
        const Json *first = models.empty() ? nullptr : models.front();
        const std::optional<QString> id = first ? textOf(at(*first, "id")) : std::nullopt;
        const QString name = first ? textOr(at(*first, "name")) : QString();
        sizes.push_back(ReferenceUnitSize{1, 0, {Json{{"id", id ? Json(*id) : Json()}, {"name", name}, {"count", 1}}}});
    }
    // Fewest models first, then cheapest; the result is never empty.
    std::stable_sort(sizes.begin(), sizes.end(), [](const ReferenceUnitSize &a, const ReferenceUnitSize &b) {
        return a.models != b.models ? a.models < b.models : a.points < b.points;
    });
    return sizes;
}

// Each object in "profiles" becomes one profile; a weapon with no profile list gives an empty
// result.
ProfileList MathhammerReferenceUnit::weaponProfiles(const Json &weapon)
{
    const QString weaponName = textOr(at(weapon, "name"));
    const std::vector<const Json *> profiles = mapsIn(at(weapon, "profiles"));
    ProfileList result;
    for (const Json *map : profiles) {
        const QString range = clean(at(*map, "range"), QStringLiteral("-"));
        // A profile is melee when its type or its range reads "melee" in any case; that choice
        // sets the skill key, the Range value and the type name.
        const bool melee = textOr(at(*map, "type")).toLower() == u"melee" || range.toLower() == u"melee";
        const QString name = clean(at(*map, "name"), weaponName);
        // A missing skill or a "-" both become "N/A".
        QString skill = clean(at(*map, melee ? "weaponSkill" : "ballisticSkill"), QStringLiteral("N/A"));
        if (skill == u"-")
            skill = QStringLiteral("N/A");
        QStringList keywords;
        for (const Json *ability : mapsIn(at(*map, "abilities"))) {
            const QString keyword = clean(at(*ability, "name"), QString());
            if (!keyword.isEmpty())
                keywords.append(keyword);
        }
        auto profile = std::make_shared<Profile>();
        // The id falls back to "<weapon>/<profile name>" when the map has none.
        profile->id = clean(at(*map, "id"), weaponName + u'/' + name);
        // Only weapons with several profiles get per-profile names: "Plasma gun" with profiles
        // "standard" and "supercharge" gives "➤ Plasma gun - standard", while a single profile
        // keeps "Plasma gun".
        profile->name = profiles.size() > 1 && name != weaponName
                            ? QStringLiteral("➤ ") + weaponName + QStringLiteral(" - ") + name
                            : weaponName;
        profile->typeName = melee ? QStringLiteral("Melee Weapons") : QStringLiteral("Ranged Weapons");
        profile->characteristics.emplace_back(QStringLiteral("Range"), QString(), melee ? QStringLiteral("Melee") : range);
        // Defaults when absent are A 1, S 1, AP 0 and D 1.
        profile->characteristics.emplace_back(QStringLiteral("A"), QString(), clean(at(*map, "attacks"), QStringLiteral("1")));
        profile->characteristics.emplace_back(melee ? QStringLiteral("WS") : QStringLiteral("BS"), QString(), skill);
        profile->characteristics.emplace_back(QStringLiteral("S"), QString(), clean(at(*map, "strength"), QStringLiteral("1")));
        profile->characteristics.emplace_back(QStringLiteral("AP"), QString(),
                                              clean(at(*map, "armourPenetration"), QStringLiteral("0")));
        profile->characteristics.emplace_back(QStringLiteral("D"), QString(), clean(at(*map, "damage"), QStringLiteral("1")));
        profile->characteristics.emplace_back(QStringLiteral("Keywords"), QString(),
                                              keywords.isEmpty() ? QStringLiteral("-") : keywords.join(QStringLiteral(", ")));
        result.push_back(profile);
    }
    return result;
}

SelectionPtr MathhammerReferenceUnit::build(const Json &datasheet, const QString &unitName,
                                            const ReferenceUnitSize &size, const QString &unitId)
{
    QStringList weaponOrder;
    QHash<QString, const Json *> weapons;
    // Weapons are indexed by id; a repeated id keeps its first position in weaponOrder but the
    // later map replaces the earlier one.
    for (const Json *weapon : mapsIn(at(datasheet, "weapons"))) {
        const std::optional<QString> id = textOf(at(*weapon, "id"));
        if (!id)
            continue;
        if (!weapons.contains(*id))
            weaponOrder.append(*id);
        weapons.insert(*id, weapon);
    }
    const std::vector<const Json *> loadouts = mapsIn(at(datasheet, "defaultLoadouts"));
    const QString invul = invulText(datasheet);
    const std::vector<const Json *> statModels = statMiniatures(datasheet);
    const QString unitPrefix = QStringLiteral("ref:") + unitId + u':';

    SelectionList children;
    bool anyWeapon = false;
    for (const Json &group : size.miniatures) {
        // A group without an integer count is one model.
        const int count = clampDataCount(double(intOf(at(group, "count")).value_or(1)), QStringLiteral("model count"));
        const std::optional<QString> groupId = textOf(at(group, "id"));
        const QString groupName = textOr(at(group, "name"));
        // The group's id, else its name, keys the node ids, so two id-less groups with the same
        // name get the same ids.
        const QString groupKey = groupId ? *groupId : groupName;

        // Stats come from the miniature with the same id, else one whose normalised name matches,
        // else the datasheet's own "datasheet" map.
        const Json *stats = nullptr;
        if (groupId) {
            const auto found = std::find_if(statModels.begin(), statModels.end(),
                                            [&](const Json *m) { return textOf(at(*m, "id")) == groupId; });
            stats = found == statModels.end() ? nullptr : *found;
        }
        if (!stats) {
            const auto found = std::find_if(statModels.begin(), statModels.end(),
                                            [&](const Json *m) { return norm(textOr(at(*m, "name"))) == norm(groupName); });
            stats = found == statModels.end() ? nullptr : *found;
        }
        if (!stats)
            stats = &at(datasheet, "datasheet");

        // The loadout is matched the same way but has no last fallback; a group without one gets
        // no weapons of its own.
        const Json *loadout = nullptr;
        if (groupId) {
            const auto found = std::find_if(loadouts.begin(), loadouts.end(),
                                            [&](const Json *l) { return textOf(at(*l, "miniatureId")) == groupId; });
            loadout = found == loadouts.end() ? nullptr : *found;
        }
        if (!loadout) {
            const auto found = std::find_if(loadouts.begin(), loadouts.end(), [&](const Json *l) {
                return norm(textOr(at(*l, "miniatureName"))) == norm(groupName);
            });
            loadout = found == loadouts.end() ? nullptr : *found;
        }

        SelectionList groupWeapons;
        if (loadout) {
            for (const Json *item : mapsIn(at(*loadout, "items"))) {
                const std::optional<QString> weaponId = textOf(at(*item, "wargearItemId"));
                if (!weaponId || !weapons.contains(*weaponId))
                    continue;
                const Json &weapon = *weapons.value(*weaponId);
                const Json &itemCount = at(*item, "count");
                // Only integer counts are read; anything else means one per model. A group of 5
                // with count 2 gives a weapon node numbered 10.
                const qint64 perModel = itemCount.is_number_integer()
                                            ? clampDataCount(double(itemCount.get<qint64>()), QStringLiteral("loadout count"))
                                            : 1;
                // Weapon node ids are "ref:<unitId>:<groupKey>:<weaponId>", so a weapon in two
                // groups still gets two distinct nodes.
                SelectionPtr selection = node(unitPrefix + groupKey + u':' + *weaponId, QStringLiteral("ref::") + *weaponId,
                                              textOr(at(weapon, "name")), qint64(count) * perModel, QStringLiteral("upgrade"));
                selection->profiles = weaponProfiles(weapon);
                groupWeapons.push_back(selection);
            }
        }
        anyWeapon = anyWeapon || !groupWeapons.empty();
        SelectionPtr model = node(unitPrefix + groupKey, QStringLiteral("ref::") + groupKey,
                                  groupName.isEmpty() ? unitName : groupName, count, QStringLiteral("model"));
        // The stat profile is named after the group even when that name is empty, while the model
        // node falls back to the unit name; stats that are not an object give an all "-" line.
        model->profiles = ProfileList{statProfile(groupName, stats->is_object() ? *stats : kNull, invul)};
        if (!groupWeapons.empty())
            model->selections = std::move(groupWeapons);
        children.push_back(model);
    }
    // When no group got any loadout weapon, every datasheet weapon hangs off the unit directly,
    // numbered 1, in first-seen order.
    if (!anyWeapon) {
        for (const QString &weaponId : weaponOrder) {
            const Json &weapon = *weapons.value(weaponId);
            SelectionPtr selection = node(unitPrefix + weaponId, QStringLiteral("ref::") + weaponId,
                                          textOr(at(weapon, "name")), 1, QStringLiteral("upgrade"));
            selection->profiles = weaponProfiles(weapon);
            children.push_back(selection);
        }
    }

    // Keywords with empty text are skipped; each becomes a category whose id and entry id are both
    // "ref::<keyword>".
    std::vector<Category> categories;
    const Json &keywords = at(datasheet, "keywords");
    if (keywords.is_array()) {
        for (const Json &keyword : keywords) {
            const QString name = textOr(keyword);
            if (name.isEmpty())
                continue;
            Category category;
            category.id = QStringLiteral("ref::") + name;
            category.entryId = category.id;
            category.name = name;
            categories.push_back(std::move(category));
        }
    }

    // The unit id "ref:<unitId>:<models>" is what referenceForm splits back into unit id and model
    // count.
    SelectionPtr unit = node(unitPrefix + QString::number(size.models), QStringLiteral("ref::") + unitId, unitName, 1,
                             QStringLiteral("unit"));
    unit->categories = std::move(categories);
    unit->profiles = abilityProfiles(datasheet);
    unit->selections = std::move(children);
    // A cost is attached only for positive points, so 0-point sizes carry no "pts" entry.
    if (size.points > 0) {
        auto cost = std::make_shared<Cost>();
        cost->name = QStringLiteral("pts");
        cost->value = QString::number(size.points);
        unit->costs = SharedList<Cost>{cost};
    }
    return unit;
}

} // namespace kestrine
