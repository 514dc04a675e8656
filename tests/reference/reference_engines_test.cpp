/*
 * Drives ReferenceEngines through its EditionReferenceRefresher interface against two fake
 * servers. The site serves the fixture bundle, so the 10th-edition check and fetch succeed. The
 * API never answers, so the 11th-edition check times out on the manual clock.
 */
#include "reference/reference_engines.h"

#include "foundation/clock.h"
#include "reference_fixture.h"
#include "support/fake_http_server.h"
#include "support/manual_clock.h"
#include "support/started_task.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// What the game-data sweep calls: both editions' checks against their servers, and the 10th
// edition's fresh fetch; the layout hook runs on every 11th-edition check.
TEST(ReferenceEngines, RefresherRunsEachEditionsCheck)
{
    ReferenceDataDir data;
    LogCapture log;
    ManualClock manualClock;
    ScopedClockOverride installed(manualClock);
    FakeHttpServer site;
    site.on("/", FakeResponse::text("<script src=\"/assets/index-4f2a.js\"></script>"));
    site.on("/assets/index-4f2a.js", FakeResponse::text(readFileBytes(referenceFixture(u"ostrel_bundle.js"_s))));
    FakeHttpServer api;
    api.on("/api/reference/dump40k", FakeResponse::neverAnswer());
    OstrelSettings ostrel;
    ostrel.siteBase = site.baseUrl();
    MakerApiSettings maker;
    maker.apiBase = api.baseUrl();
    int layoutChecks = 0;
    // The hook is static, so the test clears it at the end to keep it from reaching other tests.
    Dump40kReferenceService::onVersionCheck = [&layoutChecks] { ++layoutChecks; };
    ReferenceEngines engines(ostrel, maker);
    EditionReferenceRefresher &refresher = engines;

    EXPECT_TRUE(runTask(refresher.check10thEditionVersion()));
    EXPECT_TRUE(QFileInfo::exists(data.cacheFile(u"ostreldata"_s)));
    const std::shared_ptr<const Json> fetched = runTask(refresher.fetchAndProcess10thEdition());
    // The fetch returns the same shared tables that the 10th-edition service now holds.
    EXPECT_EQ(engines.tenthEdition()->cachedData(), fetched);

    StartedTask<bool> eleventh(refresher.check11thEditionUpdate());
    ASSERT_TRUE(pumpUntil([&] { return api.requestCount("/api/reference/dump40k") == 1; }));
    // Thirty seconds on the manual clock end the wait on the silent API request.
    manualClock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(eleventh.finish());
    EXPECT_FALSE(eleventh.value()) << "a silent server fails the check without harm";
    EXPECT_EQ(layoutChecks, 1);
    // A failed 11th-edition check writes no cache file.
    EXPECT_FALSE(QFileInfo::exists(data.cacheFile(u"dump40kdata"_s)));
    Dump40kReferenceService::onVersionCheck = {};
}

} // namespace
} // namespace kestrine::test
