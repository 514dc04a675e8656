#pragma once

#include "settings/url_opener.h"

namespace kestrine {

// Opens pages in the desktop's browser.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};

// Opens the page through the registered opener, or the desktop's browser without one.
bool openOutsidePage(const QUrl &url);

} // namespace kestrine
