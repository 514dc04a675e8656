/*
 * Tests how the controller scans, repairs, saves and loads the roster files in its library.
 * minimalRoster builds roster XML with a chosen id, name and game-system name. Tests write such
 * files straight into the library before making a controller, so the first loadArmyLists sees
 * them. The checks then read the rows, the corrupt-id set, the files on disk and log lines, with
 * LogCapture set up before the call being observed.
 */
#include "app_fixture.h"

#include "support/log_capture.h"

#include "foundation/errors.h"

namespace kestrine::test {
namespace {

class RosterLibraryTest : public AppFixture
{};

// gameSystemId is always wh40k-11e_main; only the game-system name varies, and the scan normalises
// that name.
QString minimalRoster(const QString &id, const QString &name, const QString &gameSystemName)
{
    ArmyList::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.gameSystemId = QStringLiteral("wh40k-11e_main");
    fields.gameSystemName = gameSystemName;
    fields.catalogue = kSpaceMarines;
    return ArmyListParser::generateXml(ArmyList(std::move(fields)));
}

TEST_F(RosterLibraryTest, MissingFolderStillFinishesTheFirstScan)
{
    AppController &app = makeController();
    LogCapture logs;
    // No file was written, so the library directory does not exist. The scan must still finish
    // with loaded set, loading cleared, no rows and a warning.
    runTask(app.loadArmyLists());
    EXPECT_TRUE(app.armyListsLoaded.value());
    EXPECT_FALSE(app.isLoadingArmyLists);
    EXPECT_TRUE(app.armyListMetadata().value().empty());
    EXPECT_TRUE(logs.messages(LogLevel::Warning).join(u'\n').contains(u"Army lists directory does not exist: "_qs));
}

TEST_F(RosterLibraryTest, ScanListsGoodFilesAndReportsBrokenOnes)
{
    writeListFile(u"good"_qs, minimalRoster(u"good"_qs, u"Good"_qs, u"wh40k-11e_main"_qs));
    QString truncated = minimalRoster(u"cut"_qs, u"Cut"_qs, u"wh40k-11e_main"_qs);
    // Cutting the last 12 characters truncates the XML, so it no longer parses.
    truncated.chop(12);
    writeListFile(u"cut"_qs, truncated);
    // The library gets five files: one good, one truncated, one with a blank name, one whose id
    // contains a parent-directory step, and one holding only an opening fragment.
    writeListFile(u"blank"_qs, minimalRoster(u"blank"_qs, u"   "_qs, u"wh40k-11e_main"_qs));
    writeListFile(u"unsafe"_qs, minimalRoster(u"../escape"_qs, u"Unsafe"_qs, u"wh40k-11e_main"_qs));
    writeListFile(u"junk"_qs, u"<roster"_qs);
    AppController &app = makeController();
    auto sync = std::make_shared<FakeListSync>();
    LogCapture logs;

    runTask(app.loadArmyLists());

    ASSERT_EQ(app.armyListMetadata().value().size(), 1u);
    EXPECT_EQ(app.armyListMetadata().value().front().id, u"good");
    // Broken files are reported by their file id; unsafe appears even though the id stored inside
    // it differs.
    EXPECT_EQ(app.corruptListIds.value(), (QSet<QString>{u"cut"_qs, u"blank"_qs, u"unsafe"_qs, u"junk"_qs}));
    // The counts add up: processed 5 is valid 1 plus parseErrors 4, and the four split into
    // emptyName 1, emptyId 1 and invalidRoster 2.
    EXPECT_TRUE(logs.messages(LogLevel::Info).join(u'\n').contains(
        u"Army lists loaded: processed=5, valid=1, parseErrors=4, deletedSkipped=0, deletedRemoved=0, "
        "emptyName=1, emptyId=1, invalidRoster=2"_qs));
    // Broken files stay on disk for recovery.
    EXPECT_TRUE(QFileInfo::exists(listPath(u"cut"_qs)));
}

TEST_F(RosterLibraryTest, ScanNormalisesGameSystemNamesAndRewritesTheFileOnce)
{
    writeListFile(u"bare"_qs, minimalRoster(u"bare"_qs, u"Bare"_qs, u"wh40k-11e"_qs));
    // A bare name and a name with an unrecognised suffix must both become wh40k-11e_main in the
    // rows.
    writeListFile(u"legacy"_qs, minimalRoster(u"legacy"_qs, u"Legacy"_qs, u"wh40k-11e_Rattlekin"_qs));
    AppController &app = makeController();
    runTask(app.loadArmyLists());

    EXPECT_EQ(row(u"bare"_qs)->gameSystemName, u"wh40k-11e_main");
    EXPECT_EQ(row(u"legacy"_qs)->gameSystemName, u"wh40k-11e_main");
    // The normalised name is also written back into the file.
    EXPECT_EQ(ArmyListParser::parseMetadataOnly(QString::fromUtf8(readFileBytes(listPath(u"bare"_qs)))).gameSystemName,
              u"wh40k-11e_main");
}

TEST_F(RosterLibraryTest, ListsDeletedLocallyAreRemovedDuringTheScan)
{
    writeListFile(u"gone"_qs, minimalRoster(u"gone"_qs, u"Gone"_qs, u"wh40k-11e_main"_qs));
    account->signIn();
    AppController &app = makeController();
    runTask(app.initializeSyncServiceIfNeeded());
    ASSERT_TRUE(syncFactory->last);
    // Marking gone as deleted in the sync service that sign-in created makes the scan remove its
    // file and give it no row.
    syncFactory->last->deletedLists().setValue({u"gone"_qs});

    runTask(app.loadArmyLists());

    EXPECT_FALSE(QFileInfo::exists(listPath(u"gone"_qs)));
    EXPECT_EQ(row(u"gone"_qs), nullptr);
}

TEST_F(RosterLibraryTest, SavingRefusesBlankAndUnsafeIdsAndTellsTheUser)
{
    AppController &app = makeController();
    // A blank name and an id that climbs out of the library are both refused before anything is
    // written, and each refusal shows its own Error dialog.
    EXPECT_FALSE(runTask(app.saveArmyList(plainList(u"x1"_qs, u"   "_qs))));
    EXPECT_FALSE(runTask(app.saveArmyList(plainList(u"../../etc/passwd"_qs, u"Evil"_qs))));
    EXPECT_FALSE(QDir(dataDir.filePath(u"army_lists"_qs)).exists() &&
                 !QDir(dataDir.filePath(u"army_lists"_qs)).isEmpty(QDir::Files));
    EXPECT_EQ(presenter.titles(), (QStringList{u"Error"_qs, u"Error"_qs}));
    // Reading by an unsafe id throws StateError instead of returning nothing.
    EXPECT_THROW(runTask(app.loadFullArmyList(u"../x"_qs)), StateError);
    EXPECT_THROW(runTask(app.getRosterXml(u"../x"_qs)), StateError);
}

TEST_F(RosterLibraryTest, AnUnchangedSecondSaveWritesNothingButStillAsksForAFolderSync)
{
    account->signIn();
    AppController &app = makeController();
    runTask(app.initializeSyncServiceIfNeeded());
    FakeListSync &sync = *syncFactory->last;
    const ArmyListPtr list = plainList(u"same"_qs, u"Same"_qs);

    const SaveOptions withFolders{false, false, {}};
    // Both saves use the same options and the same list, so only the unchanged contents separate
    // the second save from the first.
    EXPECT_TRUE(runTask(app.saveArmyList(list, withFolders)));
    EXPECT_TRUE(runTask(app.saveArmyList(list, withFolders)));

    // Only the first save marks the list modified, and as new. The identical second save writes
    // nothing but still asks for a folder sync, so folder syncs count 2.
    EXPECT_EQ(sync.modified, QStringList{u"same"_qs});
    EXPECT_EQ(sync.newLists, QList<bool>{true});
    EXPECT_EQ(sync.folderSyncs, 2);
    // Once both saves return, none is still counted as in flight.
    EXPECT_EQ(app.savesInFlight(u"same"_qs), 0);
}

TEST_F(RosterLibraryTest, WritesAreRetriedTwiceAndAFinalFailureKeepsThePreviousFile)
{
    int failuresLeft = 2;
    AppController::Dependencies dependencies;
    // The counter drops on every call. At 2 the writer fails twice and then writes for real; set
    // to 3 later, it outlasts both retries and the save fails.
    dependencies.writeFile = [&failuresLeft](QString path, QString contents) -> QCoro::Task<> {
        if (failuresLeft-- > 0)
            throw IoError(u"disk full"_qs);
        co_await writeStringAtomic(path, contents);
    };
    AppController &app = makeController(std::move(dependencies));
    LogCapture logs;
    const ArmyListPtr list = plainList(u"retry"_qs, u"Retry"_qs);

    EXPECT_TRUE(runTask(app.saveArmyList(list)));
    const QStringList warnings = logs.messages(LogLevel::Warning);
    // The retry delay doubles, from 100ms to 200ms.
    EXPECT_TRUE(warnings.contains(u"File save retry 1 for retry after disk full, waiting 100ms"_qs));
    EXPECT_TRUE(warnings.contains(u"File save retry 2 for retry after disk full, waiting 200ms"_qs));
    const QByteArray saved = readFileBytes(listPath(u"retry"_qs));

    failuresLeft = 3;
    list->name = u"Renamed"_qs;
    EXPECT_FALSE(runTask(app.saveArmyList(list)));
    EXPECT_EQ(app.errorMessage().value(), u"Failed to save army list: disk full"_qs);
    ASSERT_FALSE(presenter.bars.empty());
    EXPECT_EQ(presenter.bars.back().message, u"Failed to save army list: disk full");
    // The last attempt threw before calling writeStringAtomic, so the file keeps the bytes of the
    // earlier save.
    EXPECT_EQ(readFileBytes(listPath(u"retry"_qs)), saved);
}

TEST_F(RosterLibraryTest, EleventhEditionListsLoseOrphanDaemonTogglesOnLoad)
{
    // The same list with one daemon toggle selection is saved and reloaded under each system; only
    // under kTenthMain does the selection survive the load.
    for (const QString &system : {u"wh40k-11e_main"_qs, kTenthMain}) {
        ArmyListPtr list = plainList(u"daemons"_qs, u"Daemons"_qs, system);
        auto force = std::make_shared<Force>();
        force->selections.push_back(std::make_shared<Selection>(u"t"_qs, u"Show Nurgle Daemons"_qs, u"e"_qs, 1));
        list->appendForce(force);
        AppController &app = makeController();
        ASSERT_TRUE(runTask(app.saveArmyList(list)));
        const ArmyListPtr loaded = runTask(app.loadFullArmyList(u"daemons"_qs));
        EXPECT_EQ(loaded->forces().front()->selections.empty(), system != kTenthMain) << system.toStdString();
    }
}

TEST_F(RosterLibraryTest, RescanSoonAfterAScanDoesNothing)
{
    AppController &app = makeController();
    runTask(app.loadArmyLists());
    writeListFile(u"late"_qs, minimalRoster(u"late"_qs, u"Late"_qs, u"wh40k-11e_main"_qs));
    // Right after a scan, refreshArmyListMetadata does not rescan, so the file written in between
    // gets no row.
    runTask(app.refreshArmyListMetadata());
    EXPECT_EQ(row(u"late"_qs), nullptr);
}

} // namespace
} // namespace kestrine::test
