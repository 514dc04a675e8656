/*
 * Builds the counter dialog as a form with a name field and a value field. On Save it checks the
 * name, reads the value and passes both to the caller's action. The action is copied out before
 * accept(), so the dialog closes before the action runs. openCounterEditDialog shows the dialog
 * window-modally and lets it delete itself on close.
 */
#include "editor/ui/counter_dialog.h"

#include "editor/ui/edit_roster_dialogs.h"

#include "foundation/text_sanitization_utils.h"
#include "uikit/app_colors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace kestrine {

CounterEditDialog::CounterEditDialog(const QString &name, qint64 value, SaveAction save, QWidget *parent)
    : QDialog(parent)
    , _save(std::move(save))
{
    setObjectName(QStringLiteral("counterEditDialog"));
    setWindowTitle(QStringLiteral("Counter"));
    styleEditorDialog(*this);
    auto *form = new QFormLayout(this);
    auto *heading = new QLabel(QStringLiteral("Counter"), this);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(AppColors::primaryText().name()));
    form->addRow(heading);
    _name = new QLineEdit(name, this);
    _name->setObjectName(QStringLiteral("counterName"));
    // The 50-character cap matches the limit that save() passes to sanitizeText.
    _name->setMaxLength(50);
    _value = new QLineEdit(QString::number(value), this);
    _value->setObjectName(QStringLiteral("counterValue"));
    _value->setPlaceholderText(QStringLiteral("0"));
    // The hint only steers on-screen keyboards, so any text can still be typed; parseValue turns
    // anything that is not a whole number into 0.
    _value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    form->addRow(QStringLiteral("Counter Name"), _name);
    form->addRow(QStringLiteral("Value"), _value);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &CounterEditDialog::save);
    _name->setFocus();
    resize(360, sizeHint().height());
}

qint64 CounterEditDialog::parseValue(const QString &text)
{
    bool ok = false;
    // toLongLong accepts an optional sign and fails on any other character or on values outside 64
    // bits, so " -12 " gives -12 while "3.5", "" and "abc" give 0.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

void CounterEditDialog::save()
{
    // The trimmed name is what gets handed on; the sanitized form only decides whether the name
    // would end up empty.
    const QString name = _name->text().trimmed();
    // A name made only of characters the roster cannot store would empty out, and a rename
    // would then drop the counter it came from.
    if (TextSanitizationUtils::sanitizeText(name, 50).isEmpty()) {
        showEntryError(QStringLiteral("Counter name cannot be empty"));
        return;
    }
    const CounterEdit edit{name, parseValue(_value->text())};
    // The save action may open another dialog; close this one first.
    const SaveAction save = _save;
    accept();
    // An empty action is skipped, so a dialog built without one just closes.
    if (save)
        save(edit);
}

CounterEditDialog *openCounterEditDialog(QWidget *parent, const QString &name, qint64 value,
                                         CounterEditDialog::SaveAction save)
{
    auto *dialog = new CounterEditDialog(name, value, std::move(save), parent);
    // WA_DeleteOnClose frees the dialog once it closes, so the returned pointer must not be used
    // after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the save action runs later from the Save button, not from here.
    dialog->open();
    return dialog;
}

} // namespace kestrine
