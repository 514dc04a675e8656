#include "index_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::IndexFixture;

TEST(SharedEntryIndexTest, ListsRootEntriesThenSharedAndNestedEntriesOncePerId)
{
    IndexFixture f;
    EXPECT_EQ(f.entryKeys(*f.host.sharedSelectionEntries),
              (QStringList{u"captain@link-a"_qs, u"captain@link-b"_qs, u""_qs, u"lib-unit@lib-link"_qs,
                           u"battle-size"_qs, u"other-unit@other-link"_qs, u"captain-weapon"_qs,
                           u"shared-dup"_qs, u"captain-option"_qs, u"squad"_qs, u"unlinked"_qs,
                           u"gs-only"_qs, u"gs-child"_qs, u"group-entry"_qs, u"deep-entry"_qs}));
    // The first occurrence of a nested id wins; what sits below a later copy is skipped.
    const auto &entries = *f.host.sharedSelectionEntries;
    const auto dup = std::find_if(entries.begin(), entries.end(),
                                  [](const auto &e) { return e->id == u"shared-dup"; });
    EXPECT_EQ((*dup)->name, u"Nested copy");
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                             [](const auto &e) { return e->id == u"below-second"; }));
}

TEST(SharedEntryIndexTest, EntriesFromLinksStopBeforeUnlinkedLibraries)
{
    IndexFixture f;
    EXPECT_EQ(f.entryKeys(f.host.selectionEntriesFromLinks),
              (QStringList{u"captain@link-a"_qs, u"captain@link-b"_qs, u""_qs,
                           u"lib-unit@lib-link"_qs, u"battle-size"_qs}));
    // The named game-system entry comes in unchanged, its modifier groups unflattened.
    EXPECT_EQ(f.host.selectionEntriesFromLinks.back()->modifierGroups.size(), 1u);
}

TEST(SharedEntryIndexTest, RootEntriesAreFlattenedFormattedAndResolved)
{
    IndexFixture f;
    const auto &captain = f.host.sharedSelectionEntries->front();
    EXPECT_TRUE(captain->modifierGroups.empty());
    ASSERT_EQ(captain->modifiers->size(), 1u);
    EXPECT_EQ(captain->modifiers->front()->type, u"increment");
    ASSERT_EQ(captain->profiles->size(), 1u);
    EXPECT_EQ(captain->profiles->front()->name, u"Invulnerable Save 4+");
    ASSERT_EQ(captain->profiles->front()->characteristics.size(), 1u);
    EXPECT_EQ(captain->profiles->front()->characteristics[0].value, u"Invulnerable Save 4+");
}

TEST(SharedEntryIndexTest, GroupsPoolsAndCoreRules)
{
    IndexFixture f;
    QStringList groupIds;
    for (const auto &group : *f.host.sharedSelectionEntryGroups)
        groupIds << group->id;
    EXPECT_EQ(groupIds, (QStringList{u"top-group"_qs, u"level-1"_qs, u"level-2"_qs, u"level-3"_qs}));
    EXPECT_EQ(f.host.coreRuleNames, (QSet<QString>{u"Deep Strike"_qs, u"Leader"_qs}));
    EXPECT_EQ(f.host.coreRuleIds, (QSet<QString>{u"core-rule"_qs}));
    QStringList ruleIds;
    for (const auto &rule : f.host.sharedRules)
        ruleIds << rule->id;
    EXPECT_EQ(ruleIds, (QStringList{u"core-rule"_qs, u"cat-rule"_qs}));
    EXPECT_EQ(f.host.sharedProfiles.size(), 3u);
    EXPECT_EQ(f.host.sharedCategoryEntries.size(), 1u);
}

TEST(SharedEntryIndexTest, UnforcedBuildWithSameObjectsLeavesListsUntouched)
{
    IndexFixture f;
    const auto entries = f.host.sharedSelectionEntries;
    const auto groups = f.host.sharedSelectionEntryGroups;
    f.host.rules().populateSharedSelectionEntries(false);
    EXPECT_EQ(f.host.sharedSelectionEntries, entries);
    EXPECT_EQ(f.host.sharedSelectionEntryGroups, groups);

    const QStringList keys = f.entryKeys(*entries);
    f.host.rules().populateSharedSelectionEntries(true);
    EXPECT_NE(f.host.sharedSelectionEntries, entries);
    EXPECT_EQ(f.entryKeys(*f.host.sharedSelectionEntries), keys);

    // A new catalogue object is noticed without forcing.
    f.host.catalogue().setValue(test::loadCatalogueFixture("index.cat"));
    const auto before = f.host.sharedSelectionEntries;
    f.host.rules().populateSharedSelectionEntries(false);
    EXPECT_NE(f.host.sharedSelectionEntries, before);
}

TEST(SharedEntryIndexTest, WithoutCatalogueOnlyGameSystemAndLibraryRootsAreListed)
{
    IndexFixture f;
    f.host.catalogue().setValue(nullptr);
    f.host.populateSharedSelectionEntries(true);
    EXPECT_EQ(f.entryKeys(*f.host.sharedSelectionEntries),
              (QStringList{u"battle-size"_qs, u"lib-unit@lib-link"_qs, u"captain@lib-link-captain"_qs,
                           u"other-unit@other-link"_qs, u"shared-dup"_qs, u"gs-only"_qs,
                           u"gs-child"_qs}));
}

TEST(SharedEntryIndexTest, DedupKeepsEachIdAndLinkPairOnce)
{
    const auto make = [](const char16_t *id, const char16_t *link) {
        auto entry = std::make_shared<SelectionEntry>();
        entry->id = QString::fromUtf16(id);
        entry->entryLinkid = QString::fromUtf16(link);
        return Shared<SelectionEntry>(entry);
    };
    const SharedList<SelectionEntry> entries{make(u"a", u"l1"), make(u"a", u"l2"), make(u"a", u"l1"),
                                             make(u"b", u""), make(u"b", u"")};
    const auto result = RulesEngine::dedupByIdAndEntryLink(entries);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0], entries[0]);
    EXPECT_EQ(result[1], entries[1]);
    EXPECT_EQ(result[2], entries[3]);
    EXPECT_EQ(entries.size(), 5u);
}

} // namespace
} // namespace kestrine
