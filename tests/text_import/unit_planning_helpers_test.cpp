/*
 * Tests the standalone helpers of UnitActionPlanning on hand-made entries, constraints and
 * selections, without loading any game data. The constraint helper builds a selection-count limit
 * scoped to the parent. The candidate helper wraps a SelectionEntry with an optional group path,
 * constraints and a group maximum. Cases cover variant names, counts written inside option names,
 * caps per parent, one-per-model groups, bucket choice and group path nesting.
 */
#include "text_import/unit_action_planning.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Builds a constraint of the given type counting selections in the parent scope, such as a "max"
// of 2.
Shared<Constraint> constraint(const QString &type, int value)
{
    auto made = std::make_shared<Constraint>();
    made->type = type;
    made->scope = u"parent"_s;
    made->field = u"selections"_s;
    made->value = value;
    return made;
}

// The entry's id and name are both the given name, so tests can identify results by entry id.
EntryCandidate candidate(const QString &name, const QString &group = {}, SharedList<Constraint> constraints = {},
                         std::optional<qint64> groupMax = std::nullopt)
{
    auto entry = std::make_shared<SelectionEntry>();
    entry->id = name;
    entry->name = name;
    if (!constraints.empty())
        entry->constraints = std::move(constraints);
    EntryCandidate made;
    made.entry = std::move(entry);
    made.group = group;
    made.groupMax = groupMax;
    return made;
}

TEST(UnitPlanningHelpers, VariantBaseNamesCutAtTheFirstLoadoutMarker)
{
    // " w/ " and " with " cut the name, as does a trailing parenthetical; a leading parenthesis
    // and an upper-case "W/" leave it whole.
    const std::pair<QString, QString> cases[] = {
        {u"Sergeant w/ Plasma pistol"_s, u"Sergeant"_s},
        {u"Heavy Gunner (Multi-melta)"_s, u"Heavy Gunner"_s},
        {u"(Relic) Blade"_s, u"(Relic) Blade"_s},
        {u"Sergeant W/ Bolter"_s, u"Sergeant W/ Bolter"_s},
        {u"Warrior with gauss flayer"_s, u"Warrior"_s},
    };
    for (const auto &[name, base] : cases)
        EXPECT_EQ(UnitActionPlanning::variantBaseName(name), base) << name.toStdString();
}

TEST(UnitPlanningHelpers, CountsWrittenInsideAnOptionNameDivideTheLine)
{
    const struct
    {
        QString entry;
        ItemRecipe line;
        std::optional<qint64> quotient;
    } cases[] = {
        {u"Two Frag grenades"_s, ItemRecipe(u"Frag grenade"_s, 4), 2},
        {u"12 Frag grenade"_s, ItemRecipe(u"Frag grenade"_s, 2), std::nullopt},
        {u"2 Frag grenade"_s, ItemRecipe(u"Frag grenade"_s, 2), 1},
        {u"2 Frag grenade"_s, ItemRecipe(u"Frag grenade"_s, 0), std::nullopt},
        {u"Frag grenades"_s, ItemRecipe(u"Frag grenade"_s, 3), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnitActionPlanning::nameEmbedQuotient(c.entry, c.line), c.quotient) << c.entry.toStdString();
}

TEST(UnitPlanningHelpers, PerParentAndPerGroupCapsScaleWithTheParent)
{
    Selection three(u"p"_s, u"Models"_s, u"p"_s, 3);
    Selection none(u"q"_s, u"Models"_s, u"q"_s, 0);
    const struct
    {
        const char *label;
        EntryCandidate option;
        const Selection &parent;
        std::optional<qint64> cap;
    } cases[] = {
        {"entry limit beside a group of one", candidate(u"a"_s, u"g"_s, {constraint(u"max"_s, 2)}, 1), three, 3},
        {"a negative limit leaves the group", candidate(u"b"_s, u"g"_s, {constraint(u"max"_s, -1)}, 2), three, 6},
        {"no limit", candidate(u"c"_s), three, std::nullopt},
        {"an empty parent counts as one", candidate(u"d"_s, {}, {constraint(u"max"_s, 2)}), none, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnitActionPlanning::maxPerParentCount(c.option, c.parent), c.cap) << c.label;
}

TEST(UnitPlanningHelpers, AOnePerModelGroupIsFullOnceItsPicksReachTheModels)
{
    // Five models already hold 2 picks in the group path "outer::g", which nests the candidates'
    // group "g".
    auto parent = std::make_shared<Selection>(u"p"_s, u"Models"_s, u"p"_s, 5);
    auto wanted = std::make_shared<Selection>(u"w"_s, u"Wanted"_s, u"wanted"_s, 2);
    wanted->entryGroupId = u"outer::g"_s;
    parent->children().push_back(wanted);
    const EntryCandidate option = candidate(u"option"_s, u"g"_s, {}, 1);
    // 2 existing plus 3 planned reach the 5 models, so the group is full; 2 plus 2 give 4 and
    // leave room.
    for (const qint64 planned : {3, 2}) {
        UnitPlan plan;
        plan.want(*parent, u"wanted"_s, u"outer::g"_s);
        plan.actions.push_back({parent, candidate(u"planned"_s, u"g"_s), planned, nullptr});
        EXPECT_EQ(UnitActionPlanning::maxOneGroupFull(plan, *parent, option), planned == 3) << planned;
    }
    Selection single(u"s"_s, u"Model"_s, u"s"_s, 1);
    // On a single-model parent, a group with a maximum of one counts as full even when the plan is
    // empty.
    EXPECT_TRUE(UnitActionPlanning::maxOneGroupFull(UnitPlan{}, single, option));
}

TEST(UnitPlanningHelpers, TheDominantBucketIsTheLargestTopGroup)
{
    // a1, a2 and a3 share the top group "a" (the first segment before "::"), while b1 and b2 share
    // "b".
    const EntryCandidate a1 = candidate(u"a1"_s, u"a::x"_s), a2 = candidate(u"a2"_s, u"a"_s),
                         a3 = candidate(u"a3"_s, u"a::y"_s), b1 = candidate(u"b1"_s, u"b"_s),
                         b2 = candidate(u"b2"_s, u"b"_s);
    const auto ids = [](const CandidateList &list) {
        QStringList names;
        for (const EntryCandidate &c : list)
            names << c.entry->id;
        return names;
    };
    EXPECT_EQ(ids(UnitActionPlanning::dominantGroupBucket({a1})), QStringList{u"a1"_s});
    EXPECT_EQ(ids(UnitActionPlanning::dominantGroupBucket({a1, a2})), (QStringList{u"a1"_s, u"a2"_s}));
    // A tie of two against two yields no bucket; three against two yields the three "a" candidates
    // in their input order.
    EXPECT_TRUE(UnitActionPlanning::dominantGroupBucket({a1, b1, a2, b2}).empty());
    EXPECT_EQ(ids(UnitActionPlanning::dominantGroupBucket({b1, a1, a2, b2, a3})),
              (QStringList{u"a1"_s, u"a2"_s, u"a3"_s}));
}

TEST(UnitPlanningHelpers, NestedGroupPathsCompareWholeIds)
{
    EXPECT_TRUE(UnitActionPlanning::nestedGroupPaths(u"outer::g"_s, u"g"_s));
    EXPECT_TRUE(UnitActionPlanning::nestedGroupPaths(u"g"_s, u"outer::g"_s));
    // Nesting needs a whole "::" segment to match, so "bigg" does not contain "g".
    EXPECT_FALSE(UnitActionPlanning::nestedGroupPaths(u"outer::bigg"_s, u"g"_s));
}

} // namespace
} // namespace kestrine::test
