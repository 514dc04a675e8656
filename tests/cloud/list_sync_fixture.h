#pragma once

#include "cloud/cloud_list_sync.h"
#include "cloud/list_sync_api_client.h"
#include "cloud/list_sync_host.h"
#include "fake_list_sync_server.h"
#include "foundation/app_snackbar.h"
#include "foundation/http_client.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "stub_account.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/test_files.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QThread>
#include <QThreadPool>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

// Test failures print texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kestrine::test {

// A roster text list sync accepts.
inline QString rosterXml(const QString &name, const QString &body = QStringLiteral("<forces/>"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<roster id=\"r\" name=\"%1\" "
                          "gameSystemId=\"sys-40k\">%2</roster>\n")
        .arg(name, body);
}

// The application controller's side: folders and list rows in memory, scans counted.
class ListSyncHostStub final : public ListSyncHost
{
public:
    Rx<FolderListHandle> &folders() override { return _folders; }
    QCoro::Task<> saveFolders(bool) override
    {
        ++folderSaves;
        co_return;
    }
    Rx<std::vector<ArmyListMetadata>> &armyListMetadata() override { return _rows; }
    QCoro::Task<> refreshArmyListMetadata() override
    {
        ++refreshes;
        co_return;
    }
    QCoro::Task<> loadArmyLists() override
    {
        ++loads;
        co_return;
    }
    QSet<QString> corruptListIds() override { return corrupt; }

    void setFolders(FolderList folders) { _folders.setValue(std::make_shared<const FolderList>(std::move(folders))); }
    [[nodiscard]] FolderList folderList() const { return _folders.value() ? *_folders.value() : FolderList{}; }

    int folderSaves = 0;
    int refreshes = 0;
    int loads = 0;
    QSet<QString> corrupt;

private:
    Rx<FolderListHandle> _folders{std::make_shared<const FolderList>()};
    Rx<std::vector<ArmyListMetadata>> _rows;
};

// Collects the message bars shown.
class MessageBars final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { bars.push_back(bar); }
    [[nodiscard]] QStringList titles() const
    {
        QStringList result;
        for (const MessageBar &bar : bars)
            result << bar.title;
        return result;
    }
    std::vector<MessageBar> bars;
};

// One device: its own data directory, secure storage, controller side and list sync.
struct SyncDevice
{
    SyncDevice(FirebaseRestService &account, ListSyncApiClient &api, std::function<bool()> online)
        : storage(std::make_shared<SecureStorageService>())
    {
        runTask(storage->init(store));
        ListSyncEnvironment environment;
        environment.api = &api;
        environment.host = &host;
        const QString root = dir.path();
        environment.dataDirectory = [root]() -> QCoro::Task<QString> { co_return root; };
        environment.onlineCheck = [online = std::move(online)]() -> QCoro::Task<bool> { co_return online(); };
        sync = std::make_shared<CloudListSync>(account, storage.get(), std::move(environment));
    }
    // Work the service started runs out before the controller side and the directory go.
    ~SyncDevice()
    {
        sync->onClose();
        if (Services::tryFind<ListSyncService>() == sync.get())
            Services::remove<ListSyncService>();
        pumpUntil([this] { return sync.use_count() == 1; }, std::chrono::seconds(5));
    }

    [[nodiscard]] QString listPath(const QString &id) const { return dir.filePath(QStringLiteral("army_lists/") + id + QStringLiteral(".xml")); }
    void writeList(const QString &id, const QString &text) const
    {
        QDir().mkpath(dir.filePath(QStringLiteral("army_lists")));
        writeFileBytes(listPath(id), text.toUtf8());
    }
    [[nodiscard]] QString readList(const QString &id) const { return QString::fromUtf8(readFileBytes(listPath(id))); }
    [[nodiscard]] bool hasList(const QString &id) const { return QFile::exists(listPath(id)); }
    [[nodiscard]] Json record() const
    {
        return store->entries.contains(QStringLiteral("sync_data")) ? parseJson(store->entries.value(QStringLiteral("sync_data")))
                                                                    : Json();
    }

    QTemporaryDir dir;
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<SecureStorageService> storage;
    ListSyncHostStub host;
    std::shared_ptr<CloudListSync> sync;
};

// A fake list-sync server, a signed-in account, a manual clock and devices over them.
class ListSyncFixture : public ::testing::Test
{
public:
    ListSyncFixture()
    {
        CloudListSync::resetProcessState();
        account->token = QStringLiteral("id-token");
        account->uid = QStringLiteral("user-1");
        Services::add<FirebaseRestService>(account);
    }
    ~ListSyncFixture() override
    {
        CloudListSync::resetProcessState();
        if (HasFailure() && qEnvironmentVariableIsSet("KESTRINE_TEST_LOG")) {
            for (const LogRecord &record : log.records())
                std::cerr << record.message.toStdString() << '\n';
        }
    }

    std::unique_ptr<SyncDevice> makeDevice(std::function<bool()> isOnline = {})
    {
        if (!isOnline)
            isOnline = [this] { return online; };
        return std::make_unique<SyncDevice>(*account, api, std::move(isOnline));
    }

    // Processes events until none arrived for a few polls in a row, no request waits for its
    // answer and no file work runs: the network and the disk are quiet.
    static void settle(int idlePolls = 5)
    {
        QElapsedTimer guard;
        guard.start();
        int idle = 0;
        while (idle < idlePolls && guard.elapsed() < 2000) {
            const bool busy = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)
                              || QThreadPool::globalInstance()->activeThreadCount() > 0
                              || HttpClient::requestsInFlight() > 0;
            if (busy) {
                idle = 0;
            } else {
                ++idle;
                QThread::usleep(1000);
            }
        }
    }

    // Moves the manual clock to the next due callback, no further than limit. A long jump (a
    // time-out, a debounce) waits for a longer quiet spell first: requests run on the network
    // thread, out of sight of the event loop.
    void advanceToNext(Micros limit)
    {
        std::optional<Micros> next = clock.nextDue();
        const Micros target = next ? std::min(*next, limit) : limit;
        if (target - clock.now() > Micros(1'000'000)) {
            settle(50);
            next = clock.nextDue();
            if (next && *next < target) {
                clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(*next - clock.now(), Micros(0))));
                return;
            }
        }
        clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(target - clock.now(), Micros(0))));
    }

    // Runs the task to its end; time moves only while the program waits for it.
    template <typename T> T drive(QCoro::Task<T> task)
    {
        StartedTask<T> started(std::move(task));
        QElapsedTimer guard;
        guard.start();
        while (guard.elapsed() < 30'000) {
            settle();
            if (started.done())
                break;
            if (clock.nextDue())
                advanceToNext(clock.now() + std::chrono::hours(1));
        }
        EXPECT_TRUE(started.done()) << "task did not finish";
        return started.value();
    }

    // Lets the span pass: every callback due in it runs, with the work it starts.
    void pass(std::chrono::milliseconds span)
    {
        const Micros target = clock.now() + std::chrono::duration_cast<Micros>(span);
        for (;;) {
            settle();
            const std::optional<Micros> next = clock.nextDue();
            if (!next || *next > target)
                break;
            advanceToNext(target);
        }
        advanceToNext(target);
        clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(target - clock.now(), Micros(0))));
        settle();
    }

    void initialise(SyncDevice &device) { drive(device.sync->init()); }
    void fullSync(SyncDevice &device) { drive(device.sync->syncAll()); }

    LogCapture log;
    ScopedServices services;
    ManualClock clock;
    ScopedClockOverride clockOverride{clock};
    std::shared_ptr<StubAccount> account = std::make_shared<StubAccount>();
    FakeHttpServer http;
    FakeListSyncServer server{http};
    ListSyncApiClient api{http.baseUrl().toString()};
    bool online = true;
    MessageBars messages;
    ScopedMessageBarPresenter presenter{messages};
};

} // namespace kestrine::test
