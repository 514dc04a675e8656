#include "app_fixture.h"

#include "foundation/storage_core.h"

#include <map>

namespace kestrine::test {
namespace {

// Holds back the writes of one list file until released.
struct WriteHold
{
    QString fileName;
    detail::CompletionSignal released;
    int held = 0;
};

QCoro::Task<> writeAfterHold(std::shared_ptr<WriteHold> hold, QString path, QString contents)
{
    if (path.endsWith(hold->fileName) && !hold->released.isComplete()) {
        ++hold->held;
        co_await hold->released;
    }
    co_await writeStringAtomic(path, contents);
}

struct HeldWriter
{
    std::shared_ptr<WriteHold> hold;
    QCoro::Task<> operator()(QString path, QString contents) const
    {
        return writeAfterHold(hold, std::move(path), std::move(contents));
    }
};

// Scans of the roster library overlapping the list operations of the home screen, as a screen
// sees them that awaits loadArmyLists right after a rename, a copy or a deletion.
class LibraryOverlapTest : public AppFixture
{
protected:
    // The library "a" and "b", scanned once, and a new list "stale" whose game-system name the
    // next scan repairs: that scan waits on the repair's write in the middle of its pass while the
    // write is held.
    AppController &libraryController()
    {
        for (const auto &list : {plainList(u"a"_qs, u"A"_qs), plainList(u"b"_qs, u"B"_qs)})
            writeListFile(list->id, ArmyListParser::generateXml(*list));
        AppController::Dependencies dependencies;
        dependencies.writeFile = HeldWriter{hold};
        AppController &app = makeController(std::move(dependencies));
        runTask(app.loadArmyLists());
        writeListFile(u"stale"_qs,
                      ArmyListParser::generateXml(*plainList(u"stale"_qs, u"Stale"_qs, u"wh40k-10e"_qs)));
        return app;
    }

    // The names of the rows by id; no id may be listed twice.
    [[nodiscard]] std::map<QString, QString> names() const
    {
        std::map<QString, QString> result;
        for (const auto &candidate : controller->armyListMetadata().value())
            EXPECT_TRUE(result.emplace(candidate.id, candidate.name).second)
                << candidate.id.toStdString();
        return result;
    }

    // A fresh scan of the settled library lists what the controller showed.
    void expectAFreshScanAgrees()
    {
        waitForSaves(u"a"_qs);
        const std::map<QString, QString> shown = names();
        controller->armyListMetadata().setValue({});
        runTask(controller->loadArmyLists(true));
        EXPECT_EQ(names(), shown);
    }

    std::shared_ptr<WriteHold> hold =
        std::make_shared<WriteHold>(WriteHold{u"/stale.xml"_qs, {}, 0});
};

TEST_F(LibraryOverlapTest, ScansRightAfterARenameAndACopySeeBoth)
{
    hold->released.complete();
    AppController &app = libraryController();
    QCoro::Task<> rename = app.renameArmyList(u"a"_qs, u"A renamed"_qs);
    QCoro::Task<> duplicate = app.duplicateArmyList(u"b"_qs, u"B copy"_qs, QString());
    QCoro::Task<> scan = app.loadArmyLists();
    QCoro::Task<> overlapping = app.loadArmyLists();
    runTask(std::move(overlapping));
    runTask(std::move(rename));
    runTask(std::move(duplicate));
    runTask(std::move(scan));
    runTask(app.loadArmyLists());

    const std::map<QString, QString> shown = names();
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.at(u"a"_qs), u"A renamed");
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const auto &entry) { return entry.second == u"B copy"; }),
              1);
    EXPECT_FALSE(app.isLoadingArmyLists);
    expectAFreshScanAgrees();
}

TEST_F(LibraryOverlapTest, ARunningScanDoesNotUndoARenameACopyOrADeletionMadeMeanwhile)
{
    writeListFile(u"gone"_qs, ArmyListParser::generateXml(*plainList(u"gone"_qs, u"Gone"_qs)));
    AppController &app = libraryController();
    ASSERT_EQ(app.armyListMetadata().value().size(), 3u);
    QCoro::Task<> scan = app.loadArmyLists();
    processEvents();
    ASSERT_EQ(hold->held, 1) << "the scan waits on its repair";
    ASSERT_TRUE(app.isLoadingArmyLists);

    runTask(app.renameArmyList(u"a"_qs, u"A renamed"_qs));
    runTask(app.duplicateArmyList(u"b"_qs, u"B copy"_qs, QString()));
    runTask(app.deleteArmyList(u"gone"_qs));
    // A screen awaiting the library now returns at once: the running scan is not waited for.
    runTask(app.loadArmyLists());
    hold->released.complete();
    runTask(std::move(scan));

    const std::map<QString, QString> shown = names();
    EXPECT_EQ(shown.at(u"a"_qs), u"A renamed");
    EXPECT_EQ(shown.count(u"gone"_qs), 0u) << "a deleted list stays deleted";
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const auto &entry) { return entry.second == u"B copy"; }),
              1)
        << "the copy is listed";
    EXPECT_TRUE(app.armyListsLoaded.value());
    EXPECT_FALSE(app.isLoadingArmyLists);
    expectAFreshScanAgrees();
}

} // namespace
} // namespace kestrine::test
