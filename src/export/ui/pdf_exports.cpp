/*
 * Renders a roster as a full PDF or as an army summary PDF and hands the bytes to
 * saveThroughTemporaryFile, which offers the file through the platform service. It also opens the
 * summary share dialog. Category display names and core rule data come from the host, and the
 * keep-together choice from the preference store. Errors while rendering or saving are caught,
 * logged and shown in the snackbar.
 */
#include "export/ui/roster_export_service.h"

#include "export/roster_pdf.h"
#include "export/ui/army_summary_share_dialog.h"
#include "export/ui/export_file_save.h"

#include "foundation/app_snackbar.h"
#include "foundation/logging_service.h"
#include "foundation/platform_service.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/storage_core.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace kestrine {

namespace {

void showPdfFailure(const QString &logLine, const QString &barText, const std::exception &error)
{
    const QString reason = exportFailureText(error);
    LoggingService::error(logLine + reason);
    AppSnackbar::error(QStringLiteral("Export Failed"), barText + reason);
}

} // namespace

QCoro::Task<> RosterExportService::exportPdf(ArmyListPtr list)
{
    try {
        RosterPdfInputs inputs;
        inputs.displayCategories = _host->displayCategoryNames(*list);
        inputs.coreRuleNames = _host->coreRuleNames();
        inputs.coreRuleIds = _host->coreRuleIds();
        // Read on every export, so a changed preference applies to the next PDF.
        inputs.keepTogether = PreferenceStore::to().get(Prefs::pdfKeepUnitsTogether);
        const QByteArray pdf = RosterPdf::render(*list, inputs);
        const QString fileName = RosterPdf::fileNameFor(list->name, QStringLiteral(".pdf"));
        const QString extension = QStringLiteral(".pdf");
        co_await saveThroughTemporaryFile(_platformService, fileName, pdf, extension);
    } catch (const std::exception &error) {
        showPdfFailure(QStringLiteral("[ExportService] PDF export failed: "), QStringLiteral("Failed to export PDF: "), error);
    }
}

QCoro::Task<> RosterExportService::exportArmySummaryPdf(ArmyListPtr list)
{
    try {
        const ArmySummaryData data = RosterPdf::armySummaryData(*list, _host->displayCategoryNames(*list));
        const QByteArray pdf = RosterPdf::renderArmySummary(*list, data);
        // The "_summary.pdf" suffix keeps the summary's file name distinct from the full PDF's
        // ".pdf".
        const QString fileName = RosterPdf::fileNameFor(list->name, QStringLiteral("_summary.pdf"));
        const QString extension = QStringLiteral(".pdf");
        co_await saveThroughTemporaryFile(_platformService, fileName, pdf, extension);
    } catch (const std::exception &error) {
        showPdfFailure(QStringLiteral("[ExportService] Army Summary PDF export failed: "),
                       QStringLiteral("Failed to export Army Summary PDF: "), error);
    }
}

// Unlike the two exports, this catches nothing, so an error from building the summary data reaches
// whoever awaits the task.
QCoro::Task<> RosterExportService::showArmySummaryShareDialog(QWidget *context, ArmyListPtr list)
{
    const ArmySummaryData data = RosterPdf::armySummaryData(*list, _host->displayCategoryNames(*list));
    // Qualified with the namespace so the free function is called, not this member of the same
    // name.
    kestrine::showArmySummaryShareDialog(context, *list, data);
    co_return;
}

} // namespace kestrine
