/*
 * Tests the eleventh-edition dump path. flattenDumpToReferenceData turns a raw, localised dump
 * into the flat table layout that the cache holds. Dump40kReferenceService checks a pointer
 * endpoint on a FakeHttpServer: it compares the pointer's etag with the cached manifest_version
 * and, when they differ, downloads and flattens the dump and rewrites the cache file. The MakerApi
 * fixture lets each test choose the pointer response and counts calls to the static onVersionCheck
 * hook. Unpublished, failing or silent servers must leave both the file and the in-memory tables
 * as they were. The pointer URL's query must never appear in the log.
 */
#include "reference/dump40k_localisation.h"
#include "reference/dump40k_reference_service.h"

#include "foundation/clock.h"
#include "reference_fixture.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/started_task.h"

#include <QDir>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

TEST(Dump40kLocalisation, EnglishTextsReplaceTheRowsOwnInPlace)
{
    // Raw input: metadata sits beside the data object, row "a" has both fr and en localisations,
    // row "b" has only fr, and one entry is not an object.
    const Json dump = Json::parse(R"({"metadata":{"data_version":7.5},"other":1,"data":{
        "detachment":[{"id":"a","name":"raw","localisations":{"fr":{"name":"FR"},"en":{"name":"English","extra":1}},"x":2},
                      {"id":"b","name":"own","localisations":{"fr":{"name":"FR"}}}, "loose"],
        "meta":{"k":1}}})");
    const Json flat = flattenDumpToReferenceData(dump);
    // Worked result: data_version moves to the top level and "other" is dropped. In row "a" the en
    // name overwrites "name" where it stands, and en's "extra" is appended after "x". The
    // localisations key goes in every case, so row "b" keeps its own name. "loose" and "meta" pass
    // through unchanged.
    EXPECT_EQ(flat.dump(), R"({"data_version":7.5,"detachment":[{"id":"a","name":"English","x":2,"extra":1},{"id":"b","name":"own"},"loose"],"meta":{"k":1}})");
    // The full fixture dump flattens to the cached fixture minus manifest_version, which the
    // service adds from the etag.
    EXPECT_EQ(flattenDumpToReferenceData(referenceFixtureJson(u"dump40k_dump.json"_s)),
              [] {
                  Json cache = referenceFixtureJson(u"dump40kdata/processed_data.json"_s);
                  cache.erase("manifest_version");
                  return cache;
              }());
}

class MakerApi : public ::testing::Test
{
protected:
    MakerApi()
    {
        // The handler reads `pointer` at request time, so a test can change the response between
        // checks. The default is a 404.
        server.on("/api/reference/dump40k", [this](const RecordedRequest &) { return pointer; });
        server.on("/dumps/dump40k.json", FakeResponse::text(readFileBytes(referenceFixture(u"dump40k_dump.json"_s))));
        settings.apiBase = server.baseUrl();
        // The hook is static, so the destructor clears it; otherwise a later test would bump a
        // destroyed fixture's counter.
        Dump40kReferenceService::onVersionCheck = [this] { ++hookRuns; };
    }
    ~MakerApi() override { Dump40kReferenceService::onVersionCheck = {}; }

    // Builds a pointer body whose url points back at the fake server, with a signed query by
    // default. A null QString leaves out the etag key entirely, which is different from passing an
    // empty string.
    FakeResponse pointerTo(const QString &etag, const QString &path = u"/dumps/dump40k.json?sig=s3cr3t"_s) const
    {
        Json body{{"url", (server.baseUrl().toString() + path).toStdString()}};
        if (!etag.isNull())
            body["etag"] = etag.toStdString();
        return FakeResponse::json(body);
    }

    ReferenceDataDir data;
    LogCapture log;
    FakeHttpServer server;
    FakeResponse pointer = FakeResponse::error(404);
    MakerApiSettings settings;
    int hookRuns = 0;
};

TEST_F(MakerApi, FirstCheckDownloadsFlattensAndCaches)
{
    // The etag is sent in quotes, but the file starts with manifest_version "etag-one", so the
    // quotes are stripped before it is stored.
    pointer = pointerTo(u"\"etag-one\""_s);
    Dump40kReferenceService service(settings);
    EXPECT_TRUE(runTask(service.checkForRemoteVersionUpdate()));
    const QByteArray file = readFileBytes(data.cacheFile(u"dump40kdata"_s));
    EXPECT_TRUE(file.startsWith("{\"manifest_version\":\"etag-one\",\"data_version\":\"2026.3\","));
    EXPECT_EQ(parseJson(file), referenceFixtureJson(u"dump40kdata/processed_data.json"_s));
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(runTask(service.getDispositionsForDetachmentName(u"Awakened Dynasty"_s)),
              (QStringList{u"Take and Hold"_s, u"Purge the Foe"_s}));
    // data_version is the text "2026.3", so localDataVersion reports no integer.
    EXPECT_EQ(runTask(service.localDataVersion()), std::nullopt) << "a text data version is not an integer";
    const QStringList lines = linesContaining(log, u"[Dump40kReferenceService] "_s);
    EXPECT_TRUE(lines.contains(u"[Dump40kReferenceService] dump changed: local=null, remote=etag-one \u2014 refreshing"_s));
    EXPECT_TRUE(lines.contains(u"[Dump40kReferenceService] Loaded dump (etag=etag-one, data_version=\"2026.3\", 5 stratagems)"_s));
    EXPECT_TRUE(lines.contains(u"[Dump40kReferenceService] dump refreshed (etag=etag-one)"_s));
    // The sig query value of the pointer URL must not appear in any log line.
    EXPECT_TRUE(linesContaining(log, u"s3cr3t"_s).isEmpty());
}

TEST_F(MakerApi, UnchangedEtagDownloadsNothing)
{
    FineLogging fine;
    data.installCache(u"dump40kdata"_s, readFileBytes(referenceFixture(u"dump40kdata/processed_data.json"_s)));
    // The pointer etag carries a backslash before the dash. The check still reports it unchanged
    // against the cached "etag-one" and logs it without the backslash.
    pointer = pointerTo(u"etag\\-one"_s);
    Dump40kReferenceService service(settings);
    EXPECT_FALSE(runTask(service.checkForRemoteVersionUpdate()));
    EXPECT_EQ(server.requestCount("/dumps/dump40k.json"), 0);
    EXPECT_EQ(linesContaining(log, u"[Dump40kReferenceService] dump unchanged (etag=etag-one)"_s).size(), 1);
    // The hook runs even when nothing is downloaded.
    EXPECT_EQ(hookRuns, 1);
}

TEST_F(MakerApi, ChangedEtagRefreshesAndNoEtagRefreshesEveryTime)
{
    data.installCache(u"dump40kdata"_s, readFileBytes(referenceFixture(u"dump40kdata/processed_data.json"_s)));
    pointer = pointerTo(u"etag-two"_s);
    Dump40kReferenceService service(settings);
    EXPECT_TRUE(runTask(service.checkForRemoteVersionUpdate()));
    EXPECT_EQ(service.cachedData()->at("manifest_version"), "etag-two");

    // With no etag in the pointer, every check downloads again. Together with the changed-etag
    // refresh that makes three downloads, and manifest_version is written as null.
    pointer = pointerTo(QString());
    EXPECT_TRUE(runTask(service.checkForRemoteVersionUpdate()));
    EXPECT_TRUE(runTask(service.checkForRemoteVersionUpdate()));
    EXPECT_EQ(server.requestCount("/dumps/dump40k.json"), 3);
    EXPECT_TRUE(readFileBytes(data.cacheFile(u"dump40kdata"_s)).startsWith("{\"manifest_version\":null,"));
    EXPECT_EQ(linesContaining(log, u"[Dump40kReferenceService] dump pointer has no etag; refreshing"_s).size(), 2);
    EXPECT_EQ(hookRuns, 3);
}

TEST_F(MakerApi, UnpublishedAndFailedDumpsLeaveFileAndTables)
{
    const QByteArray cache = readFileBytes(referenceFixture(u"dump40kdata/processed_data.json"_s));
    data.installCache(u"dump40kdata"_s, cache);
    Dump40kReferenceService service(settings);
    runTask(service.ensureCachedDataLoaded());
    // This snapshot is what every failing case below must leave in place.
    const TableMap before = service.cachedData();
    FineLogging fine;

    struct Case
    {
        const char *name;
        FakeResponse pointer;
        QString logged;
    };
    // Two kinds of pointer count as not published: a 404 and a body without a url. A missing dump
    // logs its address without the query, a file: address is refused, and a non-JSON pointer fails
    // parsing.
    const QList<Case> cases{
        {"not published", FakeResponse::error(404), u"[Dump40kReferenceService] dump not published yet, skipping"_s},
        {"no url", FakeResponse::json(Json{{"etag", "x"}}), u"[Dump40kReferenceService] dump not published yet, skipping"_s},
        {"dump missing", pointerTo(u"etag-two"_s, u"/dumps/gone.json?sig=s3cr3t"_s),
         u"[Dump40kReferenceService] dump version check failed (non-fatal): HTTP 404 ("_s + server.baseUrl().toString()
             + u"/dumps/gone.json)"_s},
        {"file address", FakeResponse::json(Json{{"url", "file:///etc/passwd?sig=s3cr3t"}, {"etag", "e"}}),
         u"[Dump40kReferenceService] dump version check failed (non-fatal): Unsupported dump address: file:///etc/passwd"_s},
        {"pointer not JSON", FakeResponse::text("<html>"),
         u"[Dump40kReferenceService] dump version check failed (non-fatal): "_s},
    };
    for (const Case &c : cases) {
        pointer = c.pointer;
        // The log is cleared for each case so each expected line is counted exactly once.
        log.clear();
        EXPECT_FALSE(runTask(service.checkForRemoteVersionUpdate())) << c.name;
        EXPECT_EQ(linesContaining(log, c.logged).size(), 1) << c.name;
        EXPECT_TRUE(linesContaining(log, u"s3cr3t"_s).isEmpty()) << c.name;
        EXPECT_EQ(service.cachedData(), before) << c.name;
        EXPECT_EQ(readFileBytes(data.cacheFile(u"dump40kdata"_s)), cache) << c.name;
    }
}

TEST_F(MakerApi, SilentServerTimesOutAfterThirtySeconds)
{
    // The manual clock replaces real time, so the timeout can be driven step by step. The check
    // must still be pending at 29 seconds and finish, returning false, at 30.
    ManualClock manualClock;
    ScopedClockOverride installed(manualClock);
    pointer = FakeResponse::neverAnswer();
    Dump40kReferenceService service(settings);
    StartedTask<bool> check(service.checkForRemoteVersionUpdate());
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/api/reference/dump40k") == 1; }));
    manualClock.advance(std::chrono::seconds(29));
    processEvents();
    EXPECT_FALSE(check.done());
    manualClock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(check.finish());
    EXPECT_FALSE(check.value());
    EXPECT_EQ(linesContaining(log, u"[Dump40kReferenceService] dump version check failed (non-fatal): "_s).size(), 1);
}

TEST_F(MakerApi, RetiredCacheIsRemoved)
{
    // A cache directory under the retired name must disappear after a check, even though the check
    // itself returns false on the default 404. The test waits with pumpUntil rather than checking
    // at once.
    writeFileBytes(data.dir.filePath(u"reference11edata/processed_data.json"_s), "{}");
    Dump40kReferenceService service(settings);
    EXPECT_FALSE(runTask(service.checkForRemoteVersionUpdate()));
    ASSERT_TRUE(pumpUntil([&] { return !QDir(data.dir.filePath(u"reference11edata"_s)).exists(); }));
}

} // namespace
} // namespace kestrine::test
