/*
 * Shares text and files on a desktop that has no share sheet. Text goes to a dialog supplied by
 * PlatformDialogs, from which it can be copied to the clipboard. shareFiles copies the first file
 * to a path the user picks in a save dialog, suggesting the source name with its extension or
 * defaultExtension. Failures are reported in a snackbar instead of thrown. A null dialogs pointer
 * makes sharing do nothing, but copySharedText still shows its snackbar.
 */
#include "foundation/platform_service.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kestrine {

namespace {

// Copies through a temporary file and a rename, so a failed copy leaves any existing target whole.
void copyFile(const QString &source, const QString &target)
{
    // The data is read in 64 KiB chunks.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw IoError(in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw IoError(out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty read counts as a failure only when the device reports an error; otherwise the
        // loop ends through atEnd.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw IoError(in.errorString());
        if (out.write(chunk) != chunk.size())
            throw IoError(out.errorString());
    }
    // Until commit the data sits in QSaveFile's temporary file, so a throw above leaves any
    // existing target untouched.
    if (!out.commit())
        throw IoError(out.errorString());
}

} // namespace

PlatformService::PlatformService(std::shared_ptr<PlatformDialogs> dialogs)
    : _dialogs(std::move(dialogs))
{}

void PlatformService::shareText(const QString &text)
{
    if (_dialogs)
        _dialogs->showShareText(text);
}

void PlatformService::copySharedText(const QString &text)
{
    if (_dialogs)
        _dialogs->setClipboardText(text);
    AppSnackbar::plain(QStringLiteral("Copied"), QStringLiteral("Content copied to clipboard"));
}

std::pair<QString, QString> PlatformService::splitFileName(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    // "/tmp/report.final.pdf" gives ("report.final", ".pdf"), while ".bashrc" and "notes" give the
    // whole name and "".
    const auto dot = fileName.lastIndexOf(u'.');
    // A leading dot marks a hidden file, not an extension.
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

QCoro::Task<> PlatformService::shareFiles(QStringList files, QString defaultExtension)
{
    if (files.isEmpty() || !_dialogs)
        co_return;
    const QString source = files.first();
    auto [name, extension] = splitFileName(source);
    LoggingService::info(QStringLiteral("File name: ") + name);
    LoggingService::info(QStringLiteral("Extension: ") + extension);
    if (extension.isEmpty()) {
        LoggingService::info(QStringLiteral("No extension detected, using default extension: ") +
                             defaultExtension);
        extension = defaultExtension;
    }
    const QString suggested = name + extension;
    LoggingService::info(QStringLiteral("File name with extension: ") + suggested);

    // The local copy of the pointer keeps the dialogs object alive across the suspension,
    // independent of the member.
    auto dialogs = _dialogs;
    // The dialog's filter takes the extension without its dot, so ".pdf" becomes "pdf".
    const QStringList allowed{extension.startsWith(u'.') ? extension.mid(1) : extension};
    const QString groupLabel = QStringLiteral("Files");
    try {
        const auto target = co_await dialogs->askSaveFileName(suggested, groupLabel, allowed);
        // A cancelled dialog copies nothing and shows no message.
        if (!target)
            co_return;
        copyFile(source, *target);
        AppSnackbar::plain(QStringLiteral("Success"), QStringLiteral("File saved successfully"));
    } catch (const std::exception &error) {
        AppSnackbar::plain(QStringLiteral("Error"),
                           QStringLiteral("Failed to save file: ") + errorText(error));
    }
}

} // namespace kestrine
