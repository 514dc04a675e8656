/*
 * Exercises how repository records are saved to and loaded from repository_info.json in a
 * temporary data directory. The fixture can seed that file with raw bytes and read back the exact
 * bytes written. It loads records through RepositoryStore::getStoredRepositories, which runTask
 * drives to completion. Each test seeds a file, calls saveRepositoryInfo, and then checks both the
 * parsed list and the file contents. Together they pin down JSON key order, the optional etag, the
 * default branch, when a save replaces rather than appends, and how unreadable or malformed files
 * are handled.
 */
#include "data_updates/repository_store.h"

#include "foundation/json.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Timestamp and commit sha are fixed, so records built here differ only in url, branch and etag.
// The etag defaults to absent, and toJson then leaves out the commitEtag key.
RepositoryInfo record(const QString &url, const QString &branch, std::optional<QString> etag = {})
{
    RepositoryInfo info;
    info.url = url;
    // The microsecond count ends in 123456, so the round-trip test can confirm that sub-second
    // digits survive in the ISO string.
    info.lastDownloaded = Timestamp::local(Micros(1'700'000'000'123'456));
    info.lastCommitSha = QStringLiteral("abc");
    info.branch = branch;
    info.commitEtag = std::move(etag);
    return info;
}

class RepositoryStoreTest : public ::testing::Test
{
protected:
    TempDataDir dataDir;

    void writeFile(const QByteArray &bytes)
    {
        // Always writes the store's own file name, so tests seed exactly the file the store reads.
        QFile file(dataDir.filePath(QStringLiteral("repository_info.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. The name parameter lets a test read a sibling file such as the .corrupt
    // copy.
    QByteArray readFile(const QString &name = QStringLiteral("repository_info.json"))
    {
        QFile file(dataDir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QList<RepositoryInfo> stored() { return runTask(RepositoryStore::getStoredRepositories()); }
};

TEST_F(RepositoryStoreTest, RecordRoundTripsWithKeyOrderAndOptionalEtag)
{
    const RepositoryInfo withEtag = record(QStringLiteral("https://github.com/BSData/wh40k-10e"),
                                           QStringLiteral("main"), QStringLiteral("\"e1\""));
    // Key order must be url, lastDownloaded, lastCommitSha, branch, commitEtag. The timestamp text
    // is filled in from toIsoString rather than written out, and the etag keeps its quotes,
    // escaped inside the JSON string.
    EXPECT_EQ(dumpCompact(withEtag.toJson()),
              QStringLiteral("{\"url\":\"https://github.com/BSData/wh40k-10e\",\"lastDownloaded\":"
                             "\"%1\",\"lastCommitSha\":\"abc\",\"branch\":\"main\",\"commitEtag\":\"\\\"e1\\\"\"}")
                  .arg(withEtag.lastDownloaded.toIsoString()));
    EXPECT_TRUE(withEtag.lastDownloaded.toIsoString().endsWith(QLatin1String(".123456")));
    EXPECT_EQ(RepositoryInfo::fromJson(withEtag.toJson()), withEtag);
    // With no etag the key is missing entirely, not written as null.
    EXPECT_FALSE(record(QStringLiteral("u"), QStringLiteral("main")).toJson().contains("commitEtag"));
    // owner and repositoryName are the first and second path segments after the host.
    EXPECT_EQ(withEtag.owner(), QStringLiteral("BSData"));
    EXPECT_EQ(withEtag.repositoryName(), QStringLiteral("wh40k-10e"));
}

TEST_F(RepositoryStoreTest, MissingBranchReadsAsMainAndIsWrittenBack)
{
    // The seeded record has no branch key at all.
    writeFile(R"([{"url":"https://github.com/BSData/a","lastDownloaded":"2026-01-02T03:04:05.000","lastCommitSha":"x"}])");
    const QList<RepositoryInfo> records = stored();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].branch, QStringLiteral("main"));
    // Saving an unrelated record rewrites the whole file, so the old record is written back with
    // its defaulted branch right after lastCommitSha.
    runTask(RepositoryStore::saveRepositoryInfo(record(QStringLiteral("https://github.com/BSData/b"), QStringLiteral("main"))));
    EXPECT_TRUE(readFile().contains(R"("lastCommitSha":"x","branch":"main")"));
}

TEST_F(RepositoryStoreTest, SaveReplacesByNameAndBranchAcrossOwnersAndAddressForms)
{
    runTask(RepositoryStore::saveRepositoryInfo(record(QStringLiteral("https://github.com/BSData/wh40k-10e"), QStringLiteral("main"))));
    runTask(RepositoryStore::saveRepositoryInfo(record(QStringLiteral("https://github.com/BSData/wh40k-10e"), QStringLiteral("dev"))));
    runTask(RepositoryStore::saveRepositoryInfo(record(QStringLiteral("short/url"), QStringLiteral("main"))));
    runTask(RepositoryStore::saveRepositoryInfo(
        record(QStringLiteral("https://github.com/Fork/wh40k-10e/tree/main"), QStringLiteral("main"))));
    // The expected order fits a name-and-branch match that removes the older entry and appends the
    // new one. Traced: [10e main] → [10e main, 10e dev] → [.., short/url] → the fork's main drops
    // 10e main, giving [10e dev, short/url, fork].
    QList<RepositoryInfo> records = stored();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].branch, QStringLiteral("dev"));
    EXPECT_EQ(records[1].url, QStringLiteral("short/url"));
    EXPECT_EQ(records[2].url, QStringLiteral("https://github.com/Fork/wh40k-10e/tree/main"));

    // Same url but a different branch still counts as a match, and this time the entry stays at
    // its index.
    RepositoryInfo same = record(QStringLiteral("short/url"), QStringLiteral("other"));
    same.lastCommitSha = QStringLiteral("new");
    runTask(RepositoryStore::saveRepositoryInfo(same));
    records = stored();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1].lastCommitSha, QStringLiteral("new")) << "same url replaced in place";
}

TEST_F(RepositoryStoreTest, OneBadRecordReadsAsNoneButSavingKeepsTheReadableOnes)
{
    // The second record has no url, so it cannot be read.
    writeFile(R"([{"url":"https://github.com/BSData/a","lastDownloaded":"2026-01-02T03:04:05.000","lastCommitSha":"x"},)"
              R"({"lastDownloaded":"2026-01-02T03:04:05.000","lastCommitSha":"y"}])");
    LogCapture logs;
    // On load, a single unreadable record turns the whole result into an empty list and logs a
    // severe error.
    EXPECT_TRUE(stored().isEmpty());
    ASSERT_FALSE(logs.messages(LogLevel::Severe).isEmpty());
    EXPECT_TRUE(logs.messages(LogLevel::Severe).first().startsWith(QLatin1String("Error reading repository info: ")));

    // Saving reads records one at a time, skipping the bad one with a warning. The file ends up
    // holding record a followed by the new record b.
    runTask(RepositoryStore::saveRepositoryInfo(record(QStringLiteral("https://github.com/BSData/b"), QStringLiteral("main"))));
    const QList<RepositoryInfo> records = stored();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].url, QStringLiteral("https://github.com/BSData/a"));
    EXPECT_TRUE(logs.messages(LogLevel::Warning).join(QLatin1Char('\n')).contains(QLatin1String("Skipping unreadable repository record: ")));
}

TEST_F(RepositoryStoreTest, MalformedFileIsKeptAsideBeforeItIsRewritten)
{
    // Not valid JSON, so the next save cannot merge with it.
    writeFile("{not json");
    runTask(RepositoryStore::saveRepositoryInfo(record(QStringLiteral("https://github.com/BSData/b"), QStringLiteral("main"))));
    // The original bytes are copied unchanged to a .corrupt sibling before the new file replaces
    // them.
    EXPECT_EQ(readFile(QStringLiteral("repository_info.json.corrupt")), QByteArray("{not json"));
    EXPECT_EQ(stored().size(), 1);
}

} // namespace
