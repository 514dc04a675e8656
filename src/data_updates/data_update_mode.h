#pragma once

#include "foundation/json.h"

#include <QString>

namespace kestrine {

// The device preference "dataUpdateMode": "auto", "ask" or "off".
class DataUpdateMode final
{
public:
    DataUpdateMode() = delete;
    // "ask" and "off" stay; anything else, absent included, is "auto".
    [[nodiscard]] static QString normalize(const Json &stored);
};

} // namespace kestrine
