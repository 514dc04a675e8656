#include "editor/ui/list_notes_rows.h"

#include "editor/ui/counter_dialog.h"
#include "editor/ui/edit_roster_screen.h"

#include "app/app_controller.h"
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
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace kestrine {

namespace {

bool confirmRemove(QWidget *parent, const QString &title, const QString &name)
{
    QMessageBox box(QMessageBox::Question, title,
                    QStringLiteral("Are you sure you want to remove \"%1\"?").arg(name), QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *remove = box.addButton(QStringLiteral("Remove"), QMessageBox::AcceptRole);
    box.exec();
    return box.clickedButton() == remove;
}

QToolButton *menuButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(QStringLiteral("⋮"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; } QToolButton::menu-indicator { image: none; }")
                              .arg(AppColors::primaryText().name()));
    return button;
}

// The "Edit", "Duplicate" and "Remove" menu of a named note or counter row.
struct RowActions
{
    QString removeTitle;
    QString name;
    std::function<void()> edit;
    void (ArmyList::*duplicate)(const QString &);
    void (ArmyList::*remove)(const QString &);
};

QToolButton *rowMenu(EditRosterScreen &screen, QWidget *row, const RowActions &actions)
{
    auto *more = menuButton(row);
    auto *menu = new QMenu(more);
    const auto change = [&screen](void (ArmyList::*operation)(const QString &), const QString &name) {
        if (const ArmyListPtr list = screen.controller().armyList().value()) {
            ((*list).*operation)(name);
            screen.listChangedWithoutRules();
        }
    };
    menu->addAction(QStringLiteral("Edit"), row, actions.edit);
    menu->addAction(QStringLiteral("Duplicate"), row, [change, actions] { change(actions.duplicate, actions.name); });
    menu->addAction(QStringLiteral("Remove"), row, [change, actions, row] {
        if (confirmRemove(row, actions.removeTitle, actions.name))
            change(actions.remove, actions.name);
    });
    more->setMenu(menu);
    return more;
}

QWidget *noteRow(EditRosterScreen &screen, const QString &name, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("listNoteRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 4, 4);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(name, row);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(AppColors::primaryText().name()));
    texts->addWidget(title);
    if (!text.isEmpty()) {
        auto *body = new QLabel(text.section(u'\n', 0, 1), row);
        body->setWordWrap(true);
        body->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(AppColors::secondaryText().name()));
        texts->addWidget(body);
    }
    layout->addLayout(texts, 1);
    layout->addWidget(rowMenu(screen, row, {QStringLiteral("Remove Note"), name,
                                            [&screen, name, text] { showNoteEditDialog(screen, name, text); },
                                            &ArmyList::duplicateNamedNote, &ArmyList::removeNamedNote}));
    return row;
}

QWidget *counterRow(EditRosterScreen &screen, const QString &name, qint64 value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("listCounterRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 4, 4);
    auto *title = new QLabel(name, row);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(AppColors::primaryText().name()));
    layout->addWidget(title, 1);
    const auto step = [&screen, name](bool up) {
        if (const ArmyListPtr list = screen.controller().armyList().value()) {
            if (up)
                list->incrementCounter(name);
            else
                list->decrementCounter(name);
            screen.listChangedWithoutRules();
        }
    };
    auto *minus = new QToolButton(row);
    minus->setText(QStringLiteral("−"));
    minus->setObjectName(QStringLiteral("counterMinus"));
    QObject::connect(minus, &QToolButton::clicked, row, [step] { step(false); });
    auto *shown = new QLabel(QString::number(value), row);
    shown->setStyleSheet(QStringLiteral("color: %1; padding: 0 6px;").arg(AppColors::primaryText().name()));
    auto *plus = new QToolButton(row);
    plus->setText(QStringLiteral("+"));
    plus->setObjectName(QStringLiteral("counterPlus"));
    QObject::connect(plus, &QToolButton::clicked, row, [step] { step(true); });
    layout->addWidget(minus);
    layout->addWidget(shown);
    layout->addWidget(plus);
    layout->addWidget(rowMenu(screen, row, {QStringLiteral("Remove Counter"), name,
                                            [&screen, name, value] { showCounterEditDialog(screen, name, value); },
                                            &ArmyList::duplicateCounter, &ArmyList::removeCounter}));
    return row;
}

} // namespace

void appendListNotesRows(EditRosterScreen &screen, QVBoxLayout *layout, QWidget *parent)
{
    const ArmyListPtr list = screen.controller().armyList().value();
    if (!list)
        return;
    if (list->notes) {
        for (const auto &[name, text] : *list->notes)
            layout->addWidget(noteRow(screen, name, text, parent));
    }
    if (list->counters) {
        for (const auto &[name, value] : *list->counters)
            layout->addWidget(counterRow(screen, name, value, parent));
    }
}

void showNoteEditDialog(EditRosterScreen &screen, const QString &name, const QString &text)
{
    QDialog dialog(&screen);
    dialog.setWindowTitle(name.isEmpty() ? QStringLiteral("New Note") : QStringLiteral("Edit Note"));
    auto *form = new QFormLayout(&dialog);
    auto *nameField = new QLineEdit(name, &dialog);
    nameField->setMaxLength(50);
    auto *textField = new QPlainTextEdit(text, &dialog);
    form->addRow(QStringLiteral("Note Name"), nameField);
    form->addRow(QStringLiteral("Note"), textField);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (!nameField->text().trimmed().isEmpty())
            dialog.accept();
        else
            nameField->setPlaceholderText(QStringLiteral("Note name cannot be empty"));
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ArmyListPtr list = screen.controller().armyList().value();
    if (!list)
        return;
    const QString newName = nameField->text().trimmed();
    if (!name.isEmpty() && newName != name)
        list->removeNamedNote(name);
    list->setNamedNote(newName, textField->toPlainText());
    screen.listChangedWithoutRules();
}

void showCounterEditDialog(EditRosterScreen &screen, const QString &name, qint64 value)
{
    const std::optional<CounterEdit> edit = askCounter(&screen, QStringLiteral("Counter"), name, value);
    const ArmyListPtr list = screen.controller().armyList().value();
    if (!edit || !list)
        return;
    if (edit->name != name && !name.isEmpty())
        list->removeCounter(name);
    list->setCounter(edit->name, edit->value);
    screen.listChangedWithoutRules();
}

} // namespace kestrine
