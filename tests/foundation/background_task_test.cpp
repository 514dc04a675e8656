/*
 * Checks that startInBackground reports a failing task through the log, tagged with the given
 * source, and logs nothing for a task that succeeds. Tasks run at once up to their first
 * suspension. succeed therefore finishes during the call, while failAfter waits on the manual
 * clock.
 */
#include "foundation/background_task.h"

#include "foundation/errors.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> failAfter(std::chrono::milliseconds delay, bool *reached)
{
    co_await kestrine::clock().sleep(delay);
    *reached = true;
    throw IoError(QStringLiteral("disk full"));
}

QCoro::Task<> succeed(bool *reached)
{
    *reached = true;
    co_return;
}

} // namespace

TEST(BackgroundTask, FailureIsLoggedWithItsSourceAndSuccessLogsNothing)
{
    test::ManualClock clock;
    ScopedClockOverride clockOverride(clock);
    test::LogCapture capture;
    bool failed = false;
    bool succeeded = false;
    startInBackground(failAfter(50ms, &failed), QStringLiteral("ListSaver"));
    startInBackground(succeed(&succeeded), QStringLiteral("Other"));
    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(failed);
    // Reaching 50 ms resumes failAfter, which throws; that throw becomes the single Severe record.
    clock.advance(50ms);
    EXPECT_TRUE(failed);
    ASSERT_EQ(capture.records().size(), 1U);
    EXPECT_EQ(capture.records()[0].level, LogLevel::Severe);
    EXPECT_EQ(capture.records()[0].message, QStringLiteral("[ListSaver] Background task failed"));
    EXPECT_EQ(capture.records()[0].error, QStringLiteral("disk full"));
}
