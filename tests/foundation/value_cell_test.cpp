/*
 * Tests the value cells, assignAll and PerfTrace. An RxValueCell writes through to the Rx it
 * wraps, so that Rx's subscribers see its changes; a PlainValueCell just stores. PerfTrace spans
 * return what their action returns and pass its exceptions on, for plain and coroutine actions.
 */
#include "foundation/perf_trace.h"
#include "foundation/value_cell.h"

#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kestrine;

namespace {
struct Roster
{
    int points = 0;
};
using RosterPtr = std::shared_ptr<Roster>;
} // namespace

TEST(RxValueCell, IdentityAndRefresh)
{
    auto first = std::make_shared<Roster>();
    Rx<RosterPtr> owner(first);
    // Setting the pointer here makes the cell's later assignment of the same pointer a repeat,
    // which does not notify.
    owner.setValue(first);
    RxValueCell<RosterPtr> cell(owner);
    std::vector<RosterPtr> seen;
    auto subscription = owner.subscribe(nullptr, [&](const RosterPtr &r) { seen.push_back(r); });

    first->points = 10;
    cell.setValue(first);
    EXPECT_TRUE(seen.empty());
    // refresh notifies with the current value even though it is unchanged, which reports the
    // in-place edit of points.
    cell.refresh();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], first);

    auto second = std::make_shared<Roster>();
    cell.setValue(second);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], second);
    EXPECT_EQ(owner.value(), second); // owner and cell share the observable
}

TEST(RxValueCell, FirstAssignmentNotifiesAndClosedIgnores)
{
    Rx<int> owner(0);
    RxValueCell<int> cell(owner);
    int calls = 0;
    auto subscription = owner.subscribe(nullptr, [&](const int &) { ++calls; });
    // The first assignment notifies although it equals the initial 0.
    cell.setValue(0);
    EXPECT_EQ(calls, 1);
    owner.close();
    // Once the Rx is closed, setValue leaves the value as it was.
    cell.setValue(5);
    EXPECT_EQ(cell.value(), 0);
}

TEST(PlainValueCell, StoresAndRefreshDoesNothing)
{
    PlainValueCell<int> cell(1);
    cell.setValue(7);
    cell.refresh();
    EXPECT_EQ(cell.value(), 7);
}

TEST(ListAssignAll, ReplacesContentsInPlace)
{
    QList<int> list{1, 2};
    assignAll(list, QList<int>{});
    EXPECT_TRUE(list.isEmpty());
    assignAll(list, std::vector<int>{3, 4, 5});
    EXPECT_EQ(list, (QList<int>{3, 4, 5}));
    // Assigning a list to itself keeps its contents.
    assignAll(list, list);
    EXPECT_EQ(list, (QList<int>{3, 4, 5}));
}

TEST(PerfTrace, SpansRunTheirActions)
{
    PerfTrace trace(QStringLiteral("update"));
    EXPECT_EQ(trace.span([] { return 3; }), 3);
    EXPECT_THROW(trace.span(u"x", []() -> int { throw std::logic_error("boom"); }),
                 std::logic_error);

    auto value = test::runTask(trace.spanAsync([]() -> QCoro::Task<int> { co_return 42; }));
    EXPECT_EQ(value, 42);
    try {
        test::runTask(trace.spanAsync(QStringLiteral("load"), []() -> QCoro::Task<> {
            throw std::runtime_error("inner");
            co_return;
        }));
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "inner");
    }
}
