#pragma once

#include "gamedata/ordered_map.h"
#include "gamedata/selection.h"

#include <QHash>
#include <QString>

namespace kestrine {

// A unit's profiles sorted for display: unit statlines (type name "Unit"), weapons (type name
// holding "weapon" in any case) and the rest, with a count per profile key. Lists may hold
// several profiles of one key (one per carrying selection); readers deduplicate by key.
struct GroupedProfiles final
{
    ProfileList unit;
    ProfileList weapons;
    ProfileList other;
    QHash<QString, qint64> counts;

    // The count of a profile key, 0 when absent.
    [[nodiscard]] qint64 count(const QString &key) const { return counts.value(key, 0); }
};

// Profiles of one unit and all its descendants, depth first. Unit statlines count the models
// behind them, weapons the number of the carrying selection; other profiles get no count.
// Attachment markers are left out; an invulnerable save without a trailing "*" shows by its name
// alone and every invulnerable save goes when a statline carries an unconditional one.
[[nodiscard]] GroupedProfiles getAllProfilesGrouped(const Selection &selection);

// The grouped profiles of a bodyguard and its attached units: profiles of equal key merge into
// one with their counts added; the attached units' other profiles carry the unit name
// ("Leader (Captain)") and count 1 each.
[[nodiscard]] GroupedProfiles getMergedProfilesForAttachedGroup(const Selection &first, const SelectionList &others);

// Ranged weapons by their smallest range compared as text ("24\"" before "6\""), then melee,
// then weapons without a range; the modes of one weapon together, fewer attacks first; stable.
void sortWeaponProfilesByRange(ProfileList &weapons);

// Invulnerable saves first, ordinary abilities, "Leader", then "Damaged" profiles; a profile
// heading a section of profiles whose type name is its name is followed by them; one profile per
// id; the remaining sections last, by type name.
void sortOtherProfiles(ProfileList &others);

// Model name to number over the selection and its descendants; a later name overwrites.
[[nodiscard]] NamedCounters getModelCountBreakdown(const Selection &selection);

// The selection's rules, then those of each descendant, depth first.
[[nodiscard]] SharedList<Rule> getAllNestedRules(const Selection &selection);

} // namespace kestrine
