/*
 * Tests the pure helpers behind the hobby chip: how stage counts become the chip's two colours,
 * how a unit's id is derived, whether a selection can be tracked, and points per model. stages()
 * gives four stages in order, and the first has no colour.
 */
#include "editor/ui/unit_hobby.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

const QColor kBuilt(u"#1e88e5"_qs);
const QColor kPainted(u"#43a047"_qs);

QList<HobbyStage> stages()
{
    return {{u"unbuilt"_qs, u"Purchased"_qs, QString()},
            {u"built"_qs, u"Built"_qs, kBuilt.name()},
            {u"primed"_qs, u"Primed"_qs, u"#9e9e9e"_qs},
            {u"painted"_qs, u"Painted"_qs, kPainted.name()}};
}

TEST(UnitHobbyChip, HalvesShowTheMostAndLeastAdvancedStagesReached)
{
    const QColor grey = hobbyUntrackedGrey();
    EXPECT_EQ(grey, QColor(u"#7E8590"_qs));
    struct Case
    {
        const char *name;
        HobbyStageCounts counts;
        qint64 models;
        QColor left;
        QColor right;
    };
    // Keys are group::stage or a bare stage. Right is the most advanced stage reached. Left is the
    // least advanced, or grey when some models are uncounted or that stage has no colour. For
    // example, 4 under built plus 6 under g::built total 10, so both halves are kBuilt. A painted
    // count of 0 is not a stage reached.
    const std::vector<Case> cases{
        {"six of ten painted", {{u"g::painted"_qs, 6}}, 10, grey, kPainted},
        {"all ten built or painted", {{u"g::built"_qs, 4}, {u"g::painted"_qs, 6}}, 10, kBuilt, kPainted},
        {"counts by stage alone add up", {{u"built"_qs, 4}, {u"g::built"_qs, 6}}, 10, kBuilt, kBuilt},
        {"nothing counted", {}, 10, grey, grey},
        {"least stage without colour", {{u"g::unbuilt"_qs, 5}, {u"g::painted"_qs, 5}}, 10, grey, kPainted},
        {"zero counts are no stage", {{u"g::painted"_qs, 0}, {u"g::built"_qs, 10}}, 10, kBuilt, kBuilt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HobbyChipColors colors = hobbyChipColors(stages(), hobbyStageTotals(c.counts), c.models);
        EXPECT_EQ(colors.left, c.left);
        EXPECT_EQ(colors.right, c.right);
    }
}

TEST(UnitHobbyChip, UnitIdentityTrackabilityAndPointsPerModel)
{
    // The unit id is the last ::-separated part of the entry id, or the selection name when the
    // entry id is empty.
    Selection squad(u"s1"_qs, u"Intercessor Squad"_qs, u"a::b::c"_qs, 1);
    EXPECT_EQ(hobbyUnitIdFor(squad), u"c");
    Selection bare(u"s2"_qs, u"Homebrew Unit"_qs, QString(), 1);
    EXPECT_EQ(hobbyUnitIdFor(bare), u"Homebrew Unit");

    EXPECT_TRUE(hobbySelectionIsTrackable(squad));
    // A Configuration category makes the same squad untrackable.
    Category configuration;
    configuration.name = u"Configuration"_qs;
    squad.categories = std::vector<Category>{configuration};
    EXPECT_FALSE(hobbySelectionIsTrackable(squad));

    // The division rounds to nearest: 85/2 = 42.5 gives 43 and 80/5 gives 16. Zero models give 0
    // instead of dividing.
    EXPECT_EQ(hobbyPointsPerModel(85, 2), 43);
    EXPECT_EQ(hobbyPointsPerModel(80, 5), 16);
    EXPECT_EQ(hobbyPointsPerModel(80, 0), 0);
    EXPECT_EQ(hobbyTotalModels({{u"a"_qs, u"A"_qs, 4}, {u"b"_qs, u"B"_qs, 1}}), 5);
}

} // namespace
} // namespace kestrine::test
