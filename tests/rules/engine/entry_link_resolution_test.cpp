/*
 * Checks how the rules engine turns entry links into selection entries, using the host built by
 * LinksFixture. The cases cover bare links and renames, missing targets, the choice between entry
 * and group, cost and category merging, child links, a fallback by name, and shared-group lookups.
 * Each test builds a fresh fixture, makes links with makeLink and compares the results with the
 * objects the fixture has indexed. Pointer equality therefore separates "returned the indexed
 * object" from "returned a merged copy". Unresolved results are recognised by an empty id, not by
 * a null pointer.
 */
#include "links_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::LinksFixture;
using test::makeLink;

// Returns the entry alternative of a resolution result, or null when the variant holds a group, so
// a test can read entry fields without first checking which alternative came back.
Shared<SelectionEntry> entryOf(const EntryOrGroup &result)
{
    // get_if yields null when the variant holds the other alternative, so no exception is thrown
    // here.
    const auto *entry = std::get_if<Shared<SelectionEntry>>(&result);
    return entry ? *entry : nullptr;
}

TEST(EntryLinkResolutionTest, BareLinkGivesTheIndexedObjectOrItsUnconditionalRename)
{
    LinksFixture f;
    // A link without modifiers to an indexed entry returns that very object, which is why pointer
    // equality with f.indexed is the check.
    EXPECT_EQ(f.host.rules().resolveEntryLink(*makeLink(u"l"_qs, u"plain"_qs)), f.indexed(u"plain"_qs));
    // The fixture's renamed target comes back as a different object carrying the new name, so a
    // rename produces a copy and leaves the indexed entry untouched.
    const auto renamed = f.host.rules().resolveEntryLink(*makeLink(u"l"_qs, u"renamed"_qs));
    EXPECT_EQ(renamed->name, u"New name");
    EXPECT_NE(renamed, f.indexed(u"renamed"_qs));
}

TEST(EntryLinkResolutionTest, MissingTargetGivesUnresolvedEntryCarryingTheLinksData)
{
    LinksFixture f;
    // The link points at an absent id and carries one modifier that sets the name, so the
    // placeholder should take its name from the link.
    auto link = makeLink(u"l"_qs, u"missing"_qs);
    auto rename = std::make_shared<Modifier>();
    rename->type = u"set"_qs;
    rename->field = u"name"_qs;
    rename->value = u"From link"_qs;
    link->modifiers = {rename};
    const auto entry = f.host.rules().resolveEntryLink(*link);
    // The unresolved entry has an empty id, is hidden, uses the link's set-name value and keeps
    // the link's single modifier.
    EXPECT_TRUE(entry->id.isEmpty());
    EXPECT_TRUE(entry->hidden);
    EXPECT_EQ(entry->name, u"From link");
    EXPECT_EQ(entry->modifiers->size(), 1u);
}

TEST(EntryLinkResolutionTest, GroupsOnlyWhenAllowedAndEntriesWinOverGroups)
{
    LinksFixture f;
    auto &rules = f.host.rules();
    // With true as the second argument groups are allowed, and an id that names both an entry and
    // a group still resolves to the entry.
    EXPECT_EQ(entryOf(rules.getSelectionEntryFromEntryLink(*makeLink(u"l"_qs, u"shared-id"_qs), true))->name,
              u"Entry of shared id");
    // An id that exists only as a group returns the group alternative when groups are allowed.
    const auto group = rules.getSelectionEntryFromEntryLink(*makeLink(u"l"_qs, u"only-group"_qs), true);
    ASSERT_TRUE(std::holds_alternative<Shared<SelectionEntryGroup>>(group));
    EXPECT_EQ(std::get<Shared<SelectionEntryGroup>>(group)->name, u"Only group");
    // Without that flag the same id gives the unresolved entry, recognised by its empty id.
    EXPECT_TRUE(entryOf(rules.getSelectionEntryFromEntryLink(*makeLink(u"l"_qs, u"only-group"_qs)))->id.isEmpty());

    // With trailing arguments false, true and an absent target, the result is a placeholder group
    // named "Default Entry" that still carries the link's one constraint and one child entry.
    auto link = makeLink(u"l"_qs, u"absent-group"_qs);
    auto constraint = std::make_shared<Constraint>();
    constraint->type = u"max"_qs;
    link->constraints = {constraint};
    link->selectionEntries = {f.indexed(u"plain"_qs)};
    const auto unresolved = std::get<Shared<SelectionEntryGroup>>(
        rules.getSelectionEntryFromEntryLink(*link, false, true));
    EXPECT_TRUE(unresolved->id.isEmpty());
    EXPECT_EQ(unresolved->name, u"Default Entry");
    EXPECT_EQ(unresolved->constraints->size(), 1u);
    EXPECT_EQ(unresolved->selectionEntries.size(), 1u);
}

TEST(EntryLinkResolutionTest, LinkCostsReplaceTargetCostsOfTheSameType)
{
    LinksFixture f;
    auto link = makeLink(u"l"_qs, u"plain"_qs);
    // The link's points cost replaces the target's cost of the same type instead of being added.
    // Two costs result: the target's cp-id cost first, then the points cost with the link's value
    // 25.
    link->costs = {test::makeCost(u"pts"_qs, u"pts-id"_qs, u"25"_qs)};
    const auto entry = f.host.rules().resolveEntryLink(*link);
    ASSERT_EQ(entry->costs->size(), 2u);
    EXPECT_EQ((*entry->costs)[0]->typeId, u"cp-id");
    EXPECT_EQ((*entry->costs)[1]->value, u"25");
}

TEST(EntryLinkResolutionTest, PrimaryCategoryOfTheLinkDemotesTheTargets)
{
    LinksFixture f;
    auto primaryLink = makeLink(u"l"_qs, u"plain"_qs);
    // A primary category on the link demotes the target's primary one. Three category links
    // result: the target's cat-infantry first, now non-primary, and the link's own primary link
    // last.
    primaryLink->categoryLinks = {test::makeCategoryLink(u"own"_qs, u"cat-vehicle"_qs, true)};
    const auto demoted = f.host.rules().resolveEntryLink(*primaryLink);
    ASSERT_EQ(demoted->categoryLinks->size(), 3u);
    EXPECT_FALSE((*demoted->categoryLinks)[0]->primary);
    EXPECT_EQ((*demoted->categoryLinks)[0]->targetId, u"cat-infantry");
    EXPECT_TRUE((*demoted->categoryLinks)[2]->primary);

    auto plainLink = makeLink(u"l"_qs, u"plain"_qs);
    plainLink->categoryLinks = {test::makeCategoryLink(u"own"_qs, u"cat-vehicle"_qs, false)};
    // A non-primary link category leaves the target's first category primary.
    EXPECT_TRUE((*f.host.rules().resolveEntryLink(*plainLink)->categoryLinks)[0]->primary);
}

TEST(EntryLinkResolutionTest, UnresolvableChildLinkIsDroppedButStillForcesTheMerge)
{
    LinksFixture f;
    auto link = makeLink(u"l"_qs, u"plain"_qs);
    // c1 points at nothing, c2 at the renamed entry and c3 at a group, so each kind of child link
    // is covered.
    link->entryLinks = {makeLink(u"c1"_qs, u"nothing"_qs), makeLink(u"c2"_qs, u"renamed"_qs),
                        makeLink(u"c3"_qs, u"only-group"_qs)};
    // Although c1 resolves to nothing and is dropped, the result is a copy and not the indexed
    // object. The entry list holds only the renamed child and the group list only the group.
    const auto entry = f.host.rules().resolveEntryLink(*link);
    EXPECT_NE(entry, f.indexed(u"plain"_qs));
    ASSERT_EQ(entry->selectionEntries->size(), 1u);
    EXPECT_EQ(entry->selectionEntries->front()->name, u"New name");
    ASSERT_EQ(entry->selectionEntryGroups->size(), 1u);
    EXPECT_EQ(entry->selectionEntryGroups->front()->id, u"only-group");
}

TEST(EntryLinkResolutionTest, TwinStormBolterFixOnlyWhenTheTargetIsMissing)
{
    LinksFixture f;
    auto link = makeLink(u"l"_qs, u"tsb"_qs);
    link->name = u"Twin Storm Bolter"_qs;
    // Present in the index: used as it is.
    EXPECT_EQ(f.host.rules().resolveEntryLink(*link), f.indexed(u"tsb"_qs));
    // Missing from the index: found below the dreadnought's weapon options.
    const auto dreadnought = f.host.catalogue().value()->sharedSelectionEntries[3];
    // Replacing the host's shared entries with a one-element list holding the catalogue's fourth
    // shared entry takes tsb out of the direct lookup.
    f.host.sharedSelectionEntries = std::make_shared<SharedList<SelectionEntry>>(
        SharedList<SelectionEntry>{dreadnought});
    EXPECT_EQ(f.host.rules().resolveEntryLink(*link)->name, u"Twin Storm Bolter");
    // The link's name is what enables the fallback: once renamed to "Other", the same link
    // resolves to the unresolved entry.
    link->name = u"Other"_qs;
    EXPECT_TRUE(f.host.rules().resolveEntryLink(*link)->id.isEmpty());
}

TEST(EntryLinkResolutionTest, PopulateMergesAgainstCandidatesAndKeepsTheLinkId)
{
    LinksFixture f;
    const auto &candidates = f.host.catalogue().value()->sharedSelectionEntries;
    auto link = makeLink(u"root-link"_qs, u"plain"_qs);
    link->costs = {test::makeCost(u"pts"_qs, u"pts-id"_qs, u"25"_qs)};
    auto sameProfile = std::make_shared<InfoLink>();
    sameProfile->type = u"profile"_qs;
    sameProfile->targetId = u"prof-1"_qs;
    auto sameRule = std::make_shared<InfoLink>();
    sameRule->type = u"rule"_qs;
    sameRule->id = u"rl"_qs;
    sameRule->name = u"Oath"_qs;
    sameRule->targetId = u"missing-rule"_qs;
    link->infoLinks = {sameProfile, sameRule};
    const auto profile = candidates[0]->profiles->front();
    const SharedList<Profile> profiles{profile};
    // Merges the link against the given candidate list instead of the host index. A null is passed
    // for the third parameter and a profile list for the fourth.
    const auto entry = f.host.rules().populateSelectionEntryFromEntryLink(*link, candidates, nullptr,
                                                                          &profiles);
    // The merged entry records the link's id as entryLinkid. It ends with three costs, the first
    // keeping the value 10, plus one profile, one rule, both info links and no modifier groups.
    EXPECT_EQ(entry->entryLinkid, u"root-link");
    EXPECT_EQ(entry->costs->size(), 3u);
    EXPECT_EQ((*entry->costs)[0]->value, u"10");
    EXPECT_EQ(entry->profiles->size(), 1u);
    EXPECT_EQ(entry->rules->size(), 1u);
    EXPECT_EQ(entry->infoLinks->size(), 2u);
    EXPECT_TRUE(entry->modifierGroups.empty());

    // With the defaulted trailing arguments, a target absent from the candidates gives the
    // unresolved entry.
    EXPECT_TRUE(f.host.rules()
                    .populateSelectionEntryFromEntryLink(*makeLink(u"x"_qs, u"none"_qs), candidates)
                    ->id.isEmpty());
}

TEST(EntryLinkResolutionTest, SharedGroupsByIdAndThroughLinks)
{
    LinksFixture f;
    auto &rules = f.host.rules();
    // When two shared groups share an id, the first one found is returned.
    EXPECT_EQ(rules.getSelectionEntryGroupFromId(u"dup-group"_qs)->name, u"First dup");
    // An unknown id gives a placeholder group with an empty id, named "Default Group".
    const auto missing = rules.getSelectionEntryGroupFromId(u"none"_qs);
    EXPECT_TRUE(missing->id.isEmpty());
    EXPECT_EQ(missing->name, u"Default Group");

    // One visited set is shared by the three calls below, so each call sees what the earlier ones
    // recorded.
    QSet<QString> visited;
    const auto groupLink = makeLink(u"g"_qs, u"only-group"_qs, u"selectionEntryGroup"_qs);
    // The first call resolves the group link. Repeating it with the same visited set returns null,
    // so a link is followed only once per set.
    EXPECT_NE(rules.resolveSharedGroupLink(*groupLink, visited), nullptr);
    EXPECT_EQ(rules.resolveSharedGroupLink(*groupLink, visited), nullptr);
    // A link of the default type to the same group id also returns null with this set.
    EXPECT_EQ(rules.resolveSharedGroupLink(*makeLink(u"e"_qs, u"only-group"_qs), visited), nullptr);
}

} // namespace
} // namespace kestrine
