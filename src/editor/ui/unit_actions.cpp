#include "editor/ui/unit_actions.h"

#include "editor/ui/counter_dialog.h"
#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/edit_roster_screen.h"

#include "app/app_controller.h"
#include "foundation/app_snackbar.h"
#include "uikit/app_colors.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine::unit_actions {

namespace {

constexpr std::chrono::seconds kShort{2};

bool confirmReset(QWidget *parent, const QString &name)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Reset Default Configuration"),
                    QStringLiteral("Are you sure you want to reset the saved default configuration for %1?").arg(name),
                    QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *reset = box.addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    box.exec();
    return box.clickedButton() == reset;
}

void saveWithoutRules(EditRosterScreen &screen)
{
    screen.listChangedWithoutRules();
}

} // namespace

QString unitName(EditRosterScreen &screen, const Selection &unit)
{
    try {
        const auto entry = screen.controller().getSharedEntryForSelection(unit);
        if (entry && !entry->id.isEmpty())
            return entry->name;
    } catch (const std::exception &) {
    }
    return unit.name;
}

QCoro::Task<> saveUnitAsDefault(EditRosterScreen &screen, SelectionPtr unit)
{
    if (unit->id.isEmpty() || unit->entryId.isEmpty()) {
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Cannot save default: invalid selection"));
        co_return;
    }
    const QString name = unitName(screen, *unit);
    AppController &controller = screen.controller();
    co_await controller.saveUnitDefaultConfig(*unit);
    AppSnackbar::show(QStringLiteral("Default Saved"), QStringLiteral("Default configuration saved for ") + name,
                      std::nullopt, kShort);
}

QCoro::Task<> resetUnitDefault(EditRosterScreen &screen, SelectionPtr unit, std::function<bool()> confirm)
{
    if (unit->id.isEmpty() || unit->entryId.isEmpty()) {
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Cannot reset default: invalid selection"));
        co_return;
    }
    const QString name = unitName(screen, *unit);
    const QString base = unit->entryId.section(QStringLiteral("::"), -1);
    AppController &controller = screen.controller();
    if (!controller.hasUnitDefaultConfig(base)) {
        AppSnackbar::show(QStringLiteral("No Default"), QStringLiteral("No saved default configuration found for ") + name,
                          std::nullopt, kShort);
        co_return;
    }
    const bool confirmed = confirm ? confirm() : confirmReset(&screen, name);
    if (!confirmed)
        co_return;
    co_await controller.clearUnitDefaultConfig(base);
    AppSnackbar::show(QStringLiteral("Default Reset"), QStringLiteral("Default configuration reset for ") + name,
                      std::nullopt, kShort);
}

void detachUnit(EditRosterScreen &screen, Selection &unit)
{
    unit.attached.reset();
    screen.rosterChanged();
}

bool renameUnit(EditRosterScreen &screen, Selection &unit, const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return false;
    unit.rename(name);
    screen.rosterChanged();
    return true;
}

void showRenameDialog(EditRosterScreen &screen, const SelectionPtr &unit)
{
    QDialog dialog(&screen);
    dialog.setWindowTitle(QStringLiteral("Rename Selection"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *field = new QLineEdit(unit->name, &dialog);
    field->setPlaceholderText(QStringLiteral("Enter new name"));
    field->setMaxLength(50);
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (renameUnit(screen, *unit, field->text()))
            dialog.accept();
    });
    field->setFocus();
    dialog.exec();
}

void showNotesDialog(EditRosterScreen &screen, const SelectionPtr &unit)
{
    NoteDialog dialog(QStringLiteral("Notes"), unit->notes.value_or(QString()), &screen);
    dialog.editor()->setPlaceholderText(QStringLiteral("Enter notes"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    unit->setNotes(dialog.text());
    saveWithoutRules(screen);
}

void showUnitCounterEditDialog(EditRosterScreen &screen, const QString &name, qint64 value, const SelectionPtr &unit)
{
    const QString title = name.isEmpty() ? QStringLiteral("Add Counter") : QStringLiteral("Edit Counter");
    const std::optional<CounterEdit> edit = askCounter(&screen, title, name, value);
    if (!edit)
        return;
    if (!name.isEmpty() && edit->name != name)
        unit->removeCounter(name);
    unit->setCounter(edit->name, edit->value);
    saveWithoutRules(screen);
}

void showCountersDialog(EditRosterScreen &screen, const SelectionPtr &unit)
{
    auto *dialog = new QDialog(&screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Counters"));
    auto *layout = new QVBoxLayout(dialog);
    QPointer<QDialog> guard(dialog);
    if (unit->counters) {
        for (const auto &[name, value] : *unit->counters) {
            auto *row = new QHBoxLayout;
            auto *label = new QLabel(name, dialog);
            label->setStyleSheet(QStringLiteral("font-weight: bold;"));
            row->addWidget(label, 1);
            auto *minus = new QToolButton(dialog);
            minus->setText(QStringLiteral("−"));
            auto *shown = new QLabel(QString::number(value), dialog);
            auto *plus = new QToolButton(dialog);
            plus->setText(QStringLiteral("+"));
            const QString counter = name;
            QObject::connect(minus, &QToolButton::clicked, dialog, [&screen, unit, counter, shown] {
                unit->decrementCounter(counter);
                shown->setText(QString::number(unit->counters->value(counter)));
                saveWithoutRules(screen);
            });
            QObject::connect(plus, &QToolButton::clicked, dialog, [&screen, unit, counter, shown] {
                unit->incrementCounter(counter);
                shown->setText(QString::number(unit->counters->value(counter)));
                saveWithoutRules(screen);
            });
            auto *more = new QToolButton(dialog);
            more->setText(QStringLiteral("⋮"));
            more->setPopupMode(QToolButton::InstantPopup);
            auto *menu = new QMenu(more);
            menu->addAction(QStringLiteral("Edit"), dialog, [&screen, unit, counter, dialog] {
                const qint64 current = unit->counters ? unit->counters->value(counter) : 0;
                dialog->close();
                showUnitCounterEditDialog(screen, counter, current, unit);
            });
            menu->addAction(QStringLiteral("Duplicate"), dialog, [&screen, unit, counter, dialog] {
                unit->duplicateCounter(counter);
                saveWithoutRules(screen);
                dialog->close();
                showCountersDialog(screen, unit);
            });
            menu->addAction(QStringLiteral("Remove"), dialog, [&screen, unit, counter, dialog] {
                QMessageBox box(QMessageBox::Question, QStringLiteral("Remove Counter"),
                                QStringLiteral("Are you sure you want to remove \"%1\"?").arg(counter),
                                QMessageBox::NoButton, dialog);
                box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
                QPushButton *remove = box.addButton(QStringLiteral("Remove"), QMessageBox::AcceptRole);
                box.exec();
                if (box.clickedButton() != remove)
                    return;
                unit->removeCounter(counter);
                saveWithoutRules(screen);
                dialog->close();
                showCountersDialog(screen, unit);
            });
            more->setMenu(menu);
            row->addWidget(minus);
            row->addWidget(shown);
            row->addWidget(plus);
            row->addWidget(more);
            layout->addLayout(row);
        }
        layout->addSpacing(16);
    }
    auto *add = new QPushButton(QStringLiteral("Add Counter"), dialog);
    QObject::connect(add, &QPushButton::clicked, dialog, [&screen, unit, dialog] {
        dialog->close();
        showUnitCounterEditDialog(screen, QString(), 0, unit);
    });
    layout->addWidget(add);
    auto *close = new QPushButton(QStringLiteral("Close"), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close);
    dialog->open();
}

} // namespace kestrine::unit_actions
