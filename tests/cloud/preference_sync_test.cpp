/*
 * Tests preference sync between devices through a fake preference API. PreferenceServer serves
 * full or delta fetches keyed by a sequence cursor and applies batched pushes, recording batch
 * sizes and fetch targets. Each Device has its own temporary directory, preference store and
 * CloudPreferenceSync, and all devices share one API client and server. The tests cover delivery
 * to a second device, the push debounce, batching of 100 with stop-on-failure, merging sync
 * requests made during a cycle, cursor expiry, the sign-out time limit and the expired-session
 * guard.
 */
#include "cloud/preference_api_client.h"
#include "cloud/preference_sync.h"

#include "foundation/background_task.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"
#include "stub_account.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// The preference routes of the API server: rows by key, each stamped with a growing server time.
class PreferenceServer
{
public:
    explicit PreferenceServer(FakeHttpServer &server)
    {
        server.on("/api/preferences", [this](const RecordedRequest &request) {
            const QByteArray prefix = "/api/preferences?since=";
            // A target starting with "?since=" asks for a delta holding only rows with a higher
            // seq. For example, with since=2 and rows at seq 2 and 3, only the seq-3 row is
            // returned.
            const bool delta = request.target.startsWith(prefix);
            // A value toInt cannot parse becomes 0, which returns every row.
            const int since = delta ? request.target.mid(prefix.size()).toInt() : 0;
            Json entries = Json::array();
            for (const auto &[key, row] : rows.items()) {
                if (!delta || row["seq"].get<int>() > since)
                    entries.push_back(Json{{"key", row["key"]}, {"value", row["value"]},
                                           {"deleted", row["deleted"]}, {"updatedAt", row["updatedAt"]}});
            }
            fetches.append(request.target);
            // serverTime is the current seq as text; the device sends it back as its next cursor.
            return FakeResponse::json(Json{{"entries", entries}, {"serverTime", QString::number(seq)}, {"delta", delta}});
        });
        server.on("/api/preferences/batch", [this](const RecordedRequest &request) {
            // While a delay is set, the push is answered late with an empty body. Nothing is
            // stored and no batch size is recorded.
            if (pushDelay.count() > 0)
                return FakeResponse::slow(pushDelay, FakeResponse::json(Json::object()));
            const Json body = parseJson(request.body);
            batchSizes.append(static_cast<int>(body["entries"].size()));
            // failBatch is 1-based against the batches seen so far, and 0 never matches. With
            // failBatch = 2 the second batch gets a 500 and none of its rows are stored.
            if (failBatch == batchSizes.size())
                return FakeResponse::error(500);
            Json results = Json::array();
            for (const Json &entry : body["entries"]) {
                Json row = entry;
                // Each stored entry takes the next seq, so a later delta fetch returns it.
                row["seq"] = ++seq;
                rows[entry["key"].get<std::string>()] = row;
                results.push_back(Json{{"key", entry["key"]}, {"status", "applied"}});
            }
            return FakeResponse::json(Json{{"results", results}});
        });
    }

    Json rows = Json::object();
    int seq = 0;
    QList<int> batchSizes;
    QList<QByteArray> fetches;
    int failBatch = 0;
    std::chrono::milliseconds pushDelay{0};
};

// One device: its own data directory, preference store and sync.
struct Device
{
    explicit Device(PreferenceApiClient &api)
        : store(std::make_shared<PreferenceStore>(
              []() -> QCoro::Task<PrefEntryMap> { co_return PrefEntryMap{}; },
              [path = dir.filePath(QStringLiteral("preferences.json"))]() -> QCoro::Task<QString> { co_return path; }))
        , sync(store.get(), &api, []() -> QCoro::Task<bool> { co_return true; })
    {
        runTask(store->load());
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store;
    // Declared after `store`, so it is destroyed first and never outlives the store it holds a raw
    // pointer to.
    CloudPreferenceSync sync;
};

class PreferenceSyncTest : public ::testing::Test
{
protected:
    PreferenceSyncTest()
    {
        account->token = QStringLiteral("id-token");
        account->uid = QStringLiteral("uid-1");
        Services::add<FirebaseRestService>(account);
    }

    ScopedServices services;
    ManualClock manualClock;
    // The manual clock stays installed for as long as the fixture lives, so every test controls
    // all timing.
    ScopedClockOverride clockOverride{manualClock};
    std::shared_ptr<StubAccount> account = std::make_shared<StubAccount>();
    FakeHttpServer server;
    // The routes are registered before the API client is built against the server URL.
    PreferenceServer prefs{server};
    PreferenceApiClient api{server.baseUrl().toString()};
};

TEST_F(PreferenceSyncTest, AChangeOnOneDeviceReachesTheOtherAfterItsCycle)
{
    Device a(api);
    Device b(api);
    // B pulls first, so its later pull carries a cursor.
    runTask(b.sync.sync());
    runTask(a.store->set(Prefs::showWeaponBearers, true));
    runTask(a.sync.sync());
    EXPECT_EQ(prefs.rows["showWeaponBearers"]["value"], true);
    // B does not see the change until it runs its own cycle.
    EXPECT_FALSE(b.store->get(Prefs::showWeaponBearers));

    runTask(b.sync.sync());
    EXPECT_TRUE(b.store->get(Prefs::showWeaponBearers));
    // B's second pull used its cursor.
    EXPECT_TRUE(prefs.fetches.back().contains("since="));
}

TEST_F(PreferenceSyncTest, ABurstOfChangesGivesOnePushAfterTheDebounce)
{
    Device a(api);
    runTask(a.sync.sync());
    // onInit makes the sync react to store changes; onClose at the end stops it.
    a.sync.onInit();
    runTask(a.store->set(Prefs::showWeaponBearers, true));
    runTask(a.store->set(Prefs::wtcScoring, true));
    manualClock.advance(1s);
    runTask(a.store->set(Prefs::swipeToCopyEnabled, false));
    // After 1.9 s since the last change nothing has been pushed. At 2.0 s one batch carries all
    // three changes, so the debounce counts from the last change.
    manualClock.advance(1900ms);
    processEvents();
    EXPECT_TRUE(prefs.batchSizes.isEmpty());
    manualClock.advance(100ms);
    ASSERT_TRUE(pumpUntil([&] { return !prefs.batchSizes.isEmpty() && !a.sync.isRunning(); }));
    EXPECT_EQ(prefs.batchSizes, QList<int>{3});
    a.sync.onClose();
}

TEST_F(PreferenceSyncTest, PushesGoInBatchesOf100AndStopAtAFailedOne)
{
    Device a(api);
    runTask(a.sync.sync());
    // 250 entries, so a full push needs three batches.
    for (int i = 0; i < 250; ++i)
        runTask(a.store->setEntry(Prefs::unitDefault, QStringLiteral("u%1").arg(i), Json{{"n", i}}));
    prefs.failBatch = 2;
    runTask(a.sync.sync());
    // The second batch fails, so the third is never sent. 150 entries stay pending: the failed 100
    // plus the unsent 50.
    EXPECT_EQ(prefs.batchSizes, (QList<int>{100, 100}));
    EXPECT_EQ(a.store->pendingPush().size(), 150u);

    prefs.failBatch = 0;
    prefs.batchSizes.clear();
    runTask(a.sync.sync());
    // The retry sends the remaining 150 as 100 and 50.
    EXPECT_EQ(prefs.batchSizes, (QList<int>{100, 50}));
    EXPECT_EQ(a.store->pendingPush().size(), 0u);
}

TEST_F(PreferenceSyncTest, RequestsDuringACycleGiveExactlyOneMore)
{
    Device a(api);
    runTask(a.store->set(Prefs::showWeaponBearers, true));
    // Holds the first push so the five requests below arrive while the cycle is still running.
    prefs.pushDelay = 1s;
    StartedTask<void> first(a.sync.sync());
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/api/preferences/batch") == 1; }));
    for (int i = 0; i < 5; ++i)
        startInBackground(a.sync.sync(), QStringLiteral("test"));
    prefs.pushDelay = 0ms;
    manualClock.advance(1s);
    ASSERT_TRUE(first.finish());
    ASSERT_TRUE(pumpUntil([&] { return prefs.fetches.size() == 2 && !a.sync.isRunning(); }));
    processEvents();
    // The five requests collapse into one follow-up cycle, which makes two fetches in total.
    EXPECT_EQ(prefs.fetches.size(), 2);
}

TEST_F(PreferenceSyncTest, TheCursorExpiresAfterSixHoursAndAFullPullMarksMissingKeys)
{
    Device a(api);
    runTask(a.store->set(Prefs::showWeaponBearers, true));
    runTask(a.sync.sync());
    runTask(a.sync.sync());
    EXPECT_TRUE(prefs.fetches.back().contains("since="));
    // After six hours the cursor is no longer used and a full pull follows. The server now has no
    // rows, so the device marks its local key to be pushed again.
    manualClock.advance(6h);
    prefs.rows = Json::object();
    runTask(a.sync.sync());
    EXPECT_FALSE(prefs.fetches.back().contains("since="));
    EXPECT_EQ(a.store->pendingPush().size(), 1u);
}

TEST_F(PreferenceSyncTest, SignOutFlushGivesUpAfterFiveSeconds)
{
    Device a(api);
    runTask(a.store->set(Prefs::showWeaponBearers, true));
    // The batch route never answers, so only the time limit can end the flush.
    server.on("/api/preferences/batch", FakeResponse::neverAnswer());
    StartedTask<void> flush(a.sync.flushBeforeSignOut());
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/api/preferences/batch") == 1; }));
    manualClock.advance(5s);
    // After 5 s the flush returns without failing, even though the push never completed.
    ASSERT_TRUE(flush.finish());
    EXPECT_FALSE(flush.failed());
    // Advancing time further lets the abandoned background cycle end as well.
    manualClock.advance(30s);
    ASSERT_TRUE(pumpUntil([&] { return !a.sync.isRunning(); }));
}

TEST_F(PreferenceSyncTest, AnExpiredSessionSendsNothing)
{
    auto session = std::make_shared<AuthSessionState>();
    Services::add(session);
    // The session is marked expired before the device is built, so no request is made and the
    // change stays pending.
    session->markExpired(QStringLiteral("TOKEN_EXPIRED"));
    Device a(api);
    runTask(a.store->set(Prefs::showWeaponBearers, true));
    runTask(a.sync.sync());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(a.store->pendingPush().size(), 1u);
}

} // namespace
} // namespace kestrine::test
