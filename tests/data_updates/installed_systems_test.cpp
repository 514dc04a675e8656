/*
 * Covers the game data installed under a temporary BSData directory: the cached listing, cleanup
 * of duplicate directories, catalogue names, last-download times, guarded deletion, and direct
 * installs whose served bytes do not match the published checksum. InstalledSystemsTest registers
 * a CountingListener so each test can count how often listeners are told that the installed set
 * changed. SetUp invalidates the static listing cache first and only then zeroes the counter,
 * because the invalidation itself notifies. InstalledGamesTest checks how system directory names
 * map to game profiles and how the game filter applies.
 */
#include "data_updates/data_update_services.h"
#include "data_updates/direct_source_updater.h"
#include "data_updates/game_system_service.h"
#include "data_updates/installed_games.h"
#include "data_updates/repository_store.h"

#include "foundation/errors.h"
#include "foundation/services.h"
#include "gamedata/homebrew_catalogues.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// Counts installedSystemsChanged notifications; tests compare calls with the number of changes
// they expect to cause.
class CountingListener final : public InstalledSystemsListener
{
public:
    void installedSystemsChanged() override { ++calls; }
    int calls = 0;
};

// Homebrew store stub that reports one compiled catalogue name and nothing else, so only that name
// list can reach getCataloguesForGameSystem.
class NamesOnlyHomebrew final : public HomebrewPackStore
{
public:
    QCoro::Task<QStringList> compiledCatalogueNames(QString) override
    {
        QStringList names{u"Mine [Homebrew]"_s};
        co_return names;
    }
    QCoro::Task<std::optional<QString>> findCompiledByName(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> findCompiledByTargetId(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::shared_ptr<HomebrewOverlay>> overlayFor(QString, std::shared_ptr<const Catalogue>) override
    {
        std::shared_ptr<HomebrewOverlay> none;
        co_return none;
    }
    [[nodiscard]] bool isPackMissing(const QString &, const QString &) const override { return false; }
};

class InstalledSystemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Services::add<InstalledSystemsListener>(listener);
        GameSystemService::invalidateDownloadedGameSystems();
        // Reset after the invalidation, because invalidating already notified the listener once.
        listener->calls = 0;
    }

    // Path inside BSData of the temporary data dir; with no argument it is BSData itself.
    QString bsdata(const QString &relative = {}) const
    {
        return relative.isEmpty() ? data.filePath(u"BSData"_s) : data.filePath(u"BSData/"_s + relative);
    }
    // Creates a system directory holding one data.cat and moves its modification time back by
    // ageSeconds, so cleanup tests can order the directories by age.
    void makeDirectory(const QString &name, int ageSeconds = 0)
    {
        ASSERT_TRUE(QDir().mkpath(bsdata(name)));
        writeFileBytes(bsdata(name + u"/data.cat"_s), "<catalogue/>");
        std::filesystem::last_write_time(bsdata(name).toStdString(),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    }

    ScopedServices services;
    TempDataDir data;
    std::shared_ptr<CountingListener> listener = std::make_shared<CountingListener>();
};

TEST_F(InstalledSystemsTest, ListingSkipsStagingDirectoriesAndIsCachedUntilInvalidated)
{
    // This first listing runs before BSData exists and returns empty, and that empty result stays
    // cached.
    EXPECT_TRUE(runTask(GameSystemService::getDownloadedGameSystems()).isEmpty());
    makeDirectory(u"wh40k-10e_main"_s);
    // A directory ending in _temp and a loose file are not systems, as the listing after
    // invalidation shows.
    makeDirectory(u"wh40k-10e_main_temp"_s);
    writeFileBytes(bsdata(u"stray.cat"_s), "x");
    // The empty listing of a missing BSData was cached.
    EXPECT_TRUE(runTask(GameSystemService::getDownloadedGameSystems()).isEmpty());

    // Invalidating notifies once and forces a rescan that finds only wh40k-10e_main; other_main,
    // added afterwards, is not seen because the new result is cached again.
    GameSystemService::invalidateDownloadedGameSystems();
    EXPECT_EQ(listener->calls, 1);
    EXPECT_EQ(runTask(GameSystemService::getDownloadedGameSystems()), QStringList{u"wh40k-10e_main"_s});
    makeDirectory(u"other_main"_s);
    EXPECT_EQ(runTask(GameSystemService::getDownloadedGameSystems()), QStringList{u"wh40k-10e_main"_s});
}

TEST_F(InstalledSystemsTest, CleanupKeepsTheNewestSpellingOfOneSystemAndEveryBranch)
{
    makeDirectory(u"wh40k-10e"_s, 500);
    makeDirectory(u"wh40k-10e_main"_s, 10);
    makeDirectory(u"wh40k-10e_master"_s, 900);
    makeDirectory(u"quorvane_main"_s, 10);
    makeDirectory(u"quorvane_dev"_s, 5);
    makeDirectory(u"quorvane_main_temp"_s);

    // The test expects the unsuffixed, _main and _master spellings to count as one system, keeping
    // only the newest (age 10), while quorvane_dev is a separate branch and stays; the staging
    // directory is removed, and the whole cleanup notifies once.
    runTask(GameSystemService::cleanupDuplicateGameSystems());
    EXPECT_EQ(QDir(bsdata()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{u"quorvane_dev"_s, u"quorvane_main"_s, u"wh40k-10e_main"_s}));
    EXPECT_EQ(listener->calls, 1);
}

TEST_F(InstalledSystemsTest, CatalogueNamesOfAMissingSystemHaveNoHomebrewNames)
{
    NamesOnlyHomebrew homebrew;
    // A missing system yields an empty list, even though the homebrew stub would supply a name.
    EXPECT_TRUE(runTask(GameSystemService::getCataloguesForGameSystem(u"none_main"_s, &homebrew)).isEmpty());
    makeDirectory(u"sys_main"_s);
    writeFileBytes(bsdata(u"sys_main/System.json"_s), R"({"gameSystem": {"id": "s"}})");
    writeFileBytes(bsdata(u"sys_main/Faction.json"_s), R"({"catalogue": {"id": "f"}})");
    // Catalogues are named without their extension, whether data.cat or Faction.json; System.json,
    // which holds a gameSystem, is not listed, and the homebrew name comes last.
    EXPECT_EQ(runTask(GameSystemService::getCataloguesForGameSystem(u"sys_main"_s, &homebrew)),
              (QStringList{u"Faction"_s, u"data"_s, u"Mine [Homebrew]"_s}));
}

TEST_F(InstalledSystemsTest, LastDownloadTimeComesFromTheRecordOrTheDirectHostState)
{
    RepositoryInfo record;
    record.url = u"https://github.com/BSData/wh40k-10e"_s;
    record.lastDownloaded = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(9, 7), Qt::LocalTime));
    runTask(RepositoryStore::saveRepositoryInfo(record));
    // The record's URL names no branch, and both the bare id and the _main id resolve to it, while
    // the _dev id gets "Never"; times are shown as day, short month, year and 24-hour time.
    EXPECT_EQ(runTask(GameSystemService::getLastDownloadedTime(u"wh40k-10e"_s)), u"5 Mar 2026 09:07"_s);
    EXPECT_EQ(runTask(GameSystemService::getLastDownloadedTime(u"wh40k-10e_main"_s)), u"5 Mar 2026 09:07"_s);
    EXPECT_EQ(runTask(GameSystemService::getLastDownloadedTime(u"wh40k-10e_dev"_s)), u"Never"_s);

    makeDirectory(u"direct_main"_s);
    DirectSourceState state;
    state.url = u"https://host.example"_s;
    state.updatedAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 11, 20), QTime(23, 1), Qt::LocalTime));
    runTask(state.writeTo(bsdata(u"direct_main"_s)));
    // For a directory installed from a direct host, the state file written inside it supplies the
    // time for the id "direct".
    EXPECT_EQ(runTask(GameSystemService::getLastDownloadedTime(u"direct"_s)), u"20 Nov 2026 23:01"_s);
}

TEST_F(InstalledSystemsTest, DeletionTakesOnlyASystemDirectoryOfBSData)
{
    makeDirectory(u"sys_main"_s);
    makeDirectory(u"sys_main_temp"_s);
    const QString outside = data.filePath(u"outside"_s);
    writeFileBytes(outside + u"/keep.txt"_s, "keep");
    // A link inside BSData pointing outside it, so deletion can be checked against following
    // links.
    ASSERT_TRUE(QFile::link(outside, bsdata(u"linked_main"_s)));

    // Each id is refused with the same FormatError: a parent-directory path, a staging directory,
    // an empty id, a hidden name and the link; afterwards the outside file and the staging
    // directory are both still there.
    for (const QString &id : {u"../outside"_s, u"sys_main_temp"_s, u""_s, u".hidden"_s, u"linked_main"_s}) {
        try {
            runTask(GameSystemService::deleteGameSystem(id));
            ADD_FAILURE() << "deleted " << id.toStdString();
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), u"Invalid game system id");
        }
    }
    EXPECT_TRUE(QFileInfo::exists(outside + u"/keep.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(bsdata(u"sys_main_temp"_s)));

    // A valid deletion notifies once; repeating it only logs a warning and sends no second
    // notification.
    runTask(GameSystemService::deleteGameSystem(u"sys_main"_s));
    EXPECT_FALSE(QFileInfo::exists(bsdata(u"sys_main"_s)));
    EXPECT_EQ(listener->calls, 1);
    LogCapture log;
    runTask(GameSystemService::deleteGameSystem(u"sys_main"_s));
    EXPECT_TRUE(log.messages(LogLevel::Warning).contains(u"Game system directory already absent: sys_main"_s));
    EXPECT_EQ(listener->calls, 1);
}

TEST_F(InstalledSystemsTest, DirectInstallWhileTheHostChangesFailsAndKeepsTheInstalledData)
{
    FakeHttpServer host;
    const QByteArray published = "<gameSystem id=\"new\"/>";
    const QByteArray md5 = QCryptographicHash::hash(published, QCryptographicHash::Md5).toHex();
    // The index publishes s.gst with the MD5 of the published bytes, but the server first serves
    // different bytes; the mismatch is reported as the host being mid-update, the old file stays
    // and no notification is sent.
    host.on("/index.json", FakeResponse::json(Json{{"version", "7"}, {"files", Json::array({Json{{"path", "s.gst"}, {"md5", md5.toStdString()}}})}}));
    host.on("/s.gst", FakeResponse::text("<gameSystem id=\"half-written\"/>"));
    makeDirectory(u"hosted_main"_s);
    writeFileBytes(bsdata(u"hosted_main/s.gst"_s), "<gameSystem id=\"old\"/>");

    DirectSourceEntry entry;
    entry.name = u"Hosted"_s;
    entry.url = host.baseUrl().toString();
    entry.system = u"hosted_main"_s;
    auto github = std::make_shared<GitHubService>();
    GameSystemService service(github);
    try {
        runTask(service.downloadGameSystemDirect(entry, {}));
        ADD_FAILURE() << "installed while the host was changing";
    } catch (const DirectSourceException &error) {
        EXPECT_EQ(error.message(), u"This game data is being updated right now. Please try again in a few minutes.");
    }
    EXPECT_EQ(readFileBytes(bsdata(u"hosted_main/s.gst"_s)), "<gameSystem id=\"old\"/>");
    EXPECT_EQ(listener->calls, 0);

    // Once the served bytes match the checksum, the install replaces the file and notifies once.
    host.on("/s.gst", FakeResponse::text(published));
    runTask(service.downloadGameSystemDirect(entry, {}));
    EXPECT_EQ(readFileBytes(bsdata(u"hosted_main/s.gst"_s)), published);
    EXPECT_EQ(listener->calls, 1);
}

TEST(InstalledGamesTest, GamesFiltersAndPasses)
{
    // Five ids yield three profiles: the empty id is dropped and the two quorvane branches give
    // one profile; wh40k-11e comes before quorvane whatever the input order, and an unknown game
    // maps through forSystemId.
    const QList<GameProfile> games =
        InstalledGames::games({u"quorvane_main"_s, u"wh40k-11e_main"_s, QString(), u"custom-game_main"_s, u"quorvane_dev"_s});
    ASSERT_EQ(games.size(), 3);
    EXPECT_EQ(games[0].id, GameProfiles::wh40k11e().id);
    EXPECT_EQ(games[1].id, GameProfiles::quorvane().id);
    EXPECT_EQ(games[2].gameKey, GameProfiles::forSystemId(u"custom-game_main"_s).gameKey);

    // effectiveFilter keeps a key only when an installed game has it and returns empty otherwise;
    // passes lets everything through an empty filter and matches "wh40k" to a wh40k-10e directory
    // but not to quorvane.
    EXPECT_EQ(InstalledGames::effectiveFilter(GameProfiles::quorvane().gameKey, games), GameProfiles::quorvane().gameKey);
    EXPECT_EQ(InstalledGames::effectiveFilter(u"chess"_s, games), QString());
    EXPECT_EQ(InstalledGames::effectiveFilter(u"wh40k"_s, InstalledGames::games({u"wh40k-10e_main"_s})), QString());
    EXPECT_TRUE(InstalledGames::passes(u"wh40k-10e_main"_s, u"wh40k"_s));
    EXPECT_TRUE(InstalledGames::passes(u"quorvane_main"_s, QString()));
    EXPECT_FALSE(InstalledGames::passes(u"quorvane_main"_s, u"wh40k"_s));
}

} // namespace
