/*
 * Tests `MathhammerUnitTarget::build`, which turns abilities, keywords, a name and stat lines with
 * model counts into a target JSON. Also tests how `MathhammerUnitSources` groups model stat lines
 * into targets. The first test reads invulnerable saves and Feel No Pain either from the InSv
 * characteristic or from ability names, including ranged-only and melee-only variants. The second
 * test covers the fallbacks when no stat line exists, keyword cleanup and name truncation. The
 * last test covers when models of one selection merge into one group and when characters split
 * into one group per model with their points divided.
 */
#include "calculator/mathhammer_unit_sources.h"
#include "dice/mathhammer_target.h"

#include "grouping_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Builds a "Unit" profile with T, W, SV and InSv characteristics. An empty `inv` leaves the InSv
// value blank.
ProfilePtr line(const QString &name, const QString &t, const QString &w, const QString &sv, const QString &inv = {})
{
    return test::profile(name, u"Unit"_s, {{u"T"_s, t}, {u"W"_s, w}, {u"SV"_s, sv}, {u"InSv"_s, inv}});
}

TEST(MathhammerUnitTarget, DefensiveValuesTable)
{
    struct Case
    {
        const char *name;
        ProfileList abilities;
        QString inSv;
        // Expected results, where 0 means no such save.
        int invul, invulRanged, invulMelee, feelNoPain, fnpMortal;
    };
    // Each case changes only the InSv text or the abilities. In "starred melee", the asterisk ties
    // the 5+ to the melee-only ability while the plain 4+ stays. In "outside 2 to 6", both values
    // are out of range and give no save at all. In "from abilities", 5+ and 4+ both come from
    // ability names and the better 4+ wins. In "mortal only", the starred Feel No Pain with a
    // mortal-wound ability goes to `fnpMortal` rather than `feelNoPain`.
    const std::vector<Case> cases{
        {"plain 4+", {}, u"4+"_s, 4, 0, 0, 0, 0},
        {"vs ranged", {}, u"5+ (vs ranged)"_s, 0, 5, 0, 0, 0},
        {"starred melee", {test::ability(u"Invulnerable Save*"_s, u"Against melee attacks only"_s)}, u"4+/5+*"_s, 4, 0, 5, 0, 0},
        {"outside 2 to 6", {}, u"1+/7+"_s, 0, 0, 0, 0, 0},
        {"from abilities", {test::ability(u"Invulnerable Save (5+)"_s), test::ability(u"Invulnerable Save 4+"_s)}, {}, 4, 0, 0, 0, 0},
        {"feel no pain", {test::ability(u"Feel No Pain 5+"_s)}, {}, 0, 0, 0, 5, 0},
        {"mortal only", {test::ability(u"Feel No Pain 6+*"_s, u"Each time this model would lose a wound to a mortal wound"_s)}, {}, 0, 0, 0, 0, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One stat line of 5 models (T4, W2, 3+) shared by every case, so only the defensive
        // fields differ.
        const Json t = MathhammerUnitTarget::build(c.abilities, {}, u"Unit"_s, 0, {{line(u"M"_s, u"4"_s, u"2"_s, u"3+"_s, c.inSv), 5}});
        EXPECT_EQ(t["invul"], c.invul);
        EXPECT_EQ(t["invulRanged"], c.invulRanged);
        EXPECT_EQ(t["invulMelee"], c.invulMelee);
        EXPECT_EQ(t["feelNoPain"], c.feelNoPain);
        EXPECT_EQ(t["fnpMortal"], c.fnpMortal);
    }
}

TEST(MathhammerUnitTarget, FallbacksKeywordsAndNames)
{
    // "Infantry" and " infantry " collapse into one keyword, while "Faction: X" and the empty
    // string are dropped. The 24-character name is cut to 20. The 3 becomes the model count, and
    // the source JSON is echoed under "source".
    const Json bare = MathhammerUnitTarget::build({}, {u"Infantry"_s, u" infantry "_s, u"Faction: X"_s, u""_s},
                                                  u"A name of twenty-five ch"_s, 10, {}, 3, Json{{"kind", "reference"}});
    // No stat lines: toughness 4, wounds 1 and save 6 are the fallbacks.
    EXPECT_EQ(bare["toughness"], 4);
    EXPECT_EQ(bare["wounds"], 1);
    EXPECT_EQ(bare["save"], 6);
    EXPECT_EQ(bare["number"], 3);
    EXPECT_EQ(bare["name"], "A name of twenty-fiv");
    EXPECT_EQ(bare["keywords"], Json::array({"Infantry"}));
    EXPECT_EQ(bare["hitModifierOption"], "none");
    EXPECT_EQ(bare["source"]["kind"], "reference");
    // Without the count argument and without stat lines, the number falls back to 1.
    EXPECT_EQ(MathhammerUnitTarget::build({}, {}, u"x"_s, 0, {})["number"], 1);
}

TEST(MathhammerUnitSourcesGroups, MixedModelsMergeOrSplit)
{
    // Equal defences, toughness 4 and 5: one group of toughness 5 named after the selection.
    auto squad = test::selection(u"s"_s, u"Squad"_s, u"unit"_s, 1, {},
                                 {test::selection(u"a"_s, u"Trooper"_s, u"model"_s, 4, {line(u"Trooper"_s, u"4"_s, u"2"_s, u"3+"_s)}),
                                  test::selection(u"b"_s, u"Brute"_s, u"model"_s, 1, {line(u"Brute"_s, u"5"_s, u"2"_s, u"3+"_s)})});
    // Four T4 troopers and one T5 brute share wounds and save. They merge into one group of 5
    // models that takes the higher toughness and the selection's name, so the target is not
    // composite.
    auto groups = MathhammerUnitSources::groupsOf({squad});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].toughness, 5);
    EXPECT_EQ(groups[0].models, 5);
    EXPECT_EQ(groups[0].name, u"Squad");
    EXPECT_FALSE(MathhammerTarget::isComposite(MathhammerUnitSources::target({squad}, u"Squad"_s)));

    // A character of 3 models and 100 points: three groups of 33, 34 and 33 points.
    auto heroes = test::selection(u"h"_s, u"Heroes"_s, u"unit"_s, 1, {},
                                  {test::selection(u"hm"_s, u"Hero"_s, u"model"_s, 3, {line(u"Hero"_s, u"4"_s, u"4"_s, u"2+"_s)})});
    // The Character category makes each hero its own group. The 100 points split into 33, 34 and
    // 33, which still sum to 100.
    heroes->categories = std::vector<Category>{Category{true, {}, {}, u"Character"_s, {}, {}}};
    auto cost = std::make_shared<Cost>();
    cost->name = u"pts"_s;
    cost->value = u"100"_s;
    heroes->costs = SharedList<Cost>{cost};
    auto heroLines = MathhammerUnitSources::statLinesOf(*heroes);
    ASSERT_EQ(heroLines.size(), 1u);
    // Group 0 is the squad, and groups 1 to 3 are the three heroes in order.
    auto heroGroups = MathhammerUnitSources::groupsOf({squad, heroes});
    ASSERT_EQ(heroLines[0].second, 3);
    ASSERT_EQ(heroGroups.size(), 4u);
    EXPECT_EQ(heroGroups[1].points, 33);
    EXPECT_EQ(heroGroups[2].points, 34);
    EXPECT_EQ(heroGroups[3].points, 33);
    EXPECT_TRUE(heroGroups.back().character);

    // A selection without profiles: nothing to group, and the target falls back.
    auto empty = test::selection(u"e"_s, u"Empty"_s, u"unit"_s, 1);
    // A selection without profiles gives no groups, and its target uses the fallback toughness.
    EXPECT_TRUE(MathhammerUnitSources::groupsOf({empty}).empty());
    EXPECT_EQ(MathhammerUnitSources::target({empty}, u"Empty"_s)["toughness"], 4);
}

} // namespace
} // namespace kestrine
