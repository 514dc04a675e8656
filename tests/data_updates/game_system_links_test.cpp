/*
 * Tests for GameSystemLinks, covering three areas. The links document is fetched from a fake
 * server and cached against a manual clock. Its validated direct entries can be listed or looked
 * up by system. Predefined systems are parsed from all three lists.
 */
#include "data_updates/game_system_links.h"

#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// This deliberately mixes good and bad items. The entry whose name is a number is skipped. "Bad"
// fails direct-entry validation because of its plain http URL, yet it still appears as a
// predefined system. The "other" key is ignored.
const Json kLinks = Json{
    {"game_systems", Json::array({Json{{"name", "40k"}, {"url", "https://github.com/BSData/wh40k-10e"}}, Json{{"name", 3}}})},
    {"game_systems_v2", Json::array({Json{{"name", "Core"}, {"url", "r2:core"}}})},
    {"game_systems_direct",
     Json::array({Json{{"name", "Direct"}, {"url", "https://host.example/d/"}, {"system", "direct_main"}},
                  Json{{"name", "Bad"}, {"url", "http://plain.example"}, {"system", "bad_main"}}})},
    {"other", 1}};

class GameSystemLinksTest : public ::testing::Test
{
protected:
    void SetUp() override { GameSystemLinks::setAddress(QUrl(server.baseUrl().toString() + u"/links.json"_s)); }
    // The address and cache are static, so they are reset around every test to keep tests from
    // leaking into each other.
    void TearDown() override { GameSystemLinks::clearCache(); }

    ManualClock manualClock;
    // Cache expiry follows this manual clock, so the tests age the cache by calling advance.
    ScopedClockOverride clockOverride{manualClock};
    FakeHttpServer server;
};

TEST_F(GameSystemLinksTest, DocumentIsCachedForFiveMinutesAndAFailureGivesNone)
{
    server.on("/links.json", FakeResponse::json(kLinks));
    const std::optional<QList<DirectSourceEntry>> entries = runTask(GameSystemLinks::fetchDirectEntries());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1);
    EXPECT_EQ(entries->front().url, u"https://host.example/d"_s);
    EXPECT_EQ(runTask(GameSystemLinks::directEntryFor(u"direct_main"_s))->name, u"Direct"_s);
    EXPECT_FALSE(runTask(GameSystemLinks::directEntryFor(u"bad_main"_s)));
    // Both directEntryFor lookups reuse the cached document, so one request served three calls.
    EXPECT_EQ(server.requestCount("/links.json"), 1);

    server.on("/links.json", FakeResponse::error(503));
    // Exactly five minutes is enough to expire the cache, which forces the second request that
    // gets the 503.
    manualClock.advance(std::chrono::minutes(5));
    LogCapture log;
    EXPECT_FALSE(runTask(GameSystemLinks::fetchDirectEntries()));
    EXPECT_TRUE(log.messages(LogLevel::Warning).contains(u"[GameSystemLinks] fetch returned HTTP 503"_s));
    EXPECT_EQ(server.requestCount("/links.json"), 2);
}

TEST(GameSystemLinksParsingTest, PredefinedSystemsKeepListOrderAndSkipBadItems)
{
    // The order is game_systems, then game_systems_v2, then game_systems_direct, with the URLs
    // kept raw (trailing slash intact).
    EXPECT_EQ(GameSystemLinks::parsePredefinedSystems(kLinks),
              (QList<PredefinedGameSystem>{{u"40k"_s, u"https://github.com/BSData/wh40k-10e"_s},
                                           {u"Core"_s, u"r2:core"_s},
                                           {u"Direct"_s, u"https://host.example/d/"_s},
                                           {u"Bad"_s, u"http://plain.example"_s}}));
    EXPECT_TRUE(GameSystemLinks::parsePredefinedSystems(Json::array()).isEmpty());
    // A non-array game_systems_direct yields no entries, not an error.
    EXPECT_TRUE(GameSystemLinks::directEntries(Json{{"game_systems_direct", "x"}}).isEmpty());
}

} // namespace
