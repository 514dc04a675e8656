/*
 * Checks, in a forked child, that the fatal signal handler appends exactly one timestamped severe
 * line to the chosen log file and then lets the process die by the same signal. Each case seeds
 * the log with an earlier line and runs install() and then useFile() before crashing. The parent
 * reads the file afterward. The second test passes an empty path and expects the line on standard
 * error, which EXPECT_EXIT matches against the child's stderr.
 */
#include "foundation/fatal_signal_log.h"

#include "support/test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// A real fault, not a raised signal: the kernel delivers it while the faulting code runs.
void writeThroughNull()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

void crashWith(int number)
{
    // For SIGSEGV the fault comes from a real write through null instead of from raise.
    if (number == SIGSEGV)
        writeThroughNull();
    std::raise(number);
}

struct SignalCase
{
    int number;
    const char *line;
};

TEST(FatalSignalLogTest, AFatalSignalAppendsOneLineAndEndsTheProcessByThatSignal)
{
    // Forked without re-running the test, so the child writes to this test's directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    const SignalCase cases[] = {
        {SIGSEGV, "[SEVERE] Crash: fatal signal SIGSEGV (11); the program ends\n"},
        {SIGABRT, "[SEVERE] Crash: fatal signal SIGABRT (6); the program ends\n"},
        {SIGBUS, "[SEVERE] Crash: fatal signal SIGBUS (7); the program ends\n"},
        {SIGFPE, "[SEVERE] Crash: fatal signal SIGFPE (8); the program ends\n"},
        {SIGILL, "[SEVERE] Crash: fatal signal SIGILL (4); the program ends\n"},
    };
    for (const SignalCase &signalCase : cases) {
        SCOPED_TRACE(signalCase.number);
        QTemporaryDir dir;
        const QString log = dir.filePath(u"logs/kestrine.log"_s);
        writeFileBytes(log, "earlier line\n");
        EXPECT_EXIT(
            {
                FatalSignalLog::install();
                FatalSignalLog::useFile(log);
                crashWith(signalCase.number);
            },
            ::testing::KilledBySignal(signalCase.number), "fatal signal");

        const QByteArray text = readFileBytes(log);
        ASSERT_TRUE(text.startsWith("earlier line\n")) << text.toStdString();
        // "earlier line\n" is 13 bytes, so skipping it leaves only the new text; one appended line
        // ending in a newline splits into that line plus an empty tail, hence size 2.
        const QList<QByteArray> lines = text.mid(13).split('\n');
        ASSERT_EQ(lines.size(), 2) << text.toStdString();
        EXPECT_TRUE(text.endsWith(signalCase.line)) << text.toStdString();
        // "2026-12-15T15:30:00Z [SEVERE] ..."
        EXPECT_EQ(lines[0].indexOf('T'), 10) << lines[0].toStdString();
        EXPECT_EQ(lines[0].indexOf("Z ["), 19) << lines[0].toStdString();
    }
}

TEST(FatalSignalLogTest, WithoutALogFileTheLineStillReachesStandardError)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            FatalSignalLog::install();
            FatalSignalLog::useFile({});
            std::raise(SIGABRT);
        },
        ::testing::KilledBySignal(SIGABRT), "fatal signal SIGABRT");
}

} // namespace
} // namespace kestrine::test
