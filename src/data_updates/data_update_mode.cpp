/*
 * Reads the data-update mode setting, falling back to the older auto-accept settings when the
 * current key was never stored.
 */
#include "data_updates/data_update_mode.h"

namespace kestrine {

QString DataUpdateMode::normalize(const Json &stored)
{
    if (stored.is_string()) {
        const std::string value = stored.get<std::string>();
        // Only "ask" and "off" are kept; any other value, including a non-string one, becomes
        // "auto".
        if (value == "ask" || value == "off")
            return QString::fromStdString(value);
    }
    return QStringLiteral("auto");
}

QCoro::Task<QString> DataUpdateMode::readStored(LegacyValueReader read)
{
    const Json stored = co_await read(QStringLiteral("dataUpdateMode"));
    if (!stored.is_null()) {
        QString mode = normalize(stored);
        co_return mode;
    }
    const Json migrated = co_await read(QStringLiteral("autoAcceptDataUpdatesDefaultOnMigrated"));
    const Json accept = co_await read(QStringLiteral("autoAcceptDataUpdates"));
    // "ask" results only when the migration flag is exactly true and the old auto-accept value is
    // exactly false. Missing or other values give "auto".
    QString mode = migrated == Json(true) && accept == Json(false) ? QStringLiteral("ask") : QStringLiteral("auto");
    co_return mode;
}

} // namespace kestrine
