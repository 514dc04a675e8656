/*
 * Wraps coroutine tasks so that their failures are logged or dropped, and sends debug text to the
 * logging service. startLogged chains logFailure into a background start under the "AppController"
 * label.
 */
#include "app/app_log.h"

#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"

namespace kestrine {

void logDebug(const QString &message)
{
    LoggingService::debug([message] { return message; });
}

QCoro::Task<> logFailure(QCoro::Task<> task, QString prefix)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        // Only std::exception failures are caught and logged here; other thrown types propagate,
        // unlike ignoreFailure's catch-all.
        LoggingService::error(prefix + errorText(error));
    }
}

void startLogged(QCoro::Task<> task, QString prefix)
{
    startInBackground(logFailure(std::move(task), std::move(prefix)), QStringLiteral("AppController"));
}

QCoro::Task<> ignoreFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // The caller does not care whether it worked.
    }
}

} // namespace kestrine
