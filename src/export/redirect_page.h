#pragma once

#include <QString>

namespace kestrine {

// A minimal HTML page whose script replaces the location with the target. The target is a JSON
// string literal in which "<", ">", "&", U+2028 and U+2029 are escaped, so no text can end the
// script.
[[nodiscard]] QString redirectPageHtml(const QString &target);

} // namespace kestrine
