/*
 * Tests the MathhammerListDefaults protocol with one worker. Builds share a single worker start,
 * requests are posted only once the worker replies that it is ready, and replies are matched to
 * builds by numeric id. Fake workers record what is posted and hand back reply callbacks that the
 * test calls itself. A manual clock drives the start, request and idle timeouts, and captured
 * warnings show what was logged. Each build is a StartedTask that ends with an optional
 * ListDefaultsUnit.
 */
#include "calculator/mathhammer_list_defaults.h"

#include "gamedata/roster_xml.h"

#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Build = test::StartedTask<std::optional<ListDefaultsUnit>>;

// Workers that only record what they are sent; the test answers for them.
struct FakeWorkers
{
    // Forwards post and quit to its owner, so the test sees every posted message and the number of
    // quits.
    struct Worker final : ListDefaultsWorker
    {
        explicit Worker(FakeWorkers &owner)
            : owner(owner)
        {
        }
        void post(const Json &message) override { owner.posted.push_back(message); }
        void quit() override { ++owner.quits; }
        FakeWorkers &owner;
    };

    // Each worker start records its data directory and reply callback, so replies.size() counts
    // the starts.
    ListDefaultsWorkerFactory factory()
    {
        return [this](const QString &directory, ListDefaultsReply reply) -> std::unique_ptr<ListDefaultsWorker> {
            directories.append(directory);
            replies.push_back(std::move(reply));
            return std::make_unique<Worker>(*this);
        };
    }

    // Both answer through the most recently started worker's callback.
    void ready() { replies.back()(ListDefaultsWorkerReady{}); }
    void reply(const ListDefaultsMessage &message) { replies.back()(message); }

    QStringList directories;
    std::vector<ListDefaultsReply> replies;
    std::vector<Json> posted;
    int quits = 0;
};

QString rosterXml()
{
    // A minimal roster: one force holding unit "unit-1", named Squad, in catalogue Cat. A reply
    // with this XML and that unitId builds a unit.
    ArmyList::Fields fields;
    fields.id = u"r"_s;
    fields.name = u"Mathhammer"_s;
    fields.gameSystemId = u"sys"_s;
    fields.catalogue = u"Cat"_s;
    ArmyList list(fields);
    auto force = std::make_shared<Force>();
    force->id = u"f"_s;
    auto unit = std::make_shared<Selection>(u"unit-1"_s, u"Squad"_s, u"e1"_s, 1);
    unit->type = u"unit"_s;
    force->selections.push_back(unit);
    list.appendForce(force);
    return ArmyListParser::generateXml(list);
}

ListDefaultsRequest request(const QString &name = u"Squad"_s)
{
    // The request only sets game system, name and one faction; the other fields keep their
    // defaults.
    ListDefaultsRequest r;
    r.gameSystem = u"sys"_s;
    r.name = name;
    r.factions = {u"Imperium"_s};
    return r;
}

class ListDefaultsProtocol : public ::testing::Test
{
protected:
    test::TempDataDir dataDir;
    test::ManualClock manual;
    // Makes the timers read the manual clock, so the tests control every timeout.
    ScopedClockOverride clockOverride{manual};
    FakeWorkers workers;
    // Declared after workers, so the factory's captured owner exists first and outlives defaults.
    MathhammerListDefaults defaults{workers.factory()};
    test::LogCapture logs;

    void pump() { test::processEvents(); }
    [[nodiscard]] bool logged(const QString &text) const
    {
        return logs.messages(LogLevel::Warning).contains(text);
    }
};

TEST_F(ListDefaultsProtocol, RequestsShareOneStartAndRepliesMatchByIdNotOrder)
{
    Build first(defaults.build(request(u"First"_s)));
    Build second(defaults.build(request(u"Second"_s)));
    pump();
    // Two builds before the worker is ready cause one start. Nothing is posted until ready, then
    // ids 0 and 1 go out in order with id as the first key.
    ASSERT_EQ(workers.replies.size(), 1u) << "one start for both";
    EXPECT_EQ(workers.directories.front(), dataDir.path());
    EXPECT_TRUE(workers.posted.empty()) << "nothing is sent before the worker announces itself";
    workers.ready();
    pump();
    ASSERT_EQ(workers.posted.size(), 2u);
    EXPECT_EQ(workers.posted[0]["id"], 0);
    EXPECT_EQ(workers.posted[1]["id"], 1);
    EXPECT_EQ(workers.posted[0].begin().key(), "id");
    EXPECT_EQ(ListDefaultsRequest::fromMessage(workers.posted[1]).name, u"Second");

    // Answering id 1 first completes only the second build, which shows replies are matched by id.
    workers.reply(Json{{"id", 1}, {"xml", rosterXml()}, {"unitId", "unit-1"}, {"savedDefault", true}});
    pump();
    ASSERT_TRUE(second.done());
    EXPECT_FALSE(first.done());
    const std::optional<ListDefaultsUnit> unit = second.value();
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->selection->name, u"Squad");
    EXPECT_TRUE(unit->savedDefault);
    EXPECT_EQ(unit->catalogue, u"Cat");

    // A reply carrying only the id completes the build with no unit, and the worker keeps running.
    workers.reply(Json{{"id", 0}});
    pump();
    ASSERT_TRUE(first.done());
    EXPECT_FALSE(first.value()) << "\"id\" alone: no unit was built";
    EXPECT_TRUE(defaults.isRunning());
}

TEST_F(ListDefaultsProtocol, RepliesThatBuildNothing)
{
    struct Case
    {
        const char *name;
        Json reply;
        QString warning;
    };
    const std::vector<Case> cases{
        {"error reply", Json{{"id", 0}, {"error", "boom"}}, u"Mathhammer list defaults: boom"_s},
        {"xml not text", Json{{"id", 1}, {"xml", 5}, {"unitId", "unit-1"}}, {}},
        {"no such unit", Json{{"id", 2}, {"xml", rosterXml()}, {"unitId", "other"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Build build(defaults.build(request()));
        pump();
        // Only the first pass has a new worker that still needs its ready reply.
        if (workers.replies.size() == 1 && !defaults.isRunning())
            workers.ready();
        pump();
        workers.reply(c.reply);
        pump();
        ASSERT_TRUE(build.done());
        EXPECT_FALSE(build.value());
        if (!c.warning.isEmpty()) {
            EXPECT_TRUE(logged(c.warning));
        }
    }
    EXPECT_EQ(workers.replies.size(), 1u) << "the worker keeps running";

    // A reply for no pending request completes nothing, but its error is still logged.
    workers.reply(Json{{"id", 77}, {"error", "late"}});
    EXPECT_TRUE(logged(u"Mathhammer list defaults: late"_s));

    // XML that is not a roster stops the worker.
    Build broken(defaults.build(request()));
    pump();
    // XML that is not a roster fails the build, stops the worker and logs one "worker failed"
    // warning.
    workers.reply(Json{{"id", 3}, {"xml", "<nope"}, {"unitId", "x"}});
    pump();
    ASSERT_TRUE(broken.done());
    EXPECT_FALSE(broken.value());
    EXPECT_FALSE(defaults.isRunning());
    EXPECT_TRUE(logs.messages(LogLevel::Warning).filter(u"worker failed: "_s).size() == 1);
}

TEST_F(ListDefaultsProtocol, AWorkerThatNeverStartsTimesOut)
{
    Build first(defaults.build(request()));
    Build second(defaults.build(request()));
    pump();
    // The start timeout is 60s: at 59s both builds still wait, and at 60s both fail, each with its
    // own warning, and the worker is told to quit.
    manual.advance(59s);
    pump();
    EXPECT_FALSE(first.done());
    manual.advance(1s);
    pump();
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_FALSE(first.value());
    EXPECT_FALSE(second.value());
    EXPECT_EQ(logs.messages(LogLevel::Warning).filter(u"Mathhammer list defaults: worker failed: "_s).size(), 2);
    EXPECT_GE(workers.quits, 1);

    // The next build starts a new worker.
    Build again(defaults.build(request()));
    pump();
    EXPECT_EQ(workers.replies.size(), 2u) << "the next build starts a new worker";
}

TEST_F(ListDefaultsProtocol, ARequestTimeOutEndsEveryPendingBuild)
{
    Build slow(defaults.build(request(u"Slow"_s)));
    pump();
    workers.ready();
    pump();
    // The request timeout is 60s from Slow's post. Later is posted at 30s and still waiting when
    // Slow times out at 60s, and the restart ends both.
    manual.advance(30s);
    Build later(defaults.build(request(u"Later"_s)));
    pump();
    manual.advance(30s);
    pump();
    ASSERT_TRUE(slow.done());
    ASSERT_TRUE(later.done()) << "the restart ends every pending build";
    EXPECT_FALSE(slow.value());
    EXPECT_FALSE(later.value());
    EXPECT_TRUE(logged(u"Mathhammer list defaults: Slow timed out; restarting the worker"_s));
    EXPECT_FALSE(defaults.isRunning());

    // A reply of the stopped worker is ignored.
    const ListDefaultsReply stale = workers.replies.back();
    // A reply through the stopped worker's callback is dropped, so even its error is not logged.
    stale(Json{{"id", 1}, {"error", "from the past"}});
    EXPECT_FALSE(logged(u"Mathhammer list defaults: from the past"_s));

    Build fresh(defaults.build(request()));
    pump();
    ASSERT_EQ(workers.replies.size(), 2u);
    workers.ready();
    pump();
    // Ids keep counting across restarts: Slow 0, Later 1, fresh 2.
    EXPECT_EQ(workers.posted.back()["id"], 2) << "ids go on counting across restarts";
}

TEST_F(ListDefaultsProtocol, IdleStopAndWorkerNotices)
{
    Build one(defaults.build(request()));
    pump();
    workers.ready();
    pump();
    workers.reply(Json{{"id", 0}});
    pump();
    ASSERT_TRUE(one.done());
    // The idle stop comes 180s after the last reply. The second build starts at 179s and is
    // answered at 209s; the worker is still running at 379s (170s later) and quits at 389s.
    manual.advance(179s);
    EXPECT_TRUE(defaults.isRunning());
    Build next(defaults.build(request()));
    pump();
    manual.advance(30s);
    workers.reply(Json{{"id", 1}});
    pump();
    manual.advance(170s);
    EXPECT_TRUE(defaults.isRunning()) << "the next build put the idle stop off";
    manual.advance(10s);
    EXPECT_FALSE(defaults.isRunning());
    EXPECT_EQ(workers.quits, 1);

    Build crashed(defaults.build(request()));
    pump();
    workers.ready();
    pump();
    // A notice with text fails the pending build and logs that text; an empty notice is logged as
    // "exit".
    workers.reply(ListDefaultsWorkerNotice{u"segfault in data"_s});
    pump();
    ASSERT_TRUE(crashed.done());
    EXPECT_FALSE(crashed.value());
    EXPECT_TRUE(logged(u"Mathhammer list defaults: worker stopped (segfault in data)"_s));

    Build exited(defaults.build(request()));
    pump();
    workers.replies.back()(ListDefaultsWorkerNotice{});
    pump();
    EXPECT_TRUE(logged(u"Mathhammer list defaults: worker stopped (exit)"_s));
    ASSERT_TRUE(exited.done());
}

TEST(ListDefaultsRequestMessages, RoundTripAndWrongTypes)
{
    // Round trip through toMessage and fromMessage. gameSystem comes first, and a missing
    // unitDefaults reads as an empty object. Every other listed key must be present with its type;
    // dropping it or replacing it with an array throws.
    ListDefaultsRequest r = request();
    r.legends = true;
    r.models = 10;
    r.unitDefaults = Json{{"sys::Cat::e1", Json{{"number", 1}}}};
    const Json message = r.toMessage();
    EXPECT_EQ(message.begin().key(), "gameSystem");
    const ListDefaultsRequest back = ListDefaultsRequest::fromMessage(message);
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.factions, r.factions);
    EXPECT_TRUE(back.legends);
    EXPECT_EQ(back.models, 10);
    EXPECT_EQ(back.unitDefaults, r.unitDefaults);

    Json noDefaults = message;
    noDefaults.erase("unitDefaults");
    EXPECT_EQ(ListDefaultsRequest::fromMessage(noDefaults).unitDefaults, Json::object());
    for (const char *key : {"gameSystem", "name", "factions", "legends", "models"}) {
        Json missing = message;
        missing.erase(key);
        EXPECT_ANY_THROW((void)ListDefaultsRequest::fromMessage(missing)) << key;
        Json wrong = message;
        wrong[key] = Json::array({1});
        EXPECT_ANY_THROW((void)ListDefaultsRequest::fromMessage(wrong)) << key;
    }
}

} // namespace
} // namespace kestrine
