#pragma once

#include "foundation/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

// Replaces a reference cache file ("<directory>/processed_data.json" in the application data
// directory) with the compact JSON of the tables, through the atomic write. The text is made on a
// worker. The one writer of both editions' cache files.
QCoro::Task<> writeReferenceCacheFile(QString directoryName, std::shared_ptr<const Json> tables);

} // namespace kestrine
