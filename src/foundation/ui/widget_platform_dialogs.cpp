/*
 * Implements the desktop platform dialogs with Qt widgets: a read-only text dialog with a copy
 * button, a save-file dialog returned through a coroutine task, and direct clipboard writes. All
 * three use the stored parent, and the QPointer holding it turns null once that widget is
 * destroyed, so later dialogs open without a parent.
 */
#include "foundation/ui/widget_platform_dialogs.h"

#include "foundation/services.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

WidgetPlatformDialogs::WidgetPlatformDialogs(QWidget *parent)
    : _parent(parent)
{
}

void WidgetPlatformDialogs::showShareText(const QString &text)
{
    auto *dialog = new QDialog(_parent);
    // The dialog is deleted when it closes, so each call builds a fresh one and nothing needs to
    // free it afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QObject::tr("Share Content"));
    dialog->setModal(true);
    dialog->resize(560, 480);

    auto *content = new QPlainTextEdit(text, dialog);
    content->setObjectName(QStringLiteral("shareContent"));
    content->setReadOnly(true);
    content->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *buttons = new QDialogButtonBox(dialog);
    auto *copy = buttons->addButton(QObject::tr("Copy to Clipboard"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyToClipboard"));
    auto *close = buttons->addButton(QObject::tr("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    // The text is captured by value because open() returns at once and the caller's reference may
    // be gone by the time the button is clicked; with no platform service registered the click
    // does nothing.
    QObject::connect(copy, &QPushButton::clicked, dialog, [text] {
        if (auto *platform = Services::tryFind<PlatformService>())
            platform->copySharedText(text);
    });
    // Close has RejectRole, so clicking it emits rejected and reject() closes the dialog, which
    // then deletes it.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(content);
    layout->addWidget(buttons);
    dialog->open();
}

QCoro::Task<std::optional<QString>>
WidgetPlatformDialogs::askSaveFileName(QString suggestedName, QString groupLabel,
                                       QStringList extensions)
{
    // Builds the filter from the label and extensions: label "Rosters" with {"ros", "rosz"} gives
    // "Rosters (*.ros *.rosz)", and no extensions give "Rosters ()".
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    const QString filter = groupLabel + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                           + QLatin1Char(')');
    // The task has no suspension point, and the modal dialog runs its own event loop; an empty
    // path means the user cancelled and becomes nullopt.
    const QString chosen = QFileDialog::getSaveFileName(_parent, QString(), suggestedName, filter);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

void WidgetPlatformDialogs::setClipboardText(const QString &text)
{
    QApplication::clipboard()->setText(text);
}

} // namespace kestrine
