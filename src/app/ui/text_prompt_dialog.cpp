/*
 * Builds the home screen's small modal dialogs: a one-field text prompt and a yes-or-cancel
 * question. Both share the same window styling and bold heading from the two free functions. The
 * prompt never closes itself on accept; it only emits submitted, so the opener decides when to
 * close it and can call setBusy while it works. The confirm dialog ends through the standard
 * accept and reject results.
 */
#include "app/ui/text_prompt_dialog.h"

#include "uikit/app_colors.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

void styleHomeDialog(QDialog &dialog, const QString &title)
{
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    // Qt deletes the dialog once it closes, so a caller must not touch it after close.
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    dialog.setMinimumWidth(360);
    dialog.setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(AppColors::modalBackground().name()));
}

QLabel *homeDialogHeading(const QString &title)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(title);
    QFont font = label->font();
    font.setBold(true);
    // The heading is 1.2 times the label's default size, so a 10 pt font becomes 12 pt.
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

TextPromptDialog::TextPromptDialog(const QString &title, const QString &hint, const QString &text,
                                   const QString &acceptLabel, QWidget *parent)
    : QDialog(parent)
    , _field(new QLineEdit(text))
    , _busyLine(new QLabel)
    , _accept(new QPushButton(acceptLabel))
    , _acceptLabel(acceptLabel)
{
    styleHomeDialog(*this, title);
    setObjectName(QStringLiteral("textPromptDialog"));
    _field->setPlaceholderText(hint);
    _busyLine->hide();
    auto *buttons = new QDialogButtonBox;
    // Cancel is wired to reject by hand below; the button box itself is not connected to the
    // dialog.
    auto *cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // ActionRole keeps the button from accepting the dialog; clicking it only emits submitted and
    // leaves the dialog open.
    buttons->addButton(_accept, QDialogButtonBox::ActionRole);
    _accept->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Return in the field reaches the dialog, which clicks the default button: one submit per press.
    connect(_accept, &QPushButton::clicked, this, [this] { Q_EMIT submitted(_field->text()); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(homeDialogHeading(title));
    layout->addWidget(_field);
    layout->addWidget(_busyLine);
    layout->addWidget(buttons);
    // Focus plus selectAll means typing replaces the preset text at once.
    _field->setFocus();
    _field->selectAll();
}

void TextPromptDialog::setBusy(bool busy, const QString &busyText, const QString &busyLabel)
{
    _busy = busy;
    _busyLine->setText(busyText);
    // The busy line appears only when busy and given text, so setBusy(true) alone changes nothing
    // that is visible.
    _busyLine->setVisible(busy && !busyText.isEmpty());
    // Clearing busy, or passing an empty label, restores the label from construction.
    _accept->setText(busy && !busyLabel.isEmpty() ? busyLabel : _acceptLabel);
}

ConfirmDialog::ConfirmDialog(const QString &title, const QString &text, const QString &actionLabel,
                             QWidget *parent)
    : QDialog(parent)
    , _action(new QPushButton(actionLabel))
{
    styleHomeDialog(*this, title);
    setObjectName(QStringLiteral("confirmDialog"));
    auto *message = new QLabel(text);
    message->setWordWrap(true);
    auto *buttons = new QDialogButtonBox;
    _cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // AcceptRole together with the explicit connection to accept makes the action button end the
    // dialog as accepted.
    buttons->addButton(_action, QDialogButtonBox::AcceptRole);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_action, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(homeDialogHeading(title));
    layout->addWidget(message);
    layout->addWidget(buttons);
}

} // namespace kestrine
