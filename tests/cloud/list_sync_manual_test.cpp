/*
 * Tests the manual sync that shows progress and a result message. RecordingProgress is registered
 * through Services in place of the progress dialog. It records how often it is opened and closed
 * and every status text it is shown, and reports whether the run signalled it was done.
 * Table-driven cases map each kind of failure to its message title and bar style. Further tests
 * check the order of status texts, how a manual run interacts with a background sync already
 * running, and how the automatic-sync switch starts and stops the periodic manifest fetch.
 */
#include "list_sync_fixture.h"

#include "cloud/sync_progress_presenter.h"

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// Records what the progress dialog would show.
class RecordingProgress final : public SyncProgressPresenter
{
public:
    // Each open starts a fresh status history. The subscription is tied to `_context`, and keeping
    // the Rx objects lets `done()` read the final state after the run.
    void open(Rx<QString> status, Rx<bool> done) override
    {
        ++opened;
        statuses.clear();
        _status = status;
        _watch = status.subscribe(&_context, [this](const QString &text) { statuses << text; });
        _done = done;
    }
    void close() override { ++closed; }

    // Stays false until open has supplied a done flag.
    [[nodiscard]] bool done() const { return _done && _done->value(); }

    int opened = 0;
    int closed = 0;
    QStringList statuses;

private:
    // Members are destroyed in reverse order, so `_watch` goes before the context and the Rx
    // values it observes.
    QObject _context;
    std::optional<Rx<QString>> _status;
    std::optional<Rx<bool>> _done;
    RxSubscription _watch;
};

class ManualSync : public ListSyncFixture
{
protected:
    // The presenter is registered as a service so the manual sync can find it. The fixture keeps
    // its own pointer to read what was recorded.
    ManualSync() { Services::add<SyncProgressPresenter>(progress); }

    std::shared_ptr<RecordingProgress> progress = std::make_shared<RecordingProgress>();
};

TEST_F(ManualSync, EachOutcomeShowsItsMessage)
{
    struct Case
    {
        const char *name;
        // `arrange` changes the fixture for one case. It may also set a budget of online checks,
        // where -1 means no budget.
        std::function<void(ManualSync &, int &onlineChecks)> arrange;
        bool result;
        QStringList titles;
    };
    // For "connection lost during preparation", a budget of 1 lets the first check pass and fails
    // the rest. A 25 s token refresh shows "Sync Timeout", yet the run still completes and returns
    // true.
    const std::vector<Case> cases{
        {"online", [](ManualSync &, int &) {}, true, {QStringLiteral("Sync Complete")}},
        {"offline", [](ManualSync &test, int &) { test.online = false; }, false, {QStringLiteral("Sync Failed")}},
        {"no token", [](ManualSync &test, int &) { test.account->token.reset(); }, false,
         {QStringLiteral("Authentication Error")}},
        {"connection lost during preparation", [](ManualSync &, int &checks) { checks = 1; }, false,
         {QStringLiteral("Network Error")}},
        {"server error",
         [](ManualSync &test, int &) {
             test.server.fault = [](const RecordedRequest &) -> std::optional<FakeResponse> { return FakeResponse::error(500); };
         },
         false, {QStringLiteral("Sync Error")}},
        {"past the preparation time-out", [](ManualSync &test, int &) { test.account->refreshDelay = 25s; }, true,
         {QStringLiteral("Sync Timeout"), QStringLiteral("Sync Complete")}},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The fixture is shared by every case, so all state touched by an earlier case is reset
        // here.
        CloudListSync::resetProcessState();
        online = true;
        account->token = QStringLiteral("id-token");
        account->refreshDelay = 0ms;
        server.fault = nullptr;
        server.lists.clear();
        server.listOrder.clear();
        messages.bars.clear();
        int onlineChecks = -1;
        entry.arrange(*this, onlineChecks);
        // With a budget of checks, the first answers online and the later ones offline.
        auto device = makeDevice([this, &onlineChecks] {
            if (onlineChecks < 0)
                return online;
            // With checks = 1, the first call compares 1 > 0 (online) and leaves 0; every later
            // call compares 0 or less, so it reports offline.
            return onlineChecks-- > 0;
        });
        device->writeList(QStringLiteral("l1"), rosterXml(QStringLiteral("Alpha")));
        const bool result = drive(device->sync->syncListsWithFeedback());
        EXPECT_EQ(result, entry.result);
        EXPECT_EQ(messages.titles(), entry.titles);
        // Only "Sync Complete" is modal; every other title must use the error style.
        for (const MessageBar &bar : messages.bars)
            EXPECT_EQ(bar.style, bar.title == QStringLiteral("Sync Complete") ? MessageBar::Style::Modal
                                                                              : MessageBar::Style::Error)
                << bar.title.toStdString();
        // Whatever the outcome, the dialog opens once, ends in the done state and is closed at
        // least once.
        EXPECT_EQ(progress->opened, 1);
        EXPECT_TRUE(progress->done());
        EXPECT_GE(progress->closed, 1);
        EXPECT_FALSE(device->sync->isSyncing().value());
        // l1 reaches the server exactly when the run reports success.
        EXPECT_EQ(server.lists.contains(QStringLiteral("l1")), entry.result);
        progress->opened = 0;
        progress->closed = 0;
    }
}

TEST_F(ManualSync, TheDialogFollowsTheStatus)
{
    auto device = makeDevice();
    drive(device->sync->syncListsWithFeedback());
    // Only the first five statuses are compared, so texts shown later in the run do not affect
    // this check.
    EXPECT_EQ(progress->statuses.mid(0, 5),
              (QStringList{QStringLiteral("Checking internet connection..."), QStringLiteral("Checking authentication..."),
                           QStringLiteral("Setting up folder structure..."), QStringLiteral("Preparing to sync lists..."),
                           QStringLiteral("Downloading remote lists...")}));
}

TEST_F(ManualSync, ARunningSyncKeepsItsFlagWhileTheManualRunEnds)
{
    auto device = makeDevice();
    // Holds the manifest fetch for 20 s, so the background sync is still in progress when the
    // manual run starts.
    server.fault = [](const RecordedRequest &request) -> std::optional<FakeResponse> {
        if (request.method == "GET" && request.path == "/api/sync/lists")
            return FakeResponse::slow(20s, FakeResponse::json(Json{{"lists", Json::object()}, {"listVersions", Json::object()}}));
        return std::nullopt;
    };
    StartedTask<void> running(device->sync->syncListsProcess(false));
    // Waits until the background run has set the syncing flag.
    ASSERT_TRUE(pumpUntil([&] { return device->sync->isSyncing().value(); }));
    // Going offline makes the manual run fail at its connection check. Its cleanup must not clear
    // the flag owned by the background run.
    online = false;
    const bool result = drive(device->sync->syncListsWithFeedback());
    EXPECT_FALSE(result);
    EXPECT_EQ(messages.titles(), QStringList{QStringLiteral("Sync Failed")});
    EXPECT_TRUE(device->sync->isSyncing().value());
    online = true;
    // Advances time in 1 s steps until the slow response is released and the background run ends.
    while (!running.done())
        pass(1s);
    EXPECT_FALSE(device->sync->isSyncing().value());
}

TEST_F(ManualSync, AutomaticSyncSwitchGovernsThePeriodicTimer)
{
    auto device = makeDevice();
    initialise(*device);
    // Within 4 s of start-up at least one manifest fetch has happened.
    pass(4s);
    const int manifestsAfterStart = server.count("GET", "/api/sync/lists");
    EXPECT_GE(manifestsAfterStart, 1);
    drive(device->sync->setAutomaticSyncEnabled(false));
    // 301 s is longer than the periodic gap checked below, so a running timer would have fetched
    // by now.
    pass(301s);
    EXPECT_EQ(server.count("GET", "/api/sync/lists"), manifestsAfterStart);
    // A manual sync still works while automatic sync is off.
    EXPECT_TRUE(drive(device->sync->syncListsWithFeedback()));
    const int afterManual = server.count("GET", "/api/sync/lists");
    EXPECT_GT(afterManual, manifestsAfterStart);
    drive(device->sync->setAutomaticSyncEnabled(true));
    // After re-enabling, nothing is fetched within 299 s but a fetch comes by 302 s. The timer
    // therefore restarts from the moment it is switched on.
    pass(299s);
    EXPECT_EQ(server.count("GET", "/api/sync/lists"), afterManual);
    pass(3s);
    EXPECT_GT(server.count("GET", "/api/sync/lists"), afterManual);
    // The switch is written to the persisted sync record.
    EXPECT_EQ(device->record()["automaticSyncEnabled"], true);
}

} // namespace
} // namespace kestrine::test
