/*
 * Registers the link and export services in the service registry. registerDeepLinks puts one
 * LinkStagingService under both link interfaces and forwards links from later processes to it
 * through the channel. registerExportServices adds each export and QR service only when none is
 * registered yet, then hands this process's start links to the staging service.
 */
#include "export/ui/export_registration.h"

#include "export/export_settings.h"
#include "export/qr_import_service.h"
#include "export/ui/deep_link_channel.h"
#include "export/ui/deep_link_service.h"
#include "export/ui/qr_scan_list_import.h"
#include "export/ui/roster_export_service.h"

#include "app/app_controller.h"

#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QCoreApplication>

namespace kestrine {

void registerDeepLinks()
{
    auto links = std::make_shared<LinkStagingService>(ExportSettings::fromEnvironment().webDomain());
    Services::add<DeepLinkService>(links);
    Services::add<DeepLinkImports>(links);
    // A weak reference keeps the channel's listener from holding the service alive; links that
    // arrive after the registry drops it are ignored.
    std::weak_ptr<LinkStagingService> weak = links;
    DeepLinkChannel::listen([weak](const QUrl &link) {
        if (auto alive = weak.lock())
            alive->handleUri(link);
    });
    DeepLinkChannel::installSchemeHandler(QCoreApplication::applicationFilePath());
}

void registerExportServices(const QList<QUrl> &startLinks)
{
    if (!Services::has<ExportService>()) {
        auto service = std::make_shared<RosterExportService>(Services::find<AppController>());
        Services::add<ExportService>(service);
        Services::add<ShareExportService>(service);
    }
    if (!Services::has<QrImportService>())
        Services::add(std::make_shared<QrImportService>());
    if (!Services::has<QrListImport>())
        Services::add<QrListImport>(std::make_shared<QrScanListImport>());
    // The cast gives null when the registered link service is another implementation; the start
    // links are then dropped.
    auto *links = dynamic_cast<LinkStagingService *>(Services::tryFind<DeepLinkService>());
    if (!links)
        return;
    for (const QUrl &link : startLinks)
        links->handleUri(link);
}

} // namespace kestrine
