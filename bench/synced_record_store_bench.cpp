// One changed record in a store of 2,000: the store file index.json is rewritten whole.
#include "bench_support.h"

#include "cloud/synced_record_store.h"
#include "support/temp_data_dir.h"

#include <benchmark/benchmark.h>

namespace kestrine::bench {
namespace {

// The record type the store needs: an id, a change time and the JSON that is written out, which
// also holds a fixed score array.
struct BenchRecord
{
    QString recordId;
    QString body;
    Timestamp changed;

    bool operator==(const BenchRecord &) const = default;
    [[nodiscard]] QString id() const { return recordId; }
    [[nodiscard]] Timestamp updatedAt() const { return changed; }
    [[nodiscard]] Json toJson() const
    {
        return Json{{"id", recordId}, {"body", body}, {"updatedAt", changed.toUtc().toIsoString()},
                    {"score", Json::array({10, 20, 30})}};
    }
};

// The remote calls do nothing and report success, and decodeRecord yields nothing for any input;
// compare puts the record changed later first.
class BenchStore final : public SyncedRecordStore<BenchRecord>
{
protected:
    [[nodiscard]] QString storeFolder() const override { return QStringLiteral("bench_records"); }
    [[nodiscard]] QString logName() const override { return QStringLiteral("Bench"); }
    [[nodiscard]] std::optional<BenchRecord> decodeRecord(const Json &) const override { return std::nullopt; }
    [[nodiscard]] bool compare(const BenchRecord &a, const BenchRecord &b) const override
    {
        return a.changed > b.changed;
    }
    QCoro::Task<std::optional<RemoteRecords<BenchRecord>>> remoteGetAll(std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> remoteUpsert(BenchRecord) override { co_return true; }
    QCoro::Task<bool> remoteDelete(QString) override { co_return true; }
};

QCoro::Task<bool> ready()
{
    co_return true;
}

// Installed as the online check below; it always answers false.
QCoro::Task<bool> offline()
{
    co_return false;
}

void BM_UpdateOneOf2000Records(benchmark::State &state)
{
    bench::waitFor(ready());
    test::TempDataDir dataDir;
    BenchStore store;
    store.setOnlineCheck(offline);
    const QString body(200, QLatin1Char('x'));
    // Record i gets a timestamp i seconds after the epoch, so record-0 is at 0 s and record-1999
    // at 1,999 s.
    for (int i = 0; i < 2000; ++i)
        bench::waitFor(store.addRecord(BenchRecord{QStringLiteral("record-%1").arg(i), body,
                                            Timestamp::utc(Micros(qint64(i) * 1'000'000))}));
    // Starting at 5,000 makes the first update's time 5,001 s, later than any added record, and
    // each further update is one second later than the last.
    qint64 tick = 5000;
    for (auto _ : state) {
        bench::waitFor(store.updateRecord(BenchRecord{QStringLiteral("record-1000"), body,
                                               Timestamp::utc(Micros(++tick * 1'000'000))}));
    }
}
BENCHMARK(BM_UpdateOneOf2000Records)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrine::bench
