/*
 * Exercises FolderRepository against a temporary data directory: loading folders.json with
 * fallbacks to the list sync, saving, keeping an unreadable file aside, and the add, rename,
 * delete and move operations. The fixture feeds state in through the repository's folders() value
 * and reads it back through currentFolders. It watches the fake roster controller and fake list
 * sync for error messages, rebuilds and sync calls. Each operation is a coroutine driven to
 * completion by runTask, so every assertion sees its finished effects on disk and in memory.
 */
#include "gamedata/folder_repository.h"

#include "fake_roster_controller.h"

#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include "foundation/services.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

Folder folder(const char *id, const char *name)
{
    Folder f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    return f;
}

class FolderRepositoryTest : public ::testing::Test
{
protected:
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(dataDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readFile(const QString &name)
    {
        QFile file(dataDir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Replaces the whole state with a shared immutable list, skipping the disk entirely.
    void setFolders(FolderList folders)
    {
        repository.folders().setValue(std::make_shared<const FolderList>(std::move(folders)));
    }
    QStringList ids() const
    {
        QStringList out;
        for (const Folder &f : repository.currentFolders())
            out.append(f.id);
        return out;
    }

    // Members are built in declaration order. Services, data dir, log capture and controller
    // therefore exist before repository takes the controller, and they are torn down after it.
    ScopedServices services;
    test::TempDataDir dataDir;
    test::LogCapture logs;
    test::FakeRosterController controller;
    test::FakeListSyncFolders sync;
    FolderRepository repository{controller};
};

TEST_F(FolderRepositoryTest, SaveWritesAllButTheAllFolderAndTellsTheSync)
{
    // The fake sync receives folder updates and triggers only once it is attached to the
    // controller.
    controller.sync = &sync;
    // A leftover all_lists_order.json is expected to be deleted by the save.
    writeFile(QStringLiteral("all_lists_order.json"), "[]");
    Folder mine = folder("f1", "Mine");
    mine.createdAt = Timestamp::utc(Micros(1'000));
    // The "all" folder stays in memory and reaches the sync, which sees two folders, but it is
    // never written to folders.json. The createdAt of 1000 micros is written as
    // 1970-01-01T00:00:00.001Z.
    setFolders({folder("all", "All Lists"), mine});

    test::runTask(repository.saveFolders());

    EXPECT_EQ(readFile(QStringLiteral("folders.json")),
              R"([{"id":"f1","name":"Mine","armyListIds":[],"createdAt":"1970-01-01T00:00:00.001Z"}])");
    EXPECT_FALSE(QFile::exists(dataDir.filePath(QStringLiteral("all_lists_order.json"))));
    EXPECT_EQ(sync.folders().value()->size(), 2u);
    EXPECT_TRUE(sync.lastFolderUpdate.has_value());
    EXPECT_EQ(sync.triggers, 1);

    sync.lastFolderUpdate.reset();
    // Passing false still triggers the sync, for 2 triggers in total, but sends no folder update.
    test::runTask(repository.saveFolders(false));
    EXPECT_FALSE(sync.lastFolderUpdate.has_value());
    EXPECT_EQ(sync.triggers, 2);
}

TEST_F(FolderRepositoryTest, FailedSaveSetsTheErrorAndPassesItOn)
{
    setFolders({folder("f1", "Mine")});
    // A directory named folders.json makes the write fail. The save rethrows and leaves a prefixed
    // error message on the controller.
    QDir(dataDir.path()).mkdir(QStringLiteral("folders.json"));
    EXPECT_THROW(test::runTask(repository.saveFolders()), std::exception);
    ASSERT_TRUE(controller.errorMessage().value().has_value());
    EXPECT_TRUE(controller.errorMessage().value()->startsWith(u"Failed to save folders: "));
}

TEST_F(FolderRepositoryTest, LoadReadsTheFile)
{
    // An invalid createdAt is dropped rather than failing the load, and a folder without
    // armyListIds still loads.
    writeFile(QStringLiteral("folders.json"),
              R"([{"id":"a","name":"A","armyListIds":["x"],"createdAt":"bad"},{"id":"b","name":"B"}])");
    test::runTask(repository.loadFolders());
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(repository.currentFolders()[0].createdAt.has_value());
    EXPECT_TRUE(logs.messages(LogLevel::Info).contains(u"Folders loaded from local file: 2"));
}

TEST_F(FolderRepositoryTest, BadOrEmptyFilesFallBackToTheListSync)
{
    // An empty array, a non-array, a folder missing its name and blank text all fall back to the
    // folders of the ListSyncFolders registered in Services.
    for (const QByteArray &content : {QByteArray("[]"), QByteArray("{}"),
                                      QByteArray(R"([{"id":"a"}])"), QByteArray("  ")}) {
        SCOPED_TRACE(content.toStdString());
        // A fresh ScopedServices per iteration keeps each registration from leaking into the next
        // one.
        ScopedServices scoped;
        auto registered = std::make_shared<test::FakeListSyncFolders>();
        registered->folders().setValue(std::make_shared<const FolderList>(
            FolderList{folder("all", "All Lists"), folder("s", "Synced")}));
        Services::add<ListSyncFolders>(registered);
        writeFile(QStringLiteral("folders.json"), content);
        // Clearing the state first means the ids seen afterwards can only come from the fallback.
        setFolders({});
        test::runTask(repository.loadFolders());
        EXPECT_EQ(ids(), (QStringList{QStringLiteral("all"), QStringLiteral("s")}));
        // The fallback result is written back at once, again without the "all" folder.
        EXPECT_EQ(readFile(QStringLiteral("folders.json")),
                  R"([{"id":"s","name":"Synced","armyListIds":[]}])");
    }
}

TEST_F(FolderRepositoryTest, AnUnreadableFileIsKeptAsideBeforeANewOneIsWritten)
{
    const QByteArray broken = R"([{"id":"a","name":"Tournament","armyListIds":["x"]},{"id":"b",)";
    // A truncated array and a lone object are both copied byte for byte to folders.json.corrupt,
    // and the notice names that copy. Unlike "{}" in the previous test, neither falls back to the
    // sync.
    for (const QByteArray &content : {broken, QByteArray(R"({"id":"a"})")}) {
        SCOPED_TRACE(content.toStdString());
        // Removing the copy first makes each iteration check only its own bytes.
        QFile::remove(dataDir.filePath(QStringLiteral("folders.json.corrupt")));
        writeFile(QStringLiteral("folders.json"), content);
        test::runTask(repository.loadFolders());
        EXPECT_EQ(readFile(QStringLiteral("folders.json.corrupt")), content);
        EXPECT_TRUE(repository.unreadableFileNotice().value().contains(u"folders.json.corrupt"))
            << repository.unreadableFileNotice().value().toStdString();

        // A later save may then overwrite folders.json, since the original bytes are already kept
        // in the copy, which stays unchanged.
        test::runTask(repository.addFolder(QStringLiteral("New")));
        EXPECT_NE(readFile(QStringLiteral("folders.json")), content);
        EXPECT_EQ(readFile(QStringLiteral("folders.json.corrupt")), content);
    }
}

TEST_F(FolderRepositoryTest, AnUnreadableFileThatCannotBeKeptAsideIsNeverReplaced)
{
    const QByteArray broken = "not json";
    writeFile(QStringLiteral("folders.json"), broken);
    // A directory in the way of the copy.
    ASSERT_TRUE(QDir().mkpath(dataDir.filePath(QStringLiteral("folders.json.corrupt/x"))));
    // With the copy impossible, the notice says changes are not saved and every save is refused.
    // addFolder throws and folders.json keeps the broken bytes.
    test::runTask(repository.loadFolders());
    EXPECT_TRUE(repository.unreadableFileNotice().value().contains(u"folder changes are not saved"));
    EXPECT_ANY_THROW(test::runTask(repository.addFolder(QStringLiteral("New"))));
    EXPECT_EQ(readFile(QStringLiteral("folders.json")), broken);
}

TEST_F(FolderRepositoryTest, NothingAnywhereKeepsTheFoldersWithAnExplanation)
{
    // With no file and no registered list sync, the load asks the controller to initialise sync
    // once and keeps the folders already in memory. It reports both an error message and a
    // warning.
    setFolders({folder("keep", "Keep")});
    test::runTask(repository.loadFolders());
    EXPECT_EQ(controller.syncInitializations, 1);
    EXPECT_EQ(ids(), QStringList{QStringLiteral("keep")});
    EXPECT_EQ(controller.errorMessage().value(),
              u"Could not load existing folder structure. Using default folder structure.");
    EXPECT_TRUE(logs.messages(LogLevel::Warning)
                    .contains(u"folders.json not found, will try fallback methods"));
}

TEST_F(FolderRepositoryTest, AddRenameDelete)
{
    controller.sync = &sync;
    auto registered = std::make_shared<test::FakeListSyncFolders>();
    // Deletions are reported to the list sync found through Services, not to controller.sync.
    Services::add<ListSyncFolders>(registered);

    // addFolder generates the id, which is read back from the only folder.
    test::runTask(repository.addFolder(QStringLiteral("New")));
    ASSERT_EQ(repository.currentFolders().size(), 1u);
    const QString id = repository.currentFolders()[0].id;
    EXPECT_TRUE(readFile(QStringLiteral("folders.json")).contains(R"("name":"New","armyListIds":[]})"));

    Folder withLists = repository.currentFolders()[0];
    withLists.armyListIds = QStringList{QStringLiteral("l2"), QStringLiteral("l1")};
    withLists.createdAt = Timestamp::utc(Micros(7));
    // The rename keeps the list ids in their order, but the renamed folder comes back without
    // createdAt.
    setFolders({withLists});
    test::runTask(repository.renameFolder(id, QStringLiteral("Renamed")));
    EXPECT_EQ(repository.currentFolders()[0].name, u"Renamed");
    EXPECT_EQ(repository.currentFolders()[0].armyListIds,
              (QStringList{QStringLiteral("l2"), QStringLiteral("l1")}));
    EXPECT_FALSE(repository.currentFolders()[0].createdAt.has_value());

    // Deleting the last folder empties memory, writes "[]" and reports the id to the registered
    // sync. At least three rebuilds are seen across the add, rename and delete.
    test::runTask(repository.deleteFolder(id));
    EXPECT_TRUE(repository.currentFolders().empty());
    EXPECT_EQ(registered->deletedFolderIds, QStringList{id});
    EXPECT_EQ(readFile(QStringLiteral("folders.json")), "[]");
    EXPECT_GE(controller.rebuilds, 3);
}

TEST_F(FolderRepositoryTest, MoveAndRemoveLists)
{
    setFolders({folder("a", "A"), folder("b", "B")});
    ArmyListMetadata row;
    row.id = QStringLiteral("l1");
    // Moving the same list twice into "a" adds it once. Moving it to "b" adds it there without
    // removing it from "a".
    test::runTask(repository.moveArmyListToFolder(row, repository.currentFolders()[0]));
    test::runTask(repository.moveArmyListToFolder(row, repository.currentFolders()[0]));
    test::runTask(repository.moveArmyListToFolder(row, repository.currentFolders()[1]));
    EXPECT_EQ(repository.currentFolders()[0].armyListIds, QStringList{QStringLiteral("l1")});
    EXPECT_EQ(repository.currentFolders()[1].armyListIds, QStringList{QStringLiteral("l1")});

    test::runTask(repository.removeArmyListFromFolder(QStringLiteral("l1"), QStringLiteral("a")));
    EXPECT_EQ(repository.currentFolders()[0].armyListIds, QStringList{});

    // The file is removed so the next assertion can show a save still happens for the unknown
    // folder "zzz", whose miss is logged as Severe.
    QFile::remove(dataDir.filePath(QStringLiteral("folders.json")));
    test::runTask(repository.removeArmyListFromFolder(QStringLiteral("l1"), QStringLiteral("zzz")));
    EXPECT_TRUE(QFile::exists(dataDir.filePath(QStringLiteral("folders.json"))))
        << "an unknown folder still saves";
    EXPECT_TRUE(logs.messages(LogLevel::Severe).contains(u"ERROR: Folder not found with ID zzz"));
}

} // namespace
} // namespace kestrine
