/*
 * Adapts SecureStorageService to the LegacySecureSettings interface used by the one-time legacy
 * import, forwarding each read to the storage service's locked accessors.
 */
#include "foundation/secure_storage_legacy_settings.h"

#include "foundation/secure_storage_service.h"

namespace kestrine {

SecureStorageLegacySettings::SecureStorageLegacySettings(
    std::shared_ptr<SecureStorageService> storage)
    : _storage(std::move(storage))
{
}

QCoro::Task<Json> SecureStorageLegacySettings::getAllDeviceSettings()
{
    Json settings = co_await _storage->getAllDeviceSettings();
    co_return settings;
}

QCoro::Task<std::vector<Json>> SecureStorageLegacySettings::getCustomTargetsData()
{
    const QList<Json> targets = co_await _storage->getCustomTargetsData();
    // Copies the QList returned by the service into the std::vector the interface requires,
    // keeping its order.
    std::vector<Json> result(targets.begin(), targets.end());
    co_return result;
}

QCoro::Task<std::optional<QString>> SecureStorageLegacySettings::getAllListsSortBy()
{
    std::optional<QString> value = co_await _storage->getAllListsSortBy();
    co_return value;
}

QCoro::Task<std::optional<QString>> SecureStorageLegacySettings::getAllListsSortAscending()
{
    std::optional<QString> value = co_await _storage->getAllListsSortAscending();
    co_return value;
}

} // namespace kestrine
