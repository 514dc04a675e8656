/*
 * Sends a roster to outside web tools and to a share server. Each tool export builds a payload
 * (compact roster JSON or the detailed text export), encodes it with ListToolPayload and appends
 * it to a configured address prefix. It then shows a confirmation whose Open button launches the
 * address through the shared UrlOpener. A failed launch falls back to a local redirect page where
 * allowed, then to the clipboard. The share-server export instead posts both sides' JSON and opens
 * the address from the answer. Errors while building are caught per export, logged and shown in
 * the snackbar.
 */
#include "export/ui/roster_export_service.h"
#include "uikit/dialog_parent.h"

#include "export/list_tool_payload.h"
#include "games/opponent_list_store.h"
#include "export/redirect_page.h"
#include "export/ui/web_share_dialogs.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/http_client.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Character count used only as a warning threshold for the text tool's address; longer addresses
// are still opened.
constexpr int kLongArmyAssistUrl = 8000;

void logInfo(const QString &text)
{
    LoggingService::info(text);
}

// The reason from exportFailureText is appended to both the log line and the bar text, so callers
// end their prefixes with ": ".
void showFailure(const QString &logLine, const QString &barText, const std::exception &error)
{
    const QString reason = exportFailureText(error);
    LoggingService::error(logLine + reason);
    AppSnackbar::error(QStringLiteral("Export Failed"), barText + reason);
}

// Shown for five seconds once a failed launch has put the address on the clipboard.
void showUrlCopied(const QString &message)
{
    MessageBar bar;
    bar.title = QStringLiteral("URL Copied");
    bar.message = message;
    bar.duration = std::chrono::seconds(5);
    AppSnackbar::present(bar);
}

QString launchResult(bool opened)
{
    return opened ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes the redirect page and opens it; false when that failed.
bool openViaLocalRedirect(UrlOpener &opener, const QUrl &uri, const QString &tag)
{
    // Every error here, including the write failure thrown below, is logged and turned into false,
    // so the caller moves on to the clipboard.
    try {
        const QString directory = QDir::tempPath();
        // The millisecond timestamp in the file name keeps successive redirect pages apart.
        const QString path = QDir(directory).filePath(
            QStringLiteral("auspex_redirect_%1.html").arg(QDateTime::currentMSecsSinceEpoch()));
        QFile page(path);
        if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw IoError(QStringLiteral("Could not write the redirect page"));
        // The address goes into the page fully percent-encoded.
        page.write(redirectPageHtml(uri.toString(QUrl::FullyEncoded)).toUtf8());
        page.close();
        // The browser is asked to open the local page file, not the remote address.
        const bool opened = opener.openExternal(QUrl::fromLocalFile(path));
        logInfo(tag + QStringLiteral(" Local redirect launch result: ") + launchResult(opened));
        return opened;
    } catch (const std::exception &error) {
        LoggingService::error(tag + QStringLiteral(" Local redirect failed: ") + exportFailureText(error));
        return false;
    }
}

// Opens the address in the browser; when that fails, the redirect page (where allowed) or the
// clipboard.
void openExternalUrlDirect(UrlOpener &opener, const QUrl &uri, const QString &tag, bool allowLocalRedirect,
                           const QString &attemptText = QStringLiteral(" Attempting to launch URL: "),
                           const QString &failedText = QStringLiteral(" Failed to open URL: "))
{
    // A refusal from canOpen and a false from openExternal are both thrown as StateError, so one
    // catch handles every launch failure.
    try {
        logInfo(tag + attemptText + uri.toString());
        const bool can = opener.canOpen(uri);
        logInfo(tag + QStringLiteral(" Can launch URL: ") + launchResult(can));
        if (!can)
            throw StateError(QStringLiteral("Cannot launch URL"));
        const bool opened = opener.openExternal(uri);
        logInfo(tag + QStringLiteral(" Launch result (external): ") + launchResult(opened));
        if (!opened)
            throw StateError(QStringLiteral("Failed to open URL"));
    } catch (const std::exception &error) {
        const QString reason = exportFailureText(error);
        LoggingService::error(tag + failedText + reason);
        // When the redirect is allowed and opens, nothing more happens; otherwise the address goes
        // to the clipboard.
        if (allowLocalRedirect && openViaLocalRedirect(opener, uri, tag))
            return;
        try {
            opener.copyToClipboard(uri.toString());
            showUrlCopied(QStringLiteral("Export URL copied to clipboard. Please paste it in your browser."));
        } catch (const std::exception &) {
            AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Failed to open export: ") + reason);
        }
    }
}

// The confirmation before a tool opens; "Open" runs the action after closing it.
void showConfirmation(QWidget *context, const QString &title, const QString &message, std::function<void()> open)
{
    // Parented to the context's top-level window, or to the default dialog parent when there is no
    // context. WA_DeleteOnClose frees the dialog when it closes, so no caller keeps the pointer.
    auto *dialog = new QDialog(context ? context->window() : dialogParentWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("externalExportConfirmation"));
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    // Plain text so tool and list names never render as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("confirmationTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    layout->addWidget(heading);
    auto *body = new QLabel(message, dialog);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setObjectName(QStringLiteral("confirmationMessage"));
    layout->addWidget(body);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton *openButton = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    openButton->setObjectName(QStringLiteral("openButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The dialog is the connection's context object, so the action cannot run after the dialog is
    // destroyed. accept() comes first, closing the confirmation before the launch or any fallback
    // notice appears.
    QObject::connect(openButton, &QPushButton::clicked, dialog, [dialog, open] {
        dialog->accept();
        open();
    });
    layout->addWidget(buttons);
    // A fixed width of 380 pixels, with the height taken from the laid-out content.
    dialog->resize(380, dialog->sizeHint().height());
    // open() shows the dialog and returns at once; nothing here waits for the answer.
    dialog->open();
}

void showExternalExportConfirmationDialog(QPointer<QWidget> context, std::shared_ptr<UrlOpener> opener,
                                          const QString &tag, const QString &message, const QString &title,
                                          const QUrl &uri, bool allowLocalRedirect, bool dialogWasShown)
{
    // dialogWasShown says the caller had an export dialog. If that widget has since been
    // destroyed, so the QPointer is null, the address opens without asking. A null context with
    // dialogWasShown false still gets a confirmation, parented to the default window.
    if (dialogWasShown && !context) {
        LoggingService::warning(tag + QStringLiteral(" Export dialog context no longer mounted. Opening directly."));
        openExternalUrlDirect(*opener, uri, tag, allowLocalRedirect);
        return;
    }
    // The lambda keeps copies of the shared opener, the address and the tag, so they stay valid
    // until Open is pressed.
    showConfirmation(context, title, message, [opener, uri, tag, allowLocalRedirect] {
        openExternalUrlDirect(*opener, uri, tag, allowLocalRedirect);
    });
}

QString toolMessage(const QString &tool)
{
    return QStringLiteral("This will open your army list in ") + tool
        + QStringLiteral(" in your default browser. Do you want to continue?");
}

// Army Assist opening: the URL, then the URL with its payload percent-encoded, then the clipboard.
void openArmyAssistUrl(UrlOpener &opener, const QString &url, const QString &armyAssistBase)
{
    // Any throw, including a failure of both launch modes, ends in the error snackbar. The
    // clipboard is used only when canOpen refuses both the address and its alternative.
    try {
        logInfo(QStringLiteral("[ExportService] Attempting to launch URL: ") + url);
        const QUrl uri(url);
        logInfo(QStringLiteral("[ExportService] Parsed URI: ") + uri.toString());
        const bool can = opener.canOpen(uri);
        logInfo(QStringLiteral("[ExportService] Can launch URL: ") + launchResult(can));
        if (can) {
            bool opened = opener.openExternal(uri);
            logInfo(QStringLiteral("[ExportService] Launch result (external): ") + launchResult(opened));
            if (!opened) {
                logInfo(QStringLiteral("[ExportService] External launch failed, trying platform default"));
                // openDefault is the second launch mode, tried only when the external launch
                // returns false.
                opened = opener.openDefault(uri);
                logInfo(QStringLiteral("[ExportService] Launch result (platform): ") + launchResult(opened));
                if (!opened)
                    throw StateError(QStringLiteral("Failed to launch URL with both external and platform modes"));
            }
            return;
        }
        logInfo(QStringLiteral("[ExportService] canLaunchUrl returned false, trying alternative approach"));
        const QString marker = QStringLiteral("/kestrine/");
        // The payload is everything after the last "/kestrine/". With url "B/kestrine/abc" the
        // alternative is B + "/kestrine/" + the percent-encoding of "abc". Without the marker,
        // lastIndexOf gives -1 and the copy starts at index 9 (-1 + 10).
        const QString payload = url.mid(url.lastIndexOf(marker) + marker.size());
        const QUrl alternative(armyAssistBase + marker + QString::fromLatin1(QUrl::toPercentEncoding(payload)));
        logInfo(QStringLiteral("[ExportService] Alternative URL: ") + alternative.toString());
        if (opener.canOpen(alternative)) {
            // An alternative that canOpen accepts but neither mode launches throws here, so the
            // clipboard is not tried.
            if (!opener.openExternal(alternative) && !opener.openDefault(alternative))
                throw StateError(QStringLiteral("Could not launch Army Assist URL with alternative encoding"));
            return;
        }
        LoggingService::warning(QStringLiteral("[ExportService] All URL launch attempts failed, copying to clipboard"));
        opener.copyToClipboard(url);
        showUrlCopied(QStringLiteral("Army Assist URL copied to clipboard. Please paste it in your browser manually."));
    } catch (const std::exception &error) {
        const QString reason = exportFailureText(error);
        LoggingService::error(QStringLiteral("[ExportService] Failed to open Army Assist URL: ") + reason);
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to open Army Assist: ") + reason);
    }
}

void confirmArmyAssist(QPointer<QWidget> context, std::shared_ptr<UrlOpener> opener, const QString &url,
                       const QString &base)
{
    showConfirmation(context, QStringLiteral("Open Army Assist"), toolMessage(QStringLiteral("Army Assist")),
                     [opener, url, base] { openArmyAssistUrl(*opener, url, base); });
}

QString jsonFileName(const QString &listName)
{
    // Only spaces change: "My Army" gives "My_Army.json".
    QString name = listName;
    name.replace(u' ', u'_');
    return name + QStringLiteral(".json");
}

Json shareSide(const QString &fileName, const QString &contents)
{
    // The three fields each side of the share request carries; the contents are sent as UTF-8
    // text.
    return Json{{"filename", fileName}, {"contents", contents}, {"encoding", "utf8"}};
}

// The text form of an answer value, as a message or an address.
QString textOf(const Json &value)
{
    // Non-string values such as numbers or objects come back as compact JSON, so an error object
    // still yields a message.
    if (value.is_string())
        return value.get<QString>();
    return dumpCompact(value);
}

// Only web addresses from a server answer are opened.
bool isWebUrl(const QUrl &url)
{
    // The scheme is compared case-insensitively, and a host is required, so a file address or a
    // custom-scheme address from the server is rejected.
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// The versus-mode opponent saved for the list's game, or null.
QCoro::Task<ArmyListPtr> loadOpponentList(QString gameSystemId)
{
    // Reads the opponent store for the game derived from the list's game system id; store.list is
    // null when no opponent is saved.
    OpponentListStore store(OpponentListStore::gameOf(gameSystemId));
    co_await store.load();
    ArmyListPtr opponent = store.list;
    co_return opponent;
}

} // namespace

// An empty encoding counts as a compression failure and is thrown to the caller's catch. The
// confirmation always has the local redirect disabled. If the context widget is already destroyed,
// only the length log happens and nothing opens.
QCoro::Task<> RosterExportService::_exportToExternalTool(QString payload, QPointer<QWidget> context, QString toolName,
                                                         QString urlPrefix)
{
    const QString encoded = ListToolPayload::encode(payload);
    if (encoded.isEmpty())
        throw StateError(QStringLiteral("Failed to compress export data"));
    const QString url = urlPrefix + encoded;
    logInfo(QStringLiteral("[ExportService] ") + toolName + QStringLiteral(" URL length: %1").arg(url.size()));
    if (!context)
        co_return;
    showExternalExportConfirmationDialog(context, _opener, QStringLiteral("[ExportService] ") + toolName,
                                         toolMessage(toolName), QStringLiteral("Open ") + toolName, QUrl(url), false,
                                         true);
}

QCoro::Task<> RosterExportService::exportToGameDatacards(ArmyListPtr list, QWidget *context)
{
    // The three JSON tools share _exportJsonToTool and differ only in their display name and the
    // path appended to their configured base.
    return _exportJsonToTool(std::move(list), context, QStringLiteral("Game Datacards"), _settings.gameDatacards + QStringLiteral("/#/kestrine/"));
}

QCoro::Task<> RosterExportService::exportToAdeptusMinimus(ArmyListPtr list, QWidget *context)
{
    return _exportJsonToTool(std::move(list), context, QStringLiteral("Adeptus Minimus"), _settings.adeptusMinimus + QStringLiteral("/Adeptus-Minimus/#/kestrine-json/"));
}

QCoro::Task<> RosterExportService::exportToDaimonUnitCrunch(ArmyListPtr list, QWidget *context)
{
    return _exportJsonToTool(std::move(list), context, QStringLiteral("Daimon (UnitCrunch)"), _settings.daimon + QStringLiteral("/daimon/#/kestrine-json/"));
}

QCoro::Task<> RosterExportService::exportToFindMyList(ArmyListPtr list, QWidget *context)
{
    // The guard becomes null if the widget is destroyed while the text export is awaited, which
    // _exportToExternalTool then checks.
    QPointer<QWidget> guard(context);
    const QString tool = QStringLiteral("Find My List");
    try {
        const QString style = QStringLiteral("detailed");
        // Unlike the JSON tools, the payload here is the detailed text export.
        const QString text = co_await generateTextExport(list, style, true, false, false);
        const QString prefix = _settings.findMyList + QStringLiteral("/DeploymentPractice#/kestrine/");
        co_await _exportToExternalTool(text, guard, tool, prefix);
    } catch (const std::exception &error) {
        showFailure(QStringLiteral("[ExportService] Find My List export failed: "),
                    QStringLiteral("Failed to export to Find My List: "), error);
    }
}

QCoro::Task<> RosterExportService::_exportJsonToTool(ArmyListPtr list, QWidget *context, QString tool,
                                                     QString prefix)
{
    // Held as a QPointer across the await, for the same reason as in the text export above.
    QPointer<QWidget> guard(context);
    try {
        const QString payload = dumpCompact(buildRosterJson(list));
        co_await _exportToExternalTool(payload, guard, tool, prefix);
    } catch (const std::exception &error) {
        showFailure(QStringLiteral("[ExportService] ") + tool + QStringLiteral(" export failed: "),
                    QStringLiteral("Failed to export to ") + tool + QStringLiteral(": "), error);
    }
}

QCoro::Task<> RosterExportService::exportRosterJsonEncodedTest(ArmyListPtr list, QWidget *context)
{
    // Nothing is awaited here, so the guard is still set whenever a context was given.
    QPointer<QWidget> guard(context);
    try {
        const QString encoded = ListToolPayload::encode(dumpCompact(buildRosterJson(list)));
        if (encoded.isEmpty())
            throw StateError(QStringLiteral("Failed to compress JSON data"));
        const QUrl uri(_settings.war40k + QStringLiteral("/WAR_40k/#kestrine-json/") + encoded);
        // The dialog itself opens the address at once when the export dialog is gone.
        showExternalExportConfirmationDialog(guard, _opener, QStringLiteral("[ExportService] WAR 40K"),
                                             toolMessage(QStringLiteral("WAR 40K")), QStringLiteral("Open WAR 40K"), uri,
                                             false, context != nullptr);
    } catch (const std::exception &error) {
        showFailure(QStringLiteral("[ExportService] WAR 40K encoded JSON export failed: "),
                    QStringLiteral("Failed to export encoded JSON: "), error);
    }
    // The explicit co_return is what makes this function a coroutine, since it awaits nothing.
    co_return;
}

// Launches through openArmyAssistUrl's own fallbacks rather than openExternalUrlDirect. Nothing is
// shown when the context widget is gone after the text is generated.
QCoro::Task<> RosterExportService::exportToArmyAssist(ArmyListPtr list, QWidget *context)
{
    QPointer<QWidget> guard(context);
    try {
        const QString style = QStringLiteral("detailed");
        const QString text = co_await generateTextExport(list, style, false, false, false);
        logInfo(QStringLiteral("[ExportService] Input text length: %1").arg(text.size()));
        logInfo(QStringLiteral("[ExportService] Input text preview: ") + text.left(200) + QStringLiteral("..."));
        const QString encoded = ListToolPayload::encode(text);
        if (encoded.isEmpty())
            throw StateError(QStringLiteral("Failed to compress text data"));
        logInfo(QStringLiteral("[ExportService] Compressed string length: %1").arg(encoded.size()));
        logInfo(QStringLiteral("[ExportService] Compressed string preview: ") + encoded.left(100) + QStringLiteral("..."));
        const QString url = _settings.armyAssist + QStringLiteral("/kestrine/") + encoded;
        logInfo(QStringLiteral("[ExportService] Army Assist URL: ") + url);
        logInfo(QStringLiteral("[ExportService] Army Assist URL length: %1").arg(url.size()));
        // Past 8000 characters this only logs a warning; the confirmation is still offered.
        if (url.size() > kLongArmyAssistUrl)
            LoggingService::warning(
                QStringLiteral("[ExportService] Army Assist URL is very long (%1 chars), may cause issues").arg(url.size()));
        if (guard)
            confirmArmyAssist(guard, _opener, url, _settings.armyAssist);
    } catch (const std::exception &error) {
        showFailure(QStringLiteral("[ExportService] Army Assist export failed: "),
                    QStringLiteral("Failed to export to Army Assist: "), error);
    }
}

// Posts the list, plus the opponent when a non-empty one is given, to /api/share-roster on the
// share server and returns the address from the answer.
QCoro::Task<QString> RosterExportService::_createAuspexArrayShareUrl(QString json, QString fileName,
                                                                     std::optional<QString> opponentJson,
                                                                     std::optional<QString> opponentFileName)
{
    Json body = Json::object();
    body["attacker"] = shareSide(fileName, json);
    // An absent or empty opponent leaves the request with one side; a missing opponent file name
    // becomes an empty string.
    if (opponentJson && !opponentJson->isEmpty())
        body["defender"] = shareSide(opponentFileName.value_or(QString()), *opponentJson);
    // The client carries the response size limit, while the connect timeout is set on each
    // request.
    HttpClient client(QUrl(_settings.auspexArray), _settings.toolResponseLimit);
    HttpRequest request;
    request.connectTimeout = _settings.toolConnectLimit;
    request.method = "POST";
    request.target = QStringLiteral("/api/share-roster");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = dumpCompactUtf8(body);
    logInfo(QStringLiteral("[ExportService] Auspex Array share POST: ") + client.resolve(request.target).toString());
    const HttpResponse response = co_await client.send(request);
    logInfo(QStringLiteral("[ExportService] Auspex Array share response: %1 ").arg(response.status)
            + QString::fromUtf8(response.body));
    // A timeout is checked before the status, so it is reported as a timeout and not as an HTTP
    // code.
    if (response.timedOut())
        throw IoError(QStringLiteral("Auspex Array did not answer in time"));
    const std::optional<Json> parsed = response.json();
    // A body that is not a JSON object is treated as an empty object, so the lookups below find
    // nothing.
    const Json answer = parsed && parsed->is_object() ? *parsed : Json::object();
    // Outside 200–299, a non-null "error" field becomes the message: {"error":"bad"} with status
    // 400 throws "bad", and without that field it throws "HTTP 400".
    if (response.status < 200 || response.status > 299) {
        if (answer.contains("error") && !answer["error"].is_null())
            throw IoError(textOf(answer["error"]));
        throw IoError(QStringLiteral("HTTP %1").arg(response.status));
    }
    // A missing, null or empty "url" is an error even with a success status.
    const QString url = answer.contains("url") && !answer["url"].is_null() ? textOf(answer["url"]) : QString();
    if (url.isEmpty())
        throw IoError(QStringLiteral("Missing share URL from Auspex Array."));
    co_return url;
}

// Loads the saved opponent for the list's game, posts both rosters, checks that the answer is a
// web address, then asks for confirmation with the local redirect allowed.
QCoro::Task<> RosterExportService::exportToAuspexArray(ArmyListPtr list, QWidget *context)
{
    QPointer<QWidget> guard(context);
    try {
        const QString json = dumpCompact(buildRosterJson(list));
        const QString fileName = jsonFileName(list->name);
        const ArmyListPtr opponent = co_await loadOpponentList(list->gameSystemId);
        std::optional<QString> opponentJson;
        std::optional<QString> opponentFile;
        if (opponent) {
            opponentJson = dumpCompact(buildRosterJson(opponent));
            opponentFile = jsonFileName(opponent->name);
        }
        const QString answer = co_await _createAuspexArrayShareUrl(json, fileName, opponentJson, opponentFile);
        const QUrl url(answer);
        if (!isWebUrl(url))
            throw StateError(QStringLiteral("Cannot launch URL"));
        // Falls back to the default parent window when the export dialog is gone after the network
        // wait. The address opens without confirmation only when neither window exists.
        QPointer<QWidget> target = guard ? guard : QPointer<QWidget>(dialogParentWindow());
        const QString tag = QStringLiteral("[ExportService] Auspex Array");
        if (!target) {
            LoggingService::warning(
                QStringLiteral("[ExportService] Auspex Array export context unavailable, opening URL directly."));
            openExternalUrlDirect(*_opener, url, tag, false, QStringLiteral(" Attempting to launch URL directly: "),
                                  QStringLiteral(" Failed to open URL directly: "));
            co_return;
        }
        showExternalExportConfirmationDialog(target, _opener, tag, toolMessage(QStringLiteral("Auspex Array")),
                                             QStringLiteral("Open Auspex Array"), url, true, true);
    } catch (const std::exception &error) {
        showFailure(QStringLiteral("[ExportService] Auspex Array export failed: "),
                    QStringLiteral("Failed to export to Auspex Array: "), error);
    }
}

} // namespace kestrine
