#pragma once

#include <QString>

namespace kestrine {

// A new id for a selection, list, folder or category: the current time in milliseconds in base 36,
// then "-" and two random base-36 digits, twice (for example "loyw3v28-k3-9a").
QString generateUniqueId();

} // namespace kestrine
