/*
 * Shows a modal confirmation for freezing or unfreezing a list, taking the title, text and action
 * word from ListFreezeService for the current state. confirmToggle opens a self-deleting dialog.
 * The action button runs toggle, which closes the dialog and then asks the service to flip the
 * state, calling onChanged when the asynchronous change succeeds.
 */
#include "gamedata/ui/list_freeze_dialog.h"

#include "gamedata/list_freeze_service.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

ListFreezeDialog::ListFreezeDialog(bool isFrozen, QString listId, const QString &listName,
                                   std::function<void()> onChanged, QWidget *parent)
    : QDialog(parent)
    , _isFrozen(isFrozen)
    , _listId(std::move(listId))
    , _onChanged(std::move(onChanged))
{
    setWindowTitle(ListFreezeService::dialogTitle(isFrozen));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(ListFreezeService::dialogTitle(isFrozen), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *text = new QLabel(ListFreezeService::dialogText(isFrozen, listName), this);
    text->setWordWrap(true);
    // Plain text keeps markup characters in the list name from being rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);

    auto *buttons = new QDialogButtonBox(this);
    _cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    _action =
        buttons->addButton(ListFreezeService::actionWord(isFrozen), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);

    // Cancel only rejects; the service is never called.
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_action, &QPushButton::clicked, this, [this] { toggle(); });
}

ListFreezeDialog *ListFreezeDialog::confirmToggle(bool isFrozen, const QString &listId,
                                                  const QString &listName,
                                                  std::function<void()> onChanged, QWidget *parent)
{
    auto *dialog = new ListFreezeDialog(isFrozen, listId, listName, std::move(onChanged), parent);
    // open() returns at once, and the dialog frees itself on close, so the returned pointer is
    // valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void ListFreezeDialog::toggle()
{
    // The dialog is gone before the change finishes, so the callback lives on its own.
    QObject *context =
        parentWidget() ? static_cast<QObject *>(parentWidget()) : QCoreApplication::instance();
    // The callback, id and target state are copied before accept(), because accept() closes the
    // dialog, which then deletes itself.
    auto onChanged = _onChanged;
    const QString listId = _listId;
    const bool frozen = !_isFrozen;
    accept();
    auto task = ListFreezeService::setFrozen(listId, frozen);
    QCoro::connect(std::move(task), context, [onChanged](bool changed) {
        // onChanged runs only when the service reports a change and a callback was given.
        if (changed && onChanged)
            onChanged();
    });
}

} // namespace kestrine
