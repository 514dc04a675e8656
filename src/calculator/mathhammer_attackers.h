#pragma once

#include "gamedata/ordered_map.h"
#include "gamedata/selection.h"
#include "viewer/profile_grouping.h"

#include "foundation/json.h"

#include <QString>

#include <vector>

namespace kestrine {

// Where a unit of the calculator comes from; the value names are the "kind" texts of unit source
// maps.
enum class MathhammerUnitSource { ownList, opponentList, reference };

[[nodiscard]] QString unitSourceName(MathhammerUnitSource source);

// How many of each profile a unit carries, keyed by profile key, in first-seen order.
using ProfileCounts = OrderedMap<qint64>;

// One attacking unit; immutable once made. Weapons are unique by profile key (the first wins).
class MathhammerAttacker final
{
public:
    MathhammerAttacker(SelectionPtr selection, MathhammerUnitSource source, const ProfileList &weapons,
                       ProfileCounts counts, SelectionList members = {});

    // Weapons and counts of a grouped-profiles map of the roster panel.
    [[nodiscard]] static MathhammerAttacker fromGrouped(SelectionPtr selection, const GroupedProfiles &grouped,
                                                        SelectionList members, MathhammerUnitSource source);

    [[nodiscard]] const SelectionPtr &selection() const { return _selection; }
    [[nodiscard]] const ProfileList &weapons() const { return _weapons; }
    [[nodiscard]] const ProfileCounts &counts() const { return _counts; }
    [[nodiscard]] const SelectionList &members() const { return _members; }
    [[nodiscard]] MathhammerUnitSource source() const { return _source; }
    [[nodiscard]] QString id() const { return _selection->id; }
    [[nodiscard]] QString name() const { return _selection->name; }

private:
    SelectionPtr _selection;
    ProfileList _weapons;
    ProfileCounts _counts;
    SelectionList _members;
    MathhammerUnitSource _source;
};

// The ordered set of at most five attacking units with distinct selection ids.
class MathhammerAttackers final
{
public:
    static constexpr int kMaxUnits = 5;

    bool add(const MathhammerAttacker &attacker);
    // Never removes the last unit.
    bool remove(const QString &id);
    void replaceAll(const std::vector<MathhammerAttacker> &attackers);
    [[nodiscard]] bool contains(const QString &id) const;

    [[nodiscard]] std::vector<MathhammerAttacker> units() const { return _units; }
    [[nodiscard]] int length() const { return int(_units.size()); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString allNames() const;
    [[nodiscard]] ProfileList weaponProfiles() const;
    [[nodiscard]] ProfileCounts profileCounts() const;

private:
    std::vector<MathhammerAttacker> _units;
};

// The grouping's counts with the weapon keys first, in weapon order, then the rest by key.
[[nodiscard]] ProfileCounts orderedCounts(const GroupedProfiles &grouped);

// Whether two unit source maps stand for the same unit; "points" plays no part.
[[nodiscard]] bool sameMathhammerUnitSource(const Json &a, const Json &b);

} // namespace kestrine
