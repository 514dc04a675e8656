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
    [[nodiscard]] virtual Json readAll() const = 0;
};

// The INI settings file that older desktop versions wrote through QSettings
// (<config dir>/Kestrine/Kestrine.ini unless a path is given). INI keeps no types, so a text
// "true" or "false" reads as a boolean and a decimal number as a number; keys come in the order
// QSettings gives them (sorted).
class SettingsLegacyKeyValueFile final : public LegacyKeyValueFile
{
public:
    explicit SettingsLegacyKeyValueFile(QString path = defaultPath());
    [[nodiscard]] Json readAll() const override;
    [[nodiscard]] static QString defaultPath();

private:
    QString _path;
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
    // registered); the key/value file through the registered LegacyKeyValueFile, else the
    // QSettings file. Each source that fails is logged and read as empty.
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
