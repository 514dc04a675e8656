#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// The desktop's dialogs and clipboard as the sharing code needs them; the window side implements
// them.
class PlatformDialogs
{
public:
    virtual ~PlatformDialogs() = default;

    // Opens the modal "Share Content" dialog showing text, with "Copy to Clipboard" (which calls
    // PlatformService::copySharedText and keeps the dialog open) and "Close"; returns at once.
    virtual void showShareText(const QString &text) = 0;
    // The save-as dialog with one file-type group; the chosen path, or absent when cancelled.
    // Throws when the dialog cannot be shown.
    virtual QCoro::Task<std::optional<QString>>
    askSaveFileName(QString suggestedName, QString groupLabel, QStringList extensions) = 0;
    virtual void setClipboardText(const QString &text) = 0;
};

// Sharing a text or files. Linux has no share sheet: a text is shown in a dialog from which it can
// be copied, and a file is offered for saving. Never fails its caller; a failed save is reported
// in a message bar.
class PlatformService final
{
public:
    explicit PlatformService(std::shared_ptr<PlatformDialogs> dialogs);

    void shareText(const QString &text);
    // Offers the first file for saving; a file without extension gets defaultExtension.
    QCoro::Task<> shareFiles(QStringList files, QString defaultExtension = QStringLiteral(".pdf"));
    // The share dialog's copy action.
    void copySharedText(const QString &text);

    // The name without extension and the extension with its dot ("" when there is none).
    static std::pair<QString, QString> splitFileName(const QString &path);

private:
    std::shared_ptr<PlatformDialogs> _dialogs;
};

} // namespace kestrine
