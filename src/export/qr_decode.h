#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace kestrine {

// The text of the first QR code zxing-cpp finds in the image, or none.
[[nodiscard]] std::optional<QString> decodeQrImage(const QImage &image);

} // namespace kestrine
