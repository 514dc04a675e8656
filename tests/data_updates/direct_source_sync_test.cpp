/*
 * Tests for DirectSourceSync, which brings one live system folder into line with a remote index. A
 * fake HTTP host serves an index JSON and the files it lists. The fixture runs one sync into
 * root/<system> and then checks three things: the outcome text, the files left in the live folder,
 * and the .direct_source state written there. Routes are set with host.on before each sync, and a
 * later route for the same path takes over for the syncs after it. The last test covers the free
 * rules helpers (normaliseMd5, cleanRelativePath, DirectIndex::parse) without any server.
 */
#include "data_updates/direct_source_sync.h"

#include "foundation/http_client.h"
#include "support/test_files.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// Lowercase hex MD5, in the same form index entries carry in their "md5" field.
QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Used as the sync's operation runner: each operation is awaited in place as soon as it is handed
// over, with no queue or limit.
QCoro::Task<> runAtOnce(std::function<QCoro::Task<>()> operation)
{
    co_await operation();
}

// Minimal documents; kGst is 20 bytes and kCat is 19, which gives bytes=39 in the first test. A
// sync with no game system file in its new data is refused, so any update meant to succeed must
// include kGst.
const QByteArray kGst = "<gameSystem id=\"g\"/>";
const QByteArray kCat = "<catalogue id=\"c\"/>";

class DirectSourceSyncTest : public ::testing::Test
{
protected:
    TempDataDir dataDir;
    FakeHttpServer host;
    DirectSourceEntry entry;
    // root is the BSData folder; the live folder is root/sys_main and the staging folder is
    // root/sys_main_temp.
    QString root;

    void SetUp() override
    {
        root = dataDir.filePath(u"BSData"_s);
        QDir().mkpath(root);
        entry.name = u"Host"_s;
        entry.url = host.baseUrl().toString();
        entry.system = u"sys_main"_s;
    }

    // A fresh DirectSourceSync per call, so only what is on disk (the state file and live files)
    // carries over between syncs.
    DirectSyncResult sync(bool force = false)
    {
        DirectSourceSync run(entry, root);
        return runTask(run.sync(runAtOnce, {}, force), std::chrono::seconds(20));
    }

    // Emulates a conditional GET: a matching If-None-Match gets an empty 304, anything else gets
    // the body with the ETag. Passing an empty etag turns 304s off, so every sync refetches the
    // full index.
    void serveIndex(const Json &index, QByteArray etag = "\"i1\"")
    {
        const QByteArray body = dumpCompactUtf8(index);
        host.on("/index.json", [body, etag](const RecordedRequest &request) {
            if (!etag.isEmpty() && request.header("If-None-Match") == etag)
                return FakeResponse::text({}, 304);
            return FakeResponse::text(body).withHeader("ETag", etag);
        });
    }

    QString live() const { return root + u"/sys_main"_s; }

    // Seeds the live folder as if an earlier install existed, creating any subfolders in the path.
    void installLive(const QString &path, const QByteArray &content)
    {
        const QString file = live() + u"/"_s + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
};

TEST_F(DirectSourceSyncTest, InstallsTheIndexThenAnswersNotModified)
{
    // "units/a.cat" has no digest, so its own ETag is stored and later sent for revalidation.
    // "notes.txt" is listed but never downloaded, as the file list below shows.
    serveIndex(Json{{"files", Json::array({Json{{"path", "sys.gst"}, {"md5", md5(kGst).toStdString()}},
                                           "units/a.cat", "notes.txt"})}});
    host.on("/sys.gst", FakeResponse::text(kGst));
    host.on("/units/a.cat", FakeResponse::text(kCat).withHeader("ETag", "\"custom\""));

    const DirectSyncResult first = sync();
    EXPECT_EQ(first.toString(), u"updated (downloaded=2, removed=0, bytes=%1)"_s.arg(kGst.size() + kCat.size()));
    EXPECT_EQ(filesBelow(live()), (QStringList{u".direct_source"_s, u"sys.gst"_s, u"units/a.cat"_s}));
    const std::optional<DirectSourceState> state = DirectSourceState::read(live());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->indexEtag, u"\"i1\""_s);
    ASSERT_NE(state->file(u"units/a.cat"_s), nullptr);
    EXPECT_EQ(state->file(u"units/a.cat"_s)->etag, u"\"custom\""_s);

    // The index answers 304 to the stored tag "i1", so the sync ends up to date without logging
    // anything.
    LogCapture logs;
    EXPECT_EQ(sync().outcome, DirectSyncOutcome::upToDate);
    EXPECT_TRUE(logs.records().empty());
    // The index request is the last one made, so no file was fetched.
    EXPECT_EQ(host.requests().last().header("If-None-Match"), "\"i1\"");
    // Forced: the index is asked unconditionally and the digest-less file with its stored tag.
    host.on("/units/a.cat", [](const RecordedRequest &request) {
        EXPECT_EQ(request.header("If-None-Match"), "\"custom\"");
        return FakeResponse::text({}, 304);
    });
    EXPECT_EQ(sync(true).outcome, DirectSyncOutcome::upToDate);
    // Requests go index first, then the digest-less file, so the second-to-last request is the
    // index.
    EXPECT_TRUE(host.requests().at(host.requests().size() - 2).header("If-None-Match").isEmpty());
}

// Four installed files against a one-entry index drops 3 of 4, which is more than half, so nothing
// is touched and no state file appears. The second index drops only b.cat and c.cat, exactly half,
// which is accepted.
TEST_F(DirectSourceSyncTest, RefusesAnIndexThatDropsMoreThanHalfTheInstalledFiles)
{
    for (const char *name : {"sys.gst", "a.cat", "b.cat", "c.cat"})
        installLive(QString::fromLatin1(name), kCat);
    serveIndex(Json{{"files", Json::array({Json{{"path", "sys.gst"}, {"md5", md5(kGst).toStdString()}}})}});
    host.on("/sys.gst", FakeResponse::text(kGst));
    const DirectSyncResult refused = sync();
    EXPECT_EQ(refused.outcome, DirectSyncOutcome::unavailable);
    EXPECT_EQ(refused.detail, u"index drops 3 of 4 installed files"_s);
    EXPECT_EQ(filesBelow(live()).size(), 4);

    serveIndex(Json{{"files", Json::array({Json{{"path", "sys.gst"}, {"md5", md5(kGst).toStdString()}},
                                           Json{{"path", "a.cat"}, {"md5", md5(kCat).toStdString()}}})}},
               "\"i2\"");
    const DirectSyncResult half = sync();
    // sys.gst was installed with kCat content, so its digest fails and it is downloaded (20
    // bytes); a.cat already matches and is kept.
    EXPECT_EQ(half.toString(), u"updated (downloaded=1, removed=2, bytes=%1)"_s.arg(kGst.size()));
    EXPECT_EQ(filesBelow(live()), (QStringList{u".direct_source"_s, u"a.cat"_s, u"sys.gst"_s}));
}

TEST_F(DirectSourceSyncTest, DefersWhileTheHostIsPublishing)
{
    installLive(u"sys.gst"_s, "old");
    serveIndex(Json{{"files", Json::array({Json{{"path", "sys.gst"}, {"md5", md5("other").toStdString()}}})}});
    host.on("/sys.gst", FakeResponse::text(kGst));
    // The host serves kGst while the index expects the digest of "other", so the download never
    // matches and the update waits.
    EXPECT_EQ(sync().detail, u"sys.gst does not match the index yet"_s);

    struct Case
    {
        QByteArray lastModified;
        DirectSyncOutcome outcome;
    };
    // Date minus Last-Modified is 599 s for the first case (deferred) and 600 s for the second
    // (accepted).
    for (const Case &item : {Case{"Tue, 15 Dec 2026 05:00:01 GMT", DirectSyncOutcome::deferred},
                             Case{"Tue, 15 Dec 2026 05:00:00 GMT", DirectSyncOutcome::updated}}) {
        serveIndex(Json{{"files", Json::array({"sys.gst"})}}, {});
        host.on("/sys.gst", FakeResponse::text(kGst)
                                .withHeader("Last-Modified", item.lastModified)
                                .withHeader("Date", "Tue, 15 Dec 2026 05:10:00 GMT"));
        const DirectSyncResult result = sync();
        EXPECT_EQ(result.outcome, item.outcome) << result.toString().toStdString();
        if (item.outcome == DirectSyncOutcome::deferred) {
            EXPECT_EQ(result.detail, u"sys.gst changed 599s ago"_s);
        }
    }
    // Neither the deferral nor the update leaves the staging folder behind.
    EXPECT_FALSE(QFileInfo::exists(root + u"/sys_main_temp"_s));
}

TEST_F(DirectSourceSyncTest, SameFilesRewriteTheStateAndDropOldSideFiles)
{
    installLive(u"sys.gst"_s, kGst);
    installLive(u".r2version"_s, "v");
    serveIndex(Json{{"files", Json::array({Json{{"path", "sys.gst"}, {"md5", md5(kGst).toStdString()}}})}});
    // The files already match, yet the sync still writes .direct_source and deletes the stale
    // .r2version marker.
    EXPECT_EQ(sync().outcome, DirectSyncOutcome::upToDate);
    EXPECT_EQ(filesBelow(live()), (QStringList{u".direct_source"_s, u"sys.gst"_s}));
}

TEST_F(DirectSourceSyncTest, DataWithoutAGameSystemIsRefusedAndUnreachableIndexKeepsData)
{
    installLive(u"sys.gst"_s, kGst);
    installLive(u"a.cat"_s, kCat);
    // The new data holds only a.cat and x.json, with no .gst file.
    serveIndex(Json{{"files", Json::array({Json{{"path", "a.cat"}, {"md5", md5(kCat).toStdString()}},
                                           Json{{"path", "x.json"}, {"md5", md5("{}").toStdString()}}})}});
    host.on("/x.json", FakeResponse::text("{}"));
    const DirectSyncResult refused = sync();
    EXPECT_EQ(refused.detail, u"no game system file in the new data"_s);
    // The refusal discards the staging folder and leaves the installed sys.gst in place.
    EXPECT_FALSE(QFileInfo::exists(root + u"/sys_main_temp"_s));
    EXPECT_TRUE(QFileInfo::exists(live() + u"/sys.gst"_s));

    host.on("/index.json", FakeResponse::error(500));
    EXPECT_EQ(sync().detail, u"index unreachable"_s);
    EXPECT_TRUE(QFileInfo::exists(live() + u"/sys.gst"_s));
}

// normaliseMd5 drops a weak W/ prefix and the quotes, lowercases, and rejects anything that is not
// 32 hex digits, as well as null.
TEST(DirectSourceRulesTest, DigestsPathsAndIndexDocuments)
{
    EXPECT_EQ(normaliseMd5(Json("W/\"0123456789ABCDEF0123456789abcdef\"")), u"0123456789abcdef0123456789abcdef"_s);
    EXPECT_FALSE(normaliseMd5(Json("abc")));
    EXPECT_FALSE(normaliseMd5(Json()));

    // Trimming, backslash-to-slash and dropping "./" segments. The bad cases are empty, absolute,
    // parent, hidden-segment, drive-colon, control-character, and a path that reduces to nothing.
    EXPECT_EQ(cleanRelativePath(u" a\\./b.cat "_s), u"a/b.cat"_s);
    for (const QString &bad : {u""_s, u"/abs.cat"_s, u"../x.cat"_s, u"a/.hidden.cat"_s, u"c:d.cat"_s,
                               u"a\u0001.cat"_s, u"./"_s})
        EXPECT_FALSE(cleanRelativePath(bad)) << bad.toStdString();

    // Only a.cat and b.cat survive parsing. The index's own name, the "../" path, the duplicate
    // a.cat, the object without a path, the number and img.png are all dropped.
    const QByteArray body = R"({"files":["a.cat",{"path":"b.cat","md5":"bad","etag":"0123456789abcdef0123456789abcdef"},
        {"path":"index.json"},{"path":"../c.cat"},"a.cat",{"nopath":1},7,"img.png"]})";
    const std::optional<DirectIndex> index = DirectIndex::parse(body, u"index.json"_s);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->files.size(), 2);
    EXPECT_EQ(index->files[0].path, u"a.cat"_s);
    EXPECT_FALSE(index->files[1].md5) << "an invalid md5 does not fall back to etag";
    // The index version is the MD5 of the raw body bytes.
    EXPECT_EQ(index->version, QString::fromLatin1(md5(body)));
    // "files" must be an array, and the body must be JSON.
    EXPECT_FALSE(DirectIndex::parse(R"({"files":{}})", u"index.json"_s));
    EXPECT_FALSE(DirectIndex::parse("not json", u"index.json"_s));
}

} // namespace
