/*
 * Tests MathhammerLoadout, which splits selections into groups of models that carry the same
 * weapons, then works out how many of each weapon fire. of() takes selections and an id prefix and
 * returns groups with an id, a model count and a carried count per weapon key. firing() takes the
 * requested counts, the models left per group, and ranged and pistol flags. It returns reduced
 * counts, plus which units dropped a weapon and which weapon replaced another. The helpers build
 * ranged and melee profiles, and upgrade selections that each carry one weapon.
 */
#include "calculator/mathhammer_loadout.h"

#include "grouping_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

ProfilePtr gun(const QString &name, const QString &range, const QString &keywords = u"-"_s)
{
    // A ranged profile whose keywords default to "-", meaning none.
    return test::weapon(name, range, u"1"_s, keywords);
}

// A profile of type Melee Weapons with Range "Melee", which the loadout treats as a close-combat
// weapon.
ProfilePtr melee(const QString &name, const QString &a, const QString &ws, const QString &s, const QString &ap,
                 const QString &d, const QString &keywords = u"-"_s)
{
    return test::profile(name, u"Melee Weapons"_s,
                         {{u"Range"_s, u"Melee"_s}, {u"A"_s, a}, {u"WS"_s, ws}, {u"S"_s, s}, {u"AP"_s, ap}, {u"D"_s, d},
                          {u"Keywords"_s, keywords}});
}

SelectionPtr upgrade(const QString &id, qint64 number, ProfilePtr weapon)
{
    // The upgrade takes its name from the weapon, and number is how many of the stack carry it.
    return test::selection(id, weapon->name, u"upgrade"_s, number, {weapon});
}

TEST(MathhammerLoadout, ShiftedOptionsSplitAStackIntoGroups)
{
    // The worked example: 5 models with a bolt weapon each and 2 flamers on the first two.
    const ProfilePtr bolt = gun(u"Bolt"_s, u"24\""_s);
    const ProfilePtr flamer = gun(u"Flamer"_s, u"12\""_s);
    // Five Marines, all with a bolt weapon and two with a flamer, give two groups: 2 models with
    // both weapons and 3 with only the bolt.
    auto stack = test::selection(u"m"_s, u"Marine"_s, u"model"_s, 5, {},
                                 {upgrade(u"b"_s, 5, bolt), upgrade(u"f"_s, 2, flamer)});
    const MathhammerLoadout loadout = MathhammerLoadout::of({stack}, u"u|"_s);
    ASSERT_EQ(loadout.groups.size(), 2u);
    // A group id is the prefix, the selection id, "#" and the group's index: "u|" + "m" + "#0".
    EXPECT_EQ(loadout.groups[0].id, u"u|m#0");
    EXPECT_EQ(loadout.groups[0].models, 2);
    EXPECT_DOUBLE_EQ(loadout.groups[0].weapons.value(profileKey(*bolt)), 2);
    EXPECT_DOUBLE_EQ(loadout.groups[0].weapons.value(profileKey(*flamer)), 2);
    EXPECT_EQ(loadout.groups[1].models, 3);
    EXPECT_DOUBLE_EQ(loadout.groups[1].weapons.value(profileKey(*bolt)), 3);
    EXPECT_FALSE(loadout.groups[1].weapons.contains(profileKey(*flamer)));
    EXPECT_DOUBLE_EQ(loadout.carried(profileKey(*bolt)), 5);

    // 2 of the 3 plain models left: a weapon carried 5 times with count 5 fires 2 + 2 times.
    MathhammerFiringInputs inputs;
    // The "unknown" key belongs to no group, so firing() must pass its count through unchanged.
    inputs.counts = {{profileKey(*bolt), 5}, {profileKey(*flamer), 2}, {u"unknown"_s, 7}};
    // Group u|m#1 has 3 models and 1 is left. The bolt then fires 2 from group 0 plus 1 from group
    // 1, which makes 3.
    inputs.modelsLeft = {{u"u|m#1"_s, 1}};
    const MathhammerFiring firing = loadout.firing(inputs);
    EXPECT_EQ(firing.counts.value(profileKey(*bolt)), 3);
    EXPECT_EQ(firing.counts.value(profileKey(*flamer)), 2);
    EXPECT_EQ(firing.counts.value(u"unknown"_s), 7) << "a weapon no group carries keeps its count";
    // -3 is raised to 0, so group 0 fires nothing and the flamer drops to 0. 99 is capped at the
    // group's 3 models, so the bolt fires 0 + 3 = 3.
    inputs.modelsLeft = {{u"u|m#0"_s, -3}, {u"u|m#1"_s, 99}};
    EXPECT_EQ(loadout.firing(inputs).counts.value(profileKey(*flamer)), 0);
    EXPECT_EQ(loadout.firing(inputs).counts.value(profileKey(*bolt)), 3);
}

TEST(MathhammerLoadout, UnitsWithoutModelsAndEmptyStacks)
{
    const ProfilePtr cannon = gun(u"Cannon"_s, u"36\""_s);
    // A unit-type selection with its own profiles forms one group with id suffix "#unit" and 1
    // model.
    auto unit = test::selection(u"t"_s, u"Tank"_s, u"unit"_s, 1, {cannon});
    // A model stack of 0 models and a unit without weapons add no group.
    auto dead = test::selection(u"d"_s, u"Gone"_s, u"model"_s, 0, {}, {upgrade(u"x"_s, 1, cannon)});
    auto bare = test::selection(u"n"_s, u"Nothing"_s, u"unit"_s, 1);
    const MathhammerLoadout loadout = MathhammerLoadout::of({unit, dead, bare}, u"p|"_s);
    ASSERT_EQ(loadout.groups.size(), 1u);
    EXPECT_EQ(loadout.groups[0].id, u"p|t#unit");
    EXPECT_EQ(loadout.groups[0].models, 1);
    EXPECT_DOUBLE_EQ(loadout.groups[0].weapons.value(profileKey(*cannon)), 1);
}

TEST(MathhammerLoadout, PistolsAndMeleeChoices)
{
    const ProfilePtr pistol = gun(u"Pistol"_s, u"12\""_s, u"Pistol"_s);
    const ProfilePtr rifle = gun(u"Rifle"_s, u"24\""_s);
    const ProfilePtr first = melee(u"➤ Blade - strike"_s, u"2"_s, u"3+"_s, u"4"_s, u"-1"_s, u"1"_s);
    const ProfilePtr second = melee(u"Axe"_s, u"2"_s, u"3+"_s, u"4"_s, u"-1"_s, u"1"_s);
    const ProfilePtr extra = melee(u"Claw"_s, u"1"_s, u"4+"_s, u"4"_s, u"0"_s, u"1"_s, u"Extra Attacks"_s);
    auto trooper = test::selection(u"a"_s, u"Trooper"_s, u"model"_s, 2, {},
                                   {upgrade(u"p"_s, 2, pistol), upgrade(u"r"_s, 2, rifle), upgrade(u"b"_s, 2, first),
                                    upgrade(u"x"_s, 2, second), upgrade(u"c"_s, 2, extra)});
    auto walker = test::selection(u"w"_s, u"Walker"_s, u"model"_s, 1, {},
                                  {upgrade(u"wp"_s, 1, pistol), upgrade(u"wr"_s, 1, rifle)});
    // The category name is padded with spaces, yet the walker's group is still marked exempt.
    walker->categories = std::vector<Category>{Category{false, {}, {}, u" Vehicle "_s, {}, {}}};
    const MathhammerLoadout loadout = MathhammerLoadout::of({trooper, walker}, u"u|"_s);
    EXPECT_TRUE(loadout.groups[1].exempt);
    // With no predicate there is a pistol choice; a predicate that rejects the pistol key leaves
    // none.
    EXPECT_TRUE(loadout.hasPistolChoice({}));
    EXPECT_FALSE(loadout.hasPistolChoice([&](const QString &key) { return key != profileKey(*pistol); }));

    MathhammerFiringInputs inputs;
    inputs.counts = {{profileKey(*pistol), 3}, {profileKey(*rifle), 3}, {profileKey(*first), 2},
                     {profileKey(*second), 2}, {profileKey(*extra), 2}};
    const MathhammerFiring guns = loadout.firing(inputs);
    // The 2 troopers fire their rifles and drop their pistols, while the exempt walker fires both.
    // That gives pistol 1 and rifle 2 + 1 = 3, and droppedBy names "Trooper x2".
    EXPECT_EQ(guns.counts.value(profileKey(*pistol)), 1) << "only the walker fires both";
    EXPECT_EQ(guns.counts.value(profileKey(*rifle)), 3);
    EXPECT_EQ(guns.droppedBy.value(profileKey(*pistol)), QStringList{u"Trooper x2"_s});
    inputs.firePistols = true;
    // With pistols chosen, the troopers give up their rifles, and only the walker's 1 rifle fires.
    EXPECT_EQ(loadout.firing(inputs).counts.value(profileKey(*rifle)), 1);

    inputs.ranged = false;
    const MathhammerFiring fight = loadout.firing(inputs);
    // Both melee profiles score the same, so the one listed first fights. replacedBy gives its
    // name without the leading marker.
    EXPECT_EQ(fight.counts.value(profileKey(*first)), 2) << "equal scores: the first fights";
    EXPECT_EQ(fight.counts.value(profileKey(*second)), 0);
    // The Extra Attacks weapon is not part of the choice and fights as well.
    EXPECT_EQ(fight.counts.value(profileKey(*extra)), 2) << "extra attacks fight besides";
    EXPECT_EQ(fight.replacedBy.value(profileKey(*second)), u"Blade - strike");
}

TEST(MathhammerLoadout, MeleeScoreAndAverages)
{
    // Worked out as 2 attacks × 4/6 hits (3+) × 2/6 wounds × 3/6 unsaved at AP -1 × 1 damage =
    // 0.2222.
    EXPECT_NEAR(MathhammerLoadout::meleeScore(*melee(u"S"_s, u"2"_s, u"3+"_s, u"4"_s, u"-1"_s, u"1"_s)), 0.2222222, 1e-6);
    const ProfilePtr bare = test::profile(u"Bare"_s, u"Melee Weapons"_s, {{u"Range"_s, u"Melee"_s}, {u"A"_s, u"6"_s}});
    EXPECT_NEAR(MathhammerLoadout::meleeScore(*bare), 6 * 1.0 * 2 / 6.0 * 2 / 6.0 * 1, 1e-9)
        << "no WS hits always, no S counts as 4";
    struct Case
    {
        const char *text;
        double average;
    };
    // "D6" averages 3.5 and "2D3+1" averages 2 × 2 + 1 = 5. Spaces and a lower-case d are
    // accepted. "x12y" reads as 12, and "-" counts as 1.
    for (const Case &c : {Case{"D6", 3.5}, Case{"2D3+1", 5}, Case{" d 6 + 2 ", 5.5}, Case{"D6-1", 2.5}, Case{"2D6 - 3", 4},
                          Case{"3", 3}, Case{"x12y", 12}, Case{"-", 1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(MathhammerLoadout::average(QString::fromUtf8(c.text)), c.average);
    }
    // The Close-Quarters keyword is found even when it follows another keyword.
    EXPECT_TRUE(MathhammerLoadout::isCloseQuarters(*gun(u"Q"_s, u"6\""_s, u"Assault, Close-Quarters"_s)));
    // A profile of type "Weapons" with no characteristics is not ranged.
    EXPECT_FALSE(MathhammerLoadout::isRanged(*test::profile(u"N"_s, u"Weapons"_s)));
}

} // namespace
} // namespace kestrine
