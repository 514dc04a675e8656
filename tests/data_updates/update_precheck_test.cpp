/*
 * Tests the pre-update checks that report newer data without downloading it. These cover
 * repositories on a fake code host and direct hosts that serve an index.json, plus reading the
 * stored data-update mode. The fixture owns scoped service registrations, a temporary data
 * directory whose BSData folder holds installed systems, and a fake direct host. Helpers install
 * files into a system folder, build an entry aimed at the direct host, write the stored per-file
 * digest and ETag state, and serve an index. When given an ETag, that index answers a matching
 * If-None-Match with 304.
 */
#include "data_updates/data_update_mode.h"
#include "data_updates/direct_source_sync.h"
#include "data_updates/direct_source_updater.h"
#include "data_updates/github_service.h"
#include "data_updates/repository_store.h"

#include "fake_code_host.h"
#include "foundation/services.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

std::string md5Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

// Registered as the DirectEntrySource service so the update check sees exactly this list of direct
// entries.
class FixedEntries final : public DirectEntrySource
{
public:
    QList<DirectSourceEntry> entries;
    QCoro::Task<std::optional<QList<DirectSourceEntry>>> fetchDirectEntries() override
    {
        std::optional<QList<DirectSourceEntry>> result = entries;
        co_return result;
    }
};

class UpdatePrecheckTest : public ::testing::Test
{
protected:
    QString bsdata(const QString &relative) const { return data.filePath(u"BSData/"_s + relative); }
    void install(const QString &system, const QMap<QString, QByteArray> &files)
    {
        ASSERT_TRUE(QDir().mkpath(bsdata(system)));
        for (auto it = files.begin(); it != files.end(); ++it)
            writeFileBytes(bsdata(system + u"/"_s + it.key()), it.value());
    }
    DirectSourceEntry entryFor(const QString &system) const
    {
        DirectSourceEntry entry;
        entry.name = system;
        entry.url = directHost.baseUrl().toString();
        entry.system = system;
        return entry;
    }
    void writeState(const QString &system, const QList<QPair<QString, DirectFileState>> &files,
                    std::optional<QString> indexEtag = std::nullopt)
    {
        DirectSourceState state;
        state.url = directHost.baseUrl().toString();
        state.indexEtag = std::move(indexEtag);
        state.files = files;
        runTask(state.writeTo(bsdata(system)));
    }
    // With an etag, the handler answers 304 with an empty body when If-None-Match equals it, and
    // the full index otherwise. Without one, the full index is served every time.
    void serveIndex(const Json &files, QByteArray etag = {})
    {
        FakeResponse answer = FakeResponse::json(Json{{"version", "v9"}, {"files", files}});
        if (!etag.isEmpty()) {
            answer.withHeader("ETag", etag);
            directHost.on("/index.json", [answer, etag](const RecordedRequest &request) {
                if (request.header("If-None-Match") == etag)
                    return FakeResponse::text({}, 304);
                return answer;
            });
            return;
        }
        directHost.on("/index.json", answer);
    }

    ScopedServices services;
    TempDataDir data;
    FakeHttpServer directHost;
};

TEST_F(UpdatePrecheckTest, RepositoriesAndDirectHostsReportOnlyNewerData)
{
    FakeCodeHost host;
    host.serveCommit(u"BSData"_s, u"wh40k-10e"_s, u"main"_s, u"new-sha"_s, "\"e1\"");
    host.serveCommit(u"BSData"_s, u"wh40k-11e"_s, u"dev"_s, u"dev-sha"_s, "\"e2\"");
    host.serveCommit(u"BSData"_s, u"gone"_s, u"main"_s, u"x"_s, "\"e3\"");
    // Installed folders are named system_branch. The "gone" repository has no folder, and the test
    // expects no commit request for it.
    install(u"wh40k-10e_main"_s, {{u"a.gst"_s, "x"}});
    install(u"wh40k-11e_dev"_s, {{u"a.gst"_s, "x"}});
    install(u"direct_main"_s, {{u"s.gst"_s, "x"}});
    // The index lists a digest of "y" while the installed file holds "x", so the direct host has
    // something newer.
    serveIndex(Json::array({Json{{"path", "s.gst"}, {"md5", md5Of("y")}}}));
    auto entries = std::make_shared<FixedEntries>();
    entries->entries = {entryFor(u"direct_main"_s)};
    Services::add<DirectEntrySource>(entries);
    Services::add<DirectHostPlanner>(std::make_shared<DirectSourcePlanner>());

    const auto record = [](QString url, QString branch, QString sha, std::optional<QString> etag) {
        RepositoryInfo info;
        info.url = std::move(url);
        info.lastDownloaded = Timestamp::now();
        info.branch = std::move(branch);
        info.lastCommitSha = std::move(sha);
        info.commitEtag = std::move(etag);
        return info;
    };
    Json records = Json::array();
    for (const RepositoryInfo &info :
         {record(u"https://github.com/BSData/wh40k-10e"_s, u"main"_s, u"old-sha"_s, u"\"e0\""_s),
          record(u"https://github.com/BSData/wh40k-10e.git"_s, u"main"_s, u"old-sha"_s, std::nullopt),
          record(u"https://github.com/BSData/wh40k-11e"_s, u"dev"_s, u"dev-sha"_s, u"\"e2\""_s),
          record(u"https://github.com/BSData/gone"_s, u"main"_s, u"old"_s, std::nullopt),
          record(u"https://short/url"_s, u"main"_s, u"old"_s, std::nullopt)})
        records.push_back(info.toJson());
    writeFileBytes(data.filePath(u"repository_info.json"_s), dumpCompactUtf8(records));
    const QByteArray recordsBefore = readFileBytes(data.filePath(u"repository_info.json"_s));

    GitHubService service(host.settings());
    const QMap<QString, QString> available = runTask(service.checkForAvailableUpdates());
    // Only changed sources appear, keyed by repository name or direct system folder.
    EXPECT_EQ(available, (QMap<QString, QString>{{u"wh40k-10e"_s, u"new-sha"_s}, {u"direct_main"_s, u"switch:v9"_s}}));
    EXPECT_EQ(host.server.requestCount("/repos/BSData/wh40k-10e/commits/main"), 1);
    EXPECT_EQ(host.server.requestCount("/repos/BSData/gone/commits/main"), 0);
    // The check leaves the stored record file byte for byte unchanged.
    EXPECT_EQ(readFileBytes(data.filePath(u"repository_info.json"_s)), recordsBefore);
}

TEST_F(UpdatePrecheckTest, DirectCheckComparesDigestsAndAsksHeadForTheRest)
{
    const QByteArray content = "<gameSystem/>";
    const QString md5 = QString::fromStdString(md5Of(content));
    DirectSourceSync sync(entryFor(u"direct_main"_s), data.filePath(u"BSData"_s));
    // Before anything is installed, the check gives a reason instead of an answer.
    EXPECT_EQ(runTask(sync.check()).reason, u"not installed"_s);

    install(u"direct_main"_s, {{u"s.gst"_s, content}, {u"a.cat"_s, "a"}});
    // s.gst stores its digest and the ETag "tag-s", a.cat stores only a digest, and the index's
    // stored ETag is "idx-1".
    writeState(u"direct_main"_s, {{u"s.gst"_s, {md5, u"\"tag-s\""_s}}, {u"a.cat"_s, {QString::fromStdString(md5Of("a")), {}}}},
               u"\"idx-1\""_s);
    // Unchanged index: one conditional request, no answer.
    serveIndex(Json::array({Json{{"path", "s.gst"}, {"md5", md5.toStdString()}}}), "\"idx-1\"");
    DirectCheck check = runTask(sync.check());
    EXPECT_FALSE(check.available);
    EXPECT_FALSE(check.reason);

    // Same digests: nothing newer. A digest-less file answers 304 to its stored ETag.
    serveIndex(Json::array({Json{{"path", "s.gst"}}, Json{{"path", "a.cat"}, {"md5", md5Of("a")}}}));
    directHost.on("/s.gst", [](const RecordedRequest &request) {
        if (request.method == "HEAD" && request.header("If-None-Match") == "\"tag-s\"")
            return FakeResponse::text({}, 304);
        return FakeResponse::text({}).withHeader("ETag", "\"tag-t\"");
    });
    EXPECT_FALSE(runTask(sync.check()).available);

    // A new ETag whose digest differs: newer.
    writeState(u"direct_main"_s, {{u"s.gst"_s, {md5, u"\"other\""_s}}, {u"a.cat"_s, {QString::fromStdString(md5Of("a")), {}}}});
    check = runTask(sync.check());
    EXPECT_TRUE(check.available);
    EXPECT_EQ(check.version, u"v9"_s);

    // An index that drops more than half of the installed files offers nothing.
    serveIndex(Json::array({Json{{"path", "other.gst"}, {"md5", md5Of("o")}}}));
    EXPECT_FALSE(runTask(sync.check()).available);

    directHost.on("/index.json", FakeResponse::error(500));
    EXPECT_EQ(runTask(sync.check()).reason, u"index unreachable"_s);
}

TEST(DataUpdateModeTest, StoredChoiceOfEarlierVersions)
{
    struct Case
    {
        Json mode;
        Json migrated;
        Json accept;
        const char16_t *expected;
    };
    // An explicit mode is kept, except "always", which reads as "auto". With no mode, a stored
    // true for the third key plus a false accept reads as "ask", and anything else reads as
    // "auto".
    for (const Case &c : {Case{"off", nullptr, nullptr, u"off"}, Case{"ask", true, false, u"ask"},
                          Case{"always", nullptr, nullptr, u"auto"}, Case{nullptr, true, false, u"ask"},
                          Case{nullptr, false, false, u"auto"}, Case{nullptr, nullptr, nullptr, u"auto"}}) {
        struct Reader
        {
            Case stored;
            QCoro::Task<Json> operator()(QString key) const
            {
                // Answers dataUpdateMode with the mode, autoAcceptDataUpdates with accept, and
                // every other key with the migrated value.
                Json value = key == u"dataUpdateMode" ? stored.mode
                    : key == u"autoAcceptDataUpdates"  ? stored.accept
                                                       : stored.migrated;
                co_return value;
            }
        };
        EXPECT_EQ(runTask(DataUpdateMode::readStored(Reader{c})), QString::fromUtf16(c.expected)) << c.mode.dump();
    }
}

} // namespace
