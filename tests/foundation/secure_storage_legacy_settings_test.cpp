#include "foundation/secure_storage_legacy_settings.h"
#include "foundation/secure_storage_service.h"
#include "support/memory_secure_store.h"
#include "support/task_runner.h"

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
    EXPECT_EQ(test::runTask(legacy.getAllListsSortAscending()), std::nullopt);
    EXPECT_TRUE(test::runTask(legacy.getCustomTargetsData()).empty());
}

} // namespace kestrine
