/*
 * Drives GitHubService::checkAndUpdateRepositories against a FakeCodeHost, while fakes registered
 * in Services answer the edition reference refresh, the direct host plan and the listing update.
 * Each test first builds state on disk: install creates a system directory holding one file, and
 * store appends a record to repository_info.json. The sweep then runs through runTask with a
 * timeout. The test checks the result lists, the stored records, the files on disk and the host's
 * request counts. A last test pins how DataUpdateMode::normalize maps stored values.
 */
#include "data_updates/data_update_mode.h"
#include "data_updates/direct_host_plan.h"
#include "data_updates/github_service.h"
#include "data_updates/repository_store.h"

#include "fake_code_host.h"
#include "foundation/services.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "tar_gz_builder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// Direct host plan whose served pairs and sweep outcome are set by the test; its only target is
// direct_main, and its sweep ignores the progress callback and context.
class FakePlan final : public DirectHostPlan
{
public:
    QList<QPair<QString, QString>> served;
    DirectSweepResult outcome;
    QList<QPair<QString, QString>> servedRepositories() const override { return served; }
    QStringList targetSystems() const override { return {u"direct_main"_s}; }
    QCoro::Task<DirectSweepResult> sweep(std::function<void(const QString &)>, SweepContext) override
    {
        DirectSweepResult result = outcome;
        co_return result;
    }
};

class FakePlanner final : public DirectHostPlanner
{
public:
    // The plan handed out by every plan() call, whatever repository list it gets; tests fill it in
    // before running the sweep.
    std::shared_ptr<FakePlan> next = std::make_shared<FakePlan>();
    QCoro::Task<std::shared_ptr<DirectHostPlan>> plan(QList<RepositoryInfo>) override
    {
        std::shared_ptr<DirectHostPlan> result = next;
        co_return result;
    }
};

class FakeListing final : public ListingUpdater
{
public:
    // Reports two downloaded systems, and checkForUpdate marks only qv-core_main as updated, so
    // the sweep is expected to list qv-old_main as already up to date.
    QCoro::Task<QStringList> downloadedSystems() override
    {
        QStringList systems{u"qv-core_main"_s, u"qv-old_main"_s};
        co_return systems;
    }
    QCoro::Task<bool> checkForUpdate(QString directory, QString, QString, std::function<void(const QString &)>,
                                     SweepContext) override
    {
        const bool updated = directory == u"qv-core_main"_s;
        co_return updated;
    }
};

class UpdateSweepTest : public ::testing::Test
{
protected:
    ScopedServices services;
    TempDataDir dataDir;
    FakeCodeHost host;
    std::shared_ptr<FakeReferenceRefresher> references = std::make_shared<FakeReferenceRefresher>();
    std::shared_ptr<FakePlanner> planner = std::make_shared<FakePlanner>();

    // Registers the fakes before each test so the service under test finds them through Services.
    void SetUp() override
    {
        Services::add<EditionReferenceRefresher>(references);
        Services::add<DirectHostPlanner>(planner);
        Services::add<ListingUpdater>(std::make_shared<FakeListing>());
    }

    void install(const QString &directory)
    {
        // ASSERT_TRUE inside a void helper returns only from the helper, so a failed setup step is
        // reported but the test body still runs.
        ASSERT_TRUE(QDir().mkpath(dataDir.filePath(u"BSData/"_s + directory)));
        QFile file(dataDir.filePath(u"BSData/"_s + directory + u"/old.gst"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    void store(const QString &url, const QString &branch, const QString &sha, std::optional<QString> etag = {})
    {
        RepositoryInfo info;
        info.url = url;
        info.lastDownloaded = Timestamp::now();
        info.lastCommitSha = sha;
        info.branch = branch;
        info.commitEtag = std::move(etag);
        // Reads the stored records and rewrites the whole file with the new one appended, so calls
        // accumulate and one URL may appear more than once with different branches.
        QList<RepositoryInfo> records = runTask(RepositoryStore::getStoredRepositories());
        records.append(info);
        Json array = Json::array();
        for (const RepositoryInfo &record : records)
            array.push_back(record.toJson());
        QFile file(dataDir.filePath(u"repository_info.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dumpCompactUtf8(array));
    }

    // Returns the first stored record with this URL, or nullopt when none is left; with two
    // branches of one URL only the first is seen.
    std::optional<RepositoryInfo> recordFor(const QString &url)
    {
        for (const RepositoryInfo &record : runTask(RepositoryStore::getStoredRepositories())) {
            if (record.url == url)
                return record;
        }
        return std::nullopt;
    }
};

TEST_F(UpdateSweepTest, OnePassReportsRemovedCurrentAndUpdatedSystems)
{
    // Deleted by hand.
    store(u"https://github.com/BSData/gone"_s, u"main"_s, u"g"_s);
    // 304 with the stored ETag.
    install(u"same_main"_s);
    // The stored ETag matches the one the host serves, so "same" is expected among the up-to-date
    // names.
    store(u"https://github.com/BSData/same"_s, u"main"_s, u"s1"_s, u"\"s-etag\""_s);
    host.serveCommit(u"BSData"_s, u"same"_s, u"main"_s, u"s1"_s, "\"s-etag\"");
    // Same commit, new ETag.
    install(u"tagged_main"_s);
    // Same commit sha but a different ETag: counted as up to date, and the stored commitEtag is
    // expected to change to the new value.
    store(u"https://github.com/BSData/tagged"_s, u"main"_s, u"t1"_s, u"\"old\""_s);
    host.serveCommit(u"BSData"_s, u"tagged"_s, u"main"_s, u"t1"_s, "\"new\"");
    // A new commit of the 10th edition.
    install(u"wh40k-10e_main"_s);
    store(u"https://github.com/BSData/wh40k-10e"_s, u"main"_s, u"old"_s);
    host.serveCommit(u"BSData"_s, u"wh40k-10e"_s, u"main"_s, u"fresh"_s, "\"w\"");
    // The archive's top-level folder is expected to be dropped, so top/new.gst lands as
    // wh40k-10e_main/new.gst.
    host.serveArchive(u"BSData"_s, u"wh40k-10e"_s, u"main"_s, buildTarGz({{u"top/new.gst"_s, "n"}}));
    // The same name and branch under another owner.
    store(u"https://github.com/Fork/wh40k-10e"_s, u"main"_s, u"x"_s);
    // A branch that is gone from an existing repository.
    install(u"same_dev"_s);
    store(u"https://github.com/BSData/same"_s, u"dev"_s, u"d"_s);
    // The repository answers with an empty object, and the dev branch record and its same_dev
    // directory are expected to be removed.
    host.server.on("/repos/BSData/same", FakeResponse::json(Json::object()));
    // A system a direct host serves now.
    install(u"direct_main"_s);
    store(u"https://github.com/BSData/direct"_s, u"main"_s, u"dd"_s);
    // The direct plan claims this repository's system; its record is expected to be dropped and
    // its commits never requested from the host.
    planner->next->served = {{u"https://github.com/BSData/direct"_s, u"direct_main"_s}};
    planner->next->outcome.updated = {u"direct_main"_s};
    planner->next->outcome.settled = {u"direct_main"_s};

    GitHubService service(host.settings());
    LogCapture logs;
    const UpdateSweepResult result = runTask(service.checkAndUpdateRepositories(), std::chrono::seconds(30));

    EXPECT_EQ(result.removedBranches, (QStringList{u"gone"_s, u"same_dev"_s}));
    EXPECT_EQ(result.alreadyUpToDate, (QStringList{u"same"_s, u"tagged"_s, u"qv-old_main"_s}));
    EXPECT_EQ(result.updated, (QStringList{u"wh40k-10e"_s, u"direct_main"_s, u"qv-core_main"_s}));

    EXPECT_FALSE(recordFor(u"https://github.com/BSData/gone"_s));
    EXPECT_FALSE(recordFor(u"https://github.com/BSData/direct"_s));
    EXPECT_EQ(recordFor(u"https://github.com/BSData/tagged"_s)->commitEtag, u"\"new\""_s);
    EXPECT_EQ(recordFor(u"https://github.com/BSData/wh40k-10e"_s)->lastCommitSha, u"fresh"_s);
    EXPECT_FALSE(QFileInfo::exists(dataDir.filePath(u"BSData/same_dev"_s)));
    EXPECT_TRUE(QFileInfo::exists(dataDir.filePath(u"BSData/wh40k-10e_main/new.gst"_s)));
    EXPECT_EQ(host.server.requestCount("/repos/BSData/direct/commits/main"), 0);
    // The fork record shares the name and branch of wh40k-10e, and the sweep is expected not to
    // query it.
    EXPECT_EQ(host.server.requestCount("/repos/Fork/wh40k-10e/commits/main"), 0);
    EXPECT_EQ(references->tenthFetches, 1) << "one refresh after the loop";
    EXPECT_TRUE(logs.messages(LogLevel::Info).join(QLatin1Char('\n')).contains(u"[GitHubService] Dropped 1 repository record(s)"_s));
}

TEST_F(UpdateSweepTest, MissingMainBranchAndFailuresKeepEverything)
{
    install(u"lost_main"_s);
    // The host serves no commit for lost, yet its directory and record are expected to stay.
    store(u"https://github.com/BSData/lost"_s, u"main"_s, u"l"_s);
    install(u"odd_dev"_s);
    store(u"https://github.com/BSData/odd"_s, u"dev"_s, u"o"_s);
    // A URL that is not a repository address still counts among the three records expected to
    // remain.
    store(u"bad-url"_s, u"main"_s, u"b"_s);
    GitHubService service(host.settings());
    const UpdateSweepResult result = runTask(service.checkAndUpdateRepositories(), std::chrono::seconds(30));
    EXPECT_TRUE(result.removedBranches.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dataDir.filePath(u"BSData/lost_main"_s)));
    EXPECT_TRUE(QFileInfo::exists(dataDir.filePath(u"BSData/odd_dev"_s)));
    EXPECT_EQ(runTask(RepositoryStore::getStoredRepositories()).size(), 3);
}

TEST(DataUpdateModeTest, NormalizesEveryStoredValue)
{
    EXPECT_EQ(DataUpdateMode::normalize("ask"), u"ask"_s);
    EXPECT_EQ(DataUpdateMode::normalize("off"), u"off"_s);
    // Capitalised "Auto", an empty string, a number and null all fall back to "auto", while the
    // exact lowercase "ask" and "off" are kept.
    for (const Json &value : {Json("Auto"), Json(""), Json(3), Json()})
        EXPECT_EQ(DataUpdateMode::normalize(value), u"auto"_s);
}

} // namespace
