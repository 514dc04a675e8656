#pragma once

#include "export/ui/qr_scanner_dialog.h"

#include "app/ui/home_integrations.h"

namespace kestrine {

// The home screen's QR import: the scanner, then the registered QR import service (registered on
// first use when missing).
class QrScanListImport final : public QrListImport
{
public:
    explicit QrScanListImport(QrFrameSourceFactory makeSource = {});

    QCoro::Task<std::shared_ptr<ArmyList>> scanSharedList() override;

private:
    QrFrameSourceFactory _makeSource;
};

} // namespace kestrine
