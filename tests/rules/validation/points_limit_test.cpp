/*
 * Tests how a list's points limit is found and shown. For `tenth` lists the limit is read from the
 * children of a "Battle Size" pick. For `quorvane` lists it comes from the list's stored cost
 * limits. It also covers building roster limits from a game system's cost types and syncing them
 * onto a list. Small helpers build forces, lists and game systems in memory, so each case sets
 * only the fields the limit code reads.
 */
#include "rules/validation/points_limit.h"
#include "rules/validation/points_cost.h"

#include "test_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::addChild;
using test::makeSelection;

// `tenth` and `quorvane` are the two game system ids that ForListFollowsTheProfileSource tells
// apart: the Battle Size pick sets the limit for the first, and the stored cost limits set it for
// the second.
const QString tenth = QStringLiteral("sys-352e-adc2-7639-d6a9");
const QString quorvane = QStringLiteral("quorvane");

// Builds one force whose only selection is named pickName, with one child per name; each child's
// id, entry id and name are all that name. The pick's name is a parameter so a test can show that
// a pick with another name is not read.
ForceList battleSizeForces(const QStringList &childNames, const QString &pickName = u"Battle Size"_qs)
{
    auto pick = makeSelection(u"bs"_qs, u"bs"_qs);
    pick->name = pickName;
    for (const QString &name : childNames) {
        auto child = makeSelection(name, name);
        child->name = name;
        addChild(*pick, child);
    }
    auto force = std::make_shared<Force>();
    force->selections = {pick};
    return {force};
}

ArmyList listOf(const QString &gameSystemId, ForceList forces, std::vector<CostLimit> limits = {})
{
    ArmyList::Fields fields;
    fields.gameSystemId = gameSystemId;
    fields.forces = std::move(forces);
    fields.costLimits = std::move(limits);
    return ArmyList(std::move(fields));
}

// Type ids are "ct-1", "ct-2", ... in input order, so a test can tell which of two types with the
// same name was chosen.
Shared<GameSystem> systemWith(std::vector<std::pair<QString, std::optional<double>>> types)
{
    auto system = std::make_shared<GameSystem>();
    int index = 0;
    for (const auto &[name, limit] : types) {
        auto type = std::make_shared<CostType>();
        type->id = u"ct-"_qs + QString::number(++index);
        type->name = name;
        type->defaultCostLimit = limit;
        system->costTypes.push_back(type);
    }
    return system;
}

TEST(PointsLimitTest, BattleSizeChildNamesCarryTheLimit)
{
    const struct
    {
        QStringList children;
        std::optional<qint64> limit;
    } cases[] = {
        {{u"Strike Force (2,000 Point limit)"_qs}, 2000},
        {{u"Incursion (1000 points)"_qs}, 1000},
        {{u"Onslaught ( 3,000 POINTS)"_qs}, 3000},
        {{u"No number here"_qs, u"Combat Patrol (500 Point limit)"_qs}, 500},
        {{u"Odd (,, points)"_qs, u"Incursion (1000 points)"_qs}, std::nullopt},
        {{u"Strike Force 2000 points"_qs}, std::nullopt},
        {{}, std::nullopt},
    };
    // The cases show the rules. The number sits in parentheses with "point", "points" or "POINTS"
    // after it, and commas in it are dropped. A child without a number is passed over. A
    // parenthesized part holding only commas gives no limit even with a readable child after it. A
    // text without parentheses gives none, and so do no children.
    for (const auto &c : cases)
        EXPECT_EQ(BattleSizePoints::limitFor(battleSizeForces(c.children)), c.limit) << c.children.join(u'|').toStdString();

    // The same child under a pick named "Size" gives nothing, and a Battle Size pick that has the
    // number in its own name but no children gives nothing.
    EXPECT_EQ(BattleSizePoints::limitFor(battleSizeForces({u"Strike Force (2,000 Point limit)"_qs}, u"Size"_qs)),
              std::nullopt);
    EXPECT_EQ(BattleSizePoints::limitFor(battleSizeForces({}, u"Battle Size (2000 points)"_qs)), std::nullopt);

    // Two forces whose picks disagree: the first force's 1000 wins over the second's 2000.
    ForceList two = battleSizeForces({u"Incursion (1000 points)"_qs});
    const ForceList second = battleSizeForces({u"Strike Force (2,000 Point limit)"_qs});
    two.push_back(second.front());
    EXPECT_EQ(BattleSizePoints::limitFor(two), 1000);
}

TEST(PointsLimitTest, ForListFollowsTheProfileSource)
{
    const std::vector<CostLimit> stored{{u"id"_qs, u"pts"_qs, u"1500"_qs}};
    // With the same stored 1500, the `tenth` list takes 1000 from its pick and the `quorvane` list
    // takes the stored 1500.
    EXPECT_EQ(PointsLimit::forList(listOf(tenth, battleSizeForces({u"Incursion (1000 points)"_qs}), stored)), 1000);
    EXPECT_EQ(PointsLimit::forList(listOf(quorvane, battleSizeForces({u"Incursion (1000 points)"_qs}), stored)), 1500);
    // A third system gets no limit from either source, even with a stored one.
    EXPECT_EQ(PointsLimit::forList(listOf(u"age-of-sigmar"_qs, {}, stored)), std::nullopt);
    EXPECT_EQ(PointsLimit::storedOn(listOf(u"age-of-sigmar"_qs, {}, stored)), std::nullopt);
    EXPECT_EQ(PointsLimit::forList(listOf(tenth, {})), std::nullopt);
}

TEST(PointsLimitTest, StoredLimitsSkipUnreadableAndNonPositiveValues)
{
    // " 0 " gives no positive limit and is passed over, so the next entry's 1500.6 is used,
    // rounded to 1501.
    EXPECT_EQ(PointsLimit::fromCostLimits(quorvane, {{u"a"_qs, u"pts"_qs, u" 0 "_qs}, {u"b"_qs, u"pts"_qs, u"1500.6"_qs}}),
              1501);
    // The "PL" entry does not count as points and "abc" cannot be read, so nothing is left.
    EXPECT_EQ(PointsLimit::fromCostLimits(quorvane, {{u"a"_qs, u"PL"_qs, u"100"_qs}, {u"b"_qs, u"pts"_qs, u"abc"_qs}}),
              std::nullopt);
    EXPECT_EQ(PointsLimit::fromCostLimits(quorvane, {{u"a"_qs, u"pts"_qs, u"-5"_qs}}), std::nullopt);
}

TEST(PointsLimitTest, RosterLimitsAndSync)
{
    // Both types are named "pts", but only the second has a default limit, so the single roster
    // limit carries id "ct-2" and value "1000".
    const auto system = systemWith({{u"pts"_qs, std::nullopt}, {u"pts"_qs, 1000.0}});
    const auto limits = PointsLimit::rosterLimitsFor(quorvane, system.get());
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits.front(), (CostLimit{u"ct-2"_qs, u"pts"_qs, u"1000"_qs}));
    // A `tenth` list and a missing game system both give no roster limits.
    EXPECT_TRUE(PointsLimit::rosterLimitsFor(tenth, system.get()).empty());
    EXPECT_TRUE(PointsLimit::rosterLimitsFor(quorvane, nullptr).empty());
    // A default of 999.6 is written as the whole number "1000".
    EXPECT_EQ(PointsLimit::rosterLimitsFor(quorvane, systemWith({{u"pts"_qs, 999.6}}).get()).front().value, u"1000");

    // Sync replaces the unreadable "pts" entry with the system's limit, keeps the "cp" entry in
    // front, and returns true for the change.
    ArmyList letters = listOf(quorvane, {}, {{u"x"_qs, u"cp"_qs, u"6"_qs}, {u"old"_qs, u"pts"_qs, u"lots"_qs}});
    EXPECT_TRUE(PointsLimit::syncRosterLimits(letters, system.get()));
    EXPECT_EQ(letters.costLimits,
              (std::vector<CostLimit>{{u"x"_qs, u"cp"_qs, u"6"_qs}, {u"ct-2"_qs, u"pts"_qs, u"1000"_qs}}));

    // A "pts" entry already worth 1000 is left alone, with its own id kept, and sync reports no
    // change.
    ArmyList same = listOf(quorvane, {}, {{u"other-id"_qs, u"pts"_qs, u"1000"_qs}});
    EXPECT_FALSE(PointsLimit::syncRosterLimits(same, system.get()));
    EXPECT_EQ(same.costLimits.front().id, u"other-id");

    // A list whose system is neither of the two is not synced and keeps its single entry.
    ArmyList generic = listOf(u"generic"_qs, {}, {{u"a"_qs, u"pts"_qs, u"5"_qs}});
    EXPECT_FALSE(PointsLimit::syncRosterLimits(generic, system.get()));
    EXPECT_EQ(generic.costLimits.size(), 1u);
}

TEST(PointsLimitTest, LabelsAndPointsTypeId)
{
    // The " / limit" part appears only when a limit is passed; zero and negative numbers are
    // printed as given.
    EXPECT_EQ(PointsLimit::label(0), u"0 pts");
    EXPECT_EQ(PointsLimit::label(750), u"750 pts");
    EXPECT_EQ(PointsLimit::label(750, 1000), u"750 / 1000 pts");
    EXPECT_EQ(PointsLimit::label(-5, 0), u"-5 / 0 pts");
    // Without a system, typeIdOf returns a fixed id; with one, it returns the id of the type named
    // "pts", here the second type.
    EXPECT_EQ(PointsCost::typeIdOf(nullptr), u"51b2-306e-1021-d207");
    EXPECT_EQ(PointsCost::typeIdOf(systemWith({{u"cp"_qs, std::nullopt}, {u"pts"_qs, std::nullopt}}).get()), u"ct-2");
}

} // namespace
} // namespace kestrine
