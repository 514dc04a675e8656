/*
 * Tests SecureStorageService against an in-memory store that records each operation as text such
 * as "write auth_token" and can be told to fail or to report itself unavailable. Every operation
 * goes through one retry policy: up to three attempts with waits of 500 ms and then 1000 ms on a
 * manual clock, so tests step time with clock.advance and drain events with processEvents. An
 * unavailable answer is final, and later calls throw SecureStoreUnavailable without touching the
 * store. The remaining tests cover the JSON encodings and lenient decoders of each stored key.
 */
#include "foundation/secure_storage_service.h"

#include "foundation/errors.h"
#include "foundation/keychain_secure_store.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

// Builds a QStringList from UTF-8 literals so expected operation and log sequences fit on one
// line.
QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

class SecureStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fine level is needed to capture the retry lines. SetUp runs the self-test and then
        // clears its operations and log lines, so each test sees only its own.
        Logger::setRootLevel(LogLevel::Fine);
        runTask(service.init(store));
        store->operations.clear();
        logs.clear();
    }
    // The root level is global and outlives the fixture, so it is put back here.
    void TearDown() override { Logger::setRootLevel(LogLevel::Info); }

    LogCapture logs;

    ManualClock clock;
    // Declared after the clock, so the override installs a built clock and is removed before the
    // clock on destruction.
    ScopedClockOverride installed{clock};
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    SecureStorageService service;
};

} // namespace

TEST_F(SecureStorageTest, InitSelfTestLeavesNoTestKey)
{
    // A separate service and store, so the self-test's operations can be seen; the fixture's were
    // cleared in SetUp.
    auto shared = std::make_shared<MemorySecureStore>();
    SecureStorageService other;

    EXPECT_EQ(runTask(other.init(shared)), &other);
    EXPECT_EQ(shared->operations,
              strings({"write _test_key", "read _test_key", "remove _test_key"}));
    EXPECT_TRUE(shared->entries.isEmpty());
    // init may run only once per service.
    EXPECT_THROW(runTask(other.init(shared)), StateError);
}

TEST(SecureStorage, InitWithAFailingStoreRetriesThenContinues)
{
    ManualClock clock;
    ScopedClockOverride installed(clock);
    auto store = std::make_shared<MemorySecureStore>();
    store->failAlways();
    SecureStorageService service;
    LogCapture logs;

    // Trace: attempt 1 fails at once, attempt 2 after 500 ms and attempt 3 after a further 1000
    // ms; only then does init end.
    StartedTask<SecureStorageService *> init(service.init(store));
    processEvents();
    EXPECT_FALSE(init.done());
    clock.advance(500ms);
    processEvents();
    EXPECT_FALSE(init.done());
    clock.advance(1000ms);
    ASSERT_TRUE(init.finish());
    // After three failures init still completes with the service rather than throwing, logging one
    // severe line per attempt and a closing warning.
    EXPECT_EQ(init.value(), &service);
    EXPECT_EQ(store->operations.count(QStringLiteral("write _test_key")), 3);
    EXPECT_EQ(logs.messages(LogLevel::Severe),
              strings({"Error testing secure storage (attempt 1)",
                       "Error testing secure storage (attempt 2)",
                       "Error testing secure storage (attempt 3)"}));
    EXPECT_EQ(logs.records().back().message,
              QStringLiteral("Secure storage initialization failed, but continuing"));
    EXPECT_EQ(logs.records().back().level, LogLevel::Warning);

    // The service still tries the store afterwards.
    store->stopFailing();
    runTask(service.saveAuthToken(QStringLiteral("t")));
    EXPECT_EQ(store->entries.value(QStringLiteral("auth_token")), QStringLiteral("t"));
}

// Without a secret service the self-test stops at the first answer and every later operation
// fails at once: no second question to the store, no wait on the clock, no severe line.
TEST(SecureStorage, AnUnavailableStoreIsAskedOnceAndLaterOperationsFailAtOnce)
{
    ManualClock clock;
    ScopedClockOverride installed(clock);
    auto store = std::make_shared<MemorySecureStore>();
    store->answerUnavailable();
    SecureStorageService service;
    LogCapture logs;

    StartedTask<SecureStorageService *> init(service.init(store));
    // The clock is manual: a wait would never end.
    ASSERT_TRUE(init.finish(2s)) << "the self-test waited after an unavailable answer";
    EXPECT_EQ(init.value(), &service);
    // Only the self-test's first write reached the store; the read and remove were skipped.
    EXPECT_EQ(store->operations, strings({"write _test_key"}));
    EXPECT_EQ(logs.records().back().message,
              QStringLiteral("Secure storage initialization failed, but continuing"));

    StartedTask<std::optional<QString>> token(service.getAuthToken());
    StartedTask<Json> settings(service.getAllDeviceSettings());
    StartedTask<void> save(service.saveUserEmail(QStringLiteral("a@b.c")));
    // All three are started before any is checked, and each ends without asking the store.
    ASSERT_TRUE(token.finish(2s) && settings.finish(2s) && save.finish(2s)) << "an operation waited";
    EXPECT_THROW(token.value(), SecureStoreUnavailable);
    EXPECT_THROW(settings.value(), SecureStoreUnavailable);
    EXPECT_THROW(save.value(), SecureStoreUnavailable);
    // Still the single self-test write.
    EXPECT_EQ(store->operations.size(), 1);
    EXPECT_TRUE(logs.messages(LogLevel::Severe).isEmpty());
}

// A store that works at start-up and then loses its service: the first operation to hear it
// ends without retries, and so does every one after it.
TEST_F(SecureStorageTest, AStoreThatBecomesUnavailableIsNotRetried)
{
    store->answerUnavailable();
    StartedTask<std::optional<QString>> first(service.getRefreshToken());
    ASSERT_TRUE(first.finish(2s)) << "a retry waited on the clock";
    EXPECT_THROW(first.value(), SecureStoreUnavailable);
    StartedTask<std::optional<QString>> second(service.readSecret());
    ASSERT_TRUE(second.finish(2s));
    EXPECT_THROW(second.value(), SecureStoreUnavailable);
    // readSecret never reached the store because the service keeps the unavailable answer it got
    // from getRefreshToken.
    EXPECT_EQ(store->operations, strings({"read refresh_token"}));
}

TEST_F(SecureStorageTest, FailsTwiceThenSucceedsAfterWaitsOf500And1000Ms)
{
    store->entries.insert(QStringLiteral("auth_token"), QStringLiteral("secret"));
    store->failNext(2);

    StartedTask<std::optional<QString>> read(service.getAuthToken());
    processEvents();
    EXPECT_EQ(store->operations.size(), 1);
    // Trace: attempt 1 fails at once; at 499 ms there is still one operation, and at 500 ms the
    // second runs and fails; 999 ms later the task still waits, and at 1000 ms the third attempt
    // reads the stored secret.
    clock.advance(499ms);
    processEvents();
    EXPECT_EQ(store->operations.size(), 1);
    clock.advance(1ms);
    processEvents();
    EXPECT_EQ(store->operations.size(), 2);
    clock.advance(999ms);
    processEvents();
    EXPECT_FALSE(read.done());
    clock.advance(1ms);
    ASSERT_TRUE(read.finish());
    EXPECT_EQ(read.value(), QStringLiteral("secret"));
    EXPECT_EQ(store->operations.size(), 3);
    // The fine lines number each retry against the limit of three; there is no severe line, since
    // the value was read in the end.
    EXPECT_EQ(logs.messages(LogLevel::Fine), strings({"Retrying storage operation (attempt 2/3)",
                                                      "Retrying storage operation (attempt 3/3)"}));
    EXPECT_TRUE(logs.messages(LogLevel::Severe).isEmpty());
}

TEST_F(SecureStorageTest, AlwaysFailingStorePassesTheErrorAfterThreeAttempts)
{
    store->failAlways(QStringLiteral("keyring locked"));

    StartedTask<void> write(service.saveRefreshToken(QStringLiteral("r")));
    clock.advance(500ms);
    processEvents();
    clock.advance(1000ms);
    ASSERT_TRUE(write.finish());
    EXPECT_EQ(store->operations.size(), 3);
    try {
        write.value();
        FAIL() << "expected the store's error";
    } catch (const IoError &error) {
        // The last attempt's error is rethrown with the store's own message, and a single severe
        // line reports it.
        EXPECT_EQ(error.message(), QStringLiteral("keyring locked"));
    }
    EXPECT_EQ(logs.messages(LogLevel::Severe),
              strings({"Storage operation failed after 3 attempts: keyring locked"}));
}

TEST_F(SecureStorageTest, OtherOperationsRunBetweenRetriesAndWaitersAreServedInOrder)
{
    store->failNext(1);
    StartedTask<void> first(service.saveUserEmail(QStringLiteral("a@b.c")));
    StartedTask<void> second(service.saveUserUsername(QStringLiteral("ann")));
    StartedTask<void> third(service.saveAuthToken(QStringLiteral("tok")));

    // The failed first write sleeps 500 ms without holding up the other two, which complete first;
    // its retry is the last operation.
    ASSERT_TRUE(second.finish());
    ASSERT_TRUE(third.finish());
    EXPECT_FALSE(first.done());
    clock.advance(500ms);
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(store->operations, strings({"write user_email", "write user_username",
                                          "write auth_token", "write user_email"}));
}

TEST_F(SecureStorageTest, SyncDataReadModifyWrite)
{
    EXPECT_EQ(runTask(service.getSyncData()), std::nullopt);

    std::vector<Json> seen;
    runTask(service.mutateSyncData([&seen](Json &data) {
        seen.push_back(data);
        data["lastSync"] = 42;
    }));
    ASSERT_EQ(seen.size(), 1u);
    // With nothing stored, the callback starts from an empty object, and the result is written
    // back as compact JSON.
    EXPECT_EQ(seen[0], Json::object());
    EXPECT_EQ(store->entries.value(QStringLiteral("sync_data")),
              QStringLiteral("{\"lastSync\":42}"));
    EXPECT_EQ(runTask(service.getSyncData()), Json({{"lastSync", 42}}));

    runTask(service.clearSyncData());
    EXPECT_FALSE(store->entries.contains(QStringLiteral("sync_data")));
}

TEST_F(SecureStorageTest, RetriedMutationRereadsBeforeCallingAgain)
{
    store->entries.insert(QStringLiteral("sync_data"), QStringLiteral("{\"n\":1}"));
    int calls = 0;
    // Read succeeds, write fails once: the whole action runs again from a fresh read.
    store->failNext(0);
    // Trace: the first call raises n from 1 to 2 and arms one failure, so its write fails; after
    // 500 ms the action rereads {"n":1}, and the second call writes 2, not 3.
    StartedTask<void> task(service.mutateSyncData([&](Json &data) {
        ++calls;
        data["n"] = data["n"].get<int>() + 1;
        if (calls == 1)
            store->failNext(1);
    }));
    processEvents();
    clock.advance(500ms);
    ASSERT_TRUE(task.finish());
    task.value();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(store->entries.value(QStringLiteral("sync_data")), QStringLiteral("{\"n\":2}"));
}

TEST_F(SecureStorageTest, MalformedSyncDataFailsAfterRetries)
{
    // Text that is not JSON and JSON that is not an object are both format errors, retried like
    // store errors: three reads, then FormatError.
    for (const char *stored : {"not json", "[1,2]"}) {
        SCOPED_TRACE(stored);
        store->entries.insert(QStringLiteral("sync_data"), QString::fromUtf8(stored));
        store->operations.clear();
        StartedTask<std::optional<Json>> read(service.getSyncData());
        clock.advance(500ms);
        processEvents();
        clock.advance(1000ms);
        ASSERT_TRUE(read.finish());
        EXPECT_THROW(read.value(), FormatError);
        EXPECT_EQ(store->operations.size(), 3);
    }
}

TEST_F(SecureStorageTest, ClearAuthDataRemovesOnlyTheFourAccountKeys)
{
    for (const char *key : {"auth_token", "refresh_token", "user_email", "user_username",
                            "sync_data", "mathhammer_data", "qv_link"})
        store->entries.insert(QString::fromUtf8(key), QStringLiteral("x"));

    runTask(service.clearAuthData());

    // Only the four account keys are removed, in this order; the sync, mathhammer and secret
    // entries stay.
    EXPECT_EQ(store->operations, strings({"remove auth_token", "remove refresh_token",
                                          "remove user_email", "remove user_username"}));
    EXPECT_EQ(store->entries.keys(), strings({"mathhammer_data", "qv_link", "sync_data"}));
}

TEST_F(SecureStorageTest, TokensAndSecretRoundTrip)
{
    runTask(service.saveAuthToken(QStringLiteral("id")));
    runTask(service.saveRefreshToken(QStringLiteral("refresh")));
    runTask(service.saveUserEmail(QStringLiteral("e@x.org")));
    runTask(service.saveUserUsername(QStringLiteral("user")));
    runTask(service.writeSecret(QStringLiteral("link")));

    EXPECT_EQ(runTask(service.getAuthToken()), QStringLiteral("id"));
    EXPECT_EQ(runTask(service.getRefreshToken()), QStringLiteral("refresh"));
    EXPECT_EQ(runTask(service.getUserEmail()), QStringLiteral("e@x.org"));
    EXPECT_EQ(runTask(service.getUserUsername()), QStringLiteral("user"));
    EXPECT_EQ(runTask(service.readSecret()), QStringLiteral("link"));
    EXPECT_EQ(store->entries.value(QStringLiteral("qv_link")), QStringLiteral("link"));
    runTask(service.deleteSecret());
    EXPECT_EQ(runTask(service.readSecret()), std::nullopt);
}

TEST_F(SecureStorageTest, MathhammerDataCarriesTheTimestampOfTheCall)
{
    EXPECT_EQ(runTask(service.loadMathhammerData()), std::nullopt);
    // The arguments are profile counts, selection and weapon profiles; the stored object orders
    // them selection, weaponProfiles, profileCounts and adds a timestamp. Because the clock is
    // manual, the timestamp is fixed and the whole text can be compared.
    runTask(service.saveMathhammerData(Json{{"a", 2}}, Json{{"unit", "x"}}, Json::array({1})));

    EXPECT_EQ(store->entries.value(QStringLiteral("mathhammer_data")),
              QStringLiteral("{\"selection\":{\"unit\":\"x\"},\"weaponProfiles\":[1],"
                             "\"profileCounts\":{\"a\":2},\"timestamp\":1700000000000}"));
    EXPECT_EQ((*runTask(service.loadMathhammerData()))["profileCounts"], Json({{"a", 2}}));

    // An empty stored string reads as nullopt rather than as a format error.
    store->entries.insert(QStringLiteral("mathhammer_data"), QString());
    EXPECT_EQ(runTask(service.loadMathhammerData()), std::nullopt);
    runTask(service.clearMathhammerData());
    EXPECT_FALSE(store->entries.contains(QStringLiteral("mathhammer_data")));
}

TEST_F(SecureStorageTest, ProfileCachesDecodeLeniently)
{
    const auto shareCache = [&](const char *stored) {
        store->entries.insert(QStringLiteral("profile_share_cache"), QString::fromUtf8(stored));
        return runTask(service.getProfileShareCache());
    };
    // A numeric shareId is turned into text ("7"), and a missing contentHash becomes an empty
    // string.
    const auto missingHash =
        shareCache(R"({"l1":{"shareId":"s1"},"l2":{"shareId":7,"contentHash":"h"}})");
    ASSERT_EQ(missingHash.size(), 2);
    EXPECT_EQ(missingHash.value(QStringLiteral("l1")),
              (ProfileShareCacheEntry{QStringLiteral("s1"), QString()}));
    EXPECT_EQ(missingHash.value(QStringLiteral("l2")),
              (ProfileShareCacheEntry{QStringLiteral("7"), QStringLiteral("h")}));
    // Unlike sync data, these cases give an empty map instead of throwing: a non-object, empty
    // text, broken JSON or a non-object entry.
    for (const char *empty : {"[1]", "", "{bad", R"({"l1":"notAnObject"})"}) {
        SCOPED_TRACE(empty);
        EXPECT_TRUE(shareCache(empty).isEmpty());
    }

    store->entries.insert(QStringLiteral("public_profile_list_ids"),
                          QStringLiteral("[1,\"b\",2.5]"));
    // Each element becomes text, numbers included (2.5 gives "2.5"), and a non-array gives an
    // empty list.
    EXPECT_EQ(runTask(service.getPublicProfileListIds()), strings({"1", "b", "2.5"}));
    store->entries.insert(QStringLiteral("public_profile_list_ids"), QStringLiteral("{}"));
    EXPECT_TRUE(runTask(service.getPublicProfileListIds()).isEmpty());

    store->entries.insert(QStringLiteral("public_profile_list_captions"),
                          QStringLiteral(R"({"a":"x","b":null,"c":3})"));
    const auto captions = runTask(service.getPublicProfileListCaptions());
    EXPECT_EQ(captions.value(QStringLiteral("a")), QStringLiteral("x"));
    // A null caption is kept as an empty string with its key present, and 3 becomes "3".
    EXPECT_EQ(captions.value(QStringLiteral("b")), QString());
    EXPECT_TRUE(captions.contains(QStringLiteral("b")));
    EXPECT_EQ(captions.value(QStringLiteral("c")), QStringLiteral("3"));
}

TEST_F(SecureStorageTest, ProfileCachesRoundTrip)
{
    runTask(service.setProfileShareCache(
        {{QStringLiteral("l"), {QStringLiteral("s"), QStringLiteral("h")}}}));
    // Entries are written as compact objects with shareId before contentHash.
    EXPECT_EQ(store->entries.value(QStringLiteral("profile_share_cache")),
              QStringLiteral(R"({"l":{"shareId":"s","contentHash":"h"}})"));
    runTask(service.setPublicProfileListIds({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(store->entries.value(QStringLiteral("public_profile_list_ids")),
              QStringLiteral(R"(["a","b"])"));
    runTask(service.setPublicProfileListCaptions({{QStringLiteral("a"), QStringLiteral("Cap")}}));
    EXPECT_EQ(runTask(service.getPublicProfileListCaptions()).value(QStringLiteral("a")),
              QStringLiteral("Cap"));
}

TEST_F(SecureStorageTest, LegacySettings)
{
    EXPECT_EQ(runTask(service.getAllListsSortBy()), std::nullopt);
    store->entries.insert(QStringLiteral("all_lists_sort_by"), QStringLiteral("name"));
    store->entries.insert(QStringLiteral("all_lists_sort_asc"), QStringLiteral("true"));
    EXPECT_EQ(runTask(service.getAllListsSortBy()), QStringLiteral("name"));
    // Older entries are returned as raw text, so the ascending flag stays the string "true".
    EXPECT_EQ(runTask(service.getAllListsSortAscending()), QStringLiteral("true"));

    EXPECT_TRUE(runTask(service.getCustomTargetsData()).isEmpty());
    store->entries.insert(QStringLiteral("custom_target_data"), QStringLiteral(R"({"t":4})"));
    // A single stored object is wrapped in a one-element list, an array gives one entry per
    // element, and a scalar gives an empty list.
    EXPECT_EQ(runTask(service.getCustomTargetsData()), QList<Json>({Json{{"t", 4}}}));
    store->entries.insert(QStringLiteral("custom_target_data"),
                          QStringLiteral(R"([{"t":1},{"t":2}])"));
    EXPECT_EQ(runTask(service.getCustomTargetsData()).size(), 2);
    store->entries.insert(QStringLiteral("custom_target_data"), QStringLiteral("5"));
    EXPECT_TRUE(runTask(service.getCustomTargetsData()).isEmpty());

    EXPECT_EQ(runTask(service.getAllDeviceSettings()), Json::object());
    store->entries.insert(QStringLiteral("device_settings"), QStringLiteral(R"({"k":true})"));
    EXPECT_EQ(runTask(service.getAllDeviceSettings()), Json({{"k", true}}));
    store->entries.insert(QStringLiteral("device_settings"), QStringLiteral("[1]"));
    // Device settings that are not an object read as an empty object.
    EXPECT_EQ(runTask(service.getAllDeviceSettings()), Json::object());
}

TEST_F(SecureStorageTest, CustomTargetsWithANonObjectElementFailAfterRetries)
{
    // An array with a non-object element is a FormatError after three attempts, not an empty list
    // like a scalar.
    store->entries.insert(QStringLiteral("custom_target_data"), QStringLiteral(R"([{"t":1},3])"));
    StartedTask<QList<Json>> read(service.getCustomTargetsData());
    clock.advance(500ms);
    processEvents();
    clock.advance(1000ms);
    ASSERT_TRUE(read.finish());
    EXPECT_THROW(read.value(), FormatError);
}

// Without a desktop secret service the real backend must fail within its time-out, never hang,
// and say that the store is unavailable rather than failing like a store that may recover.
TEST(KeychainSecureStore, AnswersOrFailsWithinItsTimeOut)
{
    // Runs the real keychain backend with a 3 s time-out, under an 8 s limit for the whole call.
    KeychainSecureStore store(QStringLiteral("kestrine-tests"), 3s);
    bool finished = false;
    try {
        runTask(store.read(QStringLiteral("no-such-key")), 8s);
        finished = true;
    } catch (const SecureStoreUnavailable &) {
        finished = true;
    } catch (const IoError &) {
        // A session with a bus may have a secret service that failed; one without a bus has none.
        finished = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    }
    EXPECT_TRUE(finished);
}
