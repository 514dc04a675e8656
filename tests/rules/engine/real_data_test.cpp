/*
 * Loads the real wh40k-10e game system, the Space Marines catalogue and every library it links
 * into a test host, then checks the host's shared-entry index against that data. The RealData
 * fixture sets the game system, the catalogue and the libraries before it builds the index. One
 * test turns each root entry reached through a link back into a selection path and looks it up,
 * then checks that nearly all faction root links resolve. The other test goes into the Intercessor
 * Squad to check recursive child lookup, nested paths and link resolution inside a unit.
 */
#include "test_host.h"

#include "support/real_game_data.h"

#include "rules/engine/path_segments.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The game system, Space Marines and every catalogue reachable through catalogue links.
struct RealData
{
    test::TestRulesHost host;

    // The three host values must be set before populateSharedSelectionEntries runs, because the
    // index is built from them. A fresh load happens per test, so tests share no state.
    RealData()
    {
        const auto loaded = test::loadRealFaction(QStringLiteral("wh40k-10e"),
                                                  QStringLiteral("Imperium - Space Marines.cat"));
        host.gameSystem().setValue(loaded.gameSystem);
        host.catalogue().setValue(loaded.faction);
        host.libraries().setValue(std::make_shared<const SharedList<Catalogue>>(loaded.libraries));
        host.populateSharedSelectionEntries(true);
    }
};

// Returns a pointer to the first element whose name matches, or nullptr when none does. The
// pointer refers into the list, so it is only valid while that list is unchanged.
const Shared<SelectionEntry> *findByName(const SharedList<SelectionEntry> &entries, const QString &name)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto &entry) { return entry->name == name; });
    return found == entries.end() ? nullptr : &*found;
}

TEST(RulesRealData, IndexOverSpaceMarinesResolvesRootLinksAndPaths)
{
    RealData data;
    RulesHost &host = data.host;
    ASSERT_FALSE(host.libraries().value()->empty());
    // More than a thousand shared entries shows that the whole data set loaded, not just a
    // fragment.
    ASSERT_GT(host.sharedSelectionEntries->size(), 1000u);
    EXPECT_FALSE(host.selectionEntriesFromLinks.empty());
    EXPECT_FALSE(host.sharedSelectionEntryGroups->empty());
    EXPECT_FALSE(host.coreRuleNames.isEmpty());

    // Every root entry that came through a link is found again through its path.
    int checked = 0;
    for (const auto &entry : host.selectionEntriesFromLinks) {
        // A path needs both the link id and the entry id, so entries missing either are skipped.
        if (entry->id.isEmpty() || entry->entryLinkid.isEmpty())
            continue;
        // The entry id is built in the form "linkId::entryId", the form the lookup must split back
        // into the link and the linked entry.
        const Selection unit(u"u"_qs, entry->name, entry->entryLinkid + u"::"_qs + entry->id, 1);
        const auto found = host.getSharedEntryForSelection(unit);
        EXPECT_EQ(found->id, entry->id);
        EXPECT_EQ(found->entryLinkid, entry->entryLinkid);
        ++checked;
    }
    // Requiring over a hundred checks keeps the loop from passing trivially when few entries came
    // through links.
    EXPECT_GT(checked, 100);

    // A sample of the faction's root links resolves against the finished index.
    int resolved = 0;
    // An empty id on the resolved entry marks a link that did not resolve.
    for (const auto &link : host.catalogue().value()->entryLinks) {
        const auto entry = host.rules().resolveEntryLink(*link);
        if (!entry->id.isEmpty())
            ++resolved;
    }
    // Integer arithmetic: with 50 links the bound is 50 * 9 / 10 = 45, so at least 46 must
    // resolve.
    EXPECT_GT(resolved, int(host.catalogue().value()->entryLinks.size()) * 9 / 10);
}

TEST(RulesRealData, NestedEntriesAndLinksInsideARealUnit)
{
    RealData data;
    RulesHost &host = data.host;
    const auto *squad = findByName(*host.sharedSelectionEntries, u"Intercessor Squad"_qs);
    ASSERT_NE(squad, nullptr);
    // The group searched for is the one named "Intercessors", which holds the sergeant's entry.
    const auto sergeant = std::find_if(
        (*squad)->selectionEntryGroups->begin(), (*squad)->selectionEntryGroups->end(),
        [](const auto &group) { return group->name == u"Intercessors"; });
    ASSERT_NE(sergeant, (*squad)->selectionEntryGroups->end());
    const auto &members = (*sergeant)->selectionEntries;
    const auto *sergeantEntry = findByName(members, u"Intercessor Sergeant"_qs);
    ASSERT_NE(sergeantEntry, nullptr);
    // An entry without links yields an empty list, so the loop simply does nothing.
    for (const auto &link : (*sergeantEntry)->entryLinks.value_or(SharedList<EntryLink>()))
        EXPECT_NE(link->name, u"Astartes Grenade Launcher");

    // The sergeant sits inside a group of the squad, so only a recursive search from the squad
    // finds it.
    const auto found = host.findChildEntryRecursively(**squad, (*sergeantEntry)->id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, u"Intercessor Sergeant");
    // The path "link::squadId::sergeantId" names the nested sergeant entry through its squad.
    const Selection model(u"m"_qs, u"Intercessor Sergeant"_qs,
                          u"link::"_qs + (*squad)->id + u"::"_qs + (*sergeantEntry)->id, 1);
    EXPECT_EQ(host.getSharedEntryForSelection(model)->id, (*sergeantEntry)->id);

    // Links inside the unit resolve; the searches through its groups end.
    for (const auto &member : members) {
        // Each link must resolve, and a search from the squad must return the very same link
        // object, not an equal copy.
        for (const auto &link : member->entryLinks.value_or(SharedList<EntryLink>())) {
            EXPECT_FALSE(host.rules().resolveEntryLink(*link)->id.isEmpty()) << link->name.toStdString();
            EXPECT_EQ(host.rules().findEntryLinkById(**squad, link->id), link);
        }
    }
}

} // namespace
} // namespace kestrine
