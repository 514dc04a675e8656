/*
 * The desktop UrlOpener: links open through QDesktopServices, and copied text goes to the system
 * clipboard.
 */
#pragma once

#include "foundation/url_opener.h"

namespace kestrine {

// QDesktopServices and the system clipboard.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool canOpen(const QUrl &url) override;
    bool openExternal(const QUrl &url) override;
    bool openDefault(const QUrl &url) override;
    void copyToClipboard(const QString &text) override;
};

} // namespace kestrine
