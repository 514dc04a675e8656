#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

class PlatformService;

// Writes the bytes to the file name in the temporary directory, offers the file for saving, then
// deletes it. A failure before the offer leaves a written file in place and passes on.
QCoro::Task<> saveThroughTemporaryFile(PlatformService *platform, QString fileName, QByteArray bytes,
                                       QString extension);

} // namespace kestrine
