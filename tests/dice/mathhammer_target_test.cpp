/*
 * Tests how stored target maps turn into the statline the simulation uses. Empty maps resolve to
 * defaults. withGroups stores a group list together with a fingerprint of the flat fields, and
 * resolve sums the groups while that fingerprint still matches. A stale, null or broken
 * fingerprint makes groupsOf fall back to the flat statline. Also covered are lenient field
 * parsing, group labels, default kill order, unit toughness and points destroyed.
 */
#include "dice/mathhammer_target.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a TargetGroup from its core statline. Invulnerable saves, feel no pain and the other
// fields keep their defaults.
TargetGroup make(const char *name, int models, int toughness, int wounds, int save, int points, bool character = false)
{
    TargetGroup g;
    g.name = QLatin1String(name);
    g.models = models;
    g.toughness = toughness;
    g.wounds = wounds;
    g.save = save;
    g.points = points;
    g.character = character;
    return g;
}

// Each missing field gets a default, the name comes from the fallback argument, and no groups or
// source key is added.
TEST(MathhammerTargetTest, ResolveOfAnEmptyMapGivesDefaults)
{
    const Json resolved = MathhammerTarget::resolve(Json::object(), QStringLiteral("Unit"));
    EXPECT_EQ(resolved["name"], "Unit");
    EXPECT_EQ(resolved["number"], 1);
    EXPECT_EQ(resolved["save"], 6);
    EXPECT_EQ(resolved["damageModifier"], 0);
    EXPECT_EQ(resolved["woundModifierCondition"], "always");
    EXPECT_EQ(resolved["hitModifierType"], "all");
    EXPECT_EQ(resolved["keywords"], Json::array({"Custom"}));
    EXPECT_FALSE(resolved.contains("groups"));
    EXPECT_FALSE(resolved.contains("source"));
}

// The stored flat "number" and the fingerprint hold the bodyguard's figures (5 models, T4, W1, 3+,
// 90 points), not the totals. Resolving sums them: 5 + 1 = 6 models and 90 + 60 = 150 points. The
// option "ranged_only" becomes hitModifier -1 with type "ranged".
TEST(MathhammerTargetTest, StoredCompositeResolvesToSummedStatline)
{
    const Json stored = MathhammerTarget::withGroups(Json{{"name", "Squad"}, {"hitModifierOption", "ranged_only"}},
        {make("Bodyguard", 5, 4, 1, 3, 90), make("Leader", 1, 4, 4, 3, 60, true)});
    EXPECT_EQ(stored["number"], 5);
    EXPECT_EQ(stored["groupsFingerprint"], "5,4,1,3,0,0,0,0,0,0,90");
    EXPECT_TRUE(MathhammerTarget::isComposite(stored));
    EXPECT_TRUE(MathhammerTarget::hasCharacterGroup(stored));
    const Json resolved = MathhammerTarget::resolve(stored, QStringLiteral("Unit"));
    EXPECT_EQ(resolved["number"], 6);
    EXPECT_EQ(resolved["points"], 150);
    EXPECT_EQ(resolved["toughness"], 4);
    EXPECT_EQ(resolved["hitModifier"], -1);
    EXPECT_EQ(resolved["hitModifierType"], "ranged");
    ASSERT_EQ(resolved["groups"].size(), 2u);
    EXPECT_EQ(resolved["groups"][1]["character"], true);
    // The resolved form has groups but no fingerprint: readers take them, resolve drops them.
    EXPECT_EQ(MathhammerTarget::groupsOf(resolved).size(), 2u);
    EXPECT_FALSE(MathhammerTarget::resolve(resolved, QStringLiteral("Unit")).contains("groups"));
}

// Changing "save" after withGroups makes the fingerprint stale, so groupsOf returns only the
// single flat group. A null fingerprint or non-map entries do the same. A single group is not
// worth storing, so withGroups leaves "groups" out.
TEST(MathhammerTargetTest, StaleOrMalformedGroupsFallBackToTheFlatStatline)
{
    Json stored = MathhammerTarget::withGroups(Json::object(), {make("a", 5, 4, 1, 3, 0), make("b", 1, 5, 3, 2, 0)});
    stored["save"] = 4;
    EXPECT_EQ(MathhammerTarget::groupsOf(stored).size(), 1u);
    Json nullFingerprint = stored;
    nullFingerprint["groupsFingerprint"] = nullptr;
    EXPECT_EQ(MathhammerTarget::groupsOf(nullFingerprint).size(), 1u);
    Json broken = Json{{"groups", Json::array({Json::object(), 3})}};
    EXPECT_EQ(MathhammerTarget::groupsOf(broken).size(), 1u);
    EXPECT_EQ(MathhammerTarget::withGroups(Json::object(), {make("a", 5, 4, 1, 3, 0)}).contains("groups"), false);
}

// fromMap accepts "3" as 3 and cuts 3.7 down to 3. It rejects "3.5" as text, which falls back to 1
// wound, and it does not treat the string "true" as a boolean. Labels add "Nx" only for more than
// one model and join an all-round invulnerable save with "/". A ranged-only invulnerable save
// follows the save, marked "ranged". defaultOrder puts the five-model one-wound groups first, in
// input order, and the character last.
TEST(MathhammerTargetTest, LenientIntegersLabelsAndOrder)
{
    const TargetGroup g = TargetGroup::fromMap(Json{{"models", "3"}, {"wounds", "3.5"}, {"save", 3.7}, {"character", "true"}});
    EXPECT_EQ(g.models, 3);
    EXPECT_EQ(g.wounds, 1);
    EXPECT_EQ(g.save, 3);
    EXPECT_FALSE(g.character);

    TargetGroup terminators = make("Terminators", 3, 5, 3, 2, 0);
    terminators.invul = 4;
    terminators.feelNoPain = 5;
    EXPECT_EQ(terminators.label(), QStringLiteral("3x Terminators W3 2+/4++ FNP 5+"));
    TargetGroup captain = make("Captain", 1, 4, 5, 3, 0);
    captain.invulRanged = 4;
    EXPECT_EQ(captain.label(), QStringLiteral("Captain W5 3+ 4++ ranged"));

    const auto order = MathhammerTarget::defaultOrder({make("leader", 1, 4, 5, 3, 0, true), make("heavy", 2, 4, 2, 3, 0),
        make("light", 5, 4, 1, 4, 0), make("light2", 5, 4, 1, 4, 0)});
    EXPECT_EQ(order[0].name, QStringLiteral("light"));
    EXPECT_EQ(order[1].name, QStringLiteral("light2"));
    EXPECT_EQ(order[3].name, QStringLiteral("leader"));
}

// The optional vector weights each group, and a zero leaves it out. These three groups give 5 with
// no weights, 3 with {0, 1, 1}, 4 with {0, 1, 0}, and 5 again when all weights are zero.
// pointsDestroyed charges each group points per model times models killed: 100 / 5 × 1 = 20, 50 /
// 1 × 0.5 = 25, and 0 for the unpriced group. A flat target without points gives nullopt, and 100
// / 5 × 2 = 40.
TEST(MathhammerTargetTest, UnitToughnessAndPoints)
{
    const std::vector<TargetGroup> groups{make("a", 5, 5, 1, 3, 100), make("b", 1, 4, 4, 3, 50, true), make("c", 5, 3, 1, 3, 0)};
    EXPECT_EQ(MathhammerTarget::unitToughness(groups), 5);
    EXPECT_EQ(MathhammerTarget::unitToughness(groups, std::vector<double>{0, 1, 1}), 3);
    EXPECT_EQ(MathhammerTarget::unitToughness(groups, std::vector<double>{0, 1, 0}), 4);
    EXPECT_EQ(MathhammerTarget::unitToughness(groups, std::vector<double>{0, 0, 0}), 5);
    const Json composite = MathhammerTarget::withGroups(Json::object(), groups);
    EXPECT_NEAR(*MathhammerTarget::pointsDestroyed(composite, std::vector<double>{1, 0.5, 2}, 3.5), 20 + 25, 1e-12);
    EXPECT_FALSE(MathhammerTarget::pointsDestroyed(Json{{"number", 5}}, std::nullopt, 2.0).has_value());
    EXPECT_NEAR(*MathhammerTarget::pointsDestroyed(Json{{"number", 5}, {"points", 100}}, std::nullopt, 2.0), 40.0, 1e-12);
}

} // namespace
} // namespace kestrine
