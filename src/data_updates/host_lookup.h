#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace kestrine {

// Resolves a host name: true when it has a usable address, false when it is not found. Throws
// IoError when the look-up itself fails.
QCoro::Task<bool> resolvesHost(QString hostName);

} // namespace kestrine
