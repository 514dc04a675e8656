#pragma once

#include <QUrl>

namespace kestrine {

// Opens outside pages; the application registers the desktop's browser, tests record the calls.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // False when the page could not be handed to a browser.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace kestrine
