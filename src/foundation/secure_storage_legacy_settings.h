#pragma once

#include "foundation/legacy_preference_import.h"

#include <memory>

namespace kestrine {

class SecureStorageService;

// The older preferences kept in secure storage, read for the one-time legacy import.
class SecureStorageLegacySettings final : public LegacySecureSettings
{
public:
    explicit SecureStorageLegacySettings(std::shared_ptr<SecureStorageService> storage);

    QCoro::Task<Json> getAllDeviceSettings() override;
    QCoro::Task<std::vector<Json>> getCustomTargetsData() override;
    QCoro::Task<std::optional<QString>> getAllListsSortBy() override;
    QCoro::Task<std::optional<QString>> getAllListsSortAscending() override;

private:
    std::shared_ptr<SecureStorageService> _storage;
};

} // namespace kestrine
