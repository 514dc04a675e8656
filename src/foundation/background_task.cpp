#include "foundation/background_task.h"

#include "foundation/logging_service.h"

namespace kestrine {

namespace {

QCoro::Task<> watch(QCoro::Task<> task, QString source)
{
    const QString message = QStringLiteral("[%1] Background task failed").arg(source);
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        LoggingService::error(message, error);
    } catch (...) {
        LoggingService::error(message, QStringLiteral("unknown error"));
    }
}

} // namespace

void startInBackground(QCoro::Task<> task, QString source)
{
    // A QCoro task runs to its end when its handle is dropped; the watcher owns the task.
    [[maybe_unused]] auto detached = watch(std::move(task), std::move(source));
}

} // namespace kestrine
