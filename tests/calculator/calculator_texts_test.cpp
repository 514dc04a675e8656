/*
 * Runs table-driven checks of the calculator's plain rules, with no widgets: loading and saving
 * modifier settings, including older key formats, and the text for target modifiers and stats. It
 * also covers assembling the target list from standard, custom and session targets in a saved
 * order, plus the Monte Carlo chart and rerun rules. Each table loops under SCOPED_TRACE so a
 * failure names its case.
 */
#include "calculator/mathhammer_display.h"
#include "calculator/mathhammer_modifiers.h"
#include "calculator/mathhammer_target_list.h"
#include "calculator/monte_carlo_chart_data.h"
#include "calculator/mathhammer_screen_model.h"
#include "dice/mathhammer_target.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

TEST(MathhammerModifiersStorage, LegacyKeysDecodeByTheirOwnRules)
{
    struct Case
    {
        const char *name;
        Json stored;
        std::function<int(const MathhammerModifiers &)> field;
        int expected;
    };
    const auto hit = [](const MathhammerModifiers &m) { return m.hitRerollLevel; };
    const auto precision = [](const MathhammerModifiers &m) { return m.precision; };
    const auto stage = [](const MathhammerModifiers &m) { return m.singleRerollStage; };
    const auto damage = [](const MathhammerModifiers &m) { return m.rerollOneDamage; };
    const auto crit = [](const MathhammerModifiers &m) { return m.criticalHitOn; };
    // Older hit reroll levels are renumbered, 1 staying 1, 2 becoming 3 and 3 becoming 4, unless
    // the V2 key is present. Precision takes a bool or a number, with 5 or a missing key loading
    // as 1. The older reroll-one flags fold into one stage, hit 1, wound 2, both 3, and an
    // explicit stage key overrides them.
    const Case cases[] = {
        {"old full rerolls", {{"mathhammer_hitRerollLevel", 2}}, hit, 3},
        {"old reroll 1s", {{"mathhammer_hitRerollLevel", 1}}, hit, 1},
        {"old fish", {{"mathhammer_hitRerollLevel", 3}}, hit, 4},
        {"V2 wins", {{"mathhammer_hitRerollLevel", 2}, {"mathhammer_hitRerollLevelV2", 2}}, hit, 2},
        {"precision true", {{"mathhammer_precision", true}}, precision, 1},
        {"precision false", {{"mathhammer_precision", false}}, precision, 0},
        {"precision 2", {{"mathhammer_precision", 2}}, precision, 2},
        {"precision 5", {{"mathhammer_precision", 5}}, precision, 1},
        {"precision missing", Json::object(), precision, 1},
        {"both old flags", {{"mathhammer_rerollOneHit", true}, {"mathhammer_rerollOneWound", true}}, stage, 3},
        {"hit flag", {{"mathhammer_rerollOneHit", true}}, stage, 1},
        {"wound flag", {{"mathhammer_rerollOneWound", true}}, stage, 2},
        {"stage wins", {{"mathhammer_rerollOneHit", true}, {"mathhammer_singleRerollStage", 4}}, stage, 4},
        {"damage flag", {{"mathhammer_rerollOneDamage", true}}, damage, 1},
        {"damage count", {{"mathhammer_rerollOneDamage", 3}}, damage, 3},
        {"crit missing", Json::object(), crit, 6},
        {"not a map", Json("junk"), crit, 6},
    };
    // A true damage flag reads as 1 while a number is kept; a missing critical threshold, or
    // stored data that is not a map, loads 6.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.field(MathhammerModifiers::fromStoredMap(c.stored)), c.expected);
    }
}

TEST(MathhammerModifiersStorage, RoundTripsAndAWrongTypeSpoilsOnlyItsField)
{
    MathhammerModifiers m;
    m.hitModifier = 1;
    m.woundRerollLevel = 2;
    m.cover = true;
    m.withinRange = 12;
    m.woundModifierCondition = u"s_ge_t"_s;
    m.flipToSixStage = 4;
    m.indirectFire = 2;
    // The map holds 30 keys, starting with the hit modifier, and includes the V2 reroll key, which
    // takes precedence on load.
    const Json stored = m.toStoredMap();
    EXPECT_EQ(stored.size(), 30u);
    EXPECT_EQ(stored.begin().key(), "mathhammer_hitModifier");
    EXPECT_TRUE(stored.contains("mathhammer_woundRerollLevelV2"));
    EXPECT_EQ(MathhammerModifiers::fromStoredMap(stored), m);

    // Wrong types in the first, a middle and the last member: every other field still loads.
    for (const char *spoiled : {"mathhammer_hitModifier", "mathhammer_cover", "mathhammer_indirectFire"}) {
        SCOPED_TRACE(spoiled);
        Json broken = stored;
        broken[spoiled] = "text";
        const MathhammerModifiers read = MathhammerModifiers::fromStoredMap(broken);
        // Only the spoiled field differs from the saved values, falling to 0 or false.
        MathhammerModifiers expected = m;
        if (std::string(spoiled) == "mathhammer_hitModifier")
            expected.hitModifier = 0;
        else if (std::string(spoiled) == "mathhammer_cover")
            expected.cover = false;
        else
            expected.indirectFire = 0;
        EXPECT_EQ(read, expected);
    }
}

TEST(MathhammerDisplayTexts, ModifierPartsAndStats)
{
    struct Case
    {
        const char *name;
        Json target;
        QStringList parts;
    };
    // Typed modifiers add the weapon type in brackets, and a wound condition adds the S to T
    // comparison. A damage modifier of -2 reads as Half Damage, and each feel-no-pain kind gets
    // its own part. Wrongly typed values give no part.
    const Case cases[] = {
        {"invul and typed hit", {{"invulRanged", 4}, {"hitModifier", -1}, {"hitModifierType", "ranged"}},
         {u"Invul vs Ranged 4+"_s, u"-1 to Hit (Ranged)"_s}},
        {"wound with type and condition", {{"woundModifier", -1}, {"woundModifierType", "melee"}, {"woundModifierCondition", "s_gt_t"}},
         {u"-1 to Wound (Melee, S > T)"_s}},
        {"plain wound", {{"woundModifier", -1}}, {u"-1 to Wound"_s}},
        {"at least", {{"woundModifier", 1}, {"woundModifierCondition", "s_gte_t"}}, {u"+1 to Wound (S ≥ T)"_s}},
        {"half damage", {{"damageModifier", -2}}, {u"Half Damage"_s}},
        {"minus damage", {{"damageModifier", -1}}, {u"-1 Damage"_s}},
        {"plus damage", {{"damageModifier", 1}}, {u"+1 Damage"_s}},
        {"ap melee", {{"apModifier", 1}, {"apModifierType", "melee"}}, {u"+1 AP (Melee)"_s}},
        {"feel no pains", {{"feelNoPain", 5}, {"fnpMortal", 4}, {"fnpPsychic", 3}},
         {u"FNP 5+"_s, u"FNP 4+ vs Mortal"_s, u"FNP 3+ vs Psychic"_s}},
        {"nothing", Json::object(), {}},
        {"wrong types never raise", {{"hitModifier", "x"}, {"damageModifier", 1.5}, {"hitModifierType", 3}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mathhammer_display::targetModifierParts(c.target), c.parts);
    }
    // Parts are joined by a comma and a space, giving empty text when there are none.
    EXPECT_EQ(mathhammer_display::targetModifiersText(cases[0].target), u"Invul vs Ranged 4+, -1 to Hit (Ranged)");
    EXPECT_TRUE(mathhammer_display::targetModifiersText(Json::object()).isEmpty());

    // An invul of 0 shows as a dash and a missing save as 0+; a target without groups has no
    // groups text.
    const Json single = {{"invul", 0}, {"toughness", 4}, {"wounds", 2}};
    EXPECT_EQ(mathhammer_display::targetStat(single, u"invul"_s), u"-");
    EXPECT_EQ(mathhammer_display::targetStat(Json{{"invul", 4}}, u"invul"_s), u"4+");
    EXPECT_EQ(mathhammer_display::targetStat(single, u"save"_s), u"0+");
    EXPECT_EQ(mathhammer_display::targetStat(single, u"toughness"_s), u"4");
    EXPECT_FALSE(mathhammer_display::targetGroupsText(single));

    Json composite = {{"name", "Squad + Captain"}, {"feelNoPain", 5}};
    composite["groups"] = Json::array({Json{{"name", "Captain"}, {"models", 1}, {"toughness", 4}, {"wounds", 5},
                                                 {"save", 3}, {"invul", 4}, {"character", true}},
                                            Json{{"name", "Intercessors"}, {"models", 5}, {"toughness", 4}, {"wounds", 2},
                                                 {"save", 3}}});
    // With model groups, the top-level feel no pain is not listed, and wounds shows the captain's
    // 5.
    if (MathhammerTarget::isComposite(composite)) {
        EXPECT_TRUE(mathhammer_display::targetModifierParts(composite).isEmpty()) << "the groups carry their FNP";
        EXPECT_EQ(mathhammer_display::targetStat(composite, u"wounds"_s), u"5");
        ASSERT_TRUE(mathhammer_display::targetGroupsText(composite));
        EXPECT_TRUE(mathhammer_display::targetGroupsText(composite)->contains(u"Intercessors"));
    } else {
        ADD_FAILURE() << "the fixture should have two model groups";
    }
}

TEST(MathhammerTargetListAssembly, StandardCustomSessionAndSavedOrder)
{
    // The edition flag raises toughness at indices 1 and 2, 4 to 5 and 5 to 6.
    const std::vector<Json> tenth = MathhammerTargetList::standardTargets(false);
    const std::vector<Json> eleventh = MathhammerTargetList::standardTargets(true);
    ASSERT_EQ(tenth.size(), 6u);
    EXPECT_EQ(tenth[1]["toughness"], 4);
    EXPECT_EQ(eleventh[1]["toughness"], 5);
    EXPECT_EQ(tenth[2]["toughness"], 5);
    EXPECT_EQ(eleventh[2]["toughness"], 6);
    EXPECT_EQ(tenth[4]["toughness"], 12);

    // Custom b and the standard Light Infantry are hidden; the third custom target has no id, so
    // it takes custom_2 and the name Custom Target 3, counting hidden b.
    MathhammerTargetInputs inputs;
    inputs.customTargets = {Json{{"id", "a"}, {"name", "Light Infantry"}, {"toughness", 3}},
                            Json{{"id", "b"}, {"name", "Hidden"}, {"hidden", true}}, Json{{"toughness", 7}}};
    inputs.hiddenTargets = {u"Light Infantry"_s};
    inputs.sessionTargets = {Json{{"id", "u1"}, {"name", "Their Squad"}, {"_reverseSet", "r"}}};
    inputs.targetOrder = QStringList{u"custom_2"_s, u"Heavy Vehicle"_s, u"session_u1"_s};
    // Session targets lead although the saved order puts session_u1 last. Next come the saved ids,
    // then the unhidden standard targets in default order, then custom a, which keeps the Light
    // Infantry name.
    const std::vector<Json> list = MathhammerTargetList::assemble(inputs, false);
    QStringList ids;
    for (const Json &target : list)
        ids.append(MathhammerTargetList::orderIdOf(target));
    EXPECT_EQ(ids, (QStringList{u"session_u1"_s, u"custom_2"_s, u"Heavy Vehicle"_s, u"Elite Infantry"_s,
                                u"Heavy Infantry"_s, u"Light Vehicle"_s, u"Titanic Vehicle"_s, u"custom_a"_s}));
    // Session targets keep their own fields such as _reverseSet and gain the isSession flag.
    EXPECT_EQ(list[0]["_reverseSet"], "r");
    EXPECT_TRUE(jsonBool(list[0], "isSession"));
    EXPECT_EQ(list[1]["name"], "Custom Target 3") << "positions count hidden targets";
    EXPECT_EQ(list[1]["customIndex"], 2);
    EXPECT_EQ(list.back()["name"], "Light Infantry") << "hiding a standard name leaves a custom target of that name";

    // Any custom target, even a hidden one, counts as a change, while a present but empty order
    // does not.
    EXPECT_TRUE(MathhammerTargetList::changed(inputs));
    MathhammerTargetInputs onlyHiddenCustom;
    onlyHiddenCustom.customTargets = {Json{{"hidden", true}}};
    EXPECT_TRUE(MathhammerTargetList::changed(onlyHiddenCustom));
    EXPECT_TRUE(MathhammerTargetList::anyHidden(onlyHiddenCustom));
    MathhammerTargetInputs emptyOrder;
    emptyOrder.targetOrder = QStringList{};
    EXPECT_FALSE(MathhammerTargetList::changed(emptyOrder));
}

TEST(MonteCarloViewRulesTest, ChartPointsAxesAndMedians)
{
    // For 0, 0, 1, 3 each point holds the value, the percent equal to it and the percent at or
    // above it: 0 gives 50 and 100, 1 gives 25 and 50. The axis extends half a unit past the
    // extremes, 3.5 above and 1.5 below a minimum of 2, but not below 0. An empty sample gives no
    // chart.
    const std::optional<MonteCarloChartData> data = MonteCarloViewRules::chartData({0, 0, 1, 3});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->points, (std::vector<MonteCarloChartPoint>{{0, 50, 100}, {1, 25, 50}, {3, 25, 25}}));
    EXPECT_EQ(data->axisMin, 0.0);
    EXPECT_EQ(data->axisMax, 3.5);
    EXPECT_EQ(MonteCarloViewRules::chartData({2, 4})->axisMin, 1.5);
    EXPECT_FALSE(MonteCarloViewRules::chartData({}));

    // Damage medians keep one decimal and models killed is whole, 2.5 showing 2; two of 1, 2, 3, 3
    // reach 2.5, giving 50 percent.
    EXPECT_EQ(MonteCarloViewRules::medianText(u"damage"_s, 3), u"3.0");
    EXPECT_EQ(MonteCarloViewRules::medianText(u"modelsKilled"_s, 2.5), u"2");
    EXPECT_DOUBLE_EQ(MonteCarloViewRules::chanceAtOrAboveMedian({1, 2, 3, 3}, 2.5), 50.0);
    EXPECT_DOUBLE_EQ(MonteCarloViewRules::chanceAtOrAboveMedian({}, 1), 0.0);
    EXPECT_EQ(MonteCarloViewRules::stepLabel(u"failedSaves"_s), u"Failed Saves");
    EXPECT_EQ(MonteCarloViewRules::stepLabel(u"other"_s), u"other");
}

TEST(MonteCarloViewRulesTest, WhichInputChangesStartARun)
{
    Profile rifle;
    rifle.name = u"Rifle"_s;
    rifle.characteristics = {Characteristic(u"A"_s, {}, u"2"_s), Characteristic(u"S"_s, {}, u"4"_s)};
    Profile reordered = rifle;
    std::swap(reordered.characteristics[0], reordered.characteristics[1]);
    Profile pistol = rifle;
    pistol.name = u"Pistol"_s;

    // The fourth case expects a fresh parameters object with equal contents to start a run.
    auto parameters = std::make_shared<MonteCarloParameters>();
    parameters->weaponProfiles = {rifle, pistol};
    MathhammerSimulationInputs base;
    base.parameters = parameters;
    base.target = Json{{"name", "A"}};
    base.attackerTitle = u"Squad"_s;

    struct Case
    {
        const char *name;
        std::function<void(MathhammerSimulationInputs &)> change;
        bool runs;
    };
    // Copies the base parameters with new profiles, leaving the shared base object unchanged for
    // later cases.
    const auto withProfiles = [parameters](std::vector<Profile> profiles) {
        return [parameters, profiles](MathhammerSimulationInputs &in) {
            auto copy = std::make_shared<MonteCarloParameters>(*parameters);
            copy->weaponProfiles = profiles;
            in.parameters = copy;
        };
    };
    const Case cases[] = {
        {"nothing", [](MathhammerSimulationInputs &) {}, false},
        {"title only", [](MathhammerSimulationInputs &in) { in.attackerTitle = u"Other"_s; }, false},
        {"weapon type", [](MathhammerSimulationInputs &in) { in.isRanged = false; }, true},
        {"new equal parameters", [parameters](MathhammerSimulationInputs &in) {
             in.parameters = std::make_shared<MonteCarloParameters>(*parameters);
         }, true},
        {"profiles swapped", withProfiles({pistol, rifle}), true},
        {"target", [](MathhammerSimulationInputs &in) { in.target = Json{{"name", "B"}}; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MathhammerSimulationInputs next = base;
        c.change(next);
        // Among these changes only the attacker title leaves the run alone.
        EXPECT_EQ(MonteCarloViewRules::startsRun(base, next), c.runs);
    }
    // Profiles compare ignoring characteristic order but not names.
    EXPECT_FALSE(MonteCarloViewRules::profilesChanged({rifle}, {reordered})) << "characteristic order does not count";
    EXPECT_TRUE(MonteCarloViewRules::profilesChanged({rifle}, {pistol}));
}

} // namespace
} // namespace kestrine
