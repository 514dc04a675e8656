#pragma once

#include <QString>

namespace kestrine {

// The host of the application's web share links.
inline constexpr char16_t kDefaultShareLinkHost[] = u"share.kestrine.app";

// The share id in a pasted text: the last path segment of a share link, else the part after the
// last "/", else the trimmed text. Never fails.
[[nodiscard]] QString
extractListIdFromUrl(const QString &text,
                     const QString &shareLinkHost = QString::fromUtf16(kDefaultShareLinkHost));

} // namespace kestrine
