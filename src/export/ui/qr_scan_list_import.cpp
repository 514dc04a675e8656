/*
 * Runs the QR scanner with the stored frame source factory and, when a text is scanned, imports it
 * through the registered QR import service. A cancelled or failed scan returns a null list.
 */
#include "export/ui/qr_scan_list_import.h"

#include "export/qr_import_service.h"

#include "foundation/services.h"

namespace kestrine {

namespace {

// Registers a default service on first use, so importing works even when nothing registered one
// earlier.
QrImportService &qrImportService()
{
    if (!Services::has<QrImportService>())
        Services::add(std::make_shared<QrImportService>());
    return Services::find<QrImportService>();
}

} // namespace

QrScanListImport::QrScanListImport(QrFrameSourceFactory makeSource)
    : _makeSource(std::move(makeSource))
{}

QCoro::Task<std::shared_ptr<ArmyList>> QrScanListImport::scanSharedList()
{
    // A local copy, so the coroutine does not touch this object's members after it suspends.
    const QrFrameSourceFactory makeSource = _makeSource;
    const std::optional<QString> scanned = co_await showQrScanner(makeSource);
    ArmyListPtr list;
    if (scanned) {
        ArmyListPtr imported = co_await qrImportService().importListFromQrCode(*scanned);
        list = std::move(imported);
    }
    co_return list;
}

} // namespace kestrine
