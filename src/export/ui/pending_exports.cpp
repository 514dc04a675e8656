/*
 * Defines four export methods as coroutines that finish at once and do nothing with their
 * arguments.
 */
#include "export/ui/roster_export_service.h"

namespace kestrine {

QCoro::Task<> RosterExportService::exportPdf(ArmyListPtr) { co_return; }
QCoro::Task<> RosterExportService::exportArmySummaryPdf(ArmyListPtr) { co_return; }
QCoro::Task<> RosterExportService::showArmySummaryShareDialog(QWidget *, ArmyListPtr) { co_return; }
QCoro::Task<> RosterExportService::exportToYellowScribe(ArmyListPtr) { co_return; }

} // namespace kestrine
