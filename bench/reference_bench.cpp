// The reference engine: decoding a cache file of realistic size on the worker (with the longest
// stall of the UI thread's event loop meanwhile), converting script bundles of growing size, and
// the stratagems of one detachment over a large table set.
#include "bench_support.h"

#include "reference/bundle_conversion.h"
#include "reference/stratagem_service.h"

#include "foundation/json.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

// Joins count words from the 20-word vocabulary with single spaces, starting at index seed and
// stepping by 7 modulo 20; seed 0 with count 3 gives "Until a attack".
QString words(int seed, int count)
{
    static const char *vocabulary[] = {"Until", "the", "end", "of", "phase", "each", "time", "a", "model", "in",
                                       "your", "unit", "makes", "an", "attack", "re-roll", "Hit", "roll", "of", "1"};
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u' ';
        // The modulus 20 must equal the vocabulary size.
        text += QLatin1String(vocabulary[(seed + i * 7) % 20]);
    }
    return text;
}

// About rowsPerTable rows in each of 70 tables, shaped like the reference tables.
Json syntheticTables(int rowsPerTable, int detachments = 1000)
{
    Json tables = Json::object();
    Json detachmentRows = Json::array();
    for (int d = 0; d < detachments; ++d)
        detachmentRows.push_back(Json{{"id", "det-" + std::to_string(d)}, {"name", "Detachment " + std::to_string(d)}});
    tables["detachment"] = detachmentRows;
    Json stratagems = Json::array();
    for (int s = 0; s < rowsPerTable; ++s) {
        // Stratagems are dealt to detachments round-robin by s % detachments; with 3,000 rows and
        // 1,000 detachments, det-977 gets st-977, st-1977 and st-2977.
        stratagems.push_back(Json{{"id", "st-" + std::to_string(s)},
                                  {"name", "Stratagem " + std::to_string(s)},
                                  {"detachmentId", "det-" + std::to_string(s % detachments)},
                                  {"cpCost", s % 3},
                                  {"whenRules", words(s, 12).toStdString()},
                                  {"targetRules", words(s + 1, 10).toStdString()},
                                  {"effectRules", words(s + 2, 40).toStdString()},
                                  {"isCore", s % 2 == 0}});
    }
    tables["stratagem"] = stratagems;
    // Together with the detachment and stratagem tables, these 68 make the 70 tables.
    for (int t = 0; t < 68; ++t) {
        Json rows = Json::array();
        for (int r = 0; r < rowsPerTable; ++r)
            rows.push_back(Json{{"id", std::to_string(t) + "-" + std::to_string(r)},
                                {"name", words(r + t, 4).toStdString()},
                                {"description", words(r, 30).toStdString()},
                                {"displayOrder", r}});
        tables["table_" + std::to_string(t)] = rows;
    }
    tables["data_version"] = 512;
    return tables;
}

// The tables written as a script object literal: unquoted keys, apostrophes, !0 and !1.
QString scriptLiteral(const Json &value)
{
    // Recurses through the value: objects and arrays are rebuilt with commas, booleans become !0
    // and !1, strings are wrapped in apostrophes with no escaping, and numbers or null fall
    // through to their JSON text.
    if (value.is_object()) {
        QString text = QStringLiteral("{");
        bool first = true;
        for (auto entry = value.begin(); entry != value.end(); ++entry) {
            if (!first)
                text += u',';
            first = false;
            // Keys are written bare, without quotes.
            text += QString::fromStdString(entry.key()) + u':' + scriptLiteral(entry.value());
        }
        return text + u'}';
    }
    if (value.is_array()) {
        QString text = QStringLiteral("[");
        for (std::size_t i = 0; i < value.size(); ++i)
            text += (i ? QStringLiteral(",") : QString()) + scriptLiteral(value[i]);
        return text + u']';
    }
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("!0") : QStringLiteral("!1");
    if (value.is_string())
        return u'\'' + QString::fromStdString(value.get<std::string>()) + u'\'';
    return QString::fromStdString(value.dump());
}

void BM_DecodeCacheFileOnWorker(benchmark::State &state)
{
    test::TempDataDir data;
    // The file is written once before the loop; each iteration builds a fresh service that decodes
    // it.
    const QByteArray bytes = dumpCompactUtf8(syntheticTables(int(state.range(0))));
    test::writeFileBytes(data.filePath(QStringLiteral("ostreldata/processed_data.json")), bytes);
    double longestGap = 0;
    for (auto _ : state) {
        StratagemService service;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        // A 1 ms timer on the event loop records the time since its previous tick, so a long gap
        // shows how long the loop was blocked during the load; longestGap keeps the maximum over
        // all iterations.
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Converts nanoseconds to milliseconds, so 2,500,000 ns gives 2.5.
            longestGap = std::max(longestGap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ticker.start();
        bench::waitFor(service.ensureCachedDataLoaded());
        ticker.stop();
        benchmark::DoNotOptimize(service.cachedData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["longest_ui_gap_ms"] = longestGap;
}
// Reports wall-clock time, because the decode runs on a worker while this thread waits.
BENCHMARK(BM_DecodeCacheFileOnWorker)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertBundle(benchmark::State &state)
{
    // The bundle is a data_version object assigned to x, then var d= followed by the table
    // literal, built with 50 detachments rather than the default 1,000.
    const QString bundle = QStringLiteral("x={data_version:512};var d=") + scriptLiteral(syntheticTables(int(state.range(0)), 50))
                           + QStringLiteral(";");
    for (auto _ : state)
        benchmark::DoNotOptimize(BundleConversion::tablesFromBundle(bundle));
    state.SetBytesProcessed(int64_t(state.iterations()) * bundle.size());
    state.counters["bundle_MB"] = double(bundle.size()) / 1e6;
}
BENCHMARK(BM_ConvertBundle)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StratagemsByDetachment(benchmark::State &state)
{
    test::TempDataDir data;
    StratagemService service;
    // The tables are handed over as cached data, so no file is read; "Detachment 977" is the name
    // of det-977, the id carried by three of the 3,000 stratagems.
    service.setCachedData(std::make_shared<const Json>(syntheticTables(3000)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::waitFor(service.getStratagemsByDetachment(QStringLiteral("Detachment 977"))));
}
BENCHMARK(BM_StratagemsByDetachment)->Unit(benchmark::kMillisecond);

} // namespace
