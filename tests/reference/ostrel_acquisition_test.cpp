/*
 * Tests how the 10th-edition service gets its tables from the remote site. The home page names a
 * script bundle, the object literal after the bundle's data_version marker becomes JSON tables,
 * and the result is cached as processed_data.json. The BundleConversion tests call these parsing
 * steps directly. The OstrelSite tests run the whole path against a fake HTTP server, where a
 * version check first reads a ranged head of the bundle and downloads all of it only when the
 * remote version differs from the local one. Failed checks leave both the cache file and the
 * tables in memory as they were.
 */
#include "reference/bundle_conversion.h"
#include "reference/stratagem_service.h"

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "reference_fixture.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/started_task.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// The home page the fake server returns; its script tag names the bundle path that the OstrelSite
// handler answers.
const QByteArray kHomePage = "<html><head><script type=\"module\" src=\"/assets/index-4f2a.js\"></script></head></html>";

TEST(BundleConversion, BundleAddresses)
{
    const QString base = u"http://site"_s;
    // Each case pairs a page snippet with the absolute address expected, or with nullopt where no
    // bundle is found. A relative path without a leading slash is still joined to the base and a
    // full address is kept, while a query string or a vendor script yields nothing.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {u"<script src=\"/assets/index-1.js\">"_s, u"http://site/assets/index-1.js"_s},
        {u"<script src='assets/index-1.js'>"_s, u"http://site/assets/index-1.js"_s},
        {u"<script src=\"https://cdn.example/index.js\">"_s, u"https://cdn.example/index.js"_s},
        {u"<script src=\"/assets/index-1.js?v=2\">"_s, std::nullopt},
        {u"<script src=\"/assets/vendor.js\">"_s, std::nullopt},
    };
    for (const auto &[html, address] : cases) {
        const std::optional<QString> found = BundleConversion::findBundleAddress(html);
        // absoluteBundleAddress runs only when an address was found, so a missing one compares as
        // nullopt.
        EXPECT_EQ(found ? std::optional(BundleConversion::absoluteBundleAddress(base, *found)) : std::nullopt, address)
            << html.toStdString();
    }
}

TEST(BundleConversion, ScriptSyntaxBecomesJson)
{
    // The literal mixes script-only syntax: unquoted keys, single and back quotes, !0 and !1 for
    // booleans, unescaped inner double quotes, a raw line break and a hex escape.
    const QString literal = uR"({a:1,b:'apos',c:`back "quoted"`,d:!0,e:!1,f:"he said "hi" there",g:"line
break",h:[{ i_2: "x"}],j:"a\x60b"})"_s;
    const Json parsed = parseJson(BundleConversion::objectLiteralToJson(literal));
    EXPECT_EQ(parsed, (Json{{"a", 1}, {"b", "apos"}, {"c", "back \"quoted\""}, {"d", true}, {"e", false},
                            {"f", "he said \"hi\" there"}, {"g", "line\n\nbreak"}, {"h", Json::array({Json{{"i_2", "x"}}})},
                            {"j", "a`b"}}));
}

TEST(BundleConversion, DataObjectAfterTheVersionMarker)
{
    // The digits after the marker become a data_version field, and the tables come from the z=
    // object rather than from the {y:1} that touches the digits. The '{}' inside a quoted string
    // is kept as text.
    EXPECT_EQ(BundleConversion::tablesFromBundle(u"x data_version: 77{y:1} z={stratagem:[],detachment:[{s:'{}'}]}"_s),
              (Json{{"stratagem", Json::array()}, {"detachment", Json::array({Json{{"s", "{}"}}})}, {"data_version", 77}}))
        << "a brace right after the digits is not the data object";
    // Each failing bundle is paired with the start of the error it must raise: no marker, no
    // object after it, an object without the expected tables, and two inputs that fail JSON
    // parsing.
    const QList<std::pair<QString, QString>> failures{
        {u"no marker {stratagem:[]}"_s, u"Could not find data_version marker"_s},
        {u"data_version: 3 and nothing"_s, u"Could not find data object after data_version"_s},
        {u"data_version: 3,{stratagem:[]}"_s, u"Failed to parse data: Data does not contain expected structure"_s},
        {u"data_version: 3,{stratagem:[]"_s, u"Failed to parse data: "_s},
        {u"data_version: 3,{stratagem:[],detachment:[{s:'}'}]}"_s, u"Failed to parse data: "_s},
    };
    LogCapture log;
    for (const auto &[bundle, message] : failures) {
        try {
            static_cast<void>(BundleConversion::tablesFromBundle(bundle));
            // Reached only when no exception was thrown, which fails the test for that bundle.
            ADD_FAILURE() << bundle.toStdString();
        } catch (const std::exception &error) {
            EXPECT_TRUE(errorText(error).startsWith(message)) << errorText(error).toStdString();
        }
    }
    // Parse failures also log the error position and a snippet of the surrounding text.
    EXPECT_FALSE(linesContaining(log, u"[StratagemService] JSON parse error at position "_s).isEmpty());
    EXPECT_FALSE(linesContaining(log, u"[StratagemService] Context: ..."_s).isEmpty());
}

TEST(BundleConversion, FixtureBundleGivesTheFixtureTables)
{
    // The fixture bundle must convert to exactly the processed tables that the site tests install
    // as a cache.
    const QString bundle = QString::fromUtf8(readFileBytes(referenceFixture(u"ostrel_bundle.js"_s)));
    EXPECT_EQ(BundleConversion::tablesFromBundle(bundle), referenceFixtureJson(u"ostreldata/processed_data.json"_s));
}

// Serves the home page and the fixture bundle. A request with a Range header gets the first
// 102,400 bytes with status 206, unless answerRangeWhole is set, in which case it gets the whole
// body.
class OstrelSite : public ::testing::Test
{
protected:
    OstrelSite()
    {
        server.on("/", FakeResponse::text(kHomePage));
        server.on("/assets/index-4f2a.js", [this](const RecordedRequest &request) {
            const bool ranged = !request.header("Range").isEmpty();
            // answerRangeWhole lets a test model a server that ignores the range and sends
            // everything.
            if (ranged && answerRangeWhole)
                return FakeResponse::text(bundle);
            return ranged ? FakeResponse::text(bundle.left(102'400), 206) : FakeResponse::text(bundle);
        });
        // Services built from these settings talk to the fake server instead of the real site.
        settings.siteBase = server.baseUrl();
    }

    // Returns the fixture bundle with its version 412 marker rewritten, so the remote side can
    // report another version.
    QByteArray bundleWithVersion(int version) const
    {
        QByteArray text = readFileBytes(referenceFixture(u"ostrel_bundle.js"_s));
        return text.replace("data_version:412", "data_version:" + QByteArray::number(version));
    }

    ReferenceDataDir data;
    LogCapture log;
    FakeHttpServer server;
    // The handler reads this member on every request, so a test may replace it before running the
    // next check.
    QByteArray bundle = readFileBytes(referenceFixture(u"ostrel_bundle.js"_s));
    bool answerRangeWhole = false;
    OstrelSettings settings;
};

TEST_F(OstrelSite, FirstCheckDownloadsConvertsAndCaches)
{
    StratagemService service(settings);
    // With no cache the local version is null, so the check downloads and stores the tables and
    // returns true.
    EXPECT_TRUE(runTask(service.checkForRemoteVersionUpdate()));
    const QByteArray file = readFileBytes(data.cacheFile(u"ostreldata"_s));
    EXPECT_EQ(parseJson(file), referenceFixtureJson(u"ostreldata/processed_data.json"_s));
    EXPECT_TRUE(file.endsWith(",\"data_version\":412}")) << "the version readers look at the tail";
    // The first request is the home page; the second is the ranged head, bytes 0 through 102399,
    // which is 102,400 bytes.
    EXPECT_EQ(server.requests().at(1).header("Range"), "bytes=0-102399");
    EXPECT_EQ(linesContaining(log, u"[StratagemService] ostrel data_version changed: local=null, remote=412 \u2014 refreshing"_s).size(), 1);
    EXPECT_EQ(linesContaining(log, u"[StratagemService] ostrel data refreshed to version 412"_s).size(), 1);
    EXPECT_EQ(runTask(service.getStratagemsByDetachment(u"Gladius Task Force"_s)).size(), 3);

    // A second service built on the same data directory starts from the file written above.
    StratagemService restarted(settings);
    EXPECT_EQ(runTask(restarted.localDataVersion()), 412) << "read from the file's tail";
}

TEST_F(OstrelSite, UnchangedVersionDownloadsNothingMore)
{
    // Fine logging lets the unchanged-version line reach the capture.
    FineLogging fine;
    data.installCache(u"ostreldata"_s, readFileBytes(referenceFixture(u"ostreldata/processed_data.json"_s)));
    // Even when the server sends the whole bundle for the ranged request, the check must make no
    // further request.
    answerRangeWhole = true;
    StratagemService service(settings);
    EXPECT_FALSE(runTask(service.checkForRemoteVersionUpdate()));
    EXPECT_EQ(server.requests().size(), 2) << "home page and the ranged head only";
    EXPECT_EQ(linesContaining(log, u"[StratagemService] ostrel data_version unchanged (412)"_s).size(), 1);
}

TEST_F(OstrelSite, ChangedVersionRefreshesTheTables)
{
    data.installCache(u"ostreldata"_s, readFileBytes(referenceFixture(u"ostreldata/processed_data.json"_s)));
    StratagemService service(settings);
    // Loads the installed cache into memory so that the snapshot taken next holds the old tables.
    runTask(service.ensureCachedDataLoaded());
    const TableMap before = service.cachedData();
    // From here the bundle reports version 413, one above the cached 412.
    bundle = bundleWithVersion(413);
    EXPECT_TRUE(runTask(service.checkForRemoteVersionUpdate()));
    EXPECT_NE(service.cachedData(), before);
    EXPECT_EQ(runTask(service.localDataVersion()), 413);
    EXPECT_EQ(parseJson(readFileBytes(data.cacheFile(u"ostreldata"_s)))["data_version"], 413);
}

TEST_F(OstrelSite, FailedDownloadsLeaveFileAndTables)
{
    const QByteArray cache = readFileBytes(referenceFixture(u"ostreldata/processed_data.json"_s));
    // These answers apply only to full downloads. Ranged requests still report version 999, so
    // every check sees a change and then fails while fetching or converting.
    const QList<std::pair<const char *, FakeResponse>> failures{
        {"404", FakeResponse::error(404)},
        {"malformed", FakeResponse::text("data_version:999,{stratagem:[{id:'x'}]")},
        {"no structure", FakeResponse::text("data_version:999,{stratagem:[]}")},
    };
    for (const auto &[name, answer] : failures) {
        // The cache, server and service are rebuilt for each case so that no case sees another's
        // state.
        data.installCache(u"ostreldata"_s, cache);
        FakeHttpServer failing;
        failing.on("/", FakeResponse::text(kHomePage));
        failing.on("/assets/index-4f2a.js", [answer](const RecordedRequest &request) {
            return request.header("Range").isEmpty() ? answer : FakeResponse::text("data_version:999 ...", 206);
        });
        OstrelSettings failingSettings;
        failingSettings.siteBase = failing.baseUrl();
        StratagemService service(failingSettings);
        runTask(service.ensureCachedDataLoaded());
        const TableMap before = service.cachedData();
        // Cleared after loading so that only the check's warning is counted.
        log.clear();
        EXPECT_FALSE(runTask(service.checkForRemoteVersionUpdate())) << name;
        EXPECT_EQ(service.cachedData(), before) << name << ": the tables in memory stay";
        EXPECT_EQ(readFileBytes(data.cacheFile(u"ostreldata"_s)), cache) << name;
        // All three failures, the 404 included, produce the same non-fatal warning prefix.
        const QStringList warnings = linesContaining(log, u"[StratagemService] ostrel version check failed (non-fatal): Failed to process data: "_s);
        EXPECT_EQ(warnings.size(), 1) << name;
        // Lookups still answer from the tables that were loaded before the failed check.
        EXPECT_EQ(runTask(service.getStratagemsByDetachment(u"Gladius Task Force"_s)).size(), 3) << name;
    }
}

TEST_F(OstrelSite, BundleAddressMustBeAWebAddress)
{
    // The page names a script whose scheme is neither http nor https.
    server.on("/", FakeResponse::text("<script src=\"httpx://127.0.0.1/index.js\"></script>"));
    StratagemService service(settings);
    // acquireRawData throws, while the check below absorbs the same failure and returns false.
    EXPECT_THROW(runTask(service.acquireRawData()), std::exception);
    EXPECT_FALSE(linesContaining(log, u"Error processing data: Unsupported bundle address: httpx://127.0.0.1/index.js"_s).isEmpty());
    EXPECT_FALSE(runTask(service.checkForRemoteVersionUpdate()));
    EXPECT_EQ(server.requestCount("/index.js"), 0);
}

TEST_F(OstrelSite, SilentSiteTimesOutOnTheManualClock)
{
    ManualClock manualClock;
    // While the override is installed, the service's timeouts run on the manual clock, so the test
    // moves time itself.
    ScopedClockOverride installed(manualClock);
    server.on("/", FakeResponse::neverAnswer());
    StratagemService service(settings);
    StartedTask<bool> check(service.checkForRemoteVersionUpdate());
    // Time is moved only once the home page request is in flight, so the timeout has already
    // started.
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/") == 1; }));
    // Ten seconds end the version check's wait on the silent home page.
    manualClock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(check.finish());
    EXPECT_FALSE(check.value());
    EXPECT_EQ(linesContaining(log, u"[StratagemService] ostrel version check failed (non-fatal): "_s).size(), 1);

    StartedTask<TableMap> acquisition(service.acquireRawData());
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount("/") == 2; }));
    // Fifty-nine seconds do not end the full acquisition; the sixtieth does.
    manualClock.advance(std::chrono::seconds(59));
    // Lets any timer that is due fire before checking that the task is still running.
    processEvents();
    EXPECT_FALSE(acquisition.done()) << "the download waits a minute";
    manualClock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(acquisition.finish());
    EXPECT_TRUE(acquisition.failed());
}

TEST_F(OstrelSite, ConcurrentChecksShareOneRefresh)
{
    StratagemService service(settings);
    // Both checks start before either finishes; the second joins the first's refresh instead of
    // starting its own.
    StartedTask<bool> first(service.checkForRemoteVersionUpdate());
    StartedTask<bool> second(service.checkForRemoteVersionUpdate());
    ASSERT_TRUE(first.finish());
    ASSERT_TRUE(second.finish());
    EXPECT_TRUE(first.value());
    EXPECT_TRUE(second.value()) << "the second shares the first's outcome";
    EXPECT_EQ(server.requestCount("/assets/index-4f2a.js"), 2) << "one ranged head and one download";
}

} // namespace
} // namespace kestrine::test
