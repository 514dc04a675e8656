/*
 * Turns stored target maps into the groups and normalised statline the dice engines read, and
 * writes groups back into a map. A map holds a flat statline and, for a unit of two or more
 * groups, a "groups" list plus a "groupsFingerprint" built from the flat keys. `groupsOf` and
 * `resolve` trust a stored list only while that fingerprint still matches the flat values, so
 * editing the flat fields without going through `withGroups` drops the groups back to the flat
 * statline. `defaultOrder`, `unitToughness`, `pointsDestroyed` and `groupKillsOf` then work on the
 * group lists and per-group kill counts.
 */
#include "dice/mathhammer_target.h"

#include <QStringList>

#include <algorithm>

namespace kestrine {
namespace {

// The flat statline keys whose text makes up the fingerprint, in this fixed order.
constexpr const char *kFlatKeys[] = {"number", "toughness", "wounds", "save", "invul", "invulRanged", "invulMelee",
    "feelNoPain", "fnpMortal", "fnpPsychic", "points"};

// Strings give their own text, null gives "0" (the same as a missing key) and other values give
// their JSON text, so the number 4 gives "4".
QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QStringLiteral("0");
    return QString::fromStdString(value.dump());
}

// A missing or non-string option gives "none", which both option parsers turn into a zero
// modifier.
QString optionText(const Json &target, const char *key)
{
    const auto it = target.find(key);
    if (it == target.end() || !it->is_string())
        return QStringLiteral("none");
    return QString::fromStdString(it->get<std::string>());
}

// Only an object with a "groups" array of at least two entries counts; one non-object entry
// rejects the whole list, and a single group is left to the flat statline.
std::optional<std::vector<TargetGroup>> readGroupList(const Json &target)
{
    if (!target.is_object())
        return std::nullopt;
    const auto it = target.find("groups");
    if (it == target.end() || !it->is_array() || it->size() < 2)
        return std::nullopt;
    std::vector<TargetGroup> groups;
    for (const Json &entry : *it) {
        if (!entry.is_object())
            return std::nullopt;
        groups.push_back(TargetGroup::fromMap(entry));
    }
    return groups;
}

} // namespace

// A map carrying a fingerprint uses only its checked stored groups, and a stale fingerprint falls
// through to the flat statline rather than to the raw list; maps without one take the raw list
// unchecked.
std::vector<TargetGroup> MathhammerTarget::groupsOf(const Json &target)
{
    const bool hasFingerprint = target.is_object() && target.contains("groupsFingerprint");
    auto groups = hasFingerprint ? storedGroups(target) : rawGroups(target);
    if (groups)
        return *groups;
    return {TargetGroup::fromFlat(target)};
}

std::optional<std::vector<TargetGroup>> MathhammerTarget::storedGroups(const Json &target)
{
    if (!target.is_object())
        return std::nullopt;
    const auto fingerprint = target.find("groupsFingerprint");
    // The fingerprint must be a string equal to one rebuilt from the map's current flat values.
    if (fingerprint == target.end() || !fingerprint->is_string()
        || QString::fromStdString(fingerprint->get<std::string>()) != fingerprintOf(target))
        return std::nullopt;
    return readGroupList(target);
}

std::optional<std::vector<TargetGroup>> MathhammerTarget::rawGroups(const Json &target)
{
    return readGroupList(target);
}

QString MathhammerTarget::fingerprintOf(const Json &target)
{
    // Each flat key adds one comma-joined part, "0" when missing or when the map is not an object,
    // so {"number":5,"toughness":4} gives "5,4,0,0,…".
    QStringList parts;
    for (const char *key : kFlatKeys) {
        const auto it = target.is_object() ? target.find(key) : target.end();
        parts.append(target.is_object() && it != target.end() ? textOf(*it) : QStringLiteral("0"));
    }
    return parts.join(QLatin1Char(','));
}

bool MathhammerTarget::isComposite(const Json &target)
{
    return groupsOf(target).size() >= 2;
}

bool MathhammerTarget::hasCharacterGroup(const Json &target)
{
    const auto groups = groupsOf(target);
    return groups.size() >= 2
        && std::any_of(groups.begin(), groups.end(), [](const TargetGroup &group) { return group.character; });
}

// Only "always", "melee_only" and "ranged_only" give -1; any other text, "none" included, gives 0
// for all attacks. `resolve` reuses this for the AP option.
Json MathhammerTarget::parseHitModifierOption(const QString &option)
{
    Json result = Json::object();
    if (option == QLatin1String("always"))
        result = {{"modifier", -1}, {"type", "all"}};
    else if (option == QLatin1String("melee_only"))
        result = {{"modifier", -1}, {"type", "melee"}};
    else if (option == QLatin1String("ranged_only"))
        result = {{"modifier", -1}, {"type", "ranged"}};
    else
        result = {{"modifier", 0}, {"type", "all"}};
    return result;
}

// Accepts the nine names "<kind>_<condition>", such as "ranged_s_gt_t", which gives -1 for ranged
// attacks under that condition; anything else gives no modifier.
Json MathhammerTarget::parseWoundModifierOption(const QString &option)
{
    static const char *const kinds[] = {"all", "ranged", "melee"};
    static const char *const conditions[] = {"always", "s_gt_t", "s_gte_t"};
    for (const char *kind : kinds) {
        for (const char *condition : conditions) {
            if (option == QLatin1String(kind) + QLatin1Char('_') + QLatin1String(condition))
                return {{"modifier", -1}, {"type", kind}, {"condition", condition}};
        }
    }
    return {{"modifier", 0}, {"type", "all"}, {"condition", "always"}};
}

Json MathhammerTarget::resolve(const Json &target, const QString &fallbackName)
{
    const Json source = target.is_object() ? target : Json::object();
    const Json hit = parseHitModifierOption(optionText(source, "hitModifierOption"));
    const Json wound = parseWoundModifierOption(optionText(source, "woundModifierOption"));
    const Json ap = parseHitModifierOption(optionText(source, "apModifierOption"));
    // Only fingerprint-checked groups override the flat fields below; raw groups without a
    // fingerprint do not.
    const auto groups = storedGroups(source);

    Json result = Json::object();
    result["name"] = source.contains("name") ? source["name"] : Json(fallbackName);
    const std::pair<const char *, int> defaults[] = {{"number", 1}, {"toughness", 1}, {"wounds", 1}, {"save", 6},
        {"invul", 0}, {"invulRanged", 0}, {"invulMelee", 0}, {"feelNoPain", 0}, {"fnpMortal", 0},
        {"fnpPsychic", 0}, {"points", 0}, {"damageModifier", 0}};
    for (const auto &[key, fallback] : defaults)
        result[key] = source.contains(key) ? source[key] : Json(fallback);
    result["hitModifier"] = hit["modifier"];
    result["hitModifierType"] = hit["type"];
    result["woundModifier"] = wound["modifier"];
    result["woundModifierType"] = wound["type"];
    result["woundModifierCondition"] = wound["condition"];
    result["apModifier"] = ap["modifier"];
    result["apModifierType"] = ap["type"];
    Json keywords = Json::array();
    // A missing key gives ["Custom"], while a present non-array gives an empty list; non-string
    // entries are dropped.
    if (const auto it = source.find("keywords"); it != source.end()) {
        if (it->is_array()) {
            for (const Json &keyword : *it) {
                if (keyword.is_string())
                    keywords.push_back(keyword);
            }
        }
    } else {
        keywords.push_back("Custom");
    }
    result["keywords"] = keywords;
    if (source.contains("source"))
        result["source"] = source["source"];
    // With stored groups, the model count and points are the group sums and toughness is the unit
    // toughness, replacing the flat values read above.
    if (groups) {
        int models = 0;
        int points = 0;
        Json list = Json::array();
        for (const TargetGroup &group : *groups) {
            models += group.models;
            points += group.points;
            list.push_back(group.toMap());
        }
        result["number"] = models;
        result["points"] = points;
        result["toughness"] = unitToughness(*groups);
        result["groups"] = list;
    }
    return result;
}

Json MathhammerTarget::withGroups(const Json &target, const std::vector<TargetGroup> &groups)
{
    // Old groups and fingerprint are erased first so a one-group or empty list leaves a plain flat
    // map.
    Json copy = target.is_object() ? target : Json::object();
    copy.erase("groups");
    copy.erase("groupsFingerprint");
    if (groups.empty())
        return copy;
    // The first group's statline becomes the flat fields, so readers that ignore groups still see
    // a valid target.
    const Json flat = groups.front().flat();
    for (const auto &[key, value] : flat.items())
        copy[key] = value;
    if (groups.size() == 1)
        return copy;
    Json list = Json::array();
    for (const TargetGroup &group : groups)
        list.push_back(group.toMap());
    copy["groups"] = list;
    // Computed after the flat fields are written, so it matches what `storedGroups` will rebuild
    // from this copy.
    copy["groupsFingerprint"] = fingerprintOf(copy);
    return copy;
}

// Bodyguards come before characters; characters keep their input order.
std::vector<TargetGroup> MathhammerTarget::defaultOrder(const std::vector<TargetGroup> &groups)
{
    std::vector<TargetGroup> bodyguards;
    std::vector<TargetGroup> characters;
    for (const TargetGroup &group : groups)
        (group.character ? characters : bodyguards).push_back(group);
    // No invulnerable save (0) ranks 7, below any real 2+ to 6+ save.
    const auto invulRank = [](const TargetGroup &group) { return group.invul == 0 ? 7 : group.invul; };
    // Fewest wounds first, then worse armour save (higher number), then worse invulnerable;
    // stable_sort keeps input order on full ties.
    std::stable_sort(bodyguards.begin(), bodyguards.end(), [&](const TargetGroup &a, const TargetGroup &b) {
        if (a.wounds != b.wounds)
            return a.wounds < b.wounds;
        if (a.save != b.save)
            return a.save > b.save;
        return invulRank(a) > invulRank(b);
    });
    bodyguards.insert(bodyguards.end(), characters.begin(), characters.end());
    return bodyguards;
}

int MathhammerTarget::unitToughness(
    const std::vector<TargetGroup> &groups, const std::optional<std::vector<double>> &modelsLeft)
{
    // With no groups the toughness is 1.
    if (groups.empty())
        return 1;
    // Without `modelsLeft` every group counts as alive; an index past its end counts as dead.
    const auto alive = [&](std::size_t i) {
        return !modelsLeft || (i < modelsLeft->size() && (*modelsLeft)[i] > 0);
    };
    const auto highest = [&](auto &&counts) {
        std::optional<int> best;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (counts(i))
                best = std::max(best.value_or(groups[i].toughness), groups[i].toughness);
        }
        return best;
    };
    // Alive non-character groups decide first, then any alive group, then all groups: bodyguards
    // at T5 with a T4 character give 5, and once the bodyguards are gone the character gives 4.
    if (auto t = highest([&](std::size_t i) { return alive(i) && !groups[i].character; }))
        return *t;
    if (auto t = highest(alive))
        return *t;
    // Cannot be empty, since `groups` is non-empty here.
    return *highest([](std::size_t) { return true; });
}

std::optional<double> MathhammerTarget::pointsDestroyed(
    const Json &target, const std::optional<std::vector<double>> &groupKills, double modelsKilled)
{
    const auto groups = groupsOf(target);
    // The per-group path needs kill counts matching a composite target and some group with points.
    if (groupKills && groups.size() >= 2 && groupKills->size() == groups.size()
        && std::any_of(groups.begin(), groups.end(), [](const TargetGroup &group) { return group.points > 0; })) {
        double sum = 0.0;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            // Groups with no models are skipped to avoid dividing by zero; 2.5 kills in a
            // 10-model, 200-point group add 50.
            if (groups[i].models >= 1)
                sum += (*groupKills)[i] * groups[i].points / groups[i].models;
        }
        return sum;
    }
    const auto read = [&](const char *key, int fallback) {
        const auto it = target.is_object() ? target.find(key) : target.end();
        return TargetGroup::readInt(target.is_object() && it != target.end() ? &*it : nullptr, fallback);
    };
    const int points = read("points", 0);
    const int number = read("number", 1);
    // A flat target with no points or no models has no points value, so the caller gets nullopt
    // rather than zero.
    if (points < 1 || number < 1)
        return std::nullopt;
    // The double multiplication comes first, so 3 kills of a 5-model, 100-point unit give 60.
    return modelsKilled * points / number;
}

std::optional<std::vector<double>> MathhammerTarget::groupKillsOf(const std::vector<WeaponBreakdown> &rows)
{
    // Stays nullopt when no row carries per-group kills.
    std::optional<std::vector<double>> sums;
    for (const WeaponBreakdown &row : rows) {
        if (!row.groupKills)
            continue;
        if (!sums)
            sums = std::vector<double>(row.groupKills->size(), 0.0);
        const std::size_t n = std::min(sums->size(), row.groupKills->size());
        for (std::size_t i = 0; i < n; ++i)
            (*sums)[i] += (*row.groupKills)[i];
    }
    return sums;
}

} // namespace kestrine
