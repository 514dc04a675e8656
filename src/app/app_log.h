#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// Logs at debug level.
void logDebug(const QString &message);
// Awaits the task; a failure is logged as an error with the prefix and the error's text.
QCoro::Task<> logFailure(QCoro::Task<> task, QString prefix);
// Starts the task without waiting for it; a failure is logged as by logFailure.
void startLogged(QCoro::Task<> task, QString prefix);
// Awaits the task and drops any failure.
QCoro::Task<> ignoreFailure(QCoro::Task<> task);

} // namespace kestrine
