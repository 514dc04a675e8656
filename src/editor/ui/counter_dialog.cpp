#include "editor/ui/counter_dialog.h"

#include "uikit/app_colors.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace kestrine {

std::optional<CounterEdit> askCounter(QWidget *parent, const QString &title, const QString &name,
                                      qint64 value)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *form = new QFormLayout(&dialog);
    auto *nameField = new QLineEdit(name, &dialog);
    nameField->setMaxLength(50);
    auto *valueField = new QLineEdit(QString::number(value), &dialog);
    valueField->setPlaceholderText(QStringLiteral("0"));
    form->addRow(QStringLiteral("Counter Name"), nameField);
    form->addRow(QStringLiteral("Value"), valueField);
    auto *error = new QLabel(&dialog);
    error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::errorText().name()));
    form->addRow(error);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (nameField->text().trimmed().isEmpty())
            error->setText(QStringLiteral("Counter name cannot be empty"));
        else
            dialog.accept();
    });
    nameField->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    bool ok = false;
    const qint64 entered = valueField->text().trimmed().toLongLong(&ok);
    return CounterEdit{nameField->text().trimmed(), ok ? entered : 0};
}

} // namespace kestrine
