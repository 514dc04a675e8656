#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// Writes a file into a staging directory, creating its folder; throws IoError when it cannot.
// Staged files are swapped in whole later, so no atomic write is needed here.
void writeStagingFile(const QString &path, const QByteArray &bytes);

} // namespace kestrine
