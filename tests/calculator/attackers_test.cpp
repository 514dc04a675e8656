/*
 * Checks the rules of the calculator's attacker set: its cap of five units, unique ids, titles,
 * merging of weapon profiles across units, and the table deciding when two stored unit sources
 * mean the same unit. A local helper builds own-list attackers, so each test varies only the id,
 * name, weapons and counts.
 */
#include "calculator/mathhammer_attackers.h"

#include "grouping_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Builds an own-list attacker from a one-model unit selection; weapons and per-profile counts
// default to empty.
MathhammerAttacker unit(const QString &id, const QString &name, ProfileList weapons = {}, ProfileCounts counts = {})
{
    auto selection = test::selection(id, name, u"unit"_s, 1);
    return MathhammerAttacker(selection, MathhammerUnitSource::ownList, weapons, std::move(counts));
}

TEST(MathhammerAttackers, KeepsAtMostFiveUnitsWithDistinctIds)
{
    MathhammerAttackers set;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(set.add(unit(QString::number(i), u"U"_s + QString::number(i))));
    // A sixth distinct id is refused once five units are held, and a repeated id is refused even
    // with another name.
    EXPECT_FALSE(set.add(unit(u"5"_s, u"Sixth"_s)));
    EXPECT_EQ(set.length(), 5);

    MathhammerAttackers other;
    EXPECT_EQ(other.title(), QString());
    EXPECT_TRUE(other.add(unit(u"a"_s, u"Alpha"_s)));
    EXPECT_FALSE(other.add(unit(u"a"_s, u"Other content"_s)));
    // The only unit cannot be removed; the title names the first unit plus a count of the others,
    // as in Alpha + 2 more.
    EXPECT_FALSE(other.remove(u"a"_s)) << "the last unit stays";
    EXPECT_EQ(other.title(), u"Alpha");
    other.add(unit(u"b"_s, u"Beta"_s));
    other.add(unit(u"c"_s, u"Gamma"_s));
    EXPECT_EQ(other.title(), u"Alpha + 2 more");
    EXPECT_EQ(other.allNames(), u"Alpha, Beta, Gamma");
    EXPECT_FALSE(other.remove(u"zzz"_s));
    EXPECT_TRUE(other.remove(u"b"_s));
    EXPECT_FALSE(other.contains(u"b"_s));

    std::vector<MathhammerAttacker> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(unit(QString::number(i), u"N"_s));
    // Eight entries with id 0 repeated at position 1: replaceAll drops the repeat before keeping
    // five, so position 1 holds id 1.
    seven.insert(seven.begin() + 1, unit(u"0"_s, u"Repeat"_s));
    other.replaceAll(seven);
    ASSERT_EQ(other.length(), 5);
    EXPECT_EQ(other.units()[1].id(), u"1") << "the repeated id is dropped";
}

TEST(MathhammerAttackers, SharedProfilesAppearOnceAndCountsAdd)
{
    const ProfilePtr bolter = test::weapon(u"Bolt rifle"_s, u"24\""_s);
    const ProfilePtr sameBolter = test::weapon(u"Bolt rifle"_s, u"24\""_s);
    const ProfilePtr sword = test::weapon(u"Power sword"_s, u"Melee"_s);
    const QString bolterKey = profileKey(*bolter);
    MathhammerAttackers set;
    // Both bolter objects share one profile key, so the set lists it once, keeps the first unit's
    // object and adds counts, 5 plus 4 giving 9; unit a's two entries merge too.
    set.add(unit(u"a"_s, u"A"_s, {bolter, sameBolter}, {{bolterKey, 5}}));
    set.add(unit(u"b"_s, u"B"_s, {sameBolter, sword}, {{bolterKey, 4}, {profileKey(*sword), 1}}));
    const ProfileList weapons = set.weaponProfiles();
    ASSERT_EQ(weapons.size(), 2u);
    EXPECT_EQ(weapons[0], bolter) << "the first unit's profile object";
    EXPECT_EQ(set.profileCounts().value(bolterKey), 9);
    EXPECT_EQ(set.units()[0].weapons().size(), 1u);

    // Built from empty grouped profiles, the attacker has no weapons or counts, and its only
    // member is its own selection.
    const MathhammerAttacker bare = MathhammerAttacker::fromGrouped(test::selection(u"x"_s, u"X"_s, u"unit"_s, 1),
                                                                    GroupedProfiles{}, {}, MathhammerUnitSource::reference);
    EXPECT_TRUE(bare.weapons().empty());
    EXPECT_TRUE(bare.counts().isEmpty());
    ASSERT_EQ(bare.members().size(), 1u);
    EXPECT_EQ(bare.members()[0], bare.selection());
}

TEST(MathhammerUnitSourceMaps, SameUnitTable)
{
    struct Case
    {
        const char *name;
        Json a;
        Json b;
        bool same;
    };
    const Json l1{{"kind", "reference"}, {"unitId", "L1"}};
    const Json l2{{"kind", "reference"}, {"unitId", "L2"}};
    // Sources match only with equal kind and ids; a model count on one side alone still matches,
    // points are ignored, leader order matters, and own-list sources without ids or non-map values
    // never match.
    const std::vector<Case> cases{
        {"own and opponent", {{"kind", "ownList"}, {"selectionId", "x"}}, {{"kind", "opponentList"}, {"selectionId", "x"}}, false},
        {"same own", {{"kind", "ownList"}, {"selectionId", "x"}}, {{"kind", "ownList"}, {"selectionId", "x"}}, true},
        {"own without ids", {{"kind", "ownList"}}, {{"kind", "ownList"}}, false},
        {"size on one side", {{"kind", "reference"}, {"unitId", "u"}, {"models", 5}}, {{"kind", "reference"}, {"unitId", "u"}}, true},
        {"different sizes", {{"kind", "reference"}, {"unitId", "u"}, {"models", 5}}, {{"kind", "reference"}, {"unitId", "u"}, {"models", 10}}, false},
        {"points ignored", {{"kind", "reference"}, {"unitId", "u"}, {"points", 1}}, {{"kind", "reference"}, {"unitId", "u"}, {"points", 2}}, true},
        {"leader order", {{"kind", "reference"}, {"unitId", "u"}, {"leaders", {l1, l2}}}, {{"kind", "reference"}, {"unitId", "u"}, {"leaders", {l2, l1}}}, false},
        {"same leaders", {{"kind", "reference"}, {"unitId", "u"}, {"leaders", {l1}}}, {{"kind", "reference"}, {"unitId", "u"}, {"leaders", {l1}}}, true},
        {"not a map", Json("ownList"), {{"kind", "ownList"}, {"selectionId", "x"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameMathhammerUnitSource(c.a, c.b), c.same);
    }
}

} // namespace
} // namespace kestrine
