/*
 * Checks how the services load their cached tables file. Concurrent first queries share one load.
 * A missing or malformed file leaves no tables installed and is tried again on the next query.
 * Tables installed with setCachedData while a load is running are kept.
 */
#include "reference/dump40k_reference_service.h"

#include "reference_fixture.h"
#include "support/started_task.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

TEST(ReferenceTableStore, ConcurrentFirstQueriesShareOneLoad)
{
    // Only the 10th-edition cache file is installed, and the service reads it from disk itself.
    ReferenceDataDir data({u"ostreldata"_s});
    LogCapture log;
    StratagemService service;
    // Both queries are started before either finishes, so both meet an unloaded store.
    StartedTask<QList<Stratagem>> first(service.getStratagemsByDetachment(u"Gladius Task Force"_s));
    StartedTask<QList<Stratagem>> second(service.getStratagemsByDetachment(u"Gladius Task Force"_s));
    ASSERT_TRUE(first.finish());
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(first.value().size(), 3);
    EXPECT_EQ(second.value().size(), 3);
    // The "Loaded data" line appears once, so the second query waited on the first query's load
    // instead of reading the file again.
    EXPECT_EQ(linesContaining(log, u"[StratagemService] Loaded data: 9 stratagems, 7 detachments"_s).size(), 1)
        << "one read and one decode";
}

TEST(ReferenceTableStore, MissingCacheAnswersEmptyAndTriesAgainNextTime)
{
    // The data dir has no cache files, so every query reaches a missing file.
    ReferenceDataDir data;
    LogCapture log;
    Dump40kReferenceService service;
    EXPECT_TRUE(runTask(service.getStratagemsByDetachment(u"Awakened Dynasty"_s)).isEmpty());
    EXPECT_TRUE(runTask(service.getDispositionsForDetachmentName(u"Awakened Dynasty"_s)).isEmpty());
    EXPECT_TRUE(runTask(service.getDetachmentPoints(u""_s)).isEmpty());
    EXPECT_TRUE(runTask(service.getGenericStratagems()).isEmpty());
    const QStringList notFound = linesContaining(log, u"[StratagemService] ERROR: Stratagems data file not found at: "_s);
    // There are four queries and four not-found lines, so nothing is remembered between failed
    // attempts.
    EXPECT_EQ(notFound.size(), 4) << "each query tries the file once";
    // Dump40kReferenceService looks for the dump40kdata cache file.
    EXPECT_TRUE(notFound.first().endsWith(u"dump40kdata/processed_data.json"_s));
    EXPECT_FALSE(linesContaining(log, u"[Dump40kReferenceService] getDetachmentPoints failed: "_s).isEmpty());

    // The same service, with no reset, finds the file now installed.
    data.installCache(u"dump40kdata"_s, readFileBytes(referenceFixture(u"dump40kdata/processed_data.json"_s)));
    EXPECT_EQ(runTask(service.getStratagemsByDetachment(u"Awakened Dynasty"_s)).size(), 2);
}

TEST(ReferenceTableStore, MalformedCacheFilesFailTheLoadAndLeaveTheFile)
{
    // Three cases: valid JSON that is not an object, truncated JSON, and a byte that is not valid
    // UTF-8.
    const QList<QByteArray> malformed{"[1,2]", "{\"stratagem\": [", "{\"name\":\"\xff\"}"};
    for (const QByteArray &bytes : malformed) {
        ReferenceDataDir data;
        data.installCache(u"ostreldata"_s, bytes);
        LogCapture log;
        StratagemService service;
        // The load throws to its caller and also logs one parse error.
        EXPECT_THROW(runTask(service.ensureCachedDataLoaded()), std::exception) << bytes.toStdString();
        EXPECT_EQ(linesContaining(log, u"[StratagemService] ERROR parsing JSON: "_s).size(), 1) << bytes.toStdString();
        // A failed load leaves no tables installed.
        EXPECT_EQ(service.cachedData(), nullptr);
        // The unreadable file stays on disk unchanged.
        EXPECT_EQ(readFileBytes(data.cacheFile(u"ostreldata"_s)), bytes);
        EXPECT_THROW(runTask(service.ensureCachedDataLoaded()), std::exception) << "the next query reads it again";
        EXPECT_EQ(linesContaining(log, u"[StratagemService] ERROR parsing JSON: "_s).size(), 2);
    }
}

TEST(ReferenceTableStore, LoadFinishingAfterARefreshKeepsTheRefreshedTables)
{
    ReferenceDataDir data({u"ostreldata"_s});
    StratagemService service;
    // The load is started but left unfinished while the tables are replaced.
    StartedTask<void> load(service.ensureCachedDataLoaded());
    const TableMap refreshed = std::make_shared<const Json>(Json{{"stratagem", Json::array()}, {"detachment", Json::array()}});
    service.setCachedData(refreshed);
    // When the started load completes, it does not overwrite the tables set meanwhile.
    ASSERT_TRUE(load.finish());
    load.value();
    EXPECT_EQ(service.cachedData(), refreshed);
}

} // namespace
} // namespace kestrine::test
