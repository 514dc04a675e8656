/*
 * Models the calculator's attacking units and the small set they form. Each MathhammerAttacker
 * keeps one unit's selection, weapons deduplicated by profile key, per-key counts and member
 * selections. MathhammerAttackers holds up to five of them with distinct ids, and merges their
 * weapons and counts for the calculation. The free helpers order a grouping's counts and decide
 * whether two unit source maps describe the same unit.
 */
#include "calculator/mathhammer_attackers.h"

#include "rules/engine/profile_key.h"
#include "viewer/profile_table.h"

#include <QSet>

#include <algorithm>

namespace kestrine {

QString unitSourceName(MathhammerUnitSource source)
{
    switch (source) {
    case MathhammerUnitSource::ownList:
        return QStringLiteral("ownList");
    case MathhammerUnitSource::opponentList:
        return QStringLiteral("opponentList");
    case MathhammerUnitSource::reference:
        break;
    }
    // Any value not named above also yields "reference".
    return QStringLiteral("reference");
}

ProfileCounts orderedCounts(const GroupedProfiles &grouped)
{
    ProfileCounts counts;
    for (const ProfilePtr &weapon : grouped.weapons) {
        const QString key = profileKey(*weapon);
        // Weapon keys come first in weapon order, then the remaining keys alphabetically. For
        // weapons [Bolter, Knife] and counts {Knife 2, Grenade 1, Bolter 5, Axe 1}, the result is
        // Bolter 5, Knife 2, Axe 1, Grenade 1. A weapon with no count is skipped, and a repeated
        // weapon key is inserted once.
        if (grouped.counts.contains(key) && !counts.contains(key))
            counts.insert(key, grouped.counts.value(key));
    }
    QStringList rest;
    for (auto it = grouped.counts.begin(); it != grouped.counts.end(); ++it) {
        if (!counts.contains(it.key()))
            rest.append(it.key());
    }
    rest.sort();
    for (const QString &key : rest)
        counts.insert(key, grouped.counts.value(key));
    return counts;
}

MathhammerAttacker::MathhammerAttacker(SelectionPtr selection, MathhammerUnitSource source,
                                       const ProfileList &weapons, ProfileCounts counts, SelectionList members)
    : _selection(std::move(selection))
    , _weapons(uniqueByProfileKey(weapons))
    , _counts(std::move(counts))
    , _members(members.empty() ? SelectionList{_selection} : std::move(members))
    , _source(source)
{
}

MathhammerAttacker MathhammerAttacker::fromGrouped(SelectionPtr selection, const GroupedProfiles &grouped,
                                                   SelectionList members, MathhammerUnitSource source)
{
    return MathhammerAttacker(std::move(selection), source, grouped.weapons, orderedCounts(grouped),
                              std::move(members));
}

bool MathhammerAttackers::add(const MathhammerAttacker &attacker)
{
    // Adding fails when five units are already held or when the id is already present; the set is
    // left unchanged.
    if (length() >= kMaxUnits || contains(attacker.id()))
        return false;
    _units.push_back(attacker);
    return true;
}

bool MathhammerAttackers::remove(const QString &id)
{
    // The last unit can never be removed, even when its id matches; an unknown id also returns
    // false.
    if (_units.size() <= 1)
        return false;
    const auto found = std::find_if(_units.begin(), _units.end(),
                                    [&id](const MathhammerAttacker &unit) { return unit.id() == id; });
    if (found == _units.end())
        return false;
    _units.erase(found);
    return true;
}

void MathhammerAttackers::replaceAll(const std::vector<MathhammerAttacker> &attackers)
{
    // Each unit goes through add, so units past the fifth and repeated ids are dropped. An empty
    // input leaves the set empty.
    _units.clear();
    for (const MathhammerAttacker &attacker : attackers)
        add(attacker);
}

bool MathhammerAttackers::contains(const QString &id) const
{
    return std::any_of(_units.begin(), _units.end(),
                       [&id](const MathhammerAttacker &unit) { return unit.id() == id; });
}

QString MathhammerAttackers::title() const
{
    if (_units.empty())
        return QString();
    if (_units.size() == 1)
        return _units.front().name();
    // Three units give "<first name> + 2 more".
    return _units.front().name() + QStringLiteral(" + ") + QString::number(_units.size() - 1)
           + QStringLiteral(" more");
}

QString MathhammerAttackers::allNames() const
{
    QStringList names;
    for (const MathhammerAttacker &unit : _units)
        names.append(unit.name());
    return names.join(QStringLiteral(", "));
}

ProfileList MathhammerAttackers::weaponProfiles() const
{
    ProfileList all;
    for (const MathhammerAttacker &unit : _units)
        all.insert(all.end(), unit.weapons().begin(), unit.weapons().end());
    // Weapons are gathered in unit order before deduplication, so the first unit carrying a
    // profile key supplies that profile.
    return uniqueByProfileKey(all);
}

ProfileCounts MathhammerAttackers::profileCounts() const
{
    ProfileCounts sum;
    for (const MathhammerAttacker &unit : _units) {
        for (const auto &[key, count] : unit.counts())
            sum.insert(key, sum.value(key, 0) + count);
    }
    return sum;
}

namespace {

// The "unitId" texts of the map's leaders joined by ",".
QString leaderKey(const Json &source)
{
    const auto leaders = source.find("leaders");
    if (leaders == source.end() || !leaders->is_array())
        return QString();
    QStringList ids;
    for (const Json &leader : *leaders) {
        if (!leader.is_object())
            continue;
        const auto id = leader.find("unitId");
        if (id == leader.end() || id->is_null())
            ids.append(QStringLiteral("null"));
        else if (id->is_string())
            ids.append(QString::fromStdString(id->get<std::string>()));
        else
            ids.append(QString::fromStdString(id->dump()));
    }
    return ids.join(u',');
}

const Json *member(const Json &map, const char *key)
{
    const auto found = map.find(key);
    // A null value counts as absent, so {"models": null} compares like a map without "models".
    return found == map.end() || found->is_null() ? nullptr : &*found;
}

} // namespace

bool sameMathhammerUnitSource(const Json &a, const Json &b)
{
    if (!a.is_object() || !b.is_object())
        return false;
    const Json *kindA = member(a, "kind");
    const Json *kindB = member(b, "kind");
    // Both maps must lack "kind" or have equal kinds.
    if ((kindA == nullptr) != (kindB == nullptr) || (kindA && *kindA != *kindB))
        return false;
    // Maps with no kind, or a kind other than "reference", match only on equal, present selection
    // ids.
    if (!kindA || *kindA != "reference") {
        const Json *idA = member(a, "selectionId");
        const Json *idB = member(b, "selectionId");
        return idA && idB && *idA == *idB;
    }
    const Json *unitA = member(a, "unitId");
    const Json *unitB = member(b, "unitId");
    if (!unitA || !unitB || *unitA != *unitB)
        return false;
    const Json *modelsA = member(a, "models");
    const Json *modelsB = member(b, "models");
    // Models are compared only when both maps have them, so one missing count still matches.
    if (modelsA && modelsB && *modelsA != *modelsB)
        return false;
    return leaderKey(a) == leaderKey(b);
}

} // namespace kestrine
