/*
 * Tests the profile readers, damage distributions and per-group save and feel no pain thresholds
 * that a simulated weapon is built from. The readers turn profile text into numbers with fallbacks
 * for missing or unreadable fields. SimulationDamage turns damage text and modifiers into a table
 * of probabilities that can be rolled. SimulatedWeapon::build combines a profile, the target, the
 * modifiers and the groups into the thresholds each group needs.
 */
#include "dice/simulation_damage.h"
#include "dice/simulation_readers.h"
#include "dice/simulation_sequence.h"
#include "dice_test_support.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Returns its argument unchanged. It only marks a JSON map as a modifier set at the call sites.
Json mods(Json extra = Json::object())
{
    return extra;
}

// Keywords are split on commas and trimmed. A prefix such as "Lethal" does not match "lethal
// hits". A profile with no fields reads as "-" both for a characteristic and as its only keyword.
TEST(SimulationReaders, KeywordsSplitAndMatchIgnoringCaseHyphensAndSpaces)
{
    const auto profile = test::weapon(
        QStringLiteral("Gun"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"),
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Assault, Heavy, Rapid Fire 1"));
    EXPECT_EQ(SimulationReaders::getWeaponKeywords(*profile),
              (QStringList{QStringLiteral("Assault"), QStringLiteral("Heavy"),
                           QStringLiteral("Rapid Fire 1")}));
    EXPECT_TRUE(SimulationReaders::hasKeyword({QStringLiteral("Lethal Hits")},
                                              QStringLiteral("lethal hits")));
    EXPECT_TRUE(SimulationReaders::hasKeyword({QStringLiteral("Lethal-hits")},
                                              QStringLiteral("lethal hits")));
    EXPECT_FALSE(
        SimulationReaders::hasKeyword({QStringLiteral("Lethal")}, QStringLiteral("lethal hits")));
    Profile bare;
    EXPECT_EQ(SimulationReaders::getCharacteristicValue(bare, QStringLiteral("BS")),
              QStringLiteral("-"));
    EXPECT_EQ(SimulationReaders::getWeaponKeywords(bare), QStringList{QStringLiteral("-")});
}

// With no profile, the skill falls back to 3. skillModifier 1 turns 4+ into 3, but under
// "11e_rules" cover takes that point back, whether cover is given as true or as 1. Ignores Cover
// keeps the 3. A "User" strength reads as 4 here, and strengthModifier adds to it. AP text is
// trimmed and "-" gives 0, while an unreadable skill gives 3. A melee range of 0 is never within
// half range. For 25" the cut-off lies between 12 and 13, and a missing withinRange counts as out
// of range.
TEST(SimulationReaders, SkillStrengthApAndRange)
{
    Profile bare;
    EXPECT_EQ(SimulationReaders::getWeaponSkill(bare, true, mods()), 3);
    const auto gun =
        test::weapon(QStringLiteral("Gun"), QStringLiteral("1"), QStringLiteral("4+"),
                     QStringLiteral("User"), QStringLiteral("-1"), QStringLiteral("1"));
    EXPECT_EQ(SimulationReaders::getWeaponSkill(*gun, true, mods({{"skillModifier", 1}})), 3);
    EXPECT_EQ(SimulationReaders::getWeaponSkill(
                  *gun, true, mods({{"skillModifier", 1}, {"11e_rules", true}, {"cover", true}})),
              4);
    EXPECT_EQ(SimulationReaders::getWeaponSkill(
                  *gun, true, mods({{"skillModifier", 1}, {"11e_rules", true}, {"cover", 1}})),
              4);
    const auto ignoring = test::weapon(
        QStringLiteral("Gun"), QStringLiteral("1"), QStringLiteral("4+"), QStringLiteral("4"),
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Ignores Cover"));
    EXPECT_EQ(
        SimulationReaders::getWeaponSkill(
            *ignoring, true, mods({{"skillModifier", 1}, {"11e_rules", true}, {"cover", true}})),
        3);
    EXPECT_EQ(SimulationReaders::getWeaponStrength(*gun, mods()), 4);
    EXPECT_EQ(SimulationReaders::getWeaponStrength(*gun, mods({{"strengthModifier", 2}})), 6);
    EXPECT_EQ(SimulationReaders::parseAPValue(QStringLiteral(" -1 ")), -1);
    EXPECT_EQ(SimulationReaders::parseAPValue(QStringLiteral("-")), 0);
    EXPECT_EQ(SimulationReaders::parseWeaponSkill(QStringLiteral("N/A")), 3);

    const auto melee = test::weapon(
        QStringLiteral("Blade"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"),
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("Melee"));
    EXPECT_EQ(SimulationReaders::weaponRange(*melee), 0);
    EXPECT_FALSE(SimulationReaders::isWithinHalfRange(*melee, mods({{"withinRange", 1}})));
    const auto long25 = test::weapon(
        QStringLiteral("Gun"), QStringLiteral("1"), QStringLiteral("3+"), QStringLiteral("4"),
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("25\""));
    EXPECT_EQ(SimulationReaders::weaponRange(*long25), 25);
    EXPECT_TRUE(SimulationReaders::isWithinHalfRange(*long25, mods({{"withinRange", 12}})));
    EXPECT_FALSE(SimulationReaders::isWithinHalfRange(*long25, mods({{"withinRange", 13}})));
    EXPECT_FALSE(SimulationReaders::isWithinHalfRange(*long25, mods()));
}

// The fixed seed makes every roll repeatable, and 2000 rolls of 2D6 reach both ends of 2 to 12. A
// plain number comes back as it is, and an empty text gives 1. For averages the text is trimmed:
// 2D3+1 = 2 × 2 + 1 = 5, and an unreadable text gives 1. A D0 cannot be rolled and throws
// FormatError.
TEST(SimulationReaders, RollingAndAveragingDiceTexts)
{
    DiceRandom random(7);
    int low = 99;
    int high = 0;
    for (int i = 0; i < 2000; ++i) {
        const double value = SimulationReaders::parseDiceNotation(QStringLiteral("2D6"), random);
        low = std::min(low, static_cast<int>(value));
        high = std::max(high, static_cast<int>(value));
    }
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 12);
    EXPECT_EQ(SimulationReaders::parseDiceNotation(QStringLiteral("d6"), random), 1.0);
    EXPECT_EQ(SimulationReaders::parseDiceNotation(QStringLiteral("1.5"), random), 1.5);
    EXPECT_EQ(SimulationReaders::parseDiceNotation(QString(), random), 1.0);
    EXPECT_EQ(SimulationReaders::avgDiceNotation(QStringLiteral(" d6 ")), 3.5);
    EXPECT_EQ(SimulationReaders::avgDiceNotation(QStringLiteral("2D3+1")), 5.0);
    EXPECT_EQ(SimulationReaders::avgDiceNotation(QStringLiteral("many")), 1.0);
    EXPECT_THROW((void)SimulationReaders::parseDiceNotation(QStringLiteral("D0"), random),
                 FormatError);
}

// One row per damage text. The two modifiers go into the attacker's and target's "damageModifier".
// expected lists (value, probability) pairs in ascending order, and an empty list marks the 2D6
// case, which is checked on its own.
struct DamageCase
{
    const char *name;
    const char *text;
    int attackerModifier;
    int targetModifier;
    std::vector<std::pair<int, double>> expected;
};

// 2D6 comes out flat, with 11 values from 2 to 12 at 1/11 each rather than a bell curve. The
// "halvedTwice" row fits one halving per side, rounding up: 6 → 3 → 2 and 4 → 2 → 1, so 1 has 4/6
// and 2 has 2/6. A -1 on a damage of 1 stays 1, and an unreadable text is a certain 1.
TEST(SimulationDamage, DistributionsAfterModifiers)
{
    const std::vector<DamageCase> cases{
        {"d6PlusOne",
         "D6+1",
         0,
         0,
         {{2, 1 / 6.0}, {3, 1 / 6.0}, {4, 1 / 6.0}, {5, 1 / 6.0}, {6, 1 / 6.0}, {7, 1 / 6.0}}},
        {"twoD6IsFlat", "2D6", 0, 0, {}},
        {"d3", "D3", 0, 0, {{1, 1 / 3.0}, {2, 1 / 3.0}, {3, 1 / 3.0}}},
        {"halvedTwice", "D6", -2, -2, {{1, 4 / 6.0}, {2, 2 / 6.0}}},
        {"minusOneOnOne", "1", -1, 0, {{1, 1.0}}},
        {"unreadable", "lots", 0, 0, {{1, 1.0}}},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SimulationDamage damage = SimulationDamage::parse(
            QLatin1String(c.text), Json{{"damageModifier", c.attackerModifier}},
            Json{{"damageModifier", c.targetModifier}});
        if (c.expected.empty()) {
            ASSERT_EQ(damage.probabilities.size(), 11u);
            EXPECT_EQ(damage.min, 2);
            EXPECT_EQ(damage.max, 12);
            EXPECT_NEAR(damage.probabilities.front().second, 1 / 11.0, 1e-12);
            continue;
        }
        ASSERT_EQ(damage.probabilities.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(damage.probabilities[i].first, c.expected[i].first);
            EXPECT_NEAR(damage.probabilities[i].second, c.expected[i].second, 1e-12);
        }
    }
}

// Melta 2 needs withinRange at most half of 12", so 6 adds 2 and D6 becomes 3 to 8, while 7 adds
// nothing. D0 gives an empty distribution, and rolling an empty distribution throws.
TEST(SimulationDamage, MeltaWithinHalfRangeAndEmptyDice)
{
    const auto melta =
        test::weapon(QStringLiteral("Melta"), QStringLiteral("1"), QStringLiteral("3+"),
                     QStringLiteral("9"), QStringLiteral("-4"), QStringLiteral("D6"),
                     QStringLiteral("Melta 2"), QStringLiteral("12\""));
    const SimulationDamage close = SimulationDamage::parseWithMelta(
        QStringLiteral("D6"), *melta, Json{{"withinRange", 6}}, Json::object());
    EXPECT_EQ(close.min, 3);
    EXPECT_EQ(close.max, 8);
    const SimulationDamage far = SimulationDamage::parseWithMelta(
        QStringLiteral("D6"), *melta, Json{{"withinRange", 7}}, Json::object());
    EXPECT_EQ(far.min, 1);
    EXPECT_EQ(far.max, 6);

    const SimulationDamage none =
        SimulationDamage::parse(QStringLiteral("D0"), Json::object(), Json::object());
    EXPECT_TRUE(none.empty());
    DiceRandom random(1);
    EXPECT_THROW((void)none.roll(random), FormatError);
}

// Builds a one-model T4 target group with the given save and invulnerable saves. It returns the
// save that group needs against a gun with the given AP and keywords.
int saveFor(const char *ap, int save, int invul, Json modifiers, const char *keywords = "-",
            int invulMelee = 0)
{
    const auto gun = test::weapon(QStringLiteral("Gun"), QStringLiteral("1"), QStringLiteral("3+"),
                                  QStringLiteral("4"), QLatin1String(ap), QStringLiteral("1"),
                                  QLatin1String(keywords));
    TargetGroup group;
    group.save = save;
    group.invul = invul;
    group.invulMelee = invulMelee;
    const SimulatedWeapon weapon =
        SimulatedWeapon::build(*gun, 1, Json{{"toughness", 4}, {"number", 1}}, modifiers, {group});
    return weapon.saveNeeded.front();
}

// Cover improves 4+ to 3+ but leaves a 3+ against AP 0 as it is, and it cancels AP -1 for both 3+
// and 2+. Under "11e_rules", or with Ignores Cover, the save is not changed. AP -3 makes a 3+ into
// 6, unless a 4++ applies. A melee-only 4++ counts only when isRanged is false. The threshold is
// not capped, so a 6+ against AP -2 needs 8. apModifier 1 worsens a 3+ to 4.
TEST(SimulationAllocation, SaveThresholds)
{
    const Json cover{{"cover", true}};
    EXPECT_EQ(saveFor("0", 3, 0, cover), 3);
    EXPECT_EQ(saveFor("0", 4, 0, cover), 3);
    EXPECT_EQ(saveFor("-1", 3, 0, cover), 3);
    EXPECT_EQ(saveFor("-1", 2, 0, cover), 2);
    EXPECT_EQ(saveFor("0", 4, 0, Json{{"cover", true}, {"11e_rules", true}}), 4);
    EXPECT_EQ(saveFor("0", 4, 0, cover, "Ignores Cover"), 4);
    EXPECT_EQ(saveFor("-3", 3, 4, Json::object()), 4);
    EXPECT_EQ(saveFor("-3", 3, 0, Json::object(), "-", 4), 6);
    EXPECT_EQ(saveFor("-3", 3, 0, Json{{"isRanged", false}}, "-", 4), 4);
    EXPECT_EQ(saveFor("-2", 6, 0, Json::object()), 8);
    EXPECT_EQ(saveFor("0", 3, 0, Json{{"apModifier", 1}}), 4);
}

// Each group takes the best of its own feel no pain, the global value and, because the gun is
// Psychic, its psychic value, and 0 means none. With global 5: plain 6 → 5, mortal-only gets 5 for
// both kinds, and the psychic ward gets 4. Without a global value, the mortal-only group has
// nothing against normal wounds.
TEST(SimulationAllocation, FeelNoPainPerGroupAndWoundKind)
{
    const auto gun = test::weapon(QStringLiteral("Gun"), QStringLiteral("1"), QStringLiteral("3+"),
                                  QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1"),
                                  QStringLiteral("Psychic"));
    TargetGroup plain;
    plain.feelNoPain = 6;
    TargetGroup mortalOnly;
    mortalOnly.fnpMortal = 5;
    TargetGroup psychicWard;
    psychicWard.feelNoPain = 6;
    psychicWard.fnpPsychic = 4;
    const SimulatedWeapon weapon =
        SimulatedWeapon::build(*gun, 1, Json{{"toughness", 4}, {"number", 3}},
                               Json{{"globalFeelNoPain", 5}}, {plain, mortalOnly, psychicWard});
    EXPECT_EQ(weapon.fnpNormal, (std::vector<int>{5, 5, 4}));
    EXPECT_EQ(weapon.fnpMortal, (std::vector<int>{5, 5, 4}));
    const SimulatedWeapon noGlobal =
        SimulatedWeapon::build(*gun, 1, Json{{"toughness", 4}, {"number", 3}}, Json::object(),
                               {plain, mortalOnly, psychicWard});
    EXPECT_EQ(noGlobal.fnpNormal, (std::vector<int>{6, 0, 4}));
    EXPECT_EQ(noGlobal.fnpMortal, (std::vector<int>{6, 5, 4}));
}

TEST(SimulationDamage, RerollOnlyValuesBelowAverageThatDoNotKill)
{
    // Average 3.5 against two wounds: a 1 is rolled again, a 2 already kills and stays.
    const SimulationDamage d6 =
        SimulationDamage::parse(QStringLiteral("D6"), Json::object(), Json::object());
    // The expected rates are P(1) = 1/6 × 1/6 and P(2) = 1/6 plus 1/6 × 1/6 from the re-rolled 1s,
    // at 60000 rolls with a fixed seed.
    DiceRandom random(17);
    constexpr int kRolls = 60000;
    int ones = 0;
    int twos = 0;
    for (int i = 0; i < kRolls; ++i) {
        const int value = d6.rollWithReroll(random, 2, true, d6.average());
        ones += value == 1;
        twos += value == 2;
    }
    EXPECT_NEAR(ones / double(kRolls), 1 / 36.0, 0.005);
    EXPECT_NEAR(twos / double(kRolls), 1 / 6.0 + 1 / 36.0, 0.008);
}

} // namespace
} // namespace kestrine
