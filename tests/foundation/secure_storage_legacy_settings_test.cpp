/*
 * Exercises the adapter that exposes older settings kept in secure storage to the preference
 * import. Values come back raw: device settings as JSON, the sort key as text, and missing entries
 * as nullopt or an empty list. When the store reports itself unavailable,
 * LegacyPreferenceSources::read() finishes with empty sources instead of waiting on retries.
 */
#include "foundation/secure_storage_legacy_settings.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace kestrine {

TEST(SecureStorageLegacySettings, ReadsTheOlderEntriesFromSecureStorage)
{
    auto store = std::make_shared<test::MemorySecureStore>();
    auto service = std::make_shared<SecureStorageService>();
    test::runTask(service->init(store));
    test::runTask(store->write(QStringLiteral("device_settings"), QStringLiteral(R"({"theme":"dark"})")));
    test::runTask(store->write(QStringLiteral("all_lists_sort_by"), QStringLiteral("name")));

    SecureStorageLegacySettings legacy(service);
    EXPECT_EQ(test::runTask(legacy.getAllDeviceSettings()), Json({{"theme", "dark"}}));
    EXPECT_EQ(test::runTask(legacy.getAllListsSortBy()), std::optional<QString>(QStringLiteral("name")));
    // Keys never written read as absent rather than failing.
    EXPECT_EQ(test::runTask(legacy.getAllListsSortAscending()), std::nullopt);
    EXPECT_TRUE(test::runTask(legacy.getCustomTargetsData()).empty());
}

// A session without a secret service: the one-time import of older settings reads nothing from
// secure storage and never waits for it (the clock is manual, so any wait would never end).
TEST(SecureStorageLegacySettings, TheImportDoesNotWaitOnAnUnavailableStore)
{
    test::ManualClock clock;
    ScopedClockOverride installed(clock);
    test::TempDataDir data;
    ScopedServices services;
    auto store = std::make_shared<test::MemorySecureStore>();
    store->answerUnavailable();
    auto service = std::make_shared<SecureStorageService>();
    test::StartedTask<SecureStorageService *> init(service->init(store));
    ASSERT_TRUE(init.finish(std::chrono::seconds(2)));
    // read() finds the adapter through the service registry, so it must be registered under
    // LegacySecureSettings before the read starts.
    Services::add<LegacySecureSettings>(std::make_shared<SecureStorageLegacySettings>(service));

    test::StartedTask<LegacyPreferenceSources> read(LegacyPreferenceSources::read());
    ASSERT_TRUE(read.finish(std::chrono::seconds(2))) << "the import waited on secure storage";
    const LegacyPreferenceSources sources = read.value();
    // An unavailable store yields an empty object here, not an error, so the import can go on.
    EXPECT_EQ(sources.deviceSettings, Json::object());
    EXPECT_TRUE(sources.customTargets.empty());
    EXPECT_EQ(sources.allListsSortBy, std::nullopt);
    EXPECT_EQ(store->operations.size(), 1) << "only the self-test asked the store";
}

} // namespace kestrine
