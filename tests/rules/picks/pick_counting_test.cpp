/*
 * Unit tests for the pick-counting helpers: proportional rescaling of a pick's contents, moving
 * wargear when a model count changes, grouping children by entry group, spreading changes over
 * split weapon groups, group-path matching and counting, unit-size name parsing, and removal of
 * hidden picks. Most cases build small selection trees by hand with pick and withChildren, then
 * read back the direct children's counts with numbers. The hidden-pick case uses the shared
 * selections fixture instead. Several tests change counts between calls, so each expectation
 * depends on the edits made before it.
 */
#include "selections_fixture.h"

#include "rules/picks/count_rescaling.h"
#include "rules/picks/group_pick_count.h"
#include "rules/picks/size_reconciler.h"
#include "rules/picks/split_pick_scaling.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a leaf pick whose first two constructor arguments are both the name; selections is given
// an empty list so code that dereferences it finds one.
SelectionPtr pick(const QString &name, const QString &entryId, qint64 number,
                  std::optional<QString> group = std::nullopt)
{
    auto selection = std::make_shared<Selection>(name, name, entryId, number);
    selection->entryGroupId = std::move(group);
    selection->selections = SelectionList();
    return selection;
}

// Replaces the parent's children in place and returns the same pointer, so a tree can be built in
// one nested expression.
SelectionPtr withChildren(SelectionPtr parent, SelectionList children)
{
    parent->selections = std::move(children);
    return parent;
}

// Counts of the direct children only, in their stored order; deeper levels are not read.
QList<qint64> numbers(const Selection &selection)
{
    QList<qint64> result;
    for (const auto &child : roster::children(selection))
        result << child->number;
    return result;
}

TEST(CountRescaling, ScalesSubtreesProportionally)
{
    auto grandchild = pick(u"g"_qs, u"::g"_qs, 3);
    auto option = withChildren(pick(u"o"_qs, u"::o"_qs, 10), {withChildren(pick(u"c"_qs, u"::c"_qs, 1), {grandchild})});
    // The option now holds 10 where the call is given 5, and its contents double: child 1 becomes
    // 2 and grandchild 3 becomes 6, so scaling reaches every level below the option.
    scaleContentsWithOption(*option, 5);
    EXPECT_EQ(numbers(*option), QList<qint64>{2});
    EXPECT_EQ(grandchild->number, 6);

    auto shrinking = withChildren(pick(u"o"_qs, u"::o"_qs, 5), {pick(u"a"_qs, u"::a"_qs, 3), pick(u"b"_qs, u"::b"_qs, 1)});
    // Going from 10 down to 5 halves the children: 3 gives 1.5 and 1 gives 0.5.
    scaleContentsWithOption(*shrinking, 10);
    // 1.5 and 0.5 round away from zero.
    EXPECT_EQ(numbers(*shrinking), (QList<qint64>{2, 1}));
    // A zero count to scale from leaves the counts as they were.
    scaleContentsWithOption(*shrinking, 0);
    EXPECT_EQ(numbers(*shrinking), (QList<qint64>{2, 1}));
}

TEST(CountRescaling, ModelCountChangesMoveWargearByGroup)
{
    test::SelectionsFixture fixture;
    SelectionEntry model;
    model.type = u"model"_qs;
    auto capped = pick(u"capped"_qs, u"::s::capped"_qs, 5);
    // A max of 6 on selections at unit scope; this is what holds capped at 6 below.
    capped->constraints = SharedList<Constraint>{std::make_shared<Constraint>(Constraint{
        u"max"_qs, 6, u"selections"_qs, u"unit"_qs, false, u"cm"_qs, std::nullopt, false, {}, {}, false, {}, false})};
    auto stack = withChildren(pick(u"stack"_qs, u"::s"_qs, 7),
                              {pick(u"free"_qs, u"::s::free"_qs, 5), capped, pick(u"grouped"_qs, u"::s::gr"_qs, 5, u"G"_qs),
                               pick(u"Sergeant upgrade"_qs, u"::s::up"_qs, 1, u"G"_qs),
                               pick(u"Loose upgrade"_qs, u"::s::lu"_qs, 1)});
    // Two more models: free 5→7, capped 5→7 held to 6, grouped 5→7, Loose upgrade 1→3; in group G
    // only the first pick, grouped, grows, and Sergeant upgrade stays at 1.
    updateChildSelections(*stack, model, 2);
    EXPECT_EQ(numbers(*stack), (QList<qint64>{7, 6, 7, 1, 3}));

    stack->number = 3;
    test::childNamed(*stack, u"Sergeant upgrade"_qs)->number = 5;
    // Four fewer models with the stack at 3: free 7→3, capped 6→2, grouped 7→3, Sergeant upgrade
    // 5→3, and Loose upgrade 3→-1, which ends at 0.
    updateChildSelections(*stack, model, -4);
    // Upgrades are lowered to the new model count; no count goes below zero.
    EXPECT_EQ(numbers(*stack), (QList<qint64>{3, 2, 3, 3, 0}));

    SelectionEntry unitEntry;
    unitEntry.type = u"unit"_qs;
    // The same call with a unit-type entry and +5 leaves every count alone, so only a model entry
    // moves the wargear.
    updateChildSelections(*stack, unitEntry, 5);
    EXPECT_EQ(numbers(*stack), (QList<qint64>{3, 2, 3, 3, 0}));
}

TEST(CountRescaling, ChildrenByEntryGroupKeepsFirstSeenOrder)
{
    auto node = withChildren(pick(u"n"_qs, u"::n"_qs, 1), {pick(u"a"_qs, u"::a"_qs, 1), pick(u"b"_qs, u"::b"_qs, 1, u"G"_qs),
                                                         pick(u"c"_qs, u"::c"_qs, 1), pick(u"d"_qs, u"::d"_qs, 1, u"G::H"_qs)});
    // Ungrouped children a and c gather under the empty key, and G::H stays a group of its own
    // rather than joining G; groups come in the order their first child appears.
    const auto groups = childrenByEntryGroup(*node);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].first, u"");
    EXPECT_EQ(groups[0].second.size(), 2u);
    EXPECT_EQ(groups[1].first, u"G");
    EXPECT_EQ(groups[2].first, u"G::H");
}

TEST(SplitPickScaling, SpreadsChangesOverSplitWeaponGroups)
{
    auto group = std::make_shared<SelectionEntryGroup>();
    group->id = u"weapons"_qs;
    group->defaultSelectionEntryId = u"bolter"_qs;
    group->constraints = SharedList<Constraint>{std::make_shared<Constraint>(Constraint{
        u"max"_qs, 1, u"selections"_qs, u"parent"_qs, false, u"pm"_qs, std::nullopt, false, {}, {}, false, {}, false})};
    auto bolters = pick(u"Bolter"_qs, u"::s::bolter"_qs, 3, u"weapons"_qs);
    auto flamers = pick(u"Flamer"_qs, u"::s::flamer"_qs, 2, u"weapons"_qs);
    auto stack = withChildren(pick(u"stack"_qs, u"::s"_qs, 5), {bolters, flamers});
    const SelectionList picks{bolters, flamers};
    // Both picks in the group count as a split for five models; a null group or a single pick does
    // not.
    EXPECT_TRUE(SplitPickScaling::isSplit(group.get(), picks, 5));
    EXPECT_FALSE(SplitPickScaling::isSplit(nullptr, picks, 5));
    EXPECT_FALSE(SplitPickScaling::isSplit(group.get(), {bolters}, 5));

    // Bolter, the pick of the group's default entry, takes the added model: 3 becomes 4.
    SplitPickScaling::scale(*stack, group.get(), picks, 5, 1);
    EXPECT_EQ(bolters->number, 4);
    bolters->number = 3;
    // Taking 3 of 5 models leaves a single child with a count of 2, so a pick that reaches zero is
    // removed rather than kept at zero.
    SplitPickScaling::scale(*stack, group.get(), picks, 5, -3);
    EXPECT_EQ(numbers(*stack), QList<qint64>{2});
    // Removing 10 from a pick of 2 empties the stack instead of leaving a negative count.
    SplitPickScaling::scale(*stack, group.get(), {flamers}, 2, -10);
    EXPECT_TRUE(roster::children(*stack).empty());
}

TEST(GroupPickCount, ComparesGroupPathsBySegments)
{
    struct Case
    {
        const char *stored;
        const char *qualifier;
        bool inStorage;
        bool exact;
    };
    // In these cases the qualifier matches when its segments end the stored path (g2, g1::g2,
    // x::g1::g2) or lead it (g1), and g3::g1 fits neither; exact holds only when the last segments
    // agree, and empty segments from a leading or doubled :: are skipped.
    const Case cases[] = {
        {"g1::g2", "g2", true, true},       {"g1::g2", "g1::g2", true, true},
        {"g1::g2", "x::g1::g2", true, true}, {"g1::g2", "g3::g1", false, false},
        {"g1::g2", "g1", true, false},      {"::g1::::g2", "g1::g2", true, true},
        {"", "g1", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.qualifier);
        EXPECT_EQ(qualifierInStoragePath(QString::fromUtf8(c.stored), QString::fromUtf8(c.qualifier)), c.inStorage);
        EXPECT_EQ(storageInExactGroup(QString::fromUtf8(c.stored), QString::fromUtf8(c.qualifier)), c.exact);
    }
    // A missing stored path does not match.
    EXPECT_FALSE(qualifierInStoragePath(std::nullopt, u"g1"_qs));

    auto model = pick(u"Marine"_qs, u"::u::m"_qs, 4, u"g1"_qs);
    model->type = u"model"_qs;
    auto enhancement = pick(u"Enhancement: Relic"_qs, u"::u::m::e"_qs, 1, u"g1"_qs);
    model->selections = SelectionList{enhancement, pick(u"Gun"_qs, u"::u::m::gun"_qs, 4, u"g1"_qs)};
    auto unit = withChildren(pick(u"Unit"_qs, u"::u"_qs, 1), {model, pick(u"Direct Enhancement"_qs, u"::u::d"_qs, 1, u"g1"_qs)});
    // Four picks carry g1 with counts 4, 1, 4 and 1, yet the total is 9, so one of the one-count
    // enhancement picks is left out; with the flag set only 4 remains.
    EXPECT_EQ(countGroupPicks(*unit, u"g1"_qs, false), 4 + 4 + 1);
    EXPECT_EQ(countGroupPicks(*unit, u"g1"_qs, true), 4);
}

TEST(SizeReconciler, RecognisesUnitSizeNamesAndConstraintModifiers)
{
    // A size group needs at least two names, each a number followed by models, matched regardless
    // of case and surrounding spaces; a single name, or a name with more words, fails.
    EXPECT_TRUE(SizeReconciler::isUnitSizeOptionGroup({u"2 models"_qs, u" 3 Models "_qs}));
    EXPECT_FALSE(SizeReconciler::isUnitSizeOptionGroup({u"2 models"_qs}));
    EXPECT_FALSE(SizeReconciler::isUnitSizeOptionGroup({u"2 models"_qs, u"2 models with Sergeant"_qs}));
    EXPECT_EQ(SizeReconciler::parseModelCountFromName(u"10 Models"_qs), 10);
    EXPECT_EQ(SizeReconciler::parseModelCountFromName(u"10 models + sergeant"_qs), std::nullopt);
    // The predicate claims cost fields: a set modifier on a field it claims, or an append
    // modifier, does not target a constraint, and an empty predicate claims nothing.
    const auto isCost = [](const QString &field) { return field == u"pts"; };
    EXPECT_TRUE(SizeReconciler::isConstraintTargetingModifier(u"set"_qs, u"pts"_qs, {}));
    EXPECT_FALSE(SizeReconciler::isConstraintTargetingModifier(u"set"_qs, u"pts"_qs, isCost));
    EXPECT_FALSE(SizeReconciler::isConstraintTargetingModifier(u"set"_qs, u"51b2-306e-1021-d207"_qs, {}));
    EXPECT_FALSE(SizeReconciler::isConstraintTargetingModifier(u"append"_qs, u"c1"_qs, {}));
}

TEST(HiddenPicks, RemovesHiddenPicksChildrenFirst)
{
    test::SelectionsFixture fixture;
    const SelectionPtr squad = fixture.addUnit(u"squad"_qs);
    const SelectionPtr troopers = test::childNamed(*squad, u"Trooper"_qs);
    // With nothing hidden the call reports false.
    EXPECT_FALSE(assessHidden(*squad, *fixture.host.sharedSelectionEntryGroups));
    test::childNamed(*troopers, u"Pistol"_qs)->hidden = true;
    test::childNamed(*squad, u"Grenades"_qs)->hidden = true;
    // After hiding Pistol one level down and Grenades directly under the squad, the call reports
    // true and both picks are gone from their parents.
    EXPECT_TRUE(assessHidden(*squad, *fixture.host.sharedSelectionEntryGroups));
    EXPECT_EQ(test::childSummary(*squad), (QStringList{u"Trooper x4"_qs, u"Sergeant x1"_qs}));
    EXPECT_EQ(test::childSummary(*troopers), QStringList{u"Flamer x4"_qs});
}

} // namespace
} // namespace kestrine
