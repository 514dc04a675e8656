/*
 * Tests the repair of army lists built against an older catalogue revision. The repair removes
 * units that no longer exist, follows alias ids to successor units and picks, drops hidden or
 * missing picks, adds required defaults, updates the points limit and stamps the new revision. A
 * small inline catalogue and a FakeSelections object give the repair predictable picks, defaults
 * and limits. Other tests check which lists count as stale, how a report turns its changes into
 * lines and a summary, how group paths are matched, and how alias ids are read from a meta file.
 */
#include "data_updates/data_version_reconcile.h"

#include "foundation/errors.h"
#include "gamedata/catalogue_parser.h"
#include "rules/test_host.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// Keeper has a hidden pick, a pick that an old id aliases to, a pick that stays, a group with a
// minimum of one and an optional group. Successor has a plain pick and a weapon group. Both units
// are reached through entry links, matching the l-keep and l-new prefixes in the test's entry ids.
const QByteArray kCatalogue = R"(<catalogue id="c" name="C" revision="1" library="false">
  <sharedSelectionEntries>
    <selectionEntry id="u-keep" name="Keeper" type="unit">
      <selectionEntries>
        <selectionEntry id="p-hidden" name="Hidden Pick" type="upgrade" hidden="true"/>
        <selectionEntry id="p-new" name="New Pick" type="upgrade"/>
        <selectionEntry id="p-stay" name="Staying Pick" type="upgrade"/>
      </selectionEntries>
      <selectionEntryGroups>
        <selectionEntryGroup id="g-min" name="Required">
          <constraints><constraint type="min" value="1" field="selections" scope="parent" id="k1"/></constraints>
          <selectionEntries><selectionEntry id="p-default" name="Default Pick" type="upgrade"/></selectionEntries>
        </selectionEntryGroup>
        <selectionEntryGroup id="g-free" name="Optional">
          <selectionEntries><selectionEntry id="p-free" name="Free Pick" type="upgrade"/></selectionEntries>
        </selectionEntryGroup>
      </selectionEntryGroups>
    </selectionEntry>
    <selectionEntry id="u-new" name="Successor" type="unit">
      <selectionEntries><selectionEntry id="p-carry" name="Carried" type="upgrade"/></selectionEntries>
      <selectionEntryGroups>
        <selectionEntryGroup id="g-one" name="Weapon">
          <selectionEntries>
            <selectionEntry id="w-default" name="Default Weapon" type="upgrade"/>
            <selectionEntry id="w-chosen" name="Chosen Weapon" type="upgrade"/>
          </selectionEntries>
        </selectionEntryGroup>
      </selectionEntryGroups>
    </selectionEntry>
  </sharedSelectionEntries>
  <entryLinks>
    <entryLink id="l-keep" name="Keeper" targetId="u-keep" type="selectionEntry"/>
    <entryLink id="l-new" name="Successor" targetId="u-new" type="selectionEntry"/>
  </entryLinks>
</catalogue>)";

// Picks, default fills and points limits as the selections subsystem makes them.
class FakeSelections final : public ReconcileSelections
{
public:
    // Lists direct children with no group first, then each group's children tagged with the group
    // id. Only g-one gets a last field of 1; that is the single-choice group where the test
    // expects a carried pick to replace the default.
    std::vector<EntryCandidate> childCandidates(const SelectionEntry &entry) override
    {
        std::vector<EntryCandidate> candidates;
        for (const auto &child : entry.selectionEntries.value_or(SharedList<SelectionEntry>()))
            candidates.push_back({child, QString(), QString(), std::nullopt, std::nullopt});
        for (const auto &group : entry.selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>())) {
            for (const auto &child : group->selectionEntries)
                candidates.push_back({child, group->id, QString(), std::nullopt, group->id == u"g-one" ? std::optional<int>(1) : std::nullopt});
        }
        return candidates;
    }
    // Fills a group by adding its first entry with the requested count, ignoring the other
    // arguments.
    void addDefaultSelectionsInGroup(Selection &node, const SelectionEntryGroup &group, Selection &, qint64 count,
                                     const SelectionEntry &) override
    {
        append(node, group.selectionEntries.front(), group.id, count);
    }
    void addSelectionToSelection(Selection &node, const Shared<SelectionEntry> &entry, const QString &groupPath,
                                 const std::optional<QString> &, qint64 count, Selection &) override
    {
        append(node, entry, groupPath, count);
    }
    // Builds a new unit holding the first entry of its first group under g-one. A replacement unit
    // therefore starts with Default Weapon, which the test expects the carried weapon to displace.
    QCoro::Task<> addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry) override
    {
        auto unit = std::make_shared<Selection>(entry->name, entry->name, entry->id, 1);
        append(*unit, entry->selectionEntryGroups->front()->selectionEntries.front(), u"g-one"_s, 1);
        force->selections.push_back(unit);
        co_return;
    }
    std::optional<int> storedPointsLimit(const ArmyList &) override { return limit; }
    // Moves the limit to 2000 and reports whether that changed it, which yields the report's line
    // from 1000 to 2000.
    bool syncRosterLimits(ArmyList &, const GameSystem &) override
    {
        const bool changed = limit != 2000;
        limit = 2000;
        return changed;
    }

    std::optional<int> limit = 1000;

private:
    static void append(Selection &node, const Shared<SelectionEntry> &entry, const QString &group, qint64 count)
    {
        if (!node.selections)
            node.selections.emplace();
        // A child's entry id is the parent's id, two colons and the entry id, the same form the
        // test's picks use.
        auto child = std::make_shared<Selection>(entry->name, entry->name, node.entryId + u"::"_s + entry->id, count);
        if (!group.isEmpty())
            child->entryGroupId = group;
        node.selections->push_back(child);
    }
};

// Builds a selection that uses the name for both name fields; the group stays empty unless one is
// given.
SelectionPtr pick(const QString &name, const QString &entryId, qint64 count = 1, std::optional<QString> group = {})
{
    auto selection = std::make_shared<Selection>(name, name, entryId, count);
    selection->entryGroupId = std::move(group);
    return selection;
}

// Renders the children as name x count, so order and counts can be compared in a single list.
QStringList childNames(const Selection &selection)
{
    QStringList names;
    for (const auto &child : selection.selections.value_or(SelectionList()))
        names.append(child->name + u" x"_s + QString::number(child->number));
    return names;
}

class DataVersionReconcileTest : public ::testing::Test
{
protected:
    // Before each test, loads a game system fixture, parses the inline catalogue and populates the
    // shared entries.
    void SetUp() override
    {
        host.gameSystem().setValue(loadGameSystemFixture("index.gst"));
        host.catalogue().setValue(CatalogueParser::parseCatalogue(QByteArrayView(kCatalogue)));
        host.populateSharedSelectionEntries(true);
    }

    // Creates one force per revision string, so a list can mix stale and current forces.
    std::shared_ptr<ArmyList> roster(const QString &system, const QStringList &revisions) const
    {
        ArmyList::Fields fields;
        fields.gameSystemId = system;
        auto list = std::make_shared<ArmyList>(fields);
        for (const QString &revision : revisions) {
            auto force = std::make_shared<Force>();
            force->catalogueRevision = revision;
            list->appendForce(force);
        }
        return list;
    }

    TestRulesHost host;
    FakeSelections selections;
};

TEST_F(DataVersionReconcileTest, StaleRostersAreRepairedAndEveryChangeIsReported)
{
    // The first force is at v1 and gets repaired; the second is already at v2 and must come out
    // unchanged.
    auto list = roster(u"quorvane_main"_s, {u"v1"_s, u"v2"_s});
    Force &stale = *list->forces()[0];
    auto keeper = pick(u"Keeper"_s, u"l-keep::u-keep"_s);
    keeper->selections = SelectionList{pick(u"Hidden Pick"_s, u"l-keep::u-keep::p-hidden"_s),
                                       pick(u"Old Pick"_s, u"l-keep::u-keep::p-old"_s, 3),
                                       pick(u"Staying Pick"_s, u"l-keep::u-keep::p-stay"_s, 2)};
    auto gone = pick(u"Gone"_s, u"l-gone::u-gone"_s);
    gone->selections = SelectionList{pick(u"Carried"_s, u"l-gone::u-gone::p-carry"_s, 2),
                                     pick(u"Chosen Weapon"_s, u"l-gone::u-gone::w-old"_s, 1, u"g-old"_s),
                                     pick(u"Lost Pick"_s, u"l-gone::u-gone::p-lost"_s)};
    auto lost = pick(u"Lost"_s, u"u-lost"_s);
    stale.selections = {lost, gone, keeper};
    auto untouched = pick(u"Gone"_s, u"l-gone::u-gone"_s);
    list->forces()[1]->selections = {untouched};
    // The alias pairs map the old pick, the old unit and the old weapon to their successors.
    const AliasIds aliases{{u"p-old"_s, u"p-new"_s}, {u"u-gone"_s, u"u-new"_s}, {u"w-old"_s, u"w-chosen"_s}};

    ASSERT_TRUE(DataVersionReconcile::isStale(*list, u"v2"_s));
    LogCapture log;
    DataReconcileReport report = runTask(DataVersionReconcile::repair(list, aliases, u"v2"_s, selections));

    // Lost has no entry and is removed. Gone follows its alias and becomes a new Successor, while
    // the keeper object itself stays in place.
    ASSERT_EQ(stale.selections.size(), 2u);
    EXPECT_EQ(stale.selections[0]->name, u"Successor");
    EXPECT_EQ(stale.selections[1], keeper);
    // Old Pick keeps its count of 3 as New Pick, the hidden pick is dropped, and the required
    // group gains its default.
    EXPECT_EQ(childNames(*keeper), (QStringList{u"Staying Pick x2"_s, u"New Pick x3"_s, u"Default Pick x1"_s}));
    // The carried pick keeps its count; the single-choice default gives way to the carried weapon.
    EXPECT_EQ(childNames(*stale.selections[0]), (QStringList{u"Carried x2"_s, u"Chosen Weapon x1"_s}));
    EXPECT_EQ(list->forces()[1]->selections, SelectionList{untouched});
    EXPECT_EQ(stale.catalogueRevision, u"v2");
    EXPECT_FALSE(DataVersionReconcile::isStale(*list, u"v2"_s));

    EXPECT_TRUE(report.stamped);
    // There are seven lines in the expected order; the summary shows the first three and counts
    // the other four.
    EXPECT_EQ(report.lines(),
              (QStringList{u"Removed Lost, which is no longer available."_s, u"Gone is now Successor."_s,
                           u"Old Pick is now New Pick (Keeper)."_s, u"Successor lost Lost Pick."_s,
                           u"Keeper lost Hidden Pick."_s, u"Keeper now has Default Pick."_s,
                           u"Points limit is now 2000, was 1000."_s}));
    EXPECT_EQ(report.summary(), u"Removed Lost, which is no longer available. Gone is now Successor. "
                                u"Old Pick is now New Pick (Keeper). And 4 more changes."_s);
    // The log totals are one removed unit, two replacements (a unit and a pick), two removed picks
    // and one added default.
    EXPECT_TRUE(log.messages(LogLevel::Info).contains(
        u"Data reconcile (version v2): 1 unit(s) removed, 2 replaced, 2 pick(s) removed, 1 default(s) added"_s));
}

TEST_F(DataVersionReconcileTest, OnlyTrackedUnfrozenRostersWithAVersionAreStale)
{
    auto tracked = roster(u"quorvane_main"_s, {u"v1"_s});
    // A missing or empty current version never makes a list stale, and repairing or stamping with
    // it changes nothing.
    EXPECT_FALSE(DataVersionReconcile::isStale(*tracked, std::nullopt));
    EXPECT_FALSE(DataVersionReconcile::isStale(*tracked, u""_s));
    EXPECT_TRUE(runTask(DataVersionReconcile::repair(tracked, {}, u""_s, selections)).lines().isEmpty());
    DataVersionReconcile::stamp(*tracked, std::nullopt);
    EXPECT_EQ(tracked->forces()[0]->catalogueRevision, u"v1");

    // Lists of this other game system are never stale, and stamping leaves their revision alone.
    EXPECT_FALSE(DataVersionReconcile::isStale(*roster(u"wh40k-10e_main"_s, {u"v1"_s}), u"v2"_s));
    auto tenth = roster(u"wh40k-10e_main"_s, {u"v1"_s});
    DataVersionReconcile::stamp(*tenth, u"v2"_s);
    EXPECT_EQ(tenth->forces()[0]->catalogueRevision, u"v1");

    // A frozen list is not stale; once it is unfrozen and stamped, it is current.
    tracked->frozenAt = u"2026-01-01T00:00:00Z"_s;
    EXPECT_FALSE(DataVersionReconcile::isStale(*tracked, u"v2"_s));
    tracked->frozenAt.reset();
    DataVersionReconcile::stamp(*tracked, u"v2"_s);
    EXPECT_FALSE(DataVersionReconcile::isStale(*tracked, u"v2"_s));
}

TEST(DataReconcileReportTest, EditedChangedAndSummary)
{
    DataReconcileReport report;
    // A points change alone counts as changed but not edited, and it gives a one-line summary.
    report.pointsBefore = 100;
    report.pointsAfter = 110;
    EXPECT_FALSE(report.edited());
    EXPECT_TRUE(report.changed());
    EXPECT_EQ(report.summary(), u"Points are now 110, were 100."_s);
    // Three removals plus the points line make four lines. The summary shows three and uses the
    // singular for the one left.
    report.removedUnits = {u"A"_s, u"B"_s, u"C"_s};
    EXPECT_EQ(report.summary(), u"Removed A, which is no longer available. Removed B, which is no longer available. "
                                u"Removed C, which is no longer available. And 1 more change."_s);
}

TEST(DataReconcileGroupsTest, PickedInGroupMatchesTheEndOfThePath)
{
    // Group paths are compared by whole trailing segments: inner and the full path match, outer
    // and a longer path do not, and no group never matches.
    Selection inGroup(u"s"_s, u"s"_s, u"e"_s, 1);
    inGroup.entryGroupId = u"outer::inner"_s;
    EXPECT_TRUE(DataVersionReconcile::pickedInGroup(inGroup, u"inner"_s));
    EXPECT_TRUE(DataVersionReconcile::pickedInGroup(inGroup, u"outer::inner"_s));
    EXPECT_FALSE(DataVersionReconcile::pickedInGroup(inGroup, u"outer"_s));
    EXPECT_FALSE(DataVersionReconcile::pickedInGroup(inGroup, u"top::outer::inner"_s));
    EXPECT_FALSE(DataVersionReconcile::pickedInGroup(inGroup, std::nullopt));
    // A selection with no group matches an empty group id.
    Selection plain(u"p"_s, u"p"_s, u"e"_s, 1);
    EXPECT_TRUE(DataVersionReconcile::pickedInGroup(plain, u""_s));
}

TEST(DataReconcileAliasesTest, AliasIdsAreReadFromTheSystemMetaFile)
{
    TempDataDir data;
    // With no meta file, the map is empty.
    EXPECT_TRUE(runTask(DataVersionReconcile::loadAliasIds(u"qv_main"_s)).isEmpty());
    // Only string values are kept; the numeric alias and unrelated top-level keys are ignored.
    writeFileBytes(data.filePath(u"BSData/qv_main/meta/ids.json"_s), R"({"aliasIds": {"a": "b", "n": 5}, "other": 1})");
    EXPECT_EQ(runTask(DataVersionReconcile::loadAliasIds(u"qv_main"_s)), (AliasIds{{u"a"_s, u"b"_s}}));
    // Unparseable JSON also gives an empty map, with one non-fatal warning that names the system.
    writeFileBytes(data.filePath(u"BSData/qv_main/meta/ids.json"_s), "{broken");
    LogCapture log;
    EXPECT_TRUE(runTask(DataVersionReconcile::loadAliasIds(u"qv_main"_s)).isEmpty());
    ASSERT_EQ(log.messages(LogLevel::Warning).size(), 1);
    EXPECT_TRUE(log.messages(LogLevel::Warning).front().startsWith(u"Could not read alias ids for \"qv_main\" (non-fatal): "_s));
    // A system id with a parent-directory step yields an empty map.
    EXPECT_TRUE(runTask(DataVersionReconcile::loadAliasIds(u"../qv_main"_s)).isEmpty());
}

} // namespace
