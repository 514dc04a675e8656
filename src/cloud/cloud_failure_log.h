#pragma once

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/secure_store.h"

#include <QString>

#include <exception>

namespace kestrine {

// Logs a failed account or server call: an unreachable server or a missing secret service is an
// expected state (a warning); anything else is a fault.
inline void logCloudFailure(const QString &message, const std::exception &error)
{
    const QString line = message + errorText(error);
    if (dynamic_cast<const IoError *>(&error) || dynamic_cast<const SecureStoreUnavailable *>(&error))
        LoggingService::warning(line);
    else
        LoggingService::error(line);
}

} // namespace kestrine
