/*
 * Converts the calculator's situational modifiers to and from a flat JSON map and copies them into
 * an engine configuration. Every stored key is "mathhammer_" followed by the field name. Writing
 * emits each field under its current key. Reading goes through StoredReader, which returns nothing
 * for an absent or wrongly typed member, so each field falls back to its initial value on its own.
 * Helpers translate the older stored forms of the reroll levels, precision, single-reroll stage
 * and reroll-one damage. config starts from the engine defaults for the attack kind and overwrites
 * them with these values.
 */
#include "calculator/mathhammer_modifiers.h"

#include "foundation/logging_service.h"

#include <optional>

namespace kestrine {

namespace {

const char *const kPrefix = "mathhammer_";

// For example, keyOf("cover") gives "mathhammer_cover".
std::string keyOf(const char *field)
{
    return std::string(kPrefix) + field;
}

// Reads members of the stored map one at a time; a member of the wrong type is reported and read
// as missing.
class StoredReader final
{
public:
    explicit StoredReader(const Json &stored) : _stored(stored) {}

    // A stored value that is not an object, such as null, makes every lookup miss, so the whole
    // read yields initial values. The returned pointer points into the stored Json and is only
    // valid while it lives.
    [[nodiscard]] const Json *find(const std::string &key) const
    {
        if (!_stored.is_object())
            return nullptr;
        const auto it = _stored.find(key);
        return it == _stored.end() ? nullptr : &*it;
    }

    [[nodiscard]] std::optional<int> integer(const std::string &key) const
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        // A wrong type is logged, but the caller sees the same empty result as for a missing key.
        if (!value->is_number_integer()) {
            wrongType(key);
            return std::nullopt;
        }
        return int(jsonToInt64(*value));
    }

    [[nodiscard]] std::optional<bool> flag(const std::string &key) const
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_boolean()) {
            wrongType(key);
            return std::nullopt;
        }
        return value->get<bool>();
    }

    [[nodiscard]] std::optional<QString> text(const std::string &key) const
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string()) {
            wrongType(key);
            return std::nullopt;
        }
        return value->get<QString>();
    }

    // Static so the free helpers below can report through it too. It only logs at debug level;
    // loading carries on.
    static void wrongType(const std::string &key)
    {
        LoggingService::debug([key] {
            return QStringLiteral("Error loading modifier settings: ") + QString::fromStdString(key)
                   + QStringLiteral(" has the wrong type");
        });
    }

private:
    // Held by reference, so a reader must not outlive the Json it was built on.
    const Json &_stored;
};

// The V2 key wins whenever it holds an integer; if it is missing or of the wrong type, the old key
// is read instead. Old levels of 2 and above move up by one and lower ones stay put: old 0 gives
// 0, 1 gives 1, 2 gives 3, 3 gives 4. With neither key present the result is 0, matching the
// initial value.
int legacyRerollLevel(const StoredReader &reader, const char *v2, const char *old)
{
    if (const auto level = reader.integer(keyOf(v2)))
        return *level;
    const int level = reader.integer(keyOf(old)).value_or(0);
    return level >= 2 ? level + 1 : level;
}

// An integer from 0 to 2 is kept as is. A missing key, an out-of-range integer or any other type
// gives 1, except boolean false, which gives 0. Unlike other fields, no wrong-type line is logged
// here.
int readPrecision(const StoredReader &reader)
{
    const Json *value = reader.find(keyOf("precision"));
    if (!value)
        return 1;
    if (value->is_number_integer()) {
        const auto level = jsonToInt64(*value);
        if (level >= 0 && level <= 2)
            return int(level);
    }
    return value->is_boolean() && !value->get<bool>() ? 0 : 1;
}

// The integer key wins. Otherwise the stage is derived from the two older booleans: hit only gives
// 1, wound only gives 2, both give 3, and neither gives 0.
int readSingleRerollStage(const StoredReader &reader)
{
    if (const auto stage = reader.integer(keyOf("singleRerollStage")))
        return *stage;
    const bool hit = reader.flag(keyOf("rerollOneHit")).value_or(false);
    const bool wound = reader.flag(keyOf("rerollOneWound")).value_or(false);
    if (hit && wound)
        return 3;
    if (hit)
        return 1;
    return wound ? 2 : 0;
}

// Accepts the older boolean form, where true gives 1 and false gives 0, as well as an integer. Any
// other type is logged and read as 0.
int readRerollOneDamage(const StoredReader &reader)
{
    const Json *value = reader.find(keyOf("rerollOneDamage"));
    if (!value)
        return 0;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_number_integer())
        return int(jsonToInt64(*value));
    StoredReader::wrongType(keyOf("rerollOneDamage"));
    return 0;
}

} // namespace

// Only current key names and forms are written, such as the V2 reroll levels and an integer
// single-reroll stage. Reading an old map and saving it again therefore converts it to the current
// form.
Json MathhammerModifiers::toStoredMap() const
{
    Json map = Json::object();
    map[keyOf("hitModifier")] = hitModifier;
    map[keyOf("woundModifier")] = woundModifier;
    map[keyOf("apModifier")] = apModifier;
    map[keyOf("damageModifier")] = damageModifier;
    map[keyOf("attacksModifier")] = attacksModifier;
    map[keyOf("skillModifier")] = skillModifier;
    map[keyOf("strengthModifier")] = strengthModifier;
    map[keyOf("hitRerollLevelV2")] = hitRerollLevel;
    map[keyOf("woundRerollLevelV2")] = woundRerollLevel;
    map[keyOf("damageReroll")] = damageReroll;
    map[keyOf("attackReroll")] = attackReroll;
    map[keyOf("cover")] = cover;
    map[keyOf("withinRange")] = withinRange;
    map[keyOf("stationary")] = stationary;
    map[keyOf("devastatingWounds")] = devastatingWounds;
    map[keyOf("lethalHits")] = lethalHits;
    map[keyOf("overwatch")] = overwatch;
    map[keyOf("sustainedHits")] = sustainedHits;
    map[keyOf("criticalHitOn")] = criticalHitOn;
    map[keyOf("criticalWoundOn")] = criticalWoundOn;
    map[keyOf("charged")] = charged;
    map[keyOf("precision")] = precision;
    map[keyOf("feelNoPain")] = feelNoPain;
    map[keyOf("woundModifierCondition")] = woundModifierCondition;
    map[keyOf("singleRerollStage")] = singleRerollStage;
    map[keyOf("singleRerollCount")] = singleRerollCount;
    map[keyOf("flipToSixStage")] = flipToSixStage;
    map[keyOf("flipToSixCount")] = flipToSixCount;
    map[keyOf("rerollOneDamage")] = rerollOneDamage;
    map[keyOf("indirectFire")] = indirectFire;
    return map;
}

// m starts at the struct's initial values, and the two lambdas assign only when the reader returns
// a value. The derived fields are always assigned, but their helpers' fallbacks (0, 1, 0 and 0)
// equal those initial values.
MathhammerModifiers MathhammerModifiers::fromStoredMap(const Json &stored)
{
    const StoredReader reader(stored);
    MathhammerModifiers m;
    const auto integer = [&reader](const char *field, int &target) {
        if (const auto value = reader.integer(keyOf(field)))
            target = *value;
    };
    const auto flag = [&reader](const char *field, bool &target) {
        if (const auto value = reader.flag(keyOf(field)))
            target = *value;
    };
    integer("hitModifier", m.hitModifier);
    integer("woundModifier", m.woundModifier);
    integer("apModifier", m.apModifier);
    integer("damageModifier", m.damageModifier);
    integer("attacksModifier", m.attacksModifier);
    integer("skillModifier", m.skillModifier);
    integer("strengthModifier", m.strengthModifier);
    m.hitRerollLevel = legacyRerollLevel(reader, "hitRerollLevelV2", "hitRerollLevel");
    m.woundRerollLevel = legacyRerollLevel(reader, "woundRerollLevelV2", "woundRerollLevel");
    flag("damageReroll", m.damageReroll);
    flag("attackReroll", m.attackReroll);
    flag("cover", m.cover);
    integer("withinRange", m.withinRange);
    flag("stationary", m.stationary);
    flag("devastatingWounds", m.devastatingWounds);
    flag("lethalHits", m.lethalHits);
    flag("overwatch", m.overwatch);
    integer("sustainedHits", m.sustainedHits);
    integer("criticalHitOn", m.criticalHitOn);
    integer("criticalWoundOn", m.criticalWoundOn);
    flag("charged", m.charged);
    m.precision = readPrecision(reader);
    integer("feelNoPain", m.feelNoPain);
    // The only text field; its content is not checked against any set of conditions.
    if (const auto condition = reader.text(keyOf("woundModifierCondition")))
        m.woundModifierCondition = *condition;
    m.singleRerollStage = readSingleRerollStage(reader);
    integer("singleRerollCount", m.singleRerollCount);
    integer("flipToSixStage", m.flipToSixStage);
    integer("flipToSixCount", m.flipToSixCount);
    m.rerollOneDamage = readRerollOneDamage(reader);
    integer("indirectFire", m.indirectFire);
    return m;
}

// Defaults are taken for the attack kind first, so engine fields this struct does not set keep
// their default values. isRanged and is11eRules come from the arguments, not from stored state.
// feelNoPain is not copied into the configuration; callers carry it separately, as MathhammerPin
// does.
MathhammerConfig MathhammerModifiers::config(bool isRanged, bool is11eRules) const
{
    MathhammerConfig c = MathhammerConfig::defaults(isRanged);
    c.isRanged = isRanged;
    c.stationary = stationary;
    c.charged = charged;
    c.cover = cover;
    c.overwatch = overwatch;
    c.lethalHits = lethalHits;
    c.devastatingWounds = devastatingWounds;
    c.damageReroll = damageReroll;
    c.attackReroll = attackReroll;
    c.is11eRules = is11eRules;
    c.hitModifier = hitModifier;
    c.woundModifier = woundModifier;
    c.apModifier = apModifier;
    c.damageModifier = damageModifier;
    c.skillModifier = skillModifier;
    c.strengthModifier = strengthModifier;
    c.attacksModifier = attacksModifier;
    c.criticalHitOn = criticalHitOn;
    c.criticalWoundOn = criticalWoundOn;
    c.hitRerollLevel = hitRerollLevel;
    c.woundRerollLevel = woundRerollLevel;
    c.singleRerollStage = singleRerollStage;
    c.singleRerollCount = singleRerollCount;
    // The flip-to-six fields map onto differently named engine fields.
    c.flipStage = flipToSixStage;
    c.flipCount = flipToSixCount;
    c.rerollOneDamage = rerollOneDamage;
    c.sustainedHits = sustainedHits;
    c.indirectFire = indirectFire;
    c.withinRange = withinRange;
    c.woundModifierCondition = woundModifierCondition;
    c.precision = precision;
    return c;
}

} // namespace kestrine
