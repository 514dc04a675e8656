#pragma once

#include "foundation/json.h"
#include "foundation/pref_entry.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kestrine {

// The legacy values that older versions kept in secure storage. The secure storage service
// provides them; tests install a fake in the service registry.
class LegacySecureSettings
{
public:
    virtual ~LegacySecureSettings() = default;
    // The "device_settings" object; empty when absent or not an object.
    virtual QCoro::Task<Json> getAllDeviceSettings() = 0;
    // The "custom_target_data" objects; a single object counts as a list of one.
    virtual QCoro::Task<std::vector<Json>> getCustomTargetsData() = 0;
    virtual QCoro::Task<std::optional<QString>> getAllListsSortBy() = 0;
    virtual QCoro::Task<std::optional<QString>> getAllListsSortAscending() = 0;
};

// The key/value preference file of older versions: every key with its value (boolean, number,
// string or list of strings) in the file's order. Throws when the file cannot be read.
class LegacyKeyValueFile
{
public:
    virtual ~LegacyKeyValueFile() = default;
    virtual QCoro::Task<Json> readAll() = 0;
};

// The application's plain key/value file (plain_store.json in the application data directory),
// where older versions kept these settings. Only read: a missing file gives no values, one that
// is not a JSON object throws FormatError.
class PlainStoreLegacyKeyValueFile final : public LegacyKeyValueFile
{
public:
    QCoro::Task<Json> readAll() override;
};

// What was read from the older storages.
struct LegacyPreferenceSources
{
    Json deviceSettings = Json::object();
    std::vector<Json> customTargets;
    std::optional<QString> allListsSortBy;
    std::optional<QString> allListsSortAscending;
    Json sharedPreferences = Json::object();

    // Secure storage through the registered LegacySecureSettings (nothing when none is
    // registered); the key/value file through the registered LegacyKeyValueFile, else the plain
    // key/value file. Each source that fails is logged and read as empty.
    static QCoro::Task<LegacyPreferenceSources> read();
};

// Turns the settings of older versions into preference entries, once, when the preferences file
// is missing or unreadable. The older storages are never changed.
class LegacyPreferenceImport final
{
public:
    LegacyPreferenceImport() = delete;

    static QCoro::Task<PrefEntryMap> run();
    [[nodiscard]] static PrefEntryMap build(const LegacyPreferenceSources &sources);
};

} // namespace kestrine
