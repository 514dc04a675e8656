#include "settings/ui/outside_pages.h"

#include "foundation/services.h"

#include <QDesktopServices>

namespace kestrine {

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool openOutsidePage(const QUrl &url)
{
    if (UrlOpener *opener = Services::tryFind<UrlOpener>())
        return opener->open(url);
    return DesktopUrlOpener().open(url);
}

} // namespace kestrine
