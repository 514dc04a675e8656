/*
 * Tests addDefaultSelectionsInGroup, which adds a unit's default picks from one option group. The
 * helpers limit, entry and group build constraints, entries and groups in memory, without any
 * catalogue. The DefaultFill fixture keeps a SelectionsFixture alive and holds a bare unit whose
 * child list is reset before each test. fill runs one group against that unit and returns its
 * childSummary, so expectations read as "Name xN" strings. The last test uses selections_other.gst
 * and a parentNumber of 3 to show the generic rules: parent minimums scaled by that number, plus
 * the default entry.
 */
#include "selections_fixture.h"

#include "rules/picks/default_fill.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::childSummary;

// Every limit counts "selections" with "parent" scope; only its id, its type ("min" or "max") and
// its value vary.
Shared<Constraint> limit(const char *id, const char *type, int value)
{
    auto c = std::make_shared<Constraint>();
    c->id = QString::fromUtf8(id);
    c->type = QString::fromUtf8(type);
    c->value = value;
    c->field = u"selections"_qs;
    c->scope = u"parent"_qs;
    return c;
}

// Constraints and costs stay unset when none are given. When points is given, the entry gets a
// single cost named "pts" with that value.
Shared<SelectionEntry> entry(const char *id, const char *name, const char *type = "upgrade",
                             SharedList<Constraint> constraints = {}, const char *points = nullptr)
{
    auto e = std::make_shared<SelectionEntry>();
    e->id = QString::fromUtf8(id);
    e->name = QString::fromUtf8(name);
    e->type = QString::fromUtf8(type);
    if (!constraints.empty())
        e->constraints = std::move(constraints);
    if (points) {
        auto cost = std::make_shared<Cost>();
        cost->name = u"pts"_qs;
        cost->value = QString::fromUtf8(points);
        e->costs = SharedList<Cost>{cost};
    }
    return e;
}

// defaultId defaults to empty. The tests pass "none" or an entry id here.
std::shared_ptr<SelectionEntryGroup> group(const char *id, const char *name, SharedList<SelectionEntry> entries,
                                           SharedList<Constraint> constraints = {}, const char *defaultId = "")
{
    auto g = std::make_shared<SelectionEntryGroup>();
    g->id = QString::fromUtf8(id);
    g->name = QString::fromUtf8(name);
    g->selectionEntries = std::move(entries);
    if (!constraints.empty())
        g->constraints = std::move(constraints);
    g->defaultSelectionEntryId = QString::fromUtf8(defaultId);
    return g;
}

class DefaultFill : public ::testing::Test
{
protected:
    QStringList fill(const SelectionEntryGroup &g, DefaultFillOptions options = {})
    {
        // The same unit is passed in both selection positions, and picks accumulate in
        // unit.selections across calls within one test.
        addDefaultSelectionsInGroup(unit, g, unit, options);
        return childSummary(unit);
    }

    test::SelectionsFixture fixture;
    Selection unit{u"u"_qs, u"Unit"_qs, u"::unit"_qs, 1};

    // Each test starts from an engaged but empty child list, which front() and clear() in the
    // tests rely on.
    void SetUp() override { unit.selections = SelectionList(); }
};

TEST_F(DefaultFill, GuardedGroupsStayEmpty)
{
    const auto pistol = entry("pistol", "Pistol");
    // Only the group name differs between these three calls: each group has a minimum of 1, yet
    // these names keep it empty.
    EXPECT_TRUE(fill(*group("g", "Default Entry", {pistol}, {limit("m", "min", 1)})).isEmpty());
    EXPECT_TRUE(fill(*group("g", "Chapter Relics", {pistol}, {limit("m", "min", 1)})).isEmpty());
    EXPECT_TRUE(fill(*group("g", "Wargear Upgrades", {pistol}, {limit("m", "min", 1)})).isEmpty());
    // A group limit of 0 gets nothing, not even its default.
    EXPECT_TRUE(fill(*group("g", "Weapons", {pistol}, {limit("x", "max", 0)}, "pistol")).isEmpty());
}

TEST_F(DefaultFill, DefaultEntryOfAGroupWithoutMinimum)
{
    EXPECT_EQ(fill(*group("g", "Options", {entry("grenade", "Grenade")})), QStringList{u"Grenade x1"_qs});
    // fill appends to the same unit, so the earlier pick is cleared before the next case.
    unit.selections->clear();
    // A model default without a minimum of its own is not forced in; "none" and minFillOnly add nothing.
    EXPECT_TRUE(fill(*group("g", "Models", {entry("m", "Marine", "model")})).isEmpty());
    // "none" is used as the default id.
    EXPECT_TRUE(fill(*group("g", "Options", {entry("grenade", "Grenade")}, {}, "none")).isEmpty());
    DefaultFillOptions minOnly;
    minOnly.minFillOnly = true;
    EXPECT_TRUE(fill(*group("g", "Options", {entry("grenade", "Grenade")}), minOnly).isEmpty());
    // A default entry with a minimum of its own gets that minimum.
    EXPECT_EQ(fill(*group("g", "Options", {entry("pair", "Pair", "upgrade", {limit("pm", "min", 2)})})),
              QStringList{u"Pair x2"_qs});
}

TEST_F(DefaultFill, ShortfallGoesToTheDefaultAndExistingPicksAreRaised)
{
    // Minimum 3 per parent: the direct-entry phase takes each entry up to its maximum of 1, the
    // later one first; the default entry makes up the last one without a maximum check.
    const auto g = group("g", "Weapons",
                         {entry("rifle", "Rifle", "upgrade", {limit("rx", "max", 1)}),
                          entry("flamer", "Flamer", "upgrade", {limit("fx", "max", 1)})},
                         {limit("gm", "min", 3)}, "rifle");
    // Traced: with a minimum of 3, Flamer then Rifle each reach their maximum of 1, which makes 2.
    // The shortfall of 1 raises the default Rifle to 2.
    EXPECT_EQ(fill(*g), (QStringList{u"Flamer x1"_qs, u"Rifle x2"_qs}));
    // Filling again raises the existing pick instead of adding a second one.
    unit.selections->front()->number = 0;
    fill(*g);
    EXPECT_EQ(unit.selections->size(), 2u);
}

TEST_F(DefaultFill, OptionalFreeWargearUpToTheGroupLimit)
{
    const auto g = group("g", "Wargear",
                         {entry("pistol", "Pistol", "upgrade", {limit("px", "max", 1)}), entry("drone", "Shield Drone"),
                          entry("sword", "Sword", "upgrade", {limit("sx", "max", 1)}, "5")},
                         {limit("gx", "max", 2)});
    // The Sword costs 5 points and stays out. The free Pistol and Shield Drone each take 1, which
    // meets the group maximum of 2.
    EXPECT_EQ(fill(*g), (QStringList{u"Pistol x1"_qs, u"Shield Drone x1"_qs}));
    unit.selections->clear();
    // Without any maximum, free wargear that nothing caps is left out.
    EXPECT_TRUE(fill(*group("g", "Wargear", {entry("drone", "Shield Drone"), entry("grenade", "Grenade")}, {}, "none"))
                    .isEmpty());
}

TEST_F(DefaultFill, UnitSizeGroupsPickTheSmallestSize)
{
    const auto g = group("g", "Size", {entry("ten", "10 models"), entry("five", "5 models")}, {limit("m", "min", 1)});
    // With a minimum of 1, the "5 models" entry is taken rather than "10 models".
    EXPECT_EQ(fill(*g), QStringList{u"5 models x1"_qs});
}

TEST_F(DefaultFill, NestedGroupsMeetTheOuterMinimum)
{
    auto outer = group("outer", "Loadout", {}, {limit("om", "min", 4)});
    outer->selectionEntryGroups = SharedList<SelectionEntryGroup>{
        group("n1", "First", {entry("a", "Axe", "upgrade", {limit("am", "min", 2)})}, {limit("n1m", "min", 2)}),
        group("n2", "Second", {entry("b", "Bow", "upgrade", {limit("bm", "min", 2)})}, {limit("n2m", "min", 2)})};
    // The nested minimums of 2 + 2 meet the outer minimum of 4. A pick records its group as the
    // path "outer::n1", outer group first.
    EXPECT_EQ(fill(*outer), (QStringList{u"Axe x2"_qs, u"Bow x2"_qs}));
    EXPECT_EQ(unit.selections->front()->entryGroupId, u"outer::n1");
}

TEST_F(DefaultFill, GroupsThatContainThemselvesTerminate)
{
    auto looping = group("loop", "Looping", {entry("opt", "Option")}, {limit("lm", "min", 1)});
    // The group lists itself as a subgroup. The fill must still finish, with a single Option.
    looping->selectionEntryGroups = SharedList<SelectionEntryGroup>{looping};
    EXPECT_EQ(fill(*looping), QStringList{u"Option x1"_qs});
    // Breaks the shared_ptr cycle the group holds on itself, so it can be freed.
    looping->selectionEntryGroups.reset();
}

TEST(DefaultFillGeneric, OnlyParentMinimumsAndTheDefault)
{
    test::SelectionsFixture fixture("selections_other.gst");
    Selection unit(u"u"_qs, u"Unit"_qs, u"::unit"_qs, 1);
    unit.selections = SelectionList();
    DefaultFillOptions three;
    // parentNumber scales the parent minimums. Pair's minimum of 2 becomes 2 x 3 = 6, past its
    // maximum of 1.
    three.parentNumber = 3;
    const auto g = group("g", "Options",
                         {entry("pair", "Pair", "upgrade", {limit("pm", "min", 2), limit("px", "max", 1)}),
                          entry("other", "Other")},
                         {}, "other");
    addDefaultSelectionsInGroup(unit, *g, unit, three);
    // 2 x 3 without a maximum check; the default only when the group holds nothing.
    EXPECT_EQ(childSummary(unit), QStringList{u"Pair x6"_qs});
    unit.selections->clear();
    // This group has no minimums and is empty, so its default Other comes in at the parent number:
    // Other x3.
    addDefaultSelectionsInGroup(unit, *group("g", "Options", {entry("other", "Other")}, {}, "other"), unit, three);
    EXPECT_EQ(childSummary(unit), QStringList{u"Other x3"_qs});
}

} // namespace
} // namespace kestrine
