/*
 * Opens an external URL through a registered UrlOpener, or else a temporary DesktopUrlOpener.
 */
#include "settings/ui/outside_pages.h"

#include "foundation/services.h"
#include "foundation/ui/desktop_url_opener.h"

namespace kestrine {

bool openOutsidePage(const QUrl &url)
{
    if (UrlOpener *opener = Services::tryFind<UrlOpener>())
        return opener->openExternal(url);
    return DesktopUrlOpener().openExternal(url);
}

} // namespace kestrine
