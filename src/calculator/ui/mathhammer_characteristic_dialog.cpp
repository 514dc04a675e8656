/*
 * Dialog that edits one characteristic of a weapon profile. It shows the printed value and
 * pre-fills the field from the model's current value. Save or Enter validates the trimmed text: a
 * refusal shows an error message bar and keeps the dialog open, and accepted text is processed and
 * stored in the model before the dialog closes. openCharacteristicEditor() creates it window-modal
 * and self-deleting, so callers keep no pointer.
 */
#include "calculator/ui/mathhammer_characteristic_dialog.h"

#include "calculator/mathhammer_characteristic_edits.h"
#include "calculator/mathhammer_screen_model.h"

#include "foundation/app_snackbar.h"
#include "foundation/logging_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

QLabel *plainLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so names and values are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Takes the first characteristic with the name, or "-" when the profile has none.
QString printedValue(const Profile &profile, const QString &name)
{
    for (const Characteristic &c : profile.characteristics) {
        if (c.name == name)
            return c.value;
    }
    return QStringLiteral("-");
}

} // namespace

CharacteristicEditDialog::CharacteristicEditDialog(MathhammerScreenModel &model, ProfilePtr profile, QString name,
                                                   QWidget *parent)
    : QDialog(parent), _model(&model), _profile(std::move(profile)), _name(std::move(name)), _field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("characteristicEditor"));
    setWindowTitle(QStringLiteral("Edit ") + _name);
    auto *layout = new QVBoxLayout(this);
    QLabel *title = plainLine(QStringLiteral("Edit ") + _name, this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    layout->addWidget(title);
    layout->addWidget(plainLine(QStringLiteral("Profile: ") + _profile->name, this));
    QLabel *original = plainLine(QStringLiteral("Original value: ") + printedValue(*_profile, _name), this);
    original->setObjectName(QStringLiteral("originalValue"));
    layout->addWidget(original);
    _field->setObjectName(QStringLiteral("newValue"));
    _field->setPlaceholderText(QStringLiteral("New value"));
    _field->setAccessibleName(QStringLiteral("New value"));
    // The model's current value, which can differ from the printed original shown above.
    _field->setText(characteristic_edits::editorStartText(_name, model.characteristicValue(*_profile, _name)));
    layout->addWidget(plainLine(QStringLiteral("New value"), this));
    layout->addWidget(_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelEdit"));
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("saveEdit"));
    saveButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Save and Enter share save(). Its result is ignored here, because a refusal already leaves
    // the dialog open.
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(_field, &QLineEdit::returnPressed, this, [this] { save(); });
    // Selected so that typing replaces the start text.
    _field->selectAll();
    _field->setFocus();
}

bool CharacteristicEditDialog::save()
{
    // Trimmed once, so validation and processing see the same text.
    const QString text = _field->text().trimmed();
    if (const std::optional<QString> message = characteristic_edits::validate(_name, text)) {
        AppSnackbar::error(QStringLiteral("Invalid Input"), *message);
        return false;
    }
    // The QPointer becomes null if the model is destroyed while the dialog is open. In that case,
    // or once the model is disposed, the dialog still closes and nothing is stored.
    if (_model && !_model->isDisposed())
        _model->saveCharacteristicEdit(*_profile, _name, characteristic_edits::process(_name, text));
    LoggingService::debug([] { return QStringLiteral("CLOSING DIALOG"); });
    accept();
    return true;
}

void openCharacteristicEditor(MathhammerScreenModel &model, const ProfilePtr &profile, const QString &name, QWidget *window)
{
    auto *dialog = new CharacteristicEditDialog(model, profile, name, window);
    // open() returns at once, and the dialog frees itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace kestrine
