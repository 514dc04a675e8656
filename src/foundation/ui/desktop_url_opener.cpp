/*
 * Opens http, https and file URLs through QDesktopServices, and puts text on the system clipboard
 * as UTF-8 plain text.
 */
#include "foundation/ui/desktop_url_opener.h"

#include "foundation/errors.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

namespace kestrine {

bool DesktopUrlOpener::canOpen(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case, so "HTTPS" passes; other schemes such as "mailto" are
    // refused.
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"file");
}

bool DesktopUrlOpener::openExternal(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopUrlOpener::openDefault(const QUrl &url)
{
    // Same call as openExternal; the desktop picks the handler in both cases.
    return QDesktopServices::openUrl(url);
}

void DesktopUrlOpener::copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw StateError(QStringLiteral("Clipboard unavailable"));
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), text.toUtf8());
    clipboard->setMimeData(data);
}

} // namespace kestrine
