/*
 * Checks the profile grouping used by the viewer. getAllProfilesGrouped splits a unit's profiles
 * into unit statlines, weapons and other profiles, with counts keyed by profileKey.
 * sortWeaponProfilesByRange and sortOtherProfiles order those lists.
 * getMergedProfilesForAttachedGroup folds leaders into a bodyguard's grouping.
 * getModelCountBreakdown and getAllNestedRules walk a selection tree. Most tests run a table of
 * cases and stream each case's description into the failure output.
 */
#include "grouping_fixture.h"

#include "viewer/profile_grouping.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace test;

// Counts are looked up by profileKey, so a freshly built profile with the same fields finds the
// same count. For example, a new statline("Sergeant") matches the one in the tree.
qint64 countOf(const GroupedProfiles &grouped, const ProfilePtr &profile)
{
    return grouped.count(profileKey(*profile));
}

TEST(ProfileGrouping, StatlineCountsFollowTheModelsBehindThem)
{
    struct Model
    {
        QString name;
        qint64 number;
    };
    struct Case
    {
        const char *what;
        QStringList statlines;
        std::vector<Model> models;
        std::vector<qint64> expected;
    };
    // Each case traced: in the first, "Intercessor Sergeant" (1) and "Intercessor" (4) both match
    // the single statline, for 5. In the second, the longer statline claims the Sergeant, so the
    // counts are 4 and 1. In the third, "Terminators" matches "Terminator". In the fourth, the
    // Sergeant matches nothing, while the unmatched "Loader" still shows 1. In the fifth,
    // lowercase "scout" does not match "Scout", which also shows 1.
    const std::vector<Case> cases = {
        {"one statline counts every model", {u"Intercessor"_qs}, {{u"Intercessor Sergeant"_qs, 1}, {u"Intercessor"_qs, 4}}, {5}},
        {"longest matching statline wins",
         {u"Intercessor"_qs, u"Intercessor Sergeant"_qs},
         {{u"Intercessor Sergeant"_qs, 1}, {u"Intercessor"_qs, 4}},
         {4, 1}},
        {"a plural model name matches", {u"Terminator"_qs, u"Captain"_qs}, {{u"Terminators"_qs, 4}, {u"Captain"_qs, 1}}, {4, 1}},
        {"an unmatched model counts nowhere", {u"Gunner"_qs, u"Loader"_qs}, {{u"Gunner"_qs, 2}, {u"Sergeant"_qs, 1}}, {2, 1}},
        {"matching is case-sensitive", {u"Scout"_qs, u"Sergeant"_qs}, {{u"scout"_qs, 4}, {u"Sergeant"_qs, 1}}, {1, 1}},
    };
    for (const Case &c : cases) {
        ProfileList statlines;
        for (const QString &name : c.statlines)
            statlines.push_back(statline(name));
        SelectionList models;
        for (const Model &m : c.models)
            models.push_back(selection(m.name, m.name, u"model"_qs, m.number));
        // Models sit under an upgrade wrapper too: non-model children are walked through.
        const auto wrapper = selection(u"w"_qs, u"Wrapper"_qs, u"upgrade"_qs, 1, {}, models);
        const auto unit = selection(u"u"_qs, u"Squad"_qs, u"unit"_qs, 1, statlines, {wrapper});
        const GroupedProfiles grouped = getAllProfilesGrouped(*unit);
        // Every statline stays in the unit list, including ones that no model matches.
        ASSERT_EQ(grouped.unit.size(), c.statlines.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(countOf(grouped, statlines[i]), c.expected[i]) << c.what << " #" << i;
    }
}

TEST(ProfileGrouping, StatlinesOfModelSelectionsAndWeaponCounts)
{
    // A model child with a statline of its own counts itself, by name from the breakdown.
    const auto pistol = weapon(u"Bolt pistol"_qs, u"12\""_qs);
    // The Sergeant and the Troopers carry the same pistol profile object alongside their own
    // statlines.
    const auto sergeant = selection(u"s"_qs, u"Sergeant"_qs, u"model"_qs, 1, {statline(u"Sergeant"_qs), pistol});
    const auto troopers = selection(u"t"_qs, u"Trooper"_qs, u"model"_qs, 4, {statline(u"Trooper"_qs), pistol});
    const auto unit = selection(u"u"_qs, u"Squad"_qs, u"unit"_qs, 1, {}, {sergeant, troopers});
    const GroupedProfiles grouped = getAllProfilesGrouped(*unit);
    EXPECT_EQ(namesOf(grouped.unit), (QStringList{u"Sergeant"_qs, u"Trooper"_qs}));
    EXPECT_EQ(countOf(grouped, statline(u"Sergeant"_qs)), 1);
    EXPECT_EQ(countOf(grouped, statline(u"Trooper"_qs)), 4);
    // The same weapon on two selections: listed twice, counted by the carrying numbers.
    EXPECT_EQ(namesOf(grouped.weapons), (QStringList{u"Bolt pistol"_qs, u"Bolt pistol"_qs}));
    // The pistol count is 1 carried by the Sergeant plus 4 carried by the Troopers.
    EXPECT_EQ(countOf(grouped, pistol), 5);
    EXPECT_TRUE(grouped.other.empty());
}

TEST(ProfileGrouping, InvulnerableSavesAndAttachmentMarkers)
{
    const auto plain = ability(u"Invulnerable Save"_qs, u"4+"_qs);
    const auto starred = ability(u"Invulnerable Save*"_qs, u"4+ against ranged"_qs);
    const auto leader = ability(u"Leader"_qs, u"This model can be attached"_qs);
    const auto other = ability(u"Rites of Battle"_qs);
    // The captain's statline carries either an unconditional "4+" or a conditional "4+*". The
    // unconditional value removes both invulnerable-save abilities from the other profiles. The
    // Leader ability is absent in both cases.
    for (const bool unconditional : {false, true}) {
        const auto unit = selection(u"c"_qs, u"Captain"_qs, u"model"_qs, 1,
                                    {statline(u"Captain"_qs, unconditional ? u"4+"_qs : u"4+*"_qs), plain, starred, leader, other});
        const GroupedProfiles grouped = getAllProfilesGrouped(*unit);
        if (unconditional) {
            EXPECT_EQ(namesOf(grouped.other), QStringList{u"Rites of Battle"_qs});
            continue;
        }
        // In the conditional case, the plain save is replaced by a copy that keeps the original id
        // but has a single empty Description. The starred ability stays as the same object.
        ASSERT_EQ(namesOf(grouped.other), (QStringList{u"Invulnerable Save"_qs, u"Invulnerable Save*"_qs, u"Rites of Battle"_qs}));
        const Profile &shown = *grouped.other[0];
        ASSERT_EQ(shown.characteristics.size(), 1u);
        EXPECT_EQ(shown.characteristics[0].name, u"Description");
        EXPECT_TRUE(shown.characteristics[0].value.isEmpty());
        EXPECT_EQ(shown.id, plain->id);
        EXPECT_EQ(grouped.other[1], starred);
        // Only the statline is counted; other profiles of a single unit get no count entries.
        EXPECT_TRUE(grouped.counts.contains(profileKey(*statline(u"Captain"_qs, u"4+*"_qs))));
        EXPECT_EQ(grouped.counts.size(), 1) << "no counts for other profiles of a single unit";
    }
}

TEST(ProfileGrouping, WeaponOrder)
{
    struct Case
    {
        const char *what;
        std::vector<ProfilePtr> input;
        QStringList expected;
    };
    const auto noRange = profile(u"Psychic"_qs, u"Weapon"_qs, {{u"A"_qs, u"1"_qs}});
    // Ranges compare as text, so "12\"" < "24\"" < "6\"", with Melee after all of them and a
    // missing range after Melee. Profiles named "X - mode" stay together. A group sorts by its
    // shortest range: the grenade group's "12\"" puts it before the Carbine's "18\"". Within a
    // group, krak's 1 attack comes before frag's D3, an unreadable "*" comes last, and equal keys
    // keep their input order.
    const std::vector<Case> cases = {
        {"ranges compare as text",
         {weapon(u"Melta"_qs, u"6\""_qs), weapon(u"Fist"_qs, u"Melee"_qs), weapon(u"Rifle"_qs, u"24\""_qs),
          weapon(u"Pistol"_qs, u"12\""_qs)},
         {u"Pistol"_qs, u"Rifle"_qs, u"Melta"_qs, u"Fist"_qs}},
        {"no range sorts after melee", {noRange, weapon(u"Fist"_qs, u"Melee"_qs)}, {u"Fist"_qs, u"Psychic"_qs}},
        {"modes stay together by average attacks",
         {weapon(u"Plasma pistol - supercharge"_qs, u"12\""_qs, u"2"_qs), weapon(u"Bolt rifle"_qs, u"18\""_qs),
          weapon(u"Plasma pistol - standard"_qs, u"12\""_qs, u"1"_qs)},
         {u"Plasma pistol - standard"_qs, u"Plasma pistol - supercharge"_qs, u"Bolt rifle"_qs}},
        {"a group sorts by its shortest range",
         {weapon(u"Grenade launcher - krak"_qs, u"24\""_qs, u"1"_qs), weapon(u"Carbine"_qs, u"18\""_qs),
          weapon(u"Grenade launcher - frag"_qs, u"12\""_qs, u"D3"_qs)},
         {u"Grenade launcher - krak"_qs, u"Grenade launcher - frag"_qs, u"Carbine"_qs}},
        {"an unreadable attacks value sorts last in its group, equal keys keep input order",
         {weapon(u"Gun - b"_qs, u"12\""_qs, u"*"_qs), weapon(u"Gun - a"_qs, u"12\""_qs, u"2"_qs),
          weapon(u"Gun - c"_qs, u"12\""_qs, u"2"_qs)},
         {u"Gun - a"_qs, u"Gun - c"_qs, u"Gun - b"_qs}},
    };
    for (const Case &c : cases) {
        ProfileList weapons = c.input;
        sortWeaponProfilesByRange(weapons);
        EXPECT_EQ(namesOf(weapons), c.expected) << c.what;
    }
}

TEST(ProfileGrouping, OrderOfOtherProfiles)
{
    struct Case
    {
        const char *what;
        std::vector<ProfilePtr> input;
        QStringList expected;
    };
    // The first case orders invulnerable saves first, then plain abilities, then Leader, then
    // Damaged. The "Oath" pair shares the id "id-Oath", so only one is kept. In the last case, the
    // "Abilities" profile named "Psychic Power" pulls the "Psychic Power"-typed profile directly
    // after it. The Auras and Wargear sections follow the plain ability, ordered by type name.
    const std::vector<Case> cases = {
        {"priorities",
         {ability(u"Damaged: 1-5 wounds"_qs), ability(u"Leader"_qs), ability(u"Oath"_qs), ability(u"Invulnerable Save"_qs)},
         {u"Invulnerable Save"_qs, u"Oath"_qs, u"Leader"_qs, u"Damaged: 1-5 wounds"_qs}},
        {"by name within a priority", {ability(u"Zeal"_qs), ability(u"Aegis"_qs)}, {u"Aegis"_qs, u"Zeal"_qs}},
        {"one profile per id",
         {ability(u"Oath"_qs, u"a"_qs), ability(u"Oath"_qs, u"b"_qs), ability(u"Zeal"_qs, u"z"_qs, u"Abilities"_qs)},
         {u"Oath"_qs, u"Zeal"_qs}},
        {"a section heading takes its profiles, other sections go last by type",
         {profile(u"Ward"_qs, u"Wargear"_qs), profile(u"Psychic Power"_qs, u"Abilities"_qs),
          profile(u"Smite"_qs, u"Psychic Power"_qs), profile(u"Aura"_qs, u"Auras"_qs), ability(u"Bless"_qs)},
         {u"Psychic Power"_qs, u"Smite"_qs, u"Bless"_qs, u"Aura"_qs, u"Ward"_qs}},
    };
    for (const Case &c : cases) {
        ProfileList others = c.input;
        sortOtherProfiles(others);
        EXPECT_EQ(namesOf(others), c.expected) << c.what;
    }
}

TEST(ProfileGrouping, MergingAnAttachedGroup)
{
    const auto bolter = weapon(u"Bolt pistol"_qs, u"12\""_qs);
    const auto sword = weapon(u"Power sword"_qs, u"Melee"_qs);
    const auto squad = selection(u"sq"_qs, u"Squad"_qs, u"unit"_qs, 1, {statline(u"Marine"_qs), ability(u"Oath"_qs)},
                                 {selection(u"m"_qs, u"Marine"_qs, u"model"_qs, 5, {bolter})});
    const auto captain = selection(u"c"_qs, u"Captain"_qs, u"model"_qs, 1,
                                   {statline(u"Captain"_qs), bolter, sword, ability(u"Rites"_qs), ability(u"Captain"_qs),
                                    ability(u"Leader"_qs)});
    const auto ancient = selection(u"a"_qs, u"Ancient"_qs, u"model"_qs, 1, {statline(u"Ancient"_qs), bolter, ability(u"Oath"_qs)});

    // With no leaders, the result is just the squad's own grouping.
    EXPECT_EQ(namesOf(getMergedProfilesForAttachedGroup(*squad, {}).other), QStringList{u"Oath"_qs});
    const GroupedProfiles merged = getMergedProfilesForAttachedGroup(*squad, {captain, ancient});
    // Statlines appear in order: the bodyguard's first, then each leader's.
    EXPECT_EQ(namesOf(merged.unit), (QStringList{u"Marine"_qs, u"Captain"_qs, u"Ancient"_qs}));
    // Unlike the single-unit grouping, where one pistol on two selections was listed twice, here
    // the shared bolter is listed once.
    EXPECT_EQ(namesOf(merged.weapons), (QStringList{u"Bolt pistol"_qs, u"Power sword"_qs}));
    // Bolter count is 5 Marines plus the Captain plus the Ancient, for 7; the sword is carried
    // only by the Captain.
    EXPECT_EQ(countOf(merged, bolter), 7);
    EXPECT_EQ(countOf(merged, sword), 1);
    // The ancient's "Oath" is the bodyguard's ability (same id): it is listed once.
    EXPECT_EQ(namesOf(merged.other), (QStringList{u"Captain"_qs, u"Oath"_qs, u"Rites (Captain)"_qs}));
    const ProfilePtr rites = merged.other[2];
    // The renamed copy keeps the original profile id.
    EXPECT_EQ(rites->id, u"id-Rites");
    EXPECT_EQ(merged.count(profileKey(*rites)), 1);
    EXPECT_EQ(merged.count(profileKey(*ability(u"Oath"_qs))), 0) << "the bodyguard's own abilities stay uncounted";
}

TEST(ProfileGrouping, ModelCountBreakdownAndNestedRules)
{
    const auto unit = selection(u"u"_qs, u"Squad"_qs, u"unit"_qs, 1, {},
                                {selection(u"s"_qs, u"Sergeant"_qs, u"model"_qs, 1,
                                           {}, {selection(u"g"_qs, u"Grenades"_qs, u"upgrade"_qs, 1)}),
                                 selection(u"m"_qs, u"Marine"_qs, u"model"_qs, 4),
                                 selection(u"s2"_qs, u"Sergeant"_qs, u"model"_qs, 2)});
    const NamedCounters breakdown = getModelCountBreakdown(*unit);
    // The two Sergeant entries, of 1 and 2, give 2 rather than 3. The Grenades upgrade nested
    // under the first Sergeant is counted too.
    EXPECT_EQ(breakdown, (NamedCounters{{u"Sergeant"_qs, 2}, {u"Grenades"_qs, 1}, {u"Marine"_qs, 4}}));
    // A model selection without children counts only itself.
    EXPECT_EQ(getModelCountBreakdown(*selection(u"c"_qs, u"Captain"_qs, u"model"_qs, 1)), (NamedCounters{{u"Captain"_qs, 1}}));

    // Rules are placed on the unit, on its second child (Marine), and on the Grenades upgrade
    // under its first child.
    unit->rules = SharedList<Rule>{std::make_shared<Rule>(u"1"_qs, u"Oath"_qs, u""_qs, false)};
    (*unit->selections)[1]->rules = SharedList<Rule>{std::make_shared<Rule>(u"2"_qs, u"Deep Strike"_qs, u""_qs, false)};
    (*(*unit->selections)[0]->selections)[0]->rules =
        SharedList<Rule>{std::make_shared<Rule>(u"3"_qs, u"Grenades"_qs, u""_qs, false)};
    QStringList names;
    for (const auto &rule : getAllNestedRules(*unit))
        names.append(rule->name);
    // The unit's own rule comes first. Then the children are walked depth-first in order, so the
    // Grenades under child 0 come before Deep Strike on child 1.
    EXPECT_EQ(names, (QStringList{u"Oath"_qs, u"Grenades"_qs, u"Deep Strike"_qs}));
}

} // namespace
} // namespace kestrine
