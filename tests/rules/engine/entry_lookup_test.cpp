/*
 * Tests how the rules engine finds selection entries. It covers lookups by the "::"-separated
 * entry path of a selection, a fallback search under the top unit, and the child, tree and link
 * searches over LinksFixture's tree of nested groups, self links and a link cycle. It also covers
 * getProcessedSelectionEntry. IndexFixture supplies an index in which the captain entry is reached
 * through two links, link-a and link-b. A lookup that finds nothing gives either the hidden
 * "Default Entry" placeholder or null, depending on the method.
 */
#include "index_fixture.h"
#include "links_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Builds a selection with count one whose entry id is the given path; the first two strings play
// no part in the lookups.
Selection selectionAt(const QString &entryId)
{
    return Selection(u"s"_qs, u"s"_qs, entryId, 1);
}

TEST(EntryLookupTest, PathSegmentsPreferTheEntryOfThePreviousLink)
{
    test::IndexFixture f;
    auto &rules = f.host.rules();
    // A segment after a link id picks the captain copy reached through that link. An unknown
    // previous segment falls back to link-a's copy.
    EXPECT_EQ(rules.getSharedEntryForSelection(selectionAt(u"link-a::captain"_qs))->entryLinkid, u"link-a");
    EXPECT_EQ(rules.getSharedEntryForSelection(selectionAt(u"link-b::captain"_qs))->entryLinkid, u"link-b");
    EXPECT_EQ(rules.getSharedEntryForSelection(selectionAt(u"unknown::captain"_qs))->entryLinkid, u"link-a");
    // An empty previous segment takes the first indexed entry.
    EXPECT_EQ(rules.getSharedEntryByPathSegments({u""_qs, u"captain"_qs}, 1)->entryLinkid, u"link-a");
    // A single segment is looked up directly.
    EXPECT_EQ(rules.getSharedEntryForSelection(selectionAt(u"squad"_qs))->id, u"squad");
}

TEST(EntryLookupTest, OutOfRangeEmptyOrUnknownSegmentsGiveTheUnresolvedEntry)
{
    test::IndexFixture f;
    auto &rules = f.host.rules();
    const QStringList segments{u"link-a"_qs, u"captain"_qs, u""_qs, u"nothing"_qs};
    // Indexes -1 and 4 lie outside the four segments, index 2 is empty and index 3 names nothing.
    // All four give the hidden placeholder.
    for (const qsizetype index : {qsizetype(-1), qsizetype(2), qsizetype(3), qsizetype(4)}) {
        const auto entry = rules.getSharedEntryByPathSegments(segments, index);
        EXPECT_TRUE(entry->id.isEmpty());
        EXPECT_EQ(entry->name, u"Default Entry");
        EXPECT_TRUE(entry->hidden);
    }
}

TEST(EntryLookupTest, FallbackSearchesBelowTheTopUnit)
{
    test::IndexFixture f;
    auto &rules = f.host.rules();
    // From a plain squad selection captain-weapon is not found, and this fallback returns null
    // rather than a placeholder.
    EXPECT_EQ(rules.findSelectionEntryWithFallback(selectionAt(u"squad"_qs), u"captain-weapon"_qs), nullptr);
    // From a path under link-a's captain, captain-option is found by id below that unit.
    const auto found = rules.findSelectionEntryWithFallback(
        selectionAt(u"link-a::captain::captain-option"_qs), u"captain-option"_qs);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, u"Jump Pack");
}

TEST(EntryLookupTest, ChildSearchReachesTwoGroupLevelsAndFollowsLinksWithoutLooping)
{
    test::LinksFixture f;
    auto &rules = f.host.rules();
    const auto tree = f.indexed(u"tree"_qs);
    EXPECT_EQ(rules.findChildEntryRecursively(*tree, u"child-a"_qs)->name, u"Child A");
    EXPECT_EQ(rules.findChildEntryRecursively(*tree, u"in-sub"_qs)->name, u"In sub");
    // The group search stops two levels down, so in-subsub, one level deeper, is not reached.
    EXPECT_EQ(rules.findChildEntryRecursively(*tree, u"in-subsub"_qs), nullptr);
    // loop-a and loop-b link to each other; loop-c sits behind the cycle.
    EXPECT_EQ(rules.findChildEntryRecursively(*tree, u"loop-c"_qs)->name, u"Loop C");
    // A miss returns null, not a placeholder entry.
    EXPECT_EQ(rules.findChildEntryRecursively(*tree, u"absent"_qs), nullptr);
}

TEST(EntryLookupTest, TreeAndLinkSearchesThroughSelfLinkingGroupsEnd)
{
    test::LinksFixture f;
    auto &rules = f.host.rules();
    const auto tree = f.indexed(u"tree"_qs);
    // findEntryByIdInTree matches the root itself and, unlike findChildEntryRecursively, reaches
    // in-subsub.
    EXPECT_EQ(rules.findEntryByIdInTree(tree, u"tree"_qs), tree);
    EXPECT_EQ(rules.findEntryByIdInTree(tree, u"in-subsub"_qs)->name, u"In subsub");
    // It reaches self-entry through the self-linking groups and still terminates. loop-c, reached
    // only through the cycle links, is not found.
    EXPECT_EQ(rules.findEntryByIdInTree(tree, u"self-entry"_qs)->name, u"Self entry");
    EXPECT_EQ(rules.findEntryByIdInTree(tree, u"loop-c"_qs), nullptr);
    EXPECT_EQ(rules.findEntryByIdInTree(tree, u"absent"_qs), nullptr);

    // findEntryLinkById matches links only, so the root's own id gives null. It finds both the
    // self link and the link into the cycle.
    EXPECT_EQ(rules.findEntryLinkById(*tree, u"tree"_qs), nullptr);
    EXPECT_EQ(rules.findEntryLinkById(*tree, u"self-link"_qs)->targetId, u"self-group");
    EXPECT_EQ(rules.findEntryLinkById(*tree, u"tree-to-loop"_qs)->targetId, u"loop-a");
    EXPECT_EQ(rules.findEntryLinkById(*tree, u"absent"_qs), nullptr);
}

TEST(EntryLookupTest, ProcessedEntryIsTheIndexedObjectOrAFlattenedCopy)
{
    test::IndexFixture f;
    auto &rules = f.host.rules();
    const auto &catalogue = f.host.catalogue().value();
    const auto raw = catalogue->sharedSelectionEntries[0];
    // An indexed id maps to the host's processed object, not to the raw catalogue one.
    EXPECT_EQ(rules.getProcessedSelectionEntry(raw), f.host.sharedSelectionEntries->front());

    // An unindexed copy comes back as a new object with its modifier groups flattened away and one
    // modifier left.
    auto loose = std::make_shared<SelectionEntry>(*raw);
    loose->id = u"not-indexed"_qs;
    const auto copy = rules.getProcessedSelectionEntry(loose);
    EXPECT_NE(copy, Shared<SelectionEntry>(loose));
    EXPECT_TRUE(copy->modifierGroups.empty());
    EXPECT_EQ(copy->modifiers->size(), 1u);

    // Appending to the host's list is noticed by its length.
    f.host.sharedSelectionEntries->push_back(loose);
    // Once the loose entry is in the host list it is returned unchanged, with no new copy made.
    EXPECT_EQ(rules.getProcessedSelectionEntry(loose), Shared<SelectionEntry>(loose));
}

} // namespace
} // namespace kestrine
