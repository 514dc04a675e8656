/*
 * Exports a list to YellowScribe and shows the code that comes back. The stored roster is
 * reshaped, written as UTF-8 into a private temporary folder, read back, and zipped as a single
 * .ros entry. The zip is then POSTed to the configured YellowScribe endpoint. The JSON answer must
 * carry a string "code"; a non-null "err", a timeout or a non-200 status becomes an IoError.
 * exportToYellowScribe catches those errors, logs them and shows them as an error snackbar; on
 * success it opens a non-blocking dialog where the code can be shared or copied.
 */
#include "export/ui/roster_export_service.h"
#include "uikit/dialog_parent.h"

#include "export/roster_archive.h"
#include "export/roster_json.h"
#include "export/ui/web_share_dialogs.h"
#include "export/yellowscribe_reshape.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/http_client.h"
#include "foundation/logging_service.h"
#include "foundation/platform_service.h"
#include "foundation/storage_core.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Throws IoError naming only the file, not its full path, when the file cannot be opened; the
// content is decoded as UTF-8.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Could not read ") + QFileInfo(path).fileName());
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // Fails both when opening fails and when write() reports an error, and truncates any earlier
    // content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw IoError(QStringLiteral("Could not write ") + QFileInfo(path).fileName());
}

void showCodeDialog(const QString &code, PlatformService *platform)
{
    // Deletes itself when closed and opens without blocking, so showCodeDialog returns as soon as
    // the dialog is on screen.
    auto *dialog = new QDialog(dialogParentWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("yellowScribeCodeDialog"));
    dialog->setWindowTitle(QStringLiteral("YellowScribe Code"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("YellowScribe Code"), dialog);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    layout->addWidget(title);
    auto *codeLabel = new QLabel(code, dialog);
    codeLabel->setObjectName(QStringLiteral("yellowScribeCode"));
    codeLabel->setTextFormat(Qt::PlainText);
    codeLabel->setAlignment(Qt::AlignCenter);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(28);
    mono.setBold(true);
    codeLabel->setFont(mono);
    codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(codeLabel);
    auto *row = new QHBoxLayout;
    auto *share = new QToolButton(dialog);
    share->setObjectName(QStringLiteral("shareCode"));
    share->setText(QStringLiteral("Share"));
    auto *copy = new QToolButton(dialog);
    copy->setObjectName(QStringLiteral("copyCode"));
    copy->setText(QStringLiteral("Copy"));
    // The platform pointer is captured raw, so the service must outlive the dialog.
    QObject::connect(share, &QToolButton::clicked, dialog, [platform, code] { platform->shareText(code); });
    QObject::connect(copy, &QToolButton::clicked, dialog, [code] {
        QApplication::clipboard()->setText(code);
        AppSnackbar::show(QStringLiteral("Copied"), QStringLiteral("Code copied to clipboard"));
    });
    // Stretches on both sides and between the buttons center Share and Copy and space them evenly.
    row->addStretch();
    row->addWidget(share);
    row->addStretch();
    row->addWidget(copy);
    row->addStretch();
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(320, dialog->sizeHint().height());
    dialog->open();
}

} // namespace

QCoro::Task<QString> RosterExportService::_generateYellowScribeCode(ArmyListPtr list)
{
    // The list's stored roster path is awaited first; its XML is the source for reshaping, not the
    // in-memory list.
    const QString stored = co_await _storedRosterPath(list);
    const QString baseName = sanitizeFilename(list->name);
    const QString reshaped = reshapeRosterForYellowScribe(readText(stored), _host->displayCategoryNames(*list));
    const QString directory = co_await getExistingTemporaryDirectory();
    // A folder of this export's own: another running instance may export a list of the same name.
    QTemporaryDir folder(QDir(directory).filePath(QStringLiteral("kestrine-export-XXXXXX")));
    if (!folder.isValid())
        throw IoError(QStringLiteral("Cannot create a temporary folder in %1").arg(directory));
    const QString temporary = folder.filePath(baseName + QStringLiteral("_modified.xml"));
    writeText(temporary, reshaped);
    LoggingService::info(QStringLiteral("Created modified temp file: ") + temporary);
    const QString xml = readText(temporary);
    QFile::remove(temporary);
    // The zip entry is named .ros while the upload query names the file .rosz.
    const QByteArray zip = zipSingleEntry(baseName + QStringLiteral(".ros"), xml.toUtf8());

    HttpClient client(QUrl(_settings.yellowScribe), _settings.toolResponseLimit);
    HttpRequest request;
    request.connectTimeout = _settings.toolConnectLimit;
    request.method = "POST";
    request.target = QStringLiteral("/makeArmyAndReturnCode?filename=")
        + QString::fromLatin1(QUrl::toPercentEncoding(baseName + QStringLiteral(".rosz")));
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.body = zip;
    const HttpResponse response = co_await client.send(request);
    // A timeout is checked before the status, since a timed-out response carries no meaningful
    // status or body.
    if (response.timedOut())
        throw IoError(QStringLiteral("YellowScribe did not answer in time"));
    const QString body = QString::fromUtf8(response.body);
    // The raw response body goes into both the log and the error text, so the server's own message
    // reaches the user.
    if (response.status != 200) {
        LoggingService::error(QStringLiteral("YellowScribe API error: ") + body);
        throw IoError(QStringLiteral("Failed to upload roster: ") + body);
    }
    const Json answer = parseJson(response.body);
    // Any non-null "err" ends the export: a string is used as it is, and other JSON is dumped
    // compactly as the message.
    if (answer.is_object() && answer.contains("err") && !answer["err"].is_null())
        throw IoError(answer["err"].is_string() ? answer["err"].get<QString>() : dumpCompact(answer["err"]));
    if (!answer.is_object() || !answer.contains("code") || !answer["code"].is_string())
        throw IoError(QStringLiteral("YellowScribe answered without a code"));
    QString code = answer["code"].get<QString>();
    co_return code;
}

QCoro::Task<> RosterExportService::exportToYellowScribe(ArmyListPtr list)
{
    // Only std::exception-derived errors are caught here; exportFailureText turns them into the
    // reason text for the log and the snackbar.
    try {
        const QString code = co_await _generateYellowScribeCode(list);
        showCodeDialog(code, _platformService);
    } catch (const std::exception &error) {
        const QString reason = exportFailureText(error);
        LoggingService::error(QStringLiteral("[ExportService] YellowScribe export failed: ") + reason);
        AppSnackbar::error(QStringLiteral("Export Failed"), QStringLiteral("Failed to export to YellowScribe: ") + reason);
    }
}

} // namespace kestrine
