/*
 * Tests PlainStore, a key/value store of Json values kept in a file under the test data directory.
 * Each test loads a store, changes it through awaitable tasks, and then checks the result by
 * loading a fresh instance from the same directory. The tests depend on load() being awaited
 * before any read, and on unawaited writes landing in the order they were started. A file that
 * fails to parse is renamed with a .corrupt suffix, and the store then starts empty.
 */
#include "foundation/plain_store.h"

#include "support/log_capture.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {} // namespace

TEST(PlainStore, KeepsKeysExactlyAndSurvivesAReload)
{
    // Every store below reads and writes under this directory, so a fresh store sees what an
    // earlier one wrote.
    test::TempDataDir dir;
    PlainStore store;
    test::runTask(store.load());
    EXPECT_TRUE(store.keys().isEmpty());

    // Unawaited changes land in order; keys with slashes and dots stay as they are.
    auto first = store.setValue(QStringLiteral("active_game"), Json("game/1"));
    auto second = store.setValue(QStringLiteral("used_a/b.c"), Json(3));
    auto third = store.setValue(QStringLiteral("active_game"), Json("game-2"));
    // All three tasks were started before any is awaited; the reload shows game-2, not game/1, so
    // the later set won.
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    test::runTask(std::move(third));
    // Removing a key that was never set completes without error.
    test::runTask(store.remove(QStringLiteral("missing")));

    PlainStore reloaded;
    test::runTask(reloaded.load());
    // Setting active_game twice leaves one key, not two.
    EXPECT_EQ(reloaded.keys(),
              (QStringList{QStringLiteral("active_game"), QStringLiteral("used_a/b.c")}));
    EXPECT_EQ(reloaded.stringValue(QStringLiteral("active_game")), QStringLiteral("game-2"));
    EXPECT_EQ(reloaded.value(QStringLiteral("used_a/b.c")), Json(3));
    // stringValue returns the given fallback when the stored value is not a string, here the
    // number 3.
    EXPECT_EQ(reloaded.stringValue(QStringLiteral("used_a/b.c"), QStringLiteral("none")),
              QStringLiteral("none"));

    test::runTask(reloaded.remove(QStringLiteral("active_game")));
    EXPECT_FALSE(reloaded.contains(QStringLiteral("active_game")));
    // A third instance confirms that the removal reached the file, not just memory.
    PlainStore third2;
    test::runTask(third2.load());
    EXPECT_EQ(third2.keys(), QStringList{QStringLiteral("used_a/b.c")});
}

// Several keys go in one change: the store may be gone once the write has started.
TEST(PlainStore, KeysRemovedTogetherAreOneWriteThatOutlivesTheStore)
{
    test::TempDataDir dir;
    {
        PlainStore store;
        test::runTask(store.load());
        test::runTask(store.setValue(QStringLiteral("a"), Json(1)));
        test::runTask(store.setValue(QStringLiteral("b"), Json(2)));
        test::runTask(store.setValue(QStringLiteral("c"), Json(3)));
    }
    // The task sits in an optional so that it can be started inside the scope that destroys the
    // store and finished after that scope.
    std::optional<test::StartedTask<void>> removal;
    {
        PlainStore store;
        test::runTask(store.load());
        // The write starts here, before the store is destroyed at the closing brace; the key that
        // was never set is ignored.
        removal.emplace(store.removeAll({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("missing")}));
    }
    ASSERT_TRUE(removal->finish());
    removal->value();
    PlainStore reloaded;
    test::runTask(reloaded.load());
    EXPECT_EQ(reloaded.keys(), QStringList{QStringLiteral("c")});
}

TEST(PlainStore, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty)
{
    test::TempDataDir dir;
    const QString path = dir.filePath(QStringLiteral("plain_store.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A truncated array that cannot parse.
        file.write("[1, 2");
    }
    test::LogCapture capture;
    PlainStore store;
    test::runTask(store.load());
    EXPECT_TRUE(store.keys().isEmpty());
    // The unreadable bytes are kept unchanged beside the store file, under the .corrupt suffix.
    EXPECT_EQ(test::readFileBytes(path + QStringLiteral(".corrupt")), QByteArray("[1, 2"));
    // Exactly one warning is logged for the recovery.
    EXPECT_EQ(capture.messages(LogLevel::Warning).size(), 1);
}
