#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>

namespace kestrine {

// Links given as program arguments reach the one running Kestrine: a second process hands them
// over a local socket and exits; the running one listens and passes each link on.
namespace DeepLinkChannel {

// The arguments that are links of the "kestrine" scheme or https links.
[[nodiscard]] QList<QUrl> linksIn(const QStringList &arguments);
// True when the links were handed to a running instance (this process should exit then).
bool forwardToRunningInstance(const QList<QUrl> &links, const QString &serverName = {});
// Listens for links from later processes; false when the socket could not be opened (logged).
bool listen(std::function<void(const QUrl &)> onLink, const QString &serverName = {});
// Writes the desktop entry that declares the scheme into the user's applications folder; a
// failure is logged, never fatal.
void installSchemeHandler(const QString &executable, const QString &applicationsDirectory = {});

} // namespace DeepLinkChannel

} // namespace kestrine
