/*
 * Passes the message to the logger inside a lambda that returns it.
 */
#include "reference/reference_log.h"

#include "foundation/logging_service.h"

namespace kestrine {

void referenceDebug(QString message)
{
    LoggingService::debug([message = std::move(message)] { return message; });
}

} // namespace kestrine
