#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// The text as an 800 by 800 PNG: byte mode, error correction M, the smallest fitting version, a
// quiet zone of four modules, black square modules on white. Throws StateError "Failed to
// generate QR code image" when no image comes out.
[[nodiscard]] QByteArray renderQrPng(const QString &text);

} // namespace kestrine
