#include "test_host.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrine {
namespace {

TEST(RulesHostTest, ThreadWithoutHostFailsWithTheStateError)
{
    test::TestRulesHost host;
    QString message;
    std::thread worker([&message] {
        try {
            (void)rulesHost();
        } catch (const StateError &error) {
            message = error.message();
        }
    });
    worker.join();
    EXPECT_EQ(message, u"rulesHost read before a host was installed");
    EXPECT_EQ(&rulesHost(), &host);
}

TEST(RulesHostTest, WorkerHostIsCurrentOnlyOnItsThread)
{
    test::TestRulesHost uiHost;
    RulesHost *seenOnWorker = nullptr;
    std::thread worker([&seenOnWorker] {
        test::TestRulesHost workerHost;
        seenOnWorker = &rulesHost();
        EXPECT_EQ(seenOnWorker, &workerHost);
    });
    worker.join();
    EXPECT_NE(seenOnWorker, nullptr);
    EXPECT_EQ(&rulesHost(), &uiHost);
}

TEST(RulesHostTest, SecondHostBecomesCurrentAndFirstStaysUsable)
{
    test::TestRulesHost first;
    test::TestRulesHost second;
    EXPECT_EQ(&rulesHost(), &second);
    EXPECT_EQ(&first.rules().host(), &first);
    EXPECT_EQ(&first.rules(), &first.rules());
    first.populateSharedSelectionEntries(true);
    EXPECT_TRUE(first.rules().isIndexBuilt());
}

TEST(RulesHostTest, HostRebuildsTheIndexEvenWhenAskedNotToForce)
{
    test::TestRulesHost host;
    host.populateSharedSelectionEntries(false);
    const auto firstList = host.sharedSelectionEntries;
    host.populateSharedSelectionEntries(false);
    EXPECT_NE(host.sharedSelectionEntries, firstList);

    // The engine's own unforced build skips while the loaded objects stay the same.
    const auto secondList = host.sharedSelectionEntries;
    host.rules().populateSharedSelectionEntries(false);
    EXPECT_EQ(host.sharedSelectionEntries, secondList);
}

} // namespace
} // namespace kestrine
