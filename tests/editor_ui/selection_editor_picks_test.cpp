/*
 * Tests the static helpers of SelectionEditorPicks on parent Selections built by hand from pick(),
 * so no app state is needed. It covers summing the counts of sibling picks that share an entry id
 * and group, and finding an existing pick by the last segment of its entry id and, optionally, its
 * group. It also covers the step size, the path key and the segment helpers.
 */
#include "editor/selection_editor_picks.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The id is passed as both the id and the name, so results can be checked by id. Leaving the group
// empty gives a pick with no entryGroupId.
SelectionPtr pick(const QString &id, const QString &entryId, qint64 number, std::optional<QString> group = {})
{
    auto selection = std::make_shared<Selection>(id, id, entryId, number);
    selection->entryGroupId = std::move(group);
    return selection;
}

TEST(SelectionEditorPicks, AggregateCountSumsPicksOfOnePathKey)
{
    Selection parent(u"unit"_qs, u"Unit"_qs, u"u"_qs, 1);
    // a and b share entry "u::gun" and group "g", so they count as one path key. c has the same
    // entry but group "other", so it stands alone.
    parent.selections = SelectionList{pick(u"a"_qs, u"u::gun"_qs, 2, u"g"_qs), pick(u"b"_qs, u"u::gun"_qs, 3, u"g"_qs),
                                      pick(u"c"_qs, u"u::gun"_qs, 4, u"other"_qs)};
    // 2 + 3 = 5 for the a/b key, while c's key only sums its own 4.
    EXPECT_EQ(SelectionEditorPicks::getAggregateCount(parent, *(*parent.selections)[0]), 5);
    EXPECT_EQ(SelectionEditorPicks::getAggregateCount(parent, *(*parent.selections)[2]), 4);
    EXPECT_EQ(SelectionEditorPicks::getAggregateCount(parent, *SelectionEditorPicks::placeholder()), 0);
    Selection empty(u"e"_qs, u"E"_qs, u"e"_qs, 1);
    // A parent whose selections were never set counts 0 rather than failing.
    EXPECT_EQ(SelectionEditorPicks::getAggregateCount(empty, *(*parent.selections)[0]), 0);
}

TEST(SelectionEditorPicks, ExistingSelectionMatchesLastSegmentsOrGivesPlaceholder)
{
    Selection parent(u"unit"_qs, u"Unit"_qs, u"u"_qs, 1);
    parent.selections = SelectionList{pick(u"a"_qs, u"u::link::gun"_qs, 1, u"outer::first"_qs),
                                      pick(u"b"_qs, u"u::gun"_qs, 1, u"outer::second"_qs)};
    // Both picks end in "gun". With no group given, the first match in list order, a, is returned.
    EXPECT_EQ(SelectionEditorPicks::getExistingSelection(parent, u"gun"_qs)->id, u"a");
    // Only the last "::" segment of the group is compared: "x::second" and "outer::second" both
    // end in "second", so b wins.
    EXPECT_EQ(SelectionEditorPicks::getExistingSelection(parent, u"gun"_qs, u"x::second"_qs)->id, u"b");
    const SelectionPtr none = SelectionEditorPicks::getExistingSelection(parent, u"sword"_qs);
    EXPECT_TRUE(SelectionEditorPicks::isPlaceholder(*none));
    EXPECT_EQ(none->name, u"Default Selection");
    EXPECT_EQ(none->number, 0);
}

TEST(SelectionEditorPicks, StepsPathKeysAndSegments)
{
    // The match is case sensitive: only "Supply Limit" steps by 50, and any other name steps by 1.
    EXPECT_EQ(SelectionEditorPicks::stepFor(u"Supply Limit"_qs), 50);
    EXPECT_EQ(SelectionEditorPicks::stepFor(u"supply limit"_qs), 1);
    EXPECT_EQ(SelectionEditorPicks::stepFor(u"Bolt Rifle"_qs), 1);
    // The key is entryId, "|", then the group, which is empty when entryGroupId is unset.
    EXPECT_EQ(SelectionEditorPicks::selectionPathKey(*pick(u"a"_qs, u"u::gun"_qs, 1)), u"u::gun|");
    EXPECT_EQ(SelectionEditorPicks::selectionPathKey(*pick(u"a"_qs, u"u::gun"_qs, 1, u"g::h"_qs)), u"u::gun|g::h");
    EXPECT_EQ(SelectionEditorPicks::lastSegment(u"a::b::c"_qs), u"c");
    EXPECT_EQ(SelectionEditorPicks::lastSegment(u"abc"_qs), u"abc");
}

} // namespace
} // namespace kestrine
