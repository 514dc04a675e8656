/*
 * Checks the background worker of MathhammerListDefaults against the Space Marines data, which is
 * installed into a temporary directory before each test. squad() builds a request for an
 * Intercessor squad, and build() blocks on the worker's task for up to 120 seconds. The tests
 * check several things: the UI thread's event loop, rules host and army list stay as they were
 * during a build; a model count is honoured only for sizes the data allows; a saved unit default
 * is applied; requests that build nothing leave the worker usable; and a raised model range can be
 * put back.
 */
#include "space_marines_fixture.h"

#include "calculator/mathhammer_list_defaults.h"
#include "calculator/mathhammer_list_defaults_builder.h"

#include "rules/defaults/unit_default_applier.h"

#include "foundation/storage_core.h"
#include "support/installed_game_data.h"
#include "support/log_capture.h"
#include "support/temp_data_dir.h"

#include <QTimer>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// The real worker thread over the real Space Marines data installed into a temporary directory.
class ListDefaultsWorkerRealData : public test::SpaceMarinesList
{
protected:
    void SetUp() override
    {
        SpaceMarinesList::SetUp();
        // Every later build reads this installed edition, so a failed install stops the test here.
        ASSERT_TRUE(test::installSharedEdition(u"wh40k-10e"_s, dataDir.filePath(u"BSData"_s), u"wh40k-10e"_s));
    }

    ListDefaultsRequest squad(int models = 0) const
    {
        ListDefaultsRequest request;
        request.gameSystem = u"wh40k-10e"_s;
        request.name = u"Intercessor  squad"_s;
        request.factions = {u"Imperium"_s, u"Adeptus Astartes"_s};
        // A count of 0 leaves the size to the data; the plain request builds the default of 5
        // models.
        request.models = models;
        return request;
    }

    std::optional<ListDefaultsUnit> build(ListDefaultsRequest request)
    {
        // An empty optional means the worker built nothing, which is what the failing requests
        // below expect.
        return test::runTask(defaults.build(std::move(request)), std::chrono::seconds(120));
    }

    test::TempDataDir dataDir;
    // It is declared after dataDir, so it is destroyed first and its worker never outlives the
    // temporary data directory.
    MathhammerListDefaults defaults;
};

TEST_F(ListDefaultsWorkerRealData, BuildsTheRealUnitOffTheUiThread)
{
    RulesHost *uiHost = &rulesHost();
    const ArmyListPtr uiList = host->armyList().value();
    // A 5 ms timer ticks only while the UI event loop runs, so a tick count above zero shows that
    // build() waited without blocking that loop.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);

    const std::optional<ListDefaultsUnit> standard = build(squad());
    ASSERT_TRUE(standard);
    EXPECT_GT(ticks, 0) << "the event loop kept running during the build";
    EXPECT_EQ(standard->selection->name, u"Intercessor Squad");
    EXPECT_EQ(MathhammerListDefaultsBuilder::modelCount(*standard->selection), 5);
    EXPECT_EQ(standard->catalogue, test::kSpaceMarinesFile);
    EXPECT_FALSE(standard->savedDefault);
    EXPECT_EQ(&rulesHost(), uiHost) << "the UI thread keeps its own rules host";
    EXPECT_EQ(host->armyList().value(), uiList);
    // The worker's own setup must not move the app data directory away from the temporary one.
    EXPECT_EQ(test::runTask(getAppDataDirectory()), dataDir.path());

    // 10 models is allowed, while 12 and 3 are refused. The worker raises the unit's minimum to
    // reach 10, and the next default request must again give 5.
    const std::optional<ListDefaultsUnit> large = build(squad(10));
    ASSERT_TRUE(large);
    EXPECT_EQ(MathhammerListDefaultsBuilder::modelCount(*large->selection), 10);
    const std::optional<ListDefaultsUnit> again = build(squad());
    ASSERT_TRUE(again);
    EXPECT_EQ(MathhammerListDefaultsBuilder::modelCount(*again->selection), 5) << "the raised minimum was put back";
    EXPECT_FALSE(build(squad(12))) << "no size of 12 models";
    EXPECT_FALSE(build(squad(3))) << "fewer models than the data builds";

    // A saved default of the squad, offered at the default size only.
    Shared<SelectionEntry> entry;
    // The entry id is needed for the storage key; if several entries share the name, the last
    // match wins.
    for (const auto &candidate : host->selectionEntriesFromLinks) {
        if (candidate->name == u"Intercessor Squad")
            entry = candidate;
    }
    ASSERT_TRUE(entry);
    const SelectionPtr edited = add(u"Intercessor Squad"_s);
    edited->setNotes(u"From my defaults"_s);
    ListDefaultsRequest withDefault = squad();
    // The key combines the game system, the catalogue file and the entry id, and the record is
    // taken from a list selection whose notes were edited. The build finds its saved default only
    // under this key.
    withDefault.unitDefaults = Json{{UnitDefaultApplier::storageKey(u"wh40k-10e"_s, test::kSpaceMarinesFile, entry->id).toStdString(),
                                     UnitDefaultApplier::recordOf(*edited)}};
    const std::optional<ListDefaultsUnit> saved = build(withDefault);
    ASSERT_TRUE(saved);
    // The built unit is marked as coming from a saved default and carries the edited notes.
    EXPECT_TRUE(saved->savedDefault);
    EXPECT_EQ(saved->selection->notes, u"From my defaults");
}

TEST_F(ListDefaultsWorkerRealData, RequestsThatBuildNothing)
{
    // LogCapture collects the warnings the three failing requests write.
    test::LogCapture logs;
    ListDefaultsRequest unknown = squad();
    unknown.name = u"No Such Unit"_s;
    EXPECT_FALSE(build(unknown));
    ListDefaultsRequest unsafe = squad();
    // A game system name that climbs out of the data directory builds nothing.
    unsafe.gameSystem = u"../wh40k-10e"_s;
    EXPECT_FALSE(build(unsafe));
    ListDefaultsRequest missing = squad();
    missing.gameSystem = u"wh40k-9e"_s;
    EXPECT_FALSE(build(missing));
    // Only one of the three failed requests writes the missing game system warning; the message
    // list is printed on failure.
    EXPECT_EQ(logs.messages(LogLevel::Warning).filter(u"Mathhammer list defaults: No .gst/.json game system file found"_s).size(), 1)
        << logs.messages(LogLevel::Warning).join(u'\n').toStdString();
    EXPECT_TRUE(build(squad())) << "failed requests leave the worker working";
    // After shutDown the worker reports that it no longer runs.
    defaults.shutDown();
    EXPECT_FALSE(defaults.isRunning());
}

TEST_F(ListDefaultsWorkerRealData, TheModelRangeRaiseIsUndone)
{
    Shared<SelectionEntry> entry;
    for (const auto &candidate : host->selectionEntriesFromLinks) {
        if (candidate->name == u"Intercessor Squad")
            entry = candidate;
    }
    ASSERT_TRUE(entry);
    // The squad's headroom is 5, from a default of 5 to a maximum of 10, so a raise of 6 is
    // refused and returns an empty function.
    EXPECT_FALSE(MathhammerListDefaultsBuilder::raiseModelRange(*host, *entry, 6)) << "a headroom of 5";
    // A raise of 5 lifts the minimum from 5 to 10 models, so a squad added now has 10. Calling the
    // returned function puts the minimum back to 5.
    std::function<void()> restore = MathhammerListDefaultsBuilder::raiseModelRange(*host, *entry, 5);
    ASSERT_TRUE(restore);
    const SelectionPtr raised = add(u"Intercessor Squad"_s);
    EXPECT_EQ(MathhammerListDefaultsBuilder::modelCount(*raised), 10);
    restore();
    const SelectionPtr plain = add(u"Intercessor Squad"_s);
    EXPECT_EQ(MathhammerListDefaultsBuilder::modelCount(*plain), 5);
}

} // namespace
} // namespace kestrine
