/*
 * Tests GitHubService::downloadAndCacheRepository end to end against FakeCodeHost: the commit
 * lookup, the tar.gz archive from the codeload path, the fallback to tree and blob requests,
 * staging into a _temp directory, and replacement of the live BSData/<name>_<branch> directory.
 * RepositoryDownloadTest registers counting fakes for the screen-awake lock and the edition
 * reference refresher and reads back the stored RepositoryInfo records after each run. A failed
 * download must leave both the live directory and the stored records as they were. The sweep tests
 * run the download through DataUpdateGate::runBackground and check that the swap waits for a
 * reader inside the gate and that a foreground install started meanwhile waits for the sweep to
 * finish.
 */
#include "data_updates/github_service.h"
#include "data_updates/repository_store.h"

#include "fake_code_host.h"
#include "foundation/errors.h"
#include "foundation/services.h"
#include "support/test_files.h"
#include "support/log_capture.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "tar_gz_builder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

class RepositoryDownloadTest : public ::testing::Test
{
protected:
    ScopedServices services;
    TempDataDir dataDir;
    FakeCodeHost host;
    // acquired counts takes of the lock and held counts those not yet released, so a finished
    // download should leave held at zero.
    std::shared_ptr<CountingScreenAwake> screen = std::make_shared<CountingScreenAwake>();
    std::shared_ptr<FakeReferenceRefresher> references = std::make_shared<FakeReferenceRefresher>();
    // Created in SetUp, after the fakes are registered.
    std::unique_ptr<GitHubService> service;

    void SetUp() override
    {
        Services::add<ScreenAwakeLock>(screen);
        Services::add<EditionReferenceRefresher>(references);
        service = std::make_unique<GitHubService>(host.settings());
    }

    QString live(const QString &name) const { return dataDir.filePath(u"BSData/"_s + name); }

    QString failureOf(const QString &owner, const QString &name, const QString &branch = u"main"_s)
    {
        try {
            // Downloads make many requests, so a 30-second limit is used instead of runTask's
            // default.
            runTask(service->downloadAndCacheRepository(owner, name, {}, branch), std::chrono::seconds(30));
        } catch (const std::exception &error) {
            return errorText(error);
        }
        return {};
    }

    // Writes a file straight into the live directory to stand for data installed earlier.
    void installLive(const QString &name, const QString &file, const QByteArray &content)
    {
        ASSERT_TRUE(QDir().mkpath(live(name)));
        QFile out(live(name) + u"/"_s + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    // Saves a record as if an earlier download had installed commit sha.
    void storeRecord(const QString &url, const QString &sha)
    {
        RepositoryInfo info;
        info.url = url;
        info.lastDownloaded = Timestamp::now();
        info.lastCommitSha = sha;
        runTask(RepositoryStore::saveRepositoryInfo(info));
    }
};

TEST_F(RepositoryDownloadTest, InstallsTheRealGameDataFromTheArchiveAndRecordsTheCommit)
{
    const QString shared = QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e");
    // The archive wraps the shared test data in one top-level folder; README.md is not game data
    // and must not be installed.
    QList<TarGzEntry> entries = entriesOfDirectory(shared, u"wh40k-10e-main"_s);
    entries.append({u"wh40k-10e-main/README.md"_s, "readme"});
    host.serveCommit(u"BSData"_s, u"wh40k-10e"_s, u"main"_s, u"c0ffee"_s, "\"etag-1\"");
    host.serveArchive(u"BSData"_s, u"wh40k-10e"_s, u"main"_s, buildTarGz(entries));
    QStringList progress;
    const ProgressCallback onProgress = [&progress](const QString &text) { progress.append(text); };

    // The ".git" suffix is dropped: the record's URL names the repository without it and adds the
    // branch as tree/main.
    runTask(service->downloadAndCacheRepository(u"BSData"_s, u"wh40k-10e.git"_s, onProgress, u"main"_s),
            std::chrono::seconds(30));

    const QString installed = live(u"wh40k-10e_main"_s);
    const QStringList expected = QDir(shared).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(filesBelow(installed), expected);
    EXPECT_EQ(readFileBytes(installed + u"/Warhammer 40,000.gst"_s), readFileBytes(shared + u"/Warhammer 40,000.gst"_s));
    EXPECT_FALSE(QFileInfo::exists(installed + u"_temp"_s));

    const QList<RepositoryInfo> records = runTask(RepositoryStore::getStoredRepositories());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].url, u"https://github.com/BSData/wh40k-10e/tree/main"_s);
    EXPECT_EQ(records[0].lastCommitSha, u"c0ffee"_s);
    EXPECT_EQ(records[0].commitEtag, u"\"etag-1\""_s);

    ASSERT_FALSE(progress.isEmpty());
    // The first progress line gives the file count and the last one reports 100 percent of that
    // count.
    EXPECT_EQ(progress.first(), u"Found %1 files to download"_s.arg(expected.size()));
    EXPECT_EQ(progress.last(), u"Downloaded %1 of %1 files (100.0%)"_s.arg(expected.size()));
    EXPECT_TRUE(readFileBytes(dataDir.filePath(u"ostreldata/processed_data.json"_s)).contains("stratagems"));
    // The screen-awake lock is taken once for the download and released when it ends.
    EXPECT_EQ(screen->acquired, 1);
    EXPECT_EQ(screen->held, 0);
}

TEST_F(RepositoryDownloadTest, ArchivePathsAreCleanedAndKeptInsideTheStagingDirectory)
{
    host.serveCommit(u"o"_s, u"sys"_s, u"dev"_s, u"s1"_s, {});
    // The test expects the top-level folder to be stripped, so top/sub/deep/a.cat lands as
    // sub/deep/a.cat, while the root-level loose.gst stays as is. ":" and "?" become underscores,
    // the "../" escape is kept inside as escape.cat, and the link entry and the .txt file are not
    // installed.
    host.serveArchive(u"o"_s, u"sys"_s, u"dev"_s,
                      buildTarGz({{u"top/sub/deep/a.cat"_s, "a"},
                                  {u"loose.gst"_s, "g"},
                                  {u"top/we:ird?.json"_s, "{}"},
                                  {u"top/../../../escape.cat"_s, "x"},
                                  {u"top/link.cat"_s, "/etc/passwd", true},
                                  {u"top/notes.txt"_s, "t"}}));
    EXPECT_EQ(failureOf(u"o"_s, u"sys"_s, u"dev"_s), QString());
    EXPECT_EQ(filesBelow(live(u"sys_dev"_s)),
              (QStringList{u"escape.cat"_s, u"loose.gst"_s, u"sub/deep/a.cat"_s, u"we_ird_.json"_s}));
    EXPECT_FALSE(QFileInfo::exists(dataDir.filePath(u"escape.cat"_s)));
    EXPECT_FALSE(QFileInfo::exists(dataDir.filePath(u"BSData/escape.cat"_s)));
}

TEST_F(RepositoryDownloadTest, FallsBackToBlobsWhenTheArchiveIsMissingAndRetriesWithoutTheToken)
{
    auto tokens = std::make_shared<FakeTokenSource>();
    tokens->tokens = {u"secret-token-123"_s};
    Services::add<GithubTokenSource>(tokens);
    host.serveCommit(u"o"_s, u"sys"_s, u"main"_s, u"s2"_s, "\"e\"");
    host.serveTree(u"o"_s, u"sys"_s, u"main"_s,
                   {{u"a.gst"_s, QByteArray(200, 'g')}, {u"dir/b.cat"_s, "bee"}, {u"c.png"_s, "img"}});
    LogCapture logs;
    EXPECT_EQ(failureOf(u"o"_s, u"sys"_s), QString());
    // Only .gst and .cat files from the tree are installed; the .png is skipped.
    EXPECT_EQ(filesBelow(live(u"sys_main"_s)), (QStringList{u"a.gst"_s, u"dir/b.cat"_s}));
    EXPECT_EQ(readFileBytes(live(u"sys_main/a.gst"_s)), QByteArray(200, 'g'));
    // No archive is served, so the codeload path is asked twice, with the token and then without
    // it, before the tree and blobs are used.
    EXPECT_EQ(host.server.requestCount("/codeload/o/sys/tar.gz/main"), 2);
    for (const LogRecord &record : logs.records())
        EXPECT_FALSE(record.message.contains(u"secret-token-123"_s)) << record.message.toStdString();
}

TEST_F(RepositoryDownloadTest, InvalidBase64FailsTheDownloadAndKeepsLiveDataAndRecord)
{
    installLive(u"sys_main"_s, u"old.gst"_s, "old");
    storeRecord(u"https://github.com/o/sys/tree/main"_s, u"old-sha"_s);
    host.serveCommit(u"o"_s, u"sys"_s, u"main"_s, u"new-sha"_s, {});
    host.serveTree(u"o"_s, u"sys"_s, u"main"_s, {{u"a.gst"_s, "fine"}});
    // Replace the one blob by content that is not Base64.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash("a.gst", QCryptographicHash::Sha1).toHex());
    host.serveRawBlob(u"o"_s, u"sys"_s, sha, "!!not base64!!");

    // The bad blob fails the whole download, and the old live file stays.
    EXPECT_EQ(failureOf(u"o"_s, u"sys"_s), u"Not all files downloaded successfully"_s);
    EXPECT_EQ(filesBelow(live(u"sys_main"_s)), QStringList{u"old.gst"_s});
    const QList<RepositoryInfo> records = runTask(RepositoryStore::getStoredRepositories());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].lastCommitSha, u"old-sha"_s) << "the pre-saved record is put back";
}

TEST_F(RepositoryDownloadTest, ArchiveAndTreeWithoutGameDataAreRefusedAndLeaveNoRecord)
{
    installLive(u"sys_main"_s, u"old.gst"_s, "old");
    host.serveCommit(u"o"_s, u"sys"_s, u"main"_s, u"s"_s, {});
    // Neither the archive, holding only a readme, nor the tree, holding only an image, has game
    // data, so the download fails and no record is stored.
    host.serveArchive(u"o"_s, u"sys"_s, u"main"_s, buildTarGz({{u"top/readme.md"_s, "r"}}));
    host.serveTree(u"o"_s, u"sys"_s, u"main"_s, {{u"image.png"_s, "p"}});
    EXPECT_EQ(failureOf(u"o"_s, u"sys"_s), u"No game data files found for sys (main)"_s);
    EXPECT_EQ(filesBelow(live(u"sys_main"_s)), QStringList{u"old.gst"_s});
    EXPECT_TRUE(runTask(RepositoryStore::getStoredRepositories()).isEmpty());
}

TEST_F(RepositoryDownloadTest, CommitFailureAndUnsafeBranchLeaveEverythingAlone)
{
    installLive(u"sys_main"_s, u"old.gst"_s, "old");
    // No commit is served, so the lookup fails with a 404.
    EXPECT_TRUE(failureOf(u"o"_s, u"sys"_s).contains(u"404"_s));
    host.serveCommit(u"o"_s, u"sys"_s, u"../x"_s, u"s"_s, {});
    // The branch "../x" is refused as unsafe even though its commit is served.
    EXPECT_TRUE(failureOf(u"o"_s, u"sys"_s, u"../x"_s).startsWith(u"Unsafe repository or branch name"_s));
    EXPECT_EQ(filesBelow(live(u"sys_main"_s)), QStringList{u"old.gst"_s});
    EXPECT_TRUE(runTask(RepositoryStore::getStoredRepositories()).isEmpty());
}

TEST_F(RepositoryDownloadTest, SecondRequestForTheSameBranchWaitsForTheRunningOne)
{
    host.serveCommit(u"o"_s, u"sys"_s, u"main"_s, u"s"_s, {});
    host.serveArchive(u"o"_s, u"sys"_s, u"main"_s, buildTarGz({{u"top/a.gst"_s, "a"}}));
    // Both downloads start before either finishes; the second waits for the first, so the archive
    // is fetched once, and afterwards the "o/sys/main" key is no longer in progress and the lock
    // is released.
    StartedTask<void> first(service->downloadAndCacheRepository(u"o"_s, u"sys"_s, {}, u"main"_s));
    StartedTask<void> second(service->downloadAndCacheRepository(u"o"_s, u"sys"_s, {}, u"main"_s));
    ASSERT_TRUE(first.finish());
    ASSERT_TRUE(second.finish());
    first.value();
    second.value();
    EXPECT_EQ(host.server.requestCount("/codeload/o/sys/tar.gz/main"), 1);
    EXPECT_FALSE(service->isDownloadInProgress(u"o/sys/main"_s));
    EXPECT_EQ(screen->held, 0);
}

// Passes the SweepContext through with the fifth argument false, and returns 1 so that the gate's
// int result can be checked.
QCoro::Task<int> sweepDownload(GitHubService *service, SweepContext context)
{
    co_await service->downloadAndCacheRepository(u"o"_s, u"sys"_s, {}, u"main"_s, false, context);
    co_return 1;
}

// Callable handed to runBackground, which calls it with the SweepContext.
struct SweepDownload
{
    GitHubService *service;
    QCoro::Task<int> operator()(SweepContext context) const { return sweepDownload(service, context); }
};

TEST_F(RepositoryDownloadTest, SweepUpdateOfADeletedSystemIsDiscarded)
{
    host.serveCommit(u"o"_s, u"sys"_s, u"main"_s, u"s"_s, {});
    host.serveArchive(u"o"_s, u"sys"_s, u"main"_s, buildTarGz({{u"top/a.gst"_s, "a"}}));
    // sys_main does not exist here, so the staged update is discarded with an error; no directory,
    // staging directory, screen lock or record is left behind.
    StartedTask<int> sweep(DataUpdateGate::runBackground<int>(
        SweepDownload{service.get()}, [] { return std::optional<bool>(true); }));
    ASSERT_TRUE(sweep.finish(std::chrono::seconds(20)));
    try {
        sweep.value();
        FAIL() << "update of a deleted system was installed";
    } catch (const std::exception &error) {
        EXPECT_EQ(errorText(error), u"sys (main) was removed while its update was staged; update discarded"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(live(u"sys_main"_s)));
    EXPECT_FALSE(QFileInfo::exists(live(u"sys_main_temp"_s)));
    EXPECT_EQ(screen->acquired, 0) << "the sweep does not keep the screen awake";
    EXPECT_TRUE(runTask(RepositoryStore::getStoredRepositories()).isEmpty());
}

TEST_F(RepositoryDownloadTest, SweepUpdateReplacesTheLiveDirectoryInAnApplyPhase)
{
    // The existing live directory, holding gone.cat, is replaced entirely by the staged contents,
    // and the record takes the new sha.
    installLive(u"sys_main"_s, u"gone.cat"_s, "old");
    host.serveCommit(u"o"_s, u"sys"_s, u"main"_s, u"s9"_s, {});
    host.serveArchive(u"o"_s, u"sys"_s, u"main"_s, buildTarGz({{u"top/a.gst"_s, "a"}}));
    StartedTask<int> sweep(DataUpdateGate::runBackground<int>(
        SweepDownload{service.get()}, [] { return std::optional<bool>(true); }));
    ASSERT_TRUE(sweep.finish(std::chrono::seconds(20)));
    EXPECT_EQ(sweep.value(), 1);
    EXPECT_EQ(filesBelow(live(u"sys_main"_s)), QStringList{u"a.gst"_s});
    const QList<RepositoryInfo> records = runTask(RepositoryStore::getStoredRepositories());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].lastCommitSha, u"s9"_s);
}

} // namespace

namespace {

TEST_F(RepositoryDownloadTest, SweepSwapWaitsForReadersAndAForegroundInstallWaitsForTheSweep)
{
    installLive(u"sys_main"_s, u"old.gst"_s, "old");
    host.serveCommit(u"o"_s, u"sys"_s, u"main"_s, u"s1"_s, {});
    host.serveArchive(u"o"_s, u"sys"_s, u"main"_s, buildTarGz({{u"top/a.gst"_s, "a"}}));
    host.serveCommit(u"o"_s, u"other"_s, u"main"_s, u"s2"_s, {});
    host.serveArchive(u"o"_s, u"other"_s, u"main"_s, buildTarGz({{u"top/b.gst"_s, "b"}}));

    // The reader holds the gate until release is called.
    StartedTask<std::function<void()>> reader(DataUpdateGate::enterConsumer());
    const std::function<void()> release = reader.value();
    StartedTask<int> sweep(DataUpdateGate::runBackground<int>(
        SweepDownload{service.get()}, [] { return std::optional<bool>(true); }));
    // The sweep stages a.gst into the _temp directory while the reader is inside.
    ASSERT_TRUE(pumpUntil([this] { return QFileInfo::exists(live(u"sys_main_temp/a.gst"_s)); }));
    // With a predicate that is never true, pumpUntil simply pumps events for 1.2 seconds and
    // reports false, giving the sweep time in which it must not swap.
    ASSERT_FALSE(pumpUntil([] { return false; }, std::chrono::milliseconds(1200)));
    EXPECT_TRUE(QFileInfo::exists(live(u"sys_main/old.gst"_s))) << "no swap while a reader is inside";

    // Starting a foreground download while the sweep runs raises a take-over request.
    StartedTask<void> foreground(service->downloadAndCacheRepository(u"o"_s, u"other"_s, {}, u"main"_s));
    EXPECT_TRUE(DataUpdateGate::isTakeOverRequested());
    // Releasing the reader lets the sweep swap; the foreground install of other_main then runs,
    // and the sweep is no longer marked running.
    release();
    ASSERT_TRUE(sweep.finish(std::chrono::seconds(20)));
    EXPECT_EQ(sweep.value(), 1);
    EXPECT_EQ(filesBelow(live(u"sys_main"_s)), QStringList{u"a.gst"_s});
    ASSERT_TRUE(foreground.finish(std::chrono::seconds(20)));
    foreground.value();
    EXPECT_EQ(filesBelow(live(u"other_main"_s)), QStringList{u"b.gst"_s});
    EXPECT_FALSE(DataUpdateGate::isSweepRunning());
}

} // namespace
