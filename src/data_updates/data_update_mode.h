#pragma once

#include "foundation/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace kestrine {

// Reads one value stored by an earlier version; null when nothing is stored under the key.
using LegacyValueReader = std::function<QCoro::Task<Json>(QString key)>;

// The device preference "dataUpdateMode": "auto", "ask" or "off".
class DataUpdateMode final
{
public:
    DataUpdateMode() = delete;
    // "ask" and "off" stay; anything else, absent included, is "auto".
    [[nodiscard]] static QString normalize(const Json &stored);
    // The choice kept by an earlier version: its "dataUpdateMode", else "ask" when it had switched
    // automatic updates off after the migration default, else "auto".
    static QCoro::Task<QString> readStored(LegacyValueReader read);
};

} // namespace kestrine
