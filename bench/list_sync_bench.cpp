// List sync over 300 lists against the fake list-sync server on 127.0.0.1, with the in-memory
// secure store: a pass over an unchanged account, a new device's first sync, and recording one edit.
#include "bench_support.h"

#include "cloud/cloud_list_sync.h"
#include "cloud/list_sync_api_client.h"
#include "cloud/list_sync_host.h"
#include "fake_list_sync_server.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "stub_account.h"
#include "support/memory_secure_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace kestrine::bench {
namespace {

// The number of lists put on the server, and the modulus that picks which list an edit marks.
constexpr int kLists = 300;

// A host with no folders, no list rows and no corrupt lists, whose save, refresh and load calls
// finish at once, so the host adds no work of its own to a sync.
class BenchHost final : public ListSyncHost
{
public:
    Rx<FolderListHandle> &folders() override { return _folders; }
    QCoro::Task<> saveFolders(bool) override { co_return; }
    Rx<std::vector<ArmyListMetadata>> &armyListMetadata() override { return _rows; }
    QCoro::Task<> refreshArmyListMetadata() override { co_return; }
    QCoro::Task<> loadArmyLists() override { co_return; }
    QSet<QString> corruptListIds() override { return {}; }

private:
    // Starts with an empty shared folder list rather than a null handle.
    Rx<FolderListHandle> _folders{std::make_shared<const FolderList>()};
    Rx<std::vector<ArmyListMetadata>> _rows;
};

// Each roster carries its index in its id and name plus 2,000 spaces inside forces; index 5, for
// example, gives id "r5" and name "List 5".
QString roster(int index)
{
    return QStringLiteral("<roster id=\"r%1\" name=\"List %1\" gameSystemId=\"sys\"><forces>%2</forces></roster>")
        .arg(index)
        .arg(QString(2000, QLatin1Char(' ')));
}

// Always reports online.
QCoro::Task<bool> online()
{
    co_return true;
}

// One account on the fake server and one device over it.
struct Bench
{
    // Resets the process-wide sync state, gives the stub account a token and registers it as the
    // service, then fills the server with kLists rosters, list-0 to list-299.
    Bench()
        : server(http)
        , api(http.baseUrl().toString())
    {
        CloudListSync::resetProcessState();
        account->token = QStringLiteral("id-token");
        Services::add<FirebaseRestService>(account);
        for (int i = 0; i < kLists; ++i)
            server.put(QStringLiteral("list-%1").arg(i), roster(i));
    }

    // Each call replaces the store, the storage service and the temporary directory, so every
    // device starts from empty local state; replacing the unique_ptr deletes the previous
    // directory.
    std::shared_ptr<CloudListSync> makeDevice()
    {
        store = std::make_shared<test::MemorySecureStore>();
        storage = std::make_shared<SecureStorageService>();
        // The storage service is initialised over the store before the sync object is built from
        // it.
        bench::waitFor(storage->init(store));
        dir = std::make_unique<QTemporaryDir>();
        ListSyncEnvironment environment;
        environment.api = &api;
        environment.host = &host;
        const QString root = dir->path();
        // root is captured by value so the coroutine does not refer to a local of this function.
        environment.dataDirectory = [root]() -> QCoro::Task<QString> { co_return root; };
        environment.onlineCheck = online;
        return std::make_shared<CloudListSync>(*account, storage.get(), std::move(environment));
    }

    // The application object exists before the server's socket is made.
    struct ApplicationFirst
    {
        ApplicationFirst() { bench::waitFor(online()); }
    } applicationFirst;
    ScopedServices services;
    std::shared_ptr<test::StubAccount> account = std::make_shared<test::StubAccount>();
    test::FakeHttpServer http;
    test::FakeListSyncServer server;
    ListSyncApiClient api;
    BenchHost host;
    std::shared_ptr<test::MemorySecureStore> store;
    std::shared_ptr<SecureStorageService> storage;
    std::unique_ptr<QTemporaryDir> dir;
};

void BM_FirstSyncDownloads300Lists(benchmark::State &state)
{
    Bench bench;
    for (auto _ : state) {
        // The reset and the new device with empty storage are set up with timing paused, so only
        // the first sync itself is measured.
        state.PauseTiming();
        CloudListSync::resetProcessState();
        auto device = bench.makeDevice();
        state.ResumeTiming();
        bench::waitFor(device->syncListsProcess(true));
        state.PauseTiming();
        // Counts the files in the army_lists folder after the sync; this is 300 if every list was
        // saved there.
        state.counters["lists_downloaded"] =
            static_cast<double>(QDir(bench.dir->filePath(QStringLiteral("army_lists"))).entryList(QDir::Files).size());
        device->onClose();
        state.ResumeTiming();
    }
}
// Fixed at three iterations, each of which downloads every list to a fresh device.
BENCHMARK(BM_FirstSyncDownloads300Lists)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PassOverUnchanged300Lists(benchmark::State &state)
{
    Bench bench;
    auto device = bench.makeDevice();
    // The first sync runs before the loop, so every timed pass meets lists that are already in
    // step.
    bench::waitFor(device->syncListsProcess(true));
    const qsizetype before = bench.http.requests().size();
    int passes = 0;
    for (auto _ : state) {
        bench::waitFor(device->syncListsProcess(true));
        ++passes;
    }
    // Requests made after the first sync are divided by the number of passes; std::max avoids a
    // division by zero when no pass ran.
    state.counters["requests_per_pass"] =
        static_cast<double>(bench.http.requests().size() - before) / std::max(passes, 1);
    device->onClose();
}
BENCHMARK(BM_PassOverUnchanged300Lists)->Unit(benchmark::kMillisecond);

QCoro::Task<> markAndStore(CloudListSync &sync, test::MemorySecureStore &store, QString listId)
{
    // After the mark, yields with zero-length sleeps until the store has recorded at least two
    // more operations, so the timing includes the store writes that follow an edit.
    const auto writes = store.operations.size();
    co_await sync.markListModified(listId, Timestamp::now(Timestamp::Zone::Utc), false);
    while (store.operations.size() < writes + 2)
        co_await clock().sleep(std::chrono::milliseconds(0));
}

void BM_MarkListModifiedWith300Lists(benchmark::State &state)
{
    Bench bench;
    auto device = bench.makeDevice();
    bench::waitFor(device->syncListsProcess(true));
    bench::waitFor(device->setAutomaticSyncEnabled(false));
    int index = 0;
    for (auto _ : state)
        bench::waitFor(markAndStore(*device, *bench.store, QStringLiteral("list-%1").arg(index++ % kLists)));
    device->onClose();
}
BENCHMARK(BM_MarkListModifiedWith300Lists)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrine::bench
