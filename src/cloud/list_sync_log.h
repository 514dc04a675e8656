#pragma once

#include "foundation/logging_service.h"

#include <QString>

namespace kestrine {

// A debug line of a ready text; coroutines use it since they must not build the lazy message.
inline void logSyncDebug(QString text)
{
    LoggingService::debug([text = std::move(text)] { return text; });
}

} // namespace kestrine
