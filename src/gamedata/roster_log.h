#pragma once

#include "foundation/logging_service.h"

#include <QString>

namespace kestrine {

// A debug line whose text the caller has at hand already.
inline void logRosterDebug(const QString &message)
{
    LoggingService::debug([&message] { return message; });
}

} // namespace kestrine
