/*
 * Tests the storage foundation. It covers resolving the app data directory through a swappable
 * resolver with one retry and a cache, and atomic writes through a temporary file. It also covers
 * per-path locks that queue coroutines, creation of the temporary directory, and checks that a
 * segment or path stays inside a root. Resolver state is global, so each test swaps it through
 * ResolverScope and restores it afterwards; tests that wait use a manual clock advanced by hand.
 */
#include "foundation/storage_core.h"

#include "foundation/errors.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestrine;
using namespace std::chrono_literals;

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file compares unequal to any
// written content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the resolver and cache for one test and puts the previous ones back.
class ResolverScope
{
public:
    // The default empty resolver leaves none installed, and the cached directory is cleared with
    // nullopt so no earlier result leaks into the test.
    explicit ResolverScope(AppDataDirectoryResolver resolver = {})
        : _previous(exchangeAppDataDirectoryState({std::move(resolver), std::nullopt}))
    {
    }
    ~ResolverScope() { exchangeAppDataDirectoryState(std::move(_previous)); }

private:
    AppDataDirectoryState _previous;
};

} // namespace

TEST(StorageCore, NoResolverFailsWithStateError)
{
    ResolverScope scope;
    try {
        test::runTask(getAppDataDirectory());
        FAIL() << "expected a StateError";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("appDataDirectoryResolver not installed - call "
                                 "installPathProviderStorageResolver() (app) or set an explicit "
                                 "resolver (headless) before file operations"));
    }
}

TEST(StorageCore, InstallKeepsAnExplicitResolverAndSettingReplacesIt)
{
    ResolverScope scope([]() -> QCoro::Task<QString> { co_return QStringLiteral("/worker/dir"); });
    // An explicit resolver is already present, so installing the platform resolver keeps it.
    installPathProviderStorageResolver();
    EXPECT_EQ(test::runTask(getAppDataDirectory()), QStringLiteral("/worker/dir"));

    // The nested scope has no resolver, so install adds one, and an explicit resolver set
    // afterwards replaces it.
    ResolverScope second;
    installPathProviderStorageResolver();
    EXPECT_TRUE(hasAppDataDirectoryResolver());
    setAppDataDirectoryResolver([]() -> QCoro::Task<QString> { co_return QStringLiteral("/other"); });
    EXPECT_EQ(test::runTask(getAppDataDirectory()), QStringLiteral("/other"));
}

TEST(StorageCore, ResolverFailingOnceIsRetriedAfter500msAndCached)
{
    test::ManualClock clock;
    ScopedClockOverride clockOverride(clock);
    int calls = 0;
    ResolverScope scope([&calls]() -> QCoro::Task<QString> {
        if (++calls == 1)
            throw IoError(QStringLiteral("channel down"));
        co_return QStringLiteral("/docs");
    });
    Logger::setRootLevel(LogLevel::Fine);
    test::LogCapture capture;

    // Trace: the first call throws at once; the retry runs only when the clock reaches 500 ms and
    // succeeds, and its result is cached, so two later lookups leave calls at 2.
    auto task = getAppDataDirectory();
    test::processEvents();
    EXPECT_EQ(calls, 1);
    clock.advance(499ms);
    EXPECT_EQ(calls, 1);
    clock.advance(1ms);
    EXPECT_EQ(test::runTask(std::move(task)), QStringLiteral("/docs"));
    Logger::setRootLevel(LogLevel::Info);

    EXPECT_EQ(capture.messages(LogLevel::Severe),
              QStringList{QStringLiteral("Error getting app data directory: channel down")});
    EXPECT_EQ(capture.messages(LogLevel::Fine), QStringList{QStringLiteral("Retrying in 500ms...")});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(test::runTask(getAppDataDirectory()), QStringLiteral("/docs"));
    EXPECT_EQ(calls, 2);
}

TEST(StorageCore, ResolverFailingTwiceFailsAndIsCalledAgainLater)
{
    test::ManualClock clock;
    ScopedClockOverride clockOverride(clock);
    int calls = 0;
    ResolverScope scope([&calls]() -> QCoro::Task<QString> {
        ++calls;
        throw IoError(QStringLiteral("failure %1").arg(calls));
        // Never reached, but the co_return makes the lambda a coroutine, so the throw happens
        // inside the task rather than when the resolver is called.
        co_return QString();
    });
    test::LogCapture capture;

    auto task = getAppDataDirectory();
    test::processEvents();
    clock.advance(500ms);
    try {
        test::runTask(std::move(task));
        FAIL() << "expected an error";
    } catch (const KestrineError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Failed to get application directory after retry. "
                                                  "This may be a platform channel issue. Error: "
                                                  "failure 2"));
    }
    // A failed pair of attempts is not cached, so the next lookup calls the resolver again at
    // once, for the third call.
    EXPECT_EQ(capture.messages(LogLevel::Severe).last(), QStringLiteral("Retry failed: failure 2"));
    auto again = getAppDataDirectory();
    test::processEvents();
    EXPECT_EQ(calls, 3);
    clock.advance(500ms);
    EXPECT_THROW(test::runTask(std::move(again)), KestrineError);
}

TEST(StorageCore, UnawaitedWritesLandInCallOrderAndLeaveNoTemporaryFile)
{
    test::TempDataDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/deeper/list.json"));
    // The writes start without being awaited and queue on the path's lock in call order, so
    // awaiting them out of order still leaves the last call's text.
    auto first = writeStringAtomic(path, QStringLiteral("first"));
    auto second = writeStringAtomic(path, QStringLiteral("second ü"));
    auto third = writeStringAtomic(path, QStringLiteral("third"));
    EXPECT_TRUE(detail::hasFileLockEntry(path));
    test::runTask(std::move(third));
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(readAll(path), QByteArray("third"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    // The lock entry is dropped once no write for the path remains.
    EXPECT_FALSE(detail::hasFileLockEntry(path));

    // Bytes are written as they are, embedded NUL included.
    test::runTask(writeBytesAtomic(path, QByteArray("\x00\x01", 2)));
    EXPECT_EQ(readAll(path), QByteArray("\x00\x01", 2));
}

TEST(StorageCore, QueuedActionsRunOneAfterAnotherAndAFailureReleasesTheLock)
{
    test::ManualClock manual;
    ScopedClockOverride clockOverride(manual);
    const QString path = QStringLiteral("some/path");
    QStringList events;
    // The first action sleeps 10 ms on the manual clock and then throws; the second, on the same
    // path, cannot start until the first ends.
    auto failing = withFileLock(path, [&events]() -> QCoro::Task<int> {
        events.append(QStringLiteral("first start"));
        co_await kestrine::clock().sleep(10ms);
        events.append(QStringLiteral("first end"));
        throw std::runtime_error("broken");
        co_return 0;
    });
    auto second = withFileLock(path, [&events]() -> QCoro::Task<int> {
        events.append(QStringLiteral("second"));
        co_return 2;
    });
    // A textually different path is a separate lock, so this action runs at once even though it
    // names the same location.
    auto otherPath = withFileLock(QStringLiteral("./some/path"), [&events]() -> QCoro::Task<> {
        events.append(QStringLiteral("other path"));
        co_return;
    });
    // Only the first action and the other-path action have run before the clock moves.
    EXPECT_EQ(events, (QStringList{QStringLiteral("first start"), QStringLiteral("other path")}));
    manual.advance(10ms);
    EXPECT_THROW(test::runTask(std::move(failing)), std::runtime_error);
    EXPECT_EQ(test::runTask(std::move(second)), 2);
    test::runTask(std::move(otherPath));
    // The throw released the lock, so the second action ran after it, and the entry is gone.
    EXPECT_EQ(events.mid(2), (QStringList{QStringLiteral("first end"), QStringLiteral("second")}));
    EXPECT_FALSE(detail::hasFileLockEntry(path));
}

TEST(StorageCore, FailedRenameLeavesNoTemporaryFileAndTheTargetUnchanged)
{
    test::TempDataDir dir;
    // A non-empty directory cannot be replaced by a file.
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    // The rename fails with IoError; the temporary file is removed, and the directory is left
    // intact.
    EXPECT_THROW(test::runTask(writeStringAtomic(target, QStringLiteral("x"))), IoError);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".tmp")));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inside")).isDir());
    EXPECT_FALSE(detail::hasFileLockEntry(target));
    // The lock is free again for the next write.
    const QString sibling = dir.filePath(QStringLiteral("sibling.txt"));
    test::runTask(writeStringAtomic(sibling, QStringLiteral("ok")));
    EXPECT_EQ(readAll(sibling), QByteArray("ok"));
}

TEST(StorageCore, TemporaryDirectoryIsCreatedWhenMissing)
{
    QTemporaryDir parent;
    const QString missing = parent.filePath(QStringLiteral("gone/tmp"));
    // TMPDIR is saved and then restored whether or not it was set, so the change does not leak
    // into later tests.
    const bool hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", missing.toUtf8());
    const QString result = test::runTask(getExistingTemporaryDirectory());
    if (hadTmpDir)
        qputenv("TMPDIR", previous);
    else
        qunsetenv("TMPDIR");
    // The missing nested directory is created, parents included, and returned as given.
    EXPECT_EQ(result, missing);
    EXPECT_TRUE(QFileInfo(missing).isDir());
}

TEST(StorageCore, SafePathSegments)
{
    struct Case
    {
        const char *name;
        QString text;
        bool safe;
    };
    // Segments must be non-empty, must not start with a dot, and may hold no separator or control
    // character. Length is counted in UTF-8 bytes, so 128 copies of U+00E9 at two bytes each make
    // 256, one over the 255 limit.
    const Case cases[] = {
        {"plain id", QStringLiteral("abc-123_x.xml"), true},
        {"unicode name", QStringLiteral("Ünit Ørk"), true},
        {"empty", QString(), false},
        {"dot", QStringLiteral("."), false},
        {"dot dot", QStringLiteral(".."), false},
        {"hidden", QStringLiteral(".config"), false},
        {"slash", QStringLiteral("a/b"), false},
        {"backslash", QStringLiteral("a\\b"), false},
        {"newline", QStringLiteral("a\nb"), false},
        {"nul", QString(QChar(0)), false},
        {"delete", QString(QChar(0x7F)), false},
        {"255 bytes", QString(255, u'a'), true},
        {"256 bytes", QString(256, u'a'), false},
        {"two-byte chars over 255 bytes", QString(128, QChar(0xE9)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSafePathSegment(c.text), c.safe);
    }
}

TEST(StorageCore, PathInsideRoot)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("a/b"))));
    // escape is a symbolic link to the system temporary directory, so escape/x lies outside the
    // root once links are resolved.
    QFile::link(QDir::tempPath(), root.filePath(QStringLiteral("escape")));
    EXPECT_TRUE(isPathInside(root.path(), root.filePath(QStringLiteral("a/b/c.json"))));
    // A trailing slash on the root does not change the answer.
    EXPECT_TRUE(isPathInside(root.path() + u'/', root.filePath(QStringLiteral("a"))));
    EXPECT_FALSE(isPathInside(root.path(), root.filePath(QStringLiteral("a/../../x"))));
    EXPECT_FALSE(isPathInside(root.path(), root.filePath(QStringLiteral("escape/x"))));
    // A sibling whose name merely starts with the root's text is outside, because the match is by
    // whole path components.
    EXPECT_FALSE(isPathInside(root.path(), root.path() + QStringLiteral("-sibling/x")));
}
