/*
 * Joins each bodyguard with the units attached to it, builds one combined selection that stands
 * for the group, and caches data derived from selections. attachmentGroups finds the groups.
 * buildCombinedSelection merges one group and records its members in the cache under the new
 * pointer. groupedProfilesFor and weaponBearersFor then read those members to compute their
 * results once per entry. Entries are created on demand through entryFor, which drops entries held
 * only by the cache once their number reaches a moving threshold. The static helpers answer, from
 * an InGameUsageStore, how many uses a selection's one-shot weapons allow and have spent, and
 * whether its weapons or abilities have spent uses.
 */
#include "viewer/roster_grouping.h"

#include "viewer/selection_parts.h"

#include "games/in_game_usage_store.h"
#include "rules/engine/weapon_bearers.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::childrenOf;
using viewer::profilesOf;
using viewer::isWeaponProfile;

namespace {

// A profile is an ability when its type name is exactly "Abilities" or contains "ability" in any
// letter case.
bool isAbilityProfile(const Profile &profile)
{
    return profile.typeName == u"Abilities" || profile.typeName.contains(u"ability"_s, Qt::CaseInsensitive);
}

// For example, "Leader" and a member named "Captain" give "Leader (Captain)".
QString taggedName(const QString &name, const Selection &member)
{
    return name + u" ("_s + member.name + u')';
}

// Appends the items whose name is not taken yet.
template <typename T, typename Name>
void appendUniqueByName(std::vector<T> &into, QSet<QString> &names, const std::vector<T> &from, Name nameOf)
{
    // The name set is shared across calls, so the first member's item of a name wins and repeats
    // within one list are dropped too.
    for (const T &item : from) {
        const QString &name = nameOf(item);
        if (names.contains(name))
            continue;
        names.insert(name);
        into.push_back(item);
    }
}

} // namespace

// Selections with no attachment, or an empty one, are skipped. The bodyguard is looked up only
// when its group is first created. Members are the bodyguard, then the attached units in force
// order.
std::vector<AttachmentGroup> RosterGrouping::attachmentGroups(const Force &force) const
{
    std::vector<AttachmentGroup> groups;
    for (const SelectionPtr &selection : force.selections) {
        if (!selection->attached || selection->attached->isEmpty())
            continue;
        const QString &target = *selection->attached;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const AttachmentGroup &g) { return g.bodyguardId == target; });
        if (group == groups.end()) {
            const auto bodyguard = std::find_if(force.selections.begin(), force.selections.end(),
                                                [&](const SelectionPtr &s) { return s->id == target; });
            SelectionPtr first = bodyguard != force.selections.end()
                                     ? *bodyguard
                                     : std::make_shared<Selection>(QString(), u"Unknown Unit"_s, QString(), 0);
            groups.push_back({target, {std::move(first)}});
            // Taken again after push_back, since the push may have invalidated earlier iterators.
            group = groups.end() - 1;
        }
        group->members.push_back(selection);
    }
    return groups;
}

// The id, entry id, number and type come from the first member; for example, members "Squad" and
// "Captain" give the name "Squad + Captain".
SelectionPtr RosterGrouping::buildCombinedSelection(const SelectionList &members)
{
    if (members.empty())
        return std::make_shared<Selection>(QString(), u"Unknown Unit"_s, QString(), 0);
    const Selection &first = *members.front();
    QString name = first.name;
    for (std::size_t i = 1; i < members.size(); ++i)
        name += u" + "_s + members[i]->name;
    auto combined = std::make_shared<Selection>(first.id, name, first.entryId, first.number);
    combined->type = first.type;

    std::vector<Category> categories;
    QSet<QString> categoryNames;
    SharedList<Rule> rules;
    QSet<QString> ruleNames;
    // The first member's profiles are kept untagged; the loop adds the other members' profiles
    // after them.
    ProfileList profiles = profilesOf(first);
    SelectionList children;
    SharedList<Cost> costs;
    QStringList notes;
    NamedCounters counters;
    bool deployed = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Selection &member = *members[i];
        appendUniqueByName(categories, categoryNames, member.categories.value_or(std::vector<Category>()),
                           [](const Category &c) -> const QString & { return c.name; });
        appendUniqueByName(rules, ruleNames, member.rules.value_or(SharedList<Rule>()),
                           [](const Shared<Rule> &r) -> const QString & { return r->name; });
        if (i > 0) {
            for (const ProfilePtr &profile : profilesOf(member)) {
                // A profile named like its member keeps its name; every other profile from an
                // attached unit is tagged with the member name.
                profiles.push_back(profile->name == member.name ? profile : profile->copyWith([&](Profile &copy) {
                    copy.name = taggedName(profile->name, member);
                }));
            }
            const SelectionList &own = childrenOf(member);
            children.insert(children.end(), own.begin(), own.end());
        }
        const SharedList<Cost> &ownCosts = member.costs.value_or(SharedList<Cost>());
        costs.insert(costs.end(), ownCosts.begin(), ownCosts.end());
        if (member.notes && !member.notes->isEmpty())
            notes.append(member.name + u": "_s + *member.notes);
        if (member.counters) {
            // Counters are tagged per member, so equal counter names from different members stay
            // apart and the same tag adds up.
            for (const auto &[counter, value] : *member.counters) {
                const QString key = taggedName(counter, member);
                counters.insert(key, counters.value(key, 0) + value);
            }
        }
        deployed = deployed || member.isDeployed();
    }
    // The first member's children come after those of the attached units.
    const SelectionList &ownChildren = childrenOf(first);
    children.insert(children.end(), ownChildren.begin(), ownChildren.end());

    combined->categories = std::move(categories);
    combined->rules = std::move(rules);
    combined->profiles = std::move(profiles);
    combined->selections = std::move(children);
    combined->costs = std::move(costs);
    if (!notes.isEmpty())
        combined->notes = notes.join(u"\n\n"_s);
    if (!counters.isEmpty())
        combined->counters = std::move(counters);
    combined->deployed = deployed;
    // Records the group under the new pointer; membersOf and the profile and bearer lookups read
    // this record.
    entryFor(combined).members = members;
    return combined;
}

// Const, so it never creates an entry: a selection with no record answers as a group of one.
SelectionList RosterGrouping::membersOf(const SelectionPtr &selection) const
{
    const auto found = _cache.find(selection);
    if (found != _cache.end() && found->second.members)
        return *found->second.members;
    return {selection};
}

// Computed once per entry. The returned reference stays valid until clear() runs, or until a later
// entryFor call sheds this entry.
const GroupedProfiles &RosterGrouping::groupedProfilesFor(const SelectionPtr &selection)
{
    Entry &entry = entryFor(selection);
    if (!entry.groupedProfiles) {
        // A group of two or more merges with the first member as bodyguard.
        if (entry.members && entry.members->size() >= 2) {
            const SelectionList others(entry.members->begin() + 1, entry.members->end());
            entry.groupedProfiles = getMergedProfilesForAttachedGroup(*entry.members->front(), others);
        } else {
            entry.groupedProfiles = getAllProfilesGrouped(*selection);
        }
    }
    return *entry.groupedProfiles;
}

const QHash<QString, QString> &RosterGrouping::weaponBearersFor(const SelectionPtr &selection)
{
    Entry &entry = entryFor(selection);
    if (!entry.weaponBearers)
        entry.weaponBearers = weaponBearerLabels(membersOf(selection));
    return *entry.weaponBearers;
}

void RosterGrouping::clear()
{
    _cache.clear();
}

RosterGrouping::Entry &RosterGrouping::entryFor(const SelectionPtr &selection)
{
    // Shedding runs when the size reaches the threshold, which is then set to twice what remains,
    // but at least 256. For example, 256 entries shed down to 156 set a threshold of 312. The
    // selection being looked up survives shedding, since the caller also holds it.
    if (_cache.size() >= _shedThreshold) {
        shedDiscarded();
        _shedThreshold = std::max<std::size_t>(256, _cache.size() * 2);
    }
    return _cache[selection];
}

void RosterGrouping::shedDiscarded()
{
    // A combined selection holds its members: dropping it can leave them held by the cache alone.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (auto it = _cache.begin(); it != _cache.end();) {
            // A count of 1 means the map key is the only owner left.
            if (it->first.use_count() == 1) {
                it = _cache.erase(it);
                dropped = true;
            } else {
                ++it;
            }
        }
    }
}

// Returns at the first one-shot weapon; a selection of number 0 still allows 1.
qint64 RosterGrouping::maxWeaponCountForSelection(const Selection &selection)
{
    for (const ProfilePtr &profile : profilesOf(selection)) {
        if (isWeaponProfile(*profile) && InGameUsageStore::hasOneShotKeyword(*profile))
            return std::max<qint64>(selection.number, 1);
    }
    return 1;
}

qint64 RosterGrouping::usedWeaponCountForSelection(const InGameUsageStore &store, const Selection &selection,
                                                   const Selection &topLevelSelection)
{
    // Skips building weapon ids when no weapon use has been recorded.
    if (store.usedWeaponCounts.isEmpty())
        return 0;
    qint64 used = 0;
    for (const ProfilePtr &profile : profilesOf(selection)) {
        if (isWeaponProfile(*profile) && InGameUsageStore::hasOneShotKeyword(*profile))
            used += store.weaponUsedCount(InGameUsageStore::weaponId(selection, *profile, topLevelSelection));
    }
    return used;
}

// Any weapon profile counts here, not only one-shot ones, and descendants are not searched.
bool RosterGrouping::hasUsedWeapons(const InGameUsageStore &store, const Selection &selection,
                                    const Selection &topLevelSelection)
{
    if (store.usedWeaponCounts.isEmpty())
        return false;
    const ProfileList &profiles = profilesOf(selection);
    return std::any_of(profiles.begin(), profiles.end(), [&](const ProfilePtr &profile) {
        return isWeaponProfile(*profile)
               && store.weaponUsedCount(InGameUsageStore::weaponId(selection, *profile, topLevelSelection)) > 0;
    });
}

bool RosterGrouping::hasUsedAbilities(const InGameUsageStore &store, const Selection &selection,
                                      const Selection *topLevelSelection)
{
    if (store.usedAbilityCounts.isEmpty())
        return false;
    // The recursion passes the same top-level unit down, so ability ids of descendants are formed
    // against that unit.
    const Selection &top = topLevelSelection ? *topLevelSelection : selection;
    for (const ProfilePtr &profile : profilesOf(selection)) {
        if (isAbilityProfile(*profile)
            && store.abilityUsedCount(InGameUsageStore::abilityId(selection, *profile, top)) >= 1)
            return true;
    }
    const SelectionList &children = childrenOf(selection);
    return std::any_of(children.begin(), children.end(),
                       [&](const SelectionPtr &child) { return hasUsedAbilities(store, *child, &top); });
}

} // namespace kestrine
