/*
 * Runs a worker thread to show that thread-bound state starts empty there: the main thread has an
 * app data directory resolver but the worker does not, and a log listener hears only records
 * logged on its own thread.
 */
#include "foundation/logger.h"
#include "foundation/storage_core.h"

#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kestrine;

TEST(ThreadState, AWorkerStartsWithoutResolverAndWithItsOwnLogListeners)
{
    test::TempDataDir dir;
    int mainRecords = 0;
    const LogSubscription subscription =
        Logger::listen([&mainRecords](const LogRecord &) { ++mainRecords; });
    bool workerHasResolver = true;
    int workerRecords = 0;
    std::thread worker([&] {
        workerHasResolver = hasAppDataDirectoryResolver();
        const LogSubscription own = Logger::listen([&workerRecords](const LogRecord &) { ++workerRecords; });
        Logger(QStringLiteral("Worker")).info(QStringLiteral("from the worker"));
    });
    worker.join();
    EXPECT_TRUE(hasAppDataDirectoryResolver());
    EXPECT_FALSE(workerHasResolver);
    EXPECT_EQ(workerRecords, 1);
    // The main thread's listener never sees the worker's record.
    EXPECT_EQ(mainRecords, 0);
}
