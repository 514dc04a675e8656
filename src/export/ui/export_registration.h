#pragma once

#include <QList>
#include <QUrl>

namespace kestrine {

// Before the core services: the link staging service in the local stand-in's place, the link
// listener for later processes and the scheme's desktop entry.
void registerDeepLinks();
// After the core services: the export service (the export dialog's and the share payload's),
// the QR imports, then the links this process was started with.
void registerExportServices(const QList<QUrl> &startLinks);

} // namespace kestrine
