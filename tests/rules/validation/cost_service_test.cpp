/*
 * Checks CostService, the shared service that sums cost values over selection trees, forces and
 * whole lists and turns those sums into label text. The helpers below build Cost, Selection, Force
 * and ArmyList values in memory, and each test reaches the service through costs(). Labels depend
 * on the list's game system id and on whether the first force counts as a crusade force, so many
 * cases differ only in those two inputs.
 */
#include "rules/validation/cost_service.h"
#include "rules/validation/points_limit.h"

#include "gamedata/army_list.h"
#include "gamedata/army_list_metadata.h"
#include "gamedata/selection_entry.h"

#include "test_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::addChild;
using test::makeSelection;

// The type id is the name plus "-id", so a "pts" cost gets type id "pts-id", the same id the cost
// limit in TotalLabels uses.
Shared<Cost> cost(const QString &name, const QString &value)
{
    auto made = std::make_shared<Cost>();
    made->name = name;
    made->typeId = name + u"-id"_qs;
    made->value = value;
    return made;
}

// The entry id is "e-" followed by the selection id, and the given costs replace any the selection
// was made with.
SelectionPtr withCosts(const QString &id, qint64 number, SharedList<Cost> costs)
{
    auto selection = makeSelection(id, u"e-"_qs + id, number);
    selection->costs = std::move(costs);
    return selection;
}

std::shared_ptr<Force> force(const QString &id, const QString &name, SelectionList selections)
{
    auto made = std::make_shared<Force>();
    made->id = id;
    made->name = name;
    made->selections = std::move(selections);
    return made;
}

// Game system id and cost limits can be left out. The default id is the one SelectionLabels calls
// tenth, and no limits are set by default.
ArmyList list(ForceList forces, const QString &gameSystemId = u"sys-352e-adc2-7639-d6a9"_qs,
              std::vector<CostLimit> limits = {})
{
    ArmyList::Fields fields;
    fields.gameSystemId = gameSystemId;
    fields.forces = std::move(forces);
    fields.costLimits = std::move(limits);
    return ArmyList(std::move(fields));
}

const CostService &costs()
{
    return CostService::instance();
}

// Worked case: the unit's own 20 is multiplied by its number 3 for 60. Its two children add 5 each
// at their own number 1, giving 70. The parent's number does not multiply its children.
TEST(CostServiceTest, SubtreeSumsMultiplyOnlyByTheirOwnNumber)
{
    auto unit = withCosts(u"u"_qs, 3, {cost(u"pts"_qs, u"20"_qs)});
    addChild(*unit, withCosts(u"a"_qs, 1, {cost(u"pts"_qs, u"5"_qs)}));
    addChild(*unit, withCosts(u"b"_qs, 1, {cost(u"pts"_qs, u"5"_qs)}));
    EXPECT_EQ(costs().calculateSelectionPoints(*unit), 70);

    // A number of 0 still counts the cost once, and a selection with no costs sums to 0.
    EXPECT_EQ(costs().calculateSelectionPoints(*withCosts(u"z"_qs, 0, {cost(u"pts"_qs, u"30"_qs)})), 30);
    EXPECT_EQ(costs().calculateSelectionPoints(*withCosts(u"n"_qs, 1, {})), 0);
}

TEST(CostServiceTest, CostTextsReadAsRoundedRealNumbers)
{
    // Each case pairs a cost text with the whole number read from it. Halves round away from zero
    // (7.5 to 8, -2.5 to -3), spaces around the number are ignored, and empty, non-numeric or
    // infinite text reads as 0.
    const struct
    {
        const char16_t *text;
        qint64 value;
    } cases[] = {{u"20", 20}, {u"7.5", 8}, {u"10.0", 10}, {u"-2.5", -3}, {u"", 0}, {u"abc", 0}, {u" 4 ", 4},
                 {u"inf", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(CostService::costValue(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
    // Each cost is rounded before it is multiplied: 7.5 becomes 8, and 8 times number 2 gives 16
    // rather than 15.
    EXPECT_EQ(costs().calculateSelectionPoints(*withCosts(u"h"_qs, 2, {cost(u"pts"_qs, u"7.5"_qs)})), 16);
}

TEST(CostServiceTest, DetachmentPointsCostNames)
{
    // The match ignores case and surrounding spaces and accepts either the full name or DP. The
    // singular form, other names, empty text and a missing name are rejected.
    for (const auto *name : {u"Detachment Points", u" dp ", u"DETACHMENT points", u"DP"})
        EXPECT_TRUE(CostService::isDetachmentPointsCostName(QString::fromUtf16(name)));
    for (const auto *name : {u"Detachment Point", u"pts", u""})
        EXPECT_FALSE(CostService::isDetachmentPointsCostName(QString::fromUtf16(name)));
    EXPECT_FALSE(CostService::isDetachmentPointsCostName(std::nullopt));
}

// Only the first force decides. A force counts as crusade by the id used here or by its name, so
// "My Crusade Force" counts while lower-case "crusade force" does not. A crusade force in second
// place is ignored, and an empty list is not crusade.
TEST(CostServiceTest, CrusadeForceLooksAtTheFirstForceOnly)
{
    EXPECT_FALSE(costs().isCrusadeForce(list({})));
    EXPECT_TRUE(costs().isCrusadeForce(list({force(u"cac3-71d1-ea4b-795d"_qs, u"Army"_qs, {})})));
    EXPECT_TRUE(costs().isCrusadeForce(list({force(u"x"_qs, u"My Crusade Force"_qs, {})})));
    EXPECT_FALSE(costs().isCrusadeForce(list({force(u"x"_qs, u"crusade force"_qs, {})})));
    EXPECT_FALSE(costs().isCrusadeForce(
        list({force(u"x"_qs, u"Army Roster"_qs, {}), force(u"cac3-71d1-ea4b-795d"_qs, u"Crusade"_qs, {})})));
}

TEST(CostServiceTest, SelectionLabels)
{
    const QString eleventh = u"wh40k-11e"_qs;
    const QString tenth = u"sys-352e-adc2-7639-d6a9"_qs;
    const auto crusadeForce = [] { return force(u"cac3-71d1-ea4b-795d"_qs, u"Crusade"_qs, {}); };
    const auto plainForce = [] { return force(u"x"_qs, u"Army Roster"_qs, {}); };
    // Builds one selection at number 1 carrying pts, Crusade Points and Detachment Points costs
    // read from the given texts.
    const auto unit = [](const char16_t *pts, const char16_t *crusade, const char16_t *dp) {
        return withCosts(u"u"_qs, 1,
                         {cost(u"pts"_qs, QString::fromUtf16(pts)), cost(u"Crusade Points"_qs, QString::fromUtf16(crusade)),
                          cost(u"Detachment Points"_qs, QString::fromUtf16(dp))});
    };
    // The cases show these rules. CrPts appear only in crusade lists. Zero parts are left out, so
    // an all-zero selection gives an empty label. Parts are joined with ", ". DP appear only when
    // asked for, and only for the game system id called eleventh here.
    const struct
    {
        SelectionPtr selection;
        ArmyList list;
        bool withDp;
        const char16_t *label;
    } cases[] = {
        {unit(u"0", u"5", u"0"), list({crusadeForce()}), false, u"5 CrPts"},
        {unit(u"0", u"5", u"0"), list({plainForce()}), false, u""},
        {unit(u"90", u"5", u"0"), list({crusadeForce()}), false, u"90 pts, 5 CrPts"},
        {unit(u"150", u"0", u"2"), list({plainForce()}, eleventh), true, u"150 pts, 2 DP"},
        {unit(u"0", u"0", u"2"), list({plainForce()}, eleventh), true, u"2 DP"},
        {unit(u"150", u"0", u"2"), list({plainForce()}, eleventh), false, u"150 pts"},
        {unit(u"150", u"0", u"2"), list({plainForce()}, tenth), true, u"150 pts"},
        {unit(u"150", u"0", u"2"), list({plainForce()}, u"other"_qs), true, u"150 pts"},
        {unit(u"0", u"0", u"0"), list({plainForce()}), false, u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(costs().getSelectionCostText(*c.selection, c.list, c.withDp), QString::fromUtf16(c.label));
}

TEST(CostServiceTest, CategoryLabelsCountPrimaryCategoriesOnly)
{
    // The category entry and both Category values share the entry id "hq"; only the primary flag
    // differs.
    CategoryEntry hq;
    hq.id = u"hq"_qs;
    Category primary;
    primary.entryId = u"hq"_qs;
    primary.primary = true;
    Category secondary = primary;
    secondary.primary = false;

    auto leader = withCosts(u"a"_qs, 1, {cost(u"pts"_qs, u"80"_qs), cost(u"Crusade Points"_qs, u"2"_qs)});
    leader->categories = std::vector<Category>{primary};
    auto other = withCosts(u"b"_qs, 1, {cost(u"pts"_qs, u"50"_qs)});
    other->categories = std::vector<Category>{secondary};
    const auto plain = force(u"x"_qs, u"Army Roster"_qs, {leader, other});
    // Only the selection that lists hq as a primary category counts, so the sum is 80 rather than
    // 80 plus 50.
    EXPECT_EQ(costs().calculateCategoryPoints(hq, *plain), 80);
    EXPECT_EQ(costs().getCategoryCostText(hq, *plain, list({plain})), u"80 pts");

    const auto crusade = force(u"cac3-71d1-ea4b-795d"_qs, u"Crusade"_qs, {leader, other});
    // The same selections in a crusade force also show the leader's 2 Crusade Points.
    EXPECT_EQ(costs().getCategoryCostText(hq, *crusade, list({crusade})), u"80 pts, 2 CrPts");

    CategoryEntry empty;
    empty.id = u"none"_qs;
    // No selection carries the category "none", so the label is empty.
    EXPECT_EQ(costs().getCategoryCostText(empty, *plain, list({plain})), u"");
}

// Entry labels show each cost's text as written in the data rather than a rounded number.
TEST(CostServiceTest, EntryLabelsShowTheDataTexts)
{
    const QString eleventh = u"wh40k-11e"_qs;
    const auto crusade = list({force(u"cac3-71d1-ea4b-795d"_qs, u"Crusade"_qs, {})});
    const auto entry = [](SharedList<Cost> list) {
        SelectionEntry made;
        made.costs = std::move(list);
        return made;
    };
    SelectionEntry noCosts;
    EXPECT_EQ(costs().getSelectionEntryCostText(noCosts, crusade), u"");
    // "12.50" keeps its trailing zero because the text is not parsed for display.
    EXPECT_EQ(costs().getSelectionEntryCostText(entry({cost(u"pts"_qs, u"12.50"_qs)}), crusade), u"12.50 pts");
    // A lone zero pts cost gives an empty label.
    EXPECT_EQ(costs().getSelectionEntryCostText(entry({cost(u"pts"_qs, u"0"_qs)}), crusade), u"");
    EXPECT_EQ(costs().getSelectionEntryCostText(
                  entry({cost(u"pts"_qs, u"85"_qs), cost(u"Crusade Points"_qs, u"1"_qs)}), crusade),
              u"85 pts, 1 CrPts");
    // For the eleventh game system id the DP part is shown without any flag, and the zero pts part
    // is dropped.
    EXPECT_EQ(costs().getSelectionEntryCostText(entry({cost(u"pts"_qs, u"0"_qs), cost(u"DP"_qs, u"1"_qs)}),
                                                list({}, eleventh)),
              u"1 DP");
    // In the default game system the same DP cost gives an empty label.
    EXPECT_EQ(costs().getSelectionEntryCostText(entry({cost(u"DP"_qs, u"1"_qs)}), list({})), u"");
}

TEST(CostServiceTest, TotalLabels)
{
    const QString quorvane = u"quorvane"_qs;
    const QString eleventh = u"wh40k-11e"_qs;
    // One limit of 2000 on type id "pts-id", which the cost helper gives every "pts" cost.
    const std::vector<CostLimit> limit{{u"pts-id"_qs, u"pts"_qs, u"2000"_qs}};
    // With a limit, the total is shown as spent over limit, even when nothing is spent.
    EXPECT_EQ(costs().getTotalCostText(list({force(u"x"_qs, u"A"_qs, {})}, quorvane, limit)), u"0 / 2000 pts");
    // With no limit and nothing spent, the label is empty.
    EXPECT_EQ(costs().getTotalCostText(list({force(u"x"_qs, u"A"_qs, {})})), u"");
    // A 40k list's stored cost limit is not its limit, so it is not shown.
    EXPECT_EQ(costs().getTotalCostText(list({force(u"x"_qs, u"A"_qs, {withCosts(u"u"_qs, 1, {cost(u"pts"_qs, u"95"_qs)})})},
                                            u"sys-352e-adc2-7639-d6a9"_qs, limit)),
              u"95 pts");
    // A crusade list is shown as deployed over total. With no Crusade Points anywhere, the CrPts
    // parts are left out.
    EXPECT_EQ(costs().getTotalCostText(list({force(u"cac3-71d1-ea4b-795d"_qs, u"Crusade"_qs, {})})), u"0 pts / 0 pts");

    auto deployed = withCosts(u"d"_qs, 1, {cost(u"pts"_qs, u"120"_qs), cost(u"Crusade Points"_qs, u"5"_qs)});
    deployed->deployed = true;
    auto reserve = withCosts(u"r"_qs, 1, {cost(u"pts"_qs, u"380"_qs), cost(u"Crusade Points"_qs, u"15"_qs)});
    // Only the deployed unit counts on the left side: 120 pts and 5 CrPts. The total side is 120 +
    // 380 = 500 pts and 5 + 15 = 20 CrPts.
    EXPECT_EQ(costs().getTotalCostText(list({force(u"cac3-71d1-ea4b-795d"_qs, u"Crusade"_qs, {deployed, reserve})})),
              u"120 pts 5 CrPts / 500 pts 20 CrPts");
    auto quiet = withCosts(u"q"_qs, 1, {cost(u"pts"_qs, u"40"_qs), cost(u"Crusade Points"_qs, u"3"_qs)});
    // A force named "Crusade Army" also counts as crusade. Nothing is deployed, so the left side
    // is zero, yet both sides still list CrPts.
    EXPECT_EQ(costs().getTotalCostText(list({force(u"x"_qs, u"Crusade Army"_qs, {quiet})})),
              u"0 pts 0 CrPts / 40 pts 3 CrPts");

    auto dp = withCosts(u"p"_qs, 1, {cost(u"pts"_qs, u"150"_qs), cost(u"Detachment Points"_qs, u"2"_qs)});
    // The last argument adds the DP part for this game system, as in SelectionLabels.
    EXPECT_EQ(costs().getTotalCostText(list({force(u"x"_qs, u"A"_qs, {dp})}, eleventh), true), u"150 pts, 2 DP");
    EXPECT_EQ(costs().getTotalCostText(list({force(u"x"_qs, u"A"_qs, {dp})}, eleventh), false), u"150 pts");

    ArmyListMetadata row;
    // Metadata points default to 0 and are shown as a plain number of points.
    EXPECT_EQ(costs().getSimpleCostTextFromMetadata(row), u"0 pts");
    row.points = 1995;
    EXPECT_EQ(costs().getSimpleCostTextFromMetadata(row), u"1995 pts");
}

TEST(CostServiceTest, ListSumsGoOverEveryForce)
{
    auto a = withCosts(u"a"_qs, 1, {cost(u"pts"_qs, u"100"_qs), cost(u"Crusade Points"_qs, u"1"_qs)});
    auto b = withCosts(u"b"_qs, 2, {cost(u"pts"_qs, u"10"_qs), cost(u"Crusade Points"_qs, u"1"_qs)});
    b->deployed = true;
    // Two forces, with only the first given a crusade name. Unit a counts 100 at number 1, and b
    // counts 10 times number 2.
    const auto plain = list({force(u"x"_qs, u"A"_qs, {a}), force(u"y"_qs, u"B"_qs, {b})});
    // Totals go over both forces: 100 + 20 = 120. Only b is deployed, giving 20.
    EXPECT_EQ(costs().calculateTotalPoints(plain), 120);
    EXPECT_EQ(costs().calculateDeployedPoints(plain), 20);
    // When the first force is not crusade, no Crusade Points are summed at all, though both units
    // carry them.
    EXPECT_EQ(costs().calculateTotalCrusadePoints(plain), 0);
    const auto crusade = list({force(u"x"_qs, u"Crusade"_qs, {a}), force(u"y"_qs, u"B"_qs, {b})});
    // With the first force crusade, Crusade Points from both forces count: 1 + 1 x 2 = 3. The
    // deployed b alone gives 2.
    EXPECT_EQ(costs().calculateTotalCrusadePoints(crusade), 3);
    EXPECT_EQ(costs().calculateDeployedCrusadePoints(crusade), 2);
}

} // namespace
} // namespace kestrine
