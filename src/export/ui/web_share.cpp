/*
 * Implements the web-sharing side of RosterExportService. It uploads a list as a shared list
 * through the account service and returns the link either without a time limit or within ten
 * seconds. It also runs the interactive flow: an offline check, a health request to the configured
 * API base, a loading dialog, the upload, and a QR code PNG written to the temporary directory.
 * The flow ends in a dialog that offers the link and the QR file. generateWebLink logs failures
 * and rethrows them, while interactiveListLink and the dialog flow turn failures into none or into
 * dialogs and snackbars.
 */
#include "export/ui/roster_export_service.h"
#include "uikit/dialog_parent.h"

#include "export/qr_render.h"
#include "export/ui/web_share_dialogs.h"

#include "app/stack_trace.h"
#include "app/time_limit.h"
#include "cloud/firebase_account_service.h"
#include "shell/navigation_service.h"

#include "gamedata/roster_xml.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/connectivity_utils.h"
#include "foundation/errors.h"
#include "foundation/homebrew_names.h"
#include "foundation/http_client.h"
#include "foundation/logging_service.h"
#include "foundation/platform_service.h"
#include "foundation/storage_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>

namespace kestrine {

namespace {

// This is the limit on the whole upload in interactiveListLink; the health request has its own
// shorter limit.
constexpr std::chrono::seconds kLinkTimeLimit{10};
constexpr std::chrono::seconds kHealthTimeLimit{5};

QString qrFileName(const QString &listId)
{
    // A safe id is used as is, so abc gives qr_abc.png. Any other id is replaced by the first 16
    // hex digits of its SHA-256, so the file stays in the temporary directory and the same id
    // always maps to the same name.
    if (isSafePathSegment(listId))
        return QStringLiteral("qr_") + listId + QStringLiteral(".png");
    const QByteArray digest = QCryptographicHash::hash(listId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("qr_") + QString::fromLatin1(digest.left(16)) + QStringLiteral(".png");
}

// GET /health on the maker's API server; throws when it is not answered with 200 in time.
QCoro::Task<> checkShareService(QString apiBase)
{
    LoggingService::debug([] { return QStringLiteral("[ExportService] Testing share service endpoint connectivity..."); });
    // The client waits at most five seconds. A timeout and a non-200 answer such as 503 throw
    // different messages, and the caller treats both alike.
    HttpClient client(QUrl(apiBase), kHealthTimeLimit);
    HttpRequest request;
    request.target = QStringLiteral("/health");
    request.headers = {{"User-Agent", "Kestrine/1.0"}};
    const HttpResponse response = co_await client.send(request);
    if (response.timedOut())
        throw IoError(QStringLiteral("Share service connectivity test timed out"));
    if (response.status != 200)
        throw IoError(QStringLiteral("Share service endpoint not reachable"));
    LoggingService::debug([] { return QStringLiteral("[ExportService] Share service endpoint is reachable"); });
}

void showShareFailed(const QString &reason)
{
    MessageBar bar;
    bar.style = MessageBar::Style::Error;
    bar.title = QStringLiteral("Share Failed");
    bar.message = QStringLiteral("Failed to generate shareable content: ") + reason;
    // Error bars from this flow stay for five seconds.
    bar.duration = std::chrono::seconds(5);
    AppSnackbar::present(bar);
}

QCoro::Task<> shareQrFile(PlatformService *platform, QString path)
{
    const QStringList files{path};
    const QString extension = QStringLiteral(".png");
    // The single QR file is handed to the platform's file share with its .png extension.
    co_await platform->shareFiles(files, extension);
}

// Outside the coroutines: their bodies may hold no capturing lambdas.
void logDebugText(const QString &text)
{
    // The lambda captures a copy of the text, so it stays valid however late the logger evaluates
    // it.
    LoggingService::debug([text] { return text; });
}

void openShareLinkDialog(const QString &displayName, const QString &link, const QByteArray &png,
                         PlatformService *platform, const QString &path)
{
    // The first callback starts sharing the QR file in the background; the second deletes that
    // file from disk.
    auto *dialog = new ShareLinkDialog(
        displayName, link, png,
        [platform, path] { startInBackground(shareQrFile(platform, path), QStringLiteral("ExportService")); },
        [path] { QFile::remove(path); }, dialogParentWindow());
    // open() returns at once, and the dialog deletes itself when closed, so nothing here keeps it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

QCoro::Task<QString> RosterExportService::_uploadShare(ArmyListPtr list)
{
    // The account service is fetched first, so a missing service throws before any XML or share is
    // built.
    FirebaseAccountService &account = _getFirebaseService();
    // The upload uses XML generated from the in-memory list, unlike the .rosz export, which reads
    // the stored file.
    const QString xml = ArmyListParser::generateXml(*list);
    SharedArmyList share = co_await SharedArmyList::fromArmyList(list, xml);
    QString link = co_await account.createSharedList(std::move(share));
    co_return link;
}

QCoro::Task<QString> RosterExportService::generateWebLink(ArmyListPtr list)
{
    logDebugText(QStringLiteral("Generating web link for army list: ") + list->name);
    QString link;
    try {
        link = co_await _uploadShare(list);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[ExportService] Error generating web link: ") + exportFailureText(error));
        // The error is logged and then rethrown unchanged, so callers decide how to report it.
        throw;
    }
    LoggingService::info(QStringLiteral("[ExportService] Web link generated successfully"));
    co_return link;
}

QCoro::Task<std::optional<QString>> RosterExportService::interactiveListLink(ArmyListPtr list)
{
    try {
        // The context lives in this coroutine frame until the timed wait below has finished.
        QObject context;
        QCoro::Task<QString> upload = generateWebLink(list);
        const std::chrono::milliseconds limit = kLinkTimeLimit;
        std::optional<QString> link = co_await withinTimeLimit(std::move(upload), limit, &context);
        // A timeout gives none and is logged twice. An exception is caught below, and the caller
        // also gets none.
        if (!link) {
            LoggingService::warning(QStringLiteral("[ExportService] Web link generation timed out during WTC export"));
            LoggingService::warning(
                QStringLiteral("[ExportService] Web link generation timed out for WTC export, continuing without link"));
        }
        co_return link;
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ExportService] Failed to generate interactive list link for WTC export: ")
                                + exportFailureText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<> RosterExportService::showWebSharingDialog(ArmyListPtr list)
{
    LoggingService::info(QStringLiteral("[ExportService] Starting web sharing process for army list: ") + list->name);
    logDebugText(QStringLiteral("[ExportService] Army list details - ID: %1, Game System: %2")
                     .arg(list->id, list->gameSystemName));
    co_await _generateAndShowWebShare(list);
}

QCoro::Task<> RosterExportService::_generateAndShowWebShare(ArmyListPtr list)
{
    LoggingService::info(QStringLiteral("[ExportService] Performing web sharing for army list: ") + list->name);
    // When offline, the flow stops with a notice before any request or upload.
    const bool offline = co_await ConnectivityUtils::isOffline();
    if (offline) {
        showNoticeDialog(QStringLiteral("No Internet Connection"),
                         QStringLiteral("Web sharing requires an internet connection. Please connect to the internet and try again."));
        co_return;
    }
    // A failed health check shows a notice dialog, not the error snackbar, and nothing is
    // uploaded.
    try {
        const QString apiBase = _settings.apiBase;
        co_await checkShareService(apiBase);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[ExportService] Share service connectivity test failed: ")
                                + exportFailureText(error));
        showNoticeDialog(QStringLiteral("Connection Issue"),
                         QStringLiteral("Unable to connect to web sharing services. Please check your internet connection and try again."));
        co_return;
    }

    const QString displayName = homebrewListDisplayName(list->name, list->catalogue);
    // The QPointer turns null if the self-deleting dialog is closed while the upload is awaited,
    // hence the checks before each close.
    QPointer<ShareLoadingDialog> loading = new ShareLoadingDialog(displayName, dialogParentWindow());
    loading->setAttribute(Qt::WA_DeleteOnClose);
    loading->open();
    // Every failure after the loading dialog opens, whether in the upload, the QR render, the
    // directory lookup or the write, ends here as text for the report below.
    std::optional<QString> failure;
    try {
        QString link;
        try {
            link = co_await _uploadShare(list);
        } catch (const std::exception &error) {
            // Upload failures are logged here with a stack trace and then logged again, with the
            // full flow's message, after the rethrow.
            LoggingService::error(QStringLiteral("[ExportService] Error in createSharedList: ") + exportFailureText(error),
                                  std::nullopt, currentStackTrace());
            throw;
        }
        LoggingService::info(QStringLiteral("[ExportService] Web link generated successfully"));
        // The loading dialog closes as soon as the link exists, before the QR file is written.
        if (loading)
            loading->close();
        const QByteArray png = renderQrPng(link);
        const QString directory = co_await getExistingTemporaryDirectory();
        const QString path = QDir(directory).filePath(qrFileName(list->id));
        // The PNG is written to disk before the dialog opens, so the dialog's share callback finds
        // the file.
        co_await writeBytesAtomic(path, png);
        openShareLinkDialog(displayName, link, png, _platformService, path);
    } catch (const std::exception &error) {
        failure = exportFailureText(error);
    }
    if (failure) {
        LoggingService::error(QStringLiteral("[ExportService] Error during sharing process: ") + *failure, std::nullopt,
                              currentStackTrace());
        if (loading)
            loading->close();
        NavigationService::closeDialog();
        showShareFailed(*failure);
    }
}

} // namespace kestrine
