#pragma once

#include <QString>

namespace kestrine {

// True when the first 2048 bytes of a ".json" file name its root "gameSystem" (as the value of
// "parentKey" or as a key holding an object). A read failure warns
// "Failed to classify JSON file <path>: <error>" and gives false.
[[nodiscard]] bool jsonFileIsGameSystem(const QString &path);

// A ".gst" file, or a ".json" file that jsonFileIsGameSystem accepts (extensions in any case).
[[nodiscard]] bool isGameSystemFile(const QString &path);

} // namespace kestrine
