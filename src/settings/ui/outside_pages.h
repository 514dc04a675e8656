#pragma once

#include <QUrl>

namespace kestrine {

// Opens the page in the browser through the registered opener, or the desktop's without one;
// false when the page could not be handed to a browser.
bool openOutsidePage(const QUrl &url);

} // namespace kestrine
