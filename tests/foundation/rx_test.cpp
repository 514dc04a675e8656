/*
 * Pins down Rx change notification. The first assignment notifies even when equal, and later ones
 * notify only when the value differs. Shared pointers compare by address, close() freezes the
 * value, and a listener goes away with its subscription handle or its QObject context.
 */
#include "foundation/rx.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrine {

TEST(Rx, FirstAssignmentNotifiesEvenWhenEqualThenOnlyChanges)
{
    Rx<int> value(0);
    QObject context;
    std::vector<int> seen;
    auto sub = value.subscribe(&context, [&](const int &v) { seen.push_back(v); });
    value.setValue(0);
    value.setValue(0);
    value.setValue(5);
    value.refresh();
    // Trace: the first setValue(0) notifies, the second is equal and silent, 5 differs, and
    // refresh() re-sends the current 5.
    EXPECT_EQ(seen, std::vector<int>({0, 5, 5}));
}

TEST(Rx, SharedPointersCompareByIdentity)
{
    auto object = std::make_shared<int>(1);
    Rx<std::shared_ptr<int>> value(object);
    // Spends the first-assignment notification before anyone subscribes, so the later assignments
    // are judged by pointer identity alone.
    value.setValue(object);
    int notified = 0;
    auto sub = value.subscribe(nullptr, [&](const auto &) { ++notified; });
    value.setValue(object);
    EXPECT_EQ(notified, 0);
    value.setValue(std::make_shared<int>(1));
    EXPECT_EQ(notified, 1);
}

TEST(Rx, ClosedValueIgnoresAssignmentsAndEndedSubscriptionsStopListening)
{
    Rx<int> value(1);
    int notified = 0;
    auto sub = value.subscribe(nullptr, [&](const int &) { ++notified; });
    value.setValue(2);
    sub.reset();
    value.setValue(3);
    EXPECT_EQ(notified, 1);
    value.close();
    value.setValue(4);
    EXPECT_EQ(value.value(), 3);
}

TEST(Rx, ListenerDiesWithItsContext)
{
    Rx<int> value(1);
    int notified = 0;
    {
        QObject context;
        value.subscribe(&context, [&](const int &) { ++notified; });
    }
    value.setValue(2);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(value.listenerCount(), 0u);
}

} // namespace kestrine
