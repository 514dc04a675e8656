/*
 * Collects the profiles of a selection tree into unit statlines, weapons and other profiles,
 * keeping per-key counts, and merges those of an attachment group's members. getAllProfilesGrouped
 * walks the tree through addProfiles, filling counts keyed by profileKey. It drops
 * invulnerable-save profiles when RosterUtils reports that the unit statlines already carry one
 * unconditionally, then sorts weapons and the other profiles. getMergedProfilesForAttachedGroup
 * starts from the first member's grouping and adds each other member's profiles, summing counts
 * for keys already present. Model counts for statlines come from getModelCountBreakdown and the
 * name-matching helpers.
 */
#include "viewer/profile_grouping.h"

#include "viewer/selection_parts.h"

#include "rules/engine/profile_key.h"
#include "rules/engine/roster_utils.h"
#include "rules/engine/weapon_mode_order.h"

#include <QSet>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::childrenOf;
using viewer::profilesOf;
using viewer::isWeaponProfile;

namespace {

bool isUnitProfile(const Profile &profile)
{
    return profile.typeName == u"Unit";
}

bool isModel(const Selection &selection)
{
    return selection.type == u"model"_s;
}

// Drops at most one final "s": "Intercessors" gives "Intercessor".
QString withoutTrailingS(const QString &text)
{
    return text.endsWith(u's') ? text.chopped(1) : text;
}

// Whether a model of that name is one a statline of that name describes ("Intercessors" and
// "Intercessor", "Intercessor Sergeant" and "Intercessor").
bool modelNameMatchesProfile(const QString &modelName, const QString &profileName)
{
    if (modelName == profileName || modelName.contains(profileName))
        return true;
    // Reached only when no raw match holds: model "Intercessor" does not contain "Intercessors",
    // but both strip to "Intercessor" and match.
    const QString model = withoutTrailingS(modelName);
    const QString profile = withoutTrailingS(profileName);
    return model == profile || model.contains(profile);
}

// The models below a unit that the statline describes; 0 for a model selection.
qint64 unitLevelStatlineModelCount(const Selection &selection, const Profile &statline)
{
    if (isModel(selection))
        return 0;
    // The distinct names of the Unit statlines that profilesOf gives for this selection.
    QStringList names;
    for (const ProfilePtr &profile : profilesOf(selection)) {
        if (isUnitProfile(*profile) && !names.contains(profile->name))
            names.append(profile->name);
    }
    qint64 total = 0;
    // Recurses through non-model children. A model with a Unit profile of its own is skipped
    // because addProfiles counts it at its own level. With one statline name every model counts.
    // With several names a model counts only for the longest name it matches, so with
    // "Intercessor" and "Intercessor Sergeant", an "Intercessor Sergeant" model counts toward the
    // Sergeant statline alone.
    const std::function<void(const Selection &)> walk = [&](const Selection &node) {
        for (const SelectionPtr &child : childrenOf(node)) {
            if (!isModel(*child)) {
                walk(*child);
                continue;
            }
            const ProfileList &own = profilesOf(*child);
            if (std::any_of(own.begin(), own.end(), [](const ProfilePtr &p) { return isUnitProfile(*p); }))
                continue;
            if (names.size() == 1) {
                total += child->number;
                continue;
            }
            const QString *best = nullptr;
            for (const QString &name : names) {
                if (modelNameMatchesProfile(child->name, name) && (!best || name.size() > best->size()))
                    best = &name;
            }
            if (best && *best == statline.name)
                total += child->number;
        }
    };
    walk(selection);
    // Zero when no model below matches, which leaves the caller's fallback count in force.
    return total;
}

void addProfiles(const Selection &selection, GroupedProfiles &grouped)
{
    const ProfileList &profiles = profilesOf(selection);
    if (!profiles.empty()) {
        // The model count of a statline defaults to the selection's number and is replaced by the
        // first breakdown entry whose name matches the profile; a non-zero count of models below
        // takes precedence over both.
        const NamedCounters breakdown = getModelCountBreakdown(selection);
        for (const ProfilePtr &profile : profiles) {
            if (isUnitProfile(*profile)) {
                qint64 models = selection.number;
                for (const auto &[name, number] : breakdown) {
                    if (modelNameMatchesProfile(name, profile->name)) {
                        models = number;
                        break;
                    }
                }
                const qint64 below = unitLevelStatlineModelCount(selection, *profile);
                grouped.counts[profileKey(*profile)] += below > 0 ? below : models;
                grouped.unit.push_back(profile);
            } else if (isWeaponProfile(*profile)) {
                // A weapon counts once per unit of the selection's number.
                grouped.counts[profileKey(*profile)] += selection.number;
                grouped.weapons.push_back(profile);
            } else if (RosterUtils::isAttachmentMarkerName(profile->name)) {
                continue;
            } else if (!profile->name.startsWith(u"Invulnerable Save"_s) || profile->name.endsWith(u'*')) {
                grouped.other.push_back(profile);
            } else {
                grouped.other.push_back(profile->copyWith([](Profile &save) {
                    save.characteristics = {Characteristic(u"Description"_s, QString(), QString())};
                }));
            }
        }
    }
    // Children come after the selection's own profiles, so the parent's profiles lead each list.
    for (const SelectionPtr &child : childrenOf(selection))
        addProfiles(*child, grouped);
}

// Adds a profile's count to the key, or appends the profile when the key is new.
void mergeProfile(ProfileList &list, QHash<QString, qint64> &counts, const ProfilePtr &profile, const QString &key,
                  qint64 count)
{
    // The first profile with a key stays in the list; later profiles with that key only add to its
    // count.
    const auto found = counts.find(key);
    if (found != counts.end()) {
        *found += count;
        return;
    }
    list.push_back(profile);
    counts.insert(key, count);
}

// Lower sorts first: invulnerable saves 1, everything else 2, Leader 3, Damaged 4.
int otherPriority(const QString &name)
{
    if (name.startsWith(u"Invulnerable Save"_s))
        return 1;
    if (name.startsWith(u"Leader"_s))
        return 3;
    if (name.startsWith(u"Damaged"_s))
        return 4;
    return 2;
}

} // namespace

GroupedProfiles getAllProfilesGrouped(const Selection &selection)
{
    GroupedProfiles grouped;
    addProfiles(selection, grouped);
    // This removes every other profile starting with "Invulnerable Save", including those ending
    // in '*'.
    if (RosterUtils::unitProfilesCarryUnconditionalInvuln(grouped.unit)) {
        std::erase_if(grouped.other,
                      [](const ProfilePtr &profile) { return profile->name.startsWith(u"Invulnerable Save"_s); });
    }
    sortWeaponProfilesByRange(grouped.weapons);
    sortOtherProfiles(grouped.other);
    return grouped;
}

GroupedProfiles getMergedProfilesForAttachedGroup(const Selection &first, const SelectionList &others)
{
    GroupedProfiles grouped = getAllProfilesGrouped(first);
    if (others.empty())
        return grouped;
    // Counts start from the first member's and are summed per key: a weapon key held with count 1
    // by the first member and 5 by another ends at 6.
    QHash<QString, qint64> counts = grouped.counts;
    for (const SelectionPtr &member : others) {
        const GroupedProfiles own = getAllProfilesGrouped(*member);
        // seen is reset for each member and shared by its three lists, so one member adds each key
        // at most once; a key missing from its counts adds 1.
        QSet<QString> seen;
        const auto mergeList = [&](const ProfileList &from, ProfileList &into) {
            for (const ProfilePtr &profile : from) {
                const QString key = profileKey(*profile);
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                mergeProfile(into, counts, profile, key, own.counts.value(key, 1));
            }
        };
        mergeList(own.unit, grouped.unit);
        mergeList(own.weapons, grouped.weapons);
        for (const ProfilePtr &profile : own.other) {
            // Another member's other profiles are renamed "<profile> (<member>)" unless the name
            // equals the member's, so "Leader" from a member "Captain" becomes "Leader (Captain)"
            // and stays apart from the first member's "Leader". The count is looked up by the
            // untagged key.
            const ProfilePtr tagged = profile->name == member->name
                                          ? profile
                                          : profile->copyWith([&](Profile &copy) {
                                                copy.name = profile->name + u" ("_s + member->name + u')';
                                            });
            const QString key = profileKey(*tagged);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            mergeProfile(grouped.other, counts, tagged, key, own.counts.value(profileKey(*profile), 1));
        }
    }
    sortWeaponProfilesByRange(grouped.weapons);
    sortOtherProfiles(grouped.other);
    grouped.counts = std::move(counts);
    return grouped;
}

// A weapon without a Range characteristic uses "Z". Modes share a group key of melee flag plus
// weaponBaseKey, and each group sorts by the smallest range string among its modes, so a weapon's
// modes stay together; ties go by group key, then by attacks. Ranges are compared as text.
void sortWeaponProfilesByRange(ProfileList &weapons)
{
    struct Keys
    {
        QString range;
        QString group;
        double attacks = 0;
    };
    std::vector<Keys> keys;
    keys.reserve(weapons.size());
    QHash<QString, QString> groupRange;
    for (const ProfilePtr &weapon : weapons) {
        Keys k;
        k.range = u"Z"_s;
        for (const Characteristic &characteristic : weapon->characteristics) {
            if (characteristic.name == u"Range") {
                k.range = characteristic.value;
                break;
            }
        }
        k.group = (k.range == u"Melee" ? u"true::"_s : u"false::"_s) + weaponBaseKey(*weapon);
        k.attacks = weaponModeAttacksKey(*weapon);
        const auto found = groupRange.find(k.group);
        if (found == groupRange.end())
            groupRange.insert(k.group, k.range);
        else if (k.range < *found)
            *found = k.range;
        keys.push_back(std::move(k));
    }
    // Sorting an index permutation and rebuilding the list keeps the profiles paired with their
    // keys; the sort is stable, so equal keys keep input order.
    std::vector<std::size_t> order(weapons.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const QString &rangeA = groupRange[keys[a].group];
        const QString &rangeB = groupRange[keys[b].group];
        if (rangeA != rangeB)
            return rangeA < rangeB;
        if (keys[a].group != keys[b].group)
            return keys[a].group < keys[b].group;
        return keys[a].attacks < keys[b].attacks;
    });
    ProfileList sorted;
    sorted.reserve(weapons.size());
    for (const std::size_t index : order)
        sorted.push_back(weapons[index]);
    weapons = std::move(sorted);
}

void sortOtherProfiles(ProfileList &others)
{
    QSet<QString> typeNames;
    for (const ProfilePtr &profile : others)
        typeNames.insert(profile->typeName);
    // Within a priority, a profile whose name is another profile's type name (a section heading)
    // comes before the rest, then names sort alphabetically.
    std::stable_sort(others.begin(), others.end(), [&](const ProfilePtr &a, const ProfilePtr &b) {
        const int priorityA = otherPriority(a->name);
        const int priorityB = otherPriority(b->name);
        if (priorityA != priorityB)
            return priorityA < priorityB;
        const bool headsA = typeNames.contains(a->name);
        const bool headsB = typeNames.contains(b->name);
        if (headsA != headsB)
            return headsA;
        return a->name < b->name;
    });

    // One profile per id (profiles without an id are all kept); a section heading takes the
    // profiles of its section right after it.
    ProfileList retained;
    QSet<QString> retainedIds;
    std::vector<bool> taken(others.size(), false);
    // A profile whose id was already retained is marked taken and dropped, and returns false so it
    // pulls in no section.
    const auto retain = [&](std::size_t index) {
        taken[index] = true;
        const ProfilePtr &profile = others[index];
        if (!profile->id.isEmpty()) {
            if (retainedIds.contains(profile->id))
                return false;
            retainedIds.insert(profile->id);
        }
        retained.push_back(profile);
        return true;
    };
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (taken[i] || !retain(i))
            continue;
        for (std::size_t j = i + 1; j < others.size(); ++j) {
            if (!taken[j] && others[j]->typeName == others[i]->name)
                retain(j);
        }
    }

    // Profiles of type Abilities or of a type named by a retained profile keep their place. The
    // rest are gathered into sections by type name, sorted alphabetically and appended, each
    // keeping retained order.
    QSet<QString> retainedNames;
    for (const ProfilePtr &profile : retained)
        retainedNames.insert(profile->name);
    const auto isSectioned = [&](const Profile &profile) {
        return profile.typeName != u"Abilities" && !retainedNames.contains(profile.typeName);
    };
    ProfileList result;
    QStringList sections;
    for (const ProfilePtr &profile : retained) {
        if (!isSectioned(*profile))
            result.push_back(profile);
        else if (!sections.contains(profile->typeName))
            sections.append(profile->typeName);
    }
    std::sort(sections.begin(), sections.end());
    for (const QString &section : sections) {
        for (const ProfilePtr &profile : retained) {
            if (profile->typeName == section && isSectioned(*profile))
                result.push_back(profile);
        }
    }
    others = std::move(result);
}

// The selection itself is counted only when it is a model, but every child is entered by name
// whatever its type, followed by its own breakdown.
NamedCounters getModelCountBreakdown(const Selection &selection)
{
    NamedCounters breakdown;
    if (isModel(selection))
        breakdown.insert(selection.name, selection.number);
    for (const SelectionPtr &child : childrenOf(selection)) {
        breakdown.insert(child->name, child->number);
        for (const auto &[name, number] : getModelCountBreakdown(*child))
            breakdown.insert(name, number);
    }
    return breakdown;
}

SharedList<Rule> getAllNestedRules(const Selection &selection)
{
    // Own rules, or none when absent, then each child's rules depth first; duplicates are kept.
    SharedList<Rule> rules = selection.rules.value_or(SharedList<Rule>());
    for (const SelectionPtr &child : childrenOf(selection)) {
        const SharedList<Rule> nested = getAllNestedRules(*child);
        rules.insert(rules.end(), nested.begin(), nested.end());
    }
    return rules;
}

} // namespace kestrine
