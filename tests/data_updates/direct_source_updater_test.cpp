/*
 * Tests for DirectSourceUpdater and DirectSourceEntry. planFor takes three inputs: the data root,
 * the links-file entries (or nullopt when the links file was not fetched), and the known
 * repository records. From these it chooses which installed system folders to sync directly and
 * which repositories those folders now serve. sweep then runs those syncs and reports which
 * systems were updated or up to date, and settledRepoUrls maps the updated systems back to
 * repository URLs. The last test checks how a links-file entry is validated and how it builds file
 * URLs.
 */
#include "data_updates/direct_source_updater.h"

#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

RepositoryInfo repo(const QString &url, const QString &branch = u"main"_s)
{
    RepositoryInfo info;
    info.url = url;
    info.branch = branch;
    return info;
}

// Name and system are the same; the default URL is never contacted in the planning test.
DirectSourceEntry entryFor(const QString &system, const QString &url = u"https://host.example/data"_s)
{
    DirectSourceEntry entry;
    entry.name = system;
    entry.url = url;
    entry.system = system;
    return entry;
}

class DirectSourceUpdaterTest : public ::testing::Test
{
protected:
    TempDataDir dataDir;
    QString root;

    void SetUp() override { root = dataDir.filePath(u"BSData"_s); }

    // The optional state file carries url, index and an empty files map; planning without links
    // reads url and index back from it. The r2 flag writes an empty .r2version marker.
    void makeSystem(const QString &name, const QByteArray &stateUrl = {}, bool r2 = false)
    {
        const QString path = root + u"/"_s + name;
        ASSERT_TRUE(QDir().mkpath(path));
        if (!stateUrl.isEmpty()) {
            QFile state(path + u"/.direct_source"_s);
            ASSERT_TRUE(state.open(QIODevice::WriteOnly));
            state.write("{\"url\":\"" + stateUrl + "\",\"index\":\"idx.json\",\"files\":{}}");
        }
        if (r2) {
            QFile marker(path + u"/.r2version"_s);
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
    }
};

TEST_F(DirectSourceUpdaterTest, PlansSwitchesAndStateFileSystems)
{
    makeSystem(u"bs_main"_s);          // BSData repository: switched
    makeSystem(u"fork_main"_s);        // only another owner's repository: kept
    makeSystem(u"qv_main"_s, {}, true); // listing install: switched
    makeSystem(u"lone_main"_s);        // no repository claims it: switched
    makeSystem(u"kept_main"_s, "https://state.example/k"); // state file, entry gone from links
    makeSystem(u"bs_main_temp"_s);
    // "BsData" and ".git" still match bs_main, so owner case and the .git suffix do not stop the
    // match; "short/url" claims nothing.
    const QList<RepositoryInfo> records{repo(u"https://github.com/BsData/bs.git"_s),
                                        repo(u"https://github.com/Other/fork"_s),
                                        repo(u"https://github.com/BSData/kept"_s), repo(u"short/url"_s)};
    const QList<DirectSourceEntry> entries{entryFor(u"bs_main"_s), entryFor(u"fork_main"_s),
                                           entryFor(u"qv_main"_s), entryFor(u"lone_main"_s),
                                           entryFor(u"bs_main_temp"_s)};

    const auto planned = DirectSourceUpdater::planFor(root, entries, records);
    // Targets come back sorted by name. fork_main stays off the list because only another owner's
    // repository claims it; bs_main_temp is skipped; kept_main's entry is gone from the links.
    EXPECT_EQ(planned->targetSystems(), (QStringList{u"bs_main"_s, u"lone_main"_s, u"qv_main"_s}));
    for (const DirectTarget &target : planned->targets())
        EXPECT_TRUE(target.switching);
    const QList<QPair<QString, QString>> served{{u"https://github.com/BsData/bs.git"_s, u"bs_main"_s},
                                                {u"https://github.com/BSData/kept"_s, u"kept_main"_s}};
    EXPECT_EQ(planned->servedRepositories(), served) << "a state file keeps its repositories skipped";

    // Links file not fetched: systems with a state file sync from their stored address.
    const auto offline = DirectSourceUpdater::planFor(root, std::nullopt, records);
    ASSERT_EQ(offline->targets().size(), 1);
    EXPECT_EQ(offline->targets()[0].entry.url, u"https://state.example/k"_s);
    EXPECT_EQ(offline->targets()[0].entry.index, u"idx.json"_s);
    EXPECT_FALSE(offline->targets()[0].switching);

    // A root that does not exist yields an empty plan.
    EXPECT_TRUE(DirectSourceUpdater::planFor(root + u"/missing"_s, entries, records)->targets().isEmpty());
}

TEST_F(DirectSourceUpdaterTest, SweepSettlesSyncedSystemsAndLogsTheSwitch)
{
    FakeHttpServer host;
    const QByteArray gst = "<gameSystem/>";
    const QByteArray digest = QCryptographicHash::hash(gst, QCryptographicHash::Md5).toHex();
    host.on("/index.json", FakeResponse::text("{\"files\":[{\"path\":\"s.gst\",\"md5\":\"" + digest + "\"}]}"));
    host.on("/s.gst", FakeResponse::text(gst));
    makeSystem(u"bs_main"_s);
    makeSystem(u"down_main"_s);
    const QList<RepositoryInfo> records{repo(u"https://github.com/BSData/bs"_s),
                                        repo(u"https://github.com/BSData/down"_s)};
    const QList<DirectSourceEntry> entries{entryFor(u"bs_main"_s, host.baseUrl().toString()),
                                           entryFor(u"down_main"_s, host.baseUrl().toString() + u"/gone"_s)};
    const auto planned = DirectSourceUpdater::planFor(root, entries, records);
    LogCapture logs;
    QStringList progress;
    // Gathers progress texts; the first one names the system and how many files it will fetch.
    const std::function<void(const QString &)> onProgress = [&progress](const QString &text) { progress.append(text); };
    const DirectSweepResult result = runTask(planned->sweep(onProgress, {}), std::chrono::seconds(20));
    EXPECT_EQ(result.updated, QStringList{u"bs_main"_s});
    EXPECT_TRUE(result.upToDate.isEmpty());
    EXPECT_EQ(planned->settledRepoUrls(result), QStringList{u"https://github.com/BSData/bs"_s});
    EXPECT_TRUE(QFileInfo::exists(root + u"/bs_main/s.gst"_s));
    EXPECT_TRUE(logs.messages(LogLevel::Info).contains(u"[DirectSource] bs_main now updates from its direct host"_s));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), u"Updating bs_main: Found 1 files to download"_s);
}

TEST(DirectSourceEntryTest, LinksFileEntriesAreValidated)
{
    const auto parse = [](const char *text) { return DirectSourceEntry::tryParse(parseJson(QByteArray(text))); };
    // The name is trimmed, the URL loses its trailing slash and index is kept as given.
    const auto good = parse(R"({"name":" N ","url":"https://h.example/d/","system":"wh40k-10e_main","index":"sub/i.json"})");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->name, u"N"_s);
    EXPECT_EQ(good->url, u"https://h.example/d"_s);
    EXPECT_EQ(good->index, u"sub/i.json"_s);
    // fileUri percent-encodes the relative path, so the space and '#' do not break the URL.
    EXPECT_EQ(good->fileUri(u"a b/c#.cat"_s).toString(QUrl::FullyEncoded), u"https://h.example/d/a%20b/c%23.cat"_s);
    // Plain http is accepted for the loopback address but refused for another host; a system or
    // index that climbs with ".." is refused.
    EXPECT_TRUE(parse(R"({"name":"n","url":"http://127.0.0.1:9/x","system":"a_b"})"));
    EXPECT_FALSE(parse(R"({"name":"n","url":"http://evil.example/x","system":"a_b"})"));
    EXPECT_FALSE(parse(R"({"name":"n","url":"https://h.example","system":"../x"})"));
    EXPECT_FALSE(parse(R"({"name":"n","url":"https://h.example","system":"a_b","index":"../i.json"})"));
}

} // namespace
