/*
 * Builds the roster editor's rows for named notes and counters, along with the dialogs that edit
 * them. appendListNotesRows reads the controller's current list and adds one NoteRow per note and
 * one counterRow per counter. Both kinds go through wireRow, which gives the row the same tap,
 * menu, copy swipe and remove swipe, driven by a RowActions bundle. Each change reads the list
 * from the controller when it runs, applies an ArmyList member, then calls row_edits::listEdited
 * on the screen. The removal and edit paths check a QPointer to the screen after their dialog or
 * confirmation returns.
 */
#include "editor/ui/list_notes_rows.h"

#include "editor/ui/counted_text_edit.h"
#include "editor/ui/counter_dialog.h"
#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/row_edits.h"
#include "editor/ui/swipe_row.h"

#include "app/app_controller.h"
#include "foundation/text_sanitization_utils.h"
#include "uikit/app_colors.h"

#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Uses #AARRGGBB hex, so a colour's alpha survives in style sheets.
QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// Text cut to a number of lines, the last one ending in an ellipsis when the text goes on.
class ElidedText final : public QWidget
{
public:
    // The height-for-width policy lets layouts ask heightForWidth, so the row's height follows how
    // the text wraps at its current width.
    ElidedText(QString text, int maxLines, QWidget *parent)
        : QWidget(parent)
        , _text(std::move(text))
        , _maxLines(maxLines)
    {
        setObjectName(QStringLiteral("elidedText"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    [[nodiscard]] QString text() const { return _text; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // The height is the number of lines that lines() produces for this width, times the font's
    // line spacing.
    [[nodiscard]] int heightForWidth(int width) const override { return static_cast<int>(lines(width).size()) * fontMetrics().lineSpacing(); }
    // Uses a nominal width of 200 pixels, since a size hint has no real width to wrap at.
    [[nodiscard]] QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }

protected:
    // The first baseline is at the ascent, and each further line is one line spacing lower, which
    // matches the height reported by heightForWidth.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        int y = fontMetrics().ascent();
        for (const QString &line : lines(width())) {
            painter.drawText(0, y, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    // Returns an empty list for a width of zero or less. A _maxLines of zero or less never matches
    // lineCount, so in that case every wrapped line is kept.
    [[nodiscard]] QStringList lines(int width) const
    {
        QStringList result;
        if (width <= 0)
            return result;
        const QFontMetrics metrics = fontMetrics();
        QString flat = _text;
        // Newlines become QChar::LineSeparator, so QTextLayout breaks lines there while flat keeps
        // the same length and the line offsets still index into it.
        flat.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(flat, font());
        QTextOption option;
        // Words longer than the width may be broken anywhere instead of overflowing.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lineCount = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lineCount;
            const QString piece = flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
            if (lineCount == _maxLines) {
                const QString rest = flat.mid(line.textStart());
                // This is true when the current line ends before the end of the text.
                const bool more = line.textStart() + line.textLength() < flat.size();
                QString last = rest.section(QChar::LineSeparator, 0, 0);
                if (more)
                    last += QStringLiteral("…");
                result << metrics.elidedText(last, Qt::ElideRight, width);
                break;
            }
            result << piece;
        }
        layout.endLayout();
        return result;
    }

    QString _text;
    int _maxLines;
};

// A borderless "⋮" button that opens its menu on press; the default menu arrow is hidden.
QToolButton *menuButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("rowMenuButton"));
    button->setText(QStringLiteral("⋮"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; } QToolButton::menu-indicator { image: none; }")
                              .arg(css(AppColors::primaryText())));
    return button;
}

// What a named note or counter row does.
struct RowActions
{
    // The title of the removal confirmation, such as "Remove Note".
    QString removeTitle;
    QString name;
    std::function<void()> edit;
    // ArmyList members that changeList calls with name.
    void (ArmyList::*duplicate)(const QString &);
    void (ArmyList::*remove)(const QString &);
};

// Does nothing when no list is current. Otherwise it applies the member to the current list and
// reports the edit, so the screen reflects the change.
void changeList(EditRosterScreen &screen, void (ArmyList::*operation)(const QString &), const QString &name)
{
    if (const ArmyListPtr list = screen.controller().armyList().value()) {
        ((*list).*operation)(name);
        row_edits::listEdited(screen);
    }
}

// The guard is checked only after the confirmation returns true, so the removal is skipped if the
// screen was destroyed in the meantime.
void askAndRemove(EditRosterScreen &screen, QWidget *parent, const RowActions &actions)
{
    QPointer<EditRosterScreen> guard(&screen);
    if (confirmRemoval(parent, actions.removeTitle, actions.name) && guard)
        changeList(*guard, actions.remove, actions.name);
}

// Sets up the shared parts of a note or counter row: tap, menu, swipes and keys.
void wireRow(EditRosterScreen &screen, SwipeRow *row, QHBoxLayout *layout, const RowActions &actions)
{
    // Borderless, but a focused row shows an outline; the surface covers the strip behind it.
    row->surface()->setStyleSheet(QStringLiteral("#swipeSurface { background: %1; border: 1px solid transparent; border-radius: 6px; }"
                                                 " #swipeSurface[rowFocus=\"true\"] { border-color: %2; }")
                                      .arg(css(AppColors::cardBackground()), css(AppColors::primaryText())));
    // The menu is owned by its button, and each action uses the row as its context, so the actions
    // stop once the row is destroyed. The data tags "edit", "duplicate" and "remove" identify the
    // actions independently of their text.
    auto *more = menuButton(row->surface());
    auto *menu = new QMenu(more);
    styleEditorMenu(*menu);
    EditRosterScreen *target = &screen;
    menu->addAction(QStringLiteral("Edit"), row, actions.edit)->setData(QStringLiteral("edit"));
    menu->addAction(QStringLiteral("Duplicate"), row, [target, actions] {
        changeList(*target, actions.duplicate, actions.name);
    })->setData(QStringLiteral("duplicate"));
    menu->addAction(QStringLiteral("Remove"), row, [target, actions, row] {
        askAndRemove(*target, row, actions);
    })->setData(QStringLiteral("remove"));
    more->setMenu(menu);
    layout->addWidget(more, 0, Qt::AlignTop);
    // A tap edits, the copy swipe duplicates, and the remove swipe asks for confirmation first,
    // matching the menu's three actions.
    row->setTapAction(actions.edit);
    row->setCopyAction([target, actions] { changeList(*target, actions.duplicate, actions.name); });
    row->setRemoveAction([target, actions, row] { askAndRemove(*target, row, actions); });
}

QLabel *boldName(const QString &name, QWidget *parent)
{
    auto *title = new QLabel(name, parent);
    title->setObjectName(QStringLiteral("rowName"));
    title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; color: %1;").arg(css(AppColors::primaryText())));
    return title;
}

// A note row follows the "swipe to copy" preference for its drag to the end.
class NoteRow final : public SwipeRow
{
public:
    // The body appears only for non-empty text and is limited to two lines. ElidedText paints with
    // the WindowText palette colour, so the secondary colour is set through the palette. The edit
    // action reopens the dialog with the name and text this row was built with.
    NoteRow(EditRosterScreen &screen, const QString &name, const QString &text, QWidget *parent)
        : SwipeRow(parent)
    {
        setObjectName(QStringLiteral("listNoteRow"));
        auto *layout = new QHBoxLayout(surface());
        layout->setContentsMargins(10, 4, 4, 4);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(boldName(name, surface()));
        if (!text.isEmpty()) {
            auto *body = new ElidedText(text, 2, surface());
            QPalette palette = body->palette();
            palette.setColor(QPalette::WindowText, AppColors::secondaryText());
            body->setPalette(palette);
            QFont font = body->font();
            font.setPixelSize(12);
            body->setFont(font);
            texts->addWidget(body);
        }
        layout->addLayout(texts, 1);
        EditRosterScreen *target = &screen;
        wireRow(screen, this, layout,
                {QStringLiteral("Remove Note"), name, [target, name, text] { showNoteEditDialog(*target, name, text); },
                 &ArmyList::duplicateNamedNote, &ArmyList::removeNamedNote});
        // Keeping the subscription as a member ties it to the row's lifetime. The current value is
        // also applied directly, so the row is correct from the start.
        _swipeToCopy = screen.controller().swipeToCopyEnabled().subscribe(this, [this](bool on) { setCopySwipeAllowed(on); });
        setCopySwipeAllowed(screen.controller().swipeToCopyEnabled().value());
    }

private:
    RxSubscription _swipeToCopy;
};

// The row shows minus, value and plus; its edit action opens the counter dialog with the value
// this row was built with.
SwipeRow *counterRow(EditRosterScreen &screen, const QString &name, qint64 value, QWidget *parent)
{
    auto *row = new SwipeRow(parent);
    row->setObjectName(QStringLiteral("listCounterRow"));
    auto *layout = new QHBoxLayout(row->surface());
    layout->setContentsMargins(10, 4, 4, 4);
    layout->addWidget(boldName(name, row->surface()), 1);
    EditRosterScreen *target = &screen;
    // step captures the name rather than the list, so each press acts on whichever list is current
    // at that moment, and reports the edit.
    const auto step = [target, name](bool up) {
        if (const ArmyListPtr list = target->controller().armyList().value()) {
            if (up)
                list->incrementCounter(name);
            else
                list->decrementCounter(name);
            row_edits::listEdited(*target);
        }
    };
    const QString buttonStyle = QStringLiteral("QToolButton { color: %1; font-size: 16px; }").arg(css(AppColors::primaryText()));
    auto *minus = new QToolButton(row->surface());
    minus->setText(QStringLiteral("−"));
    minus->setObjectName(QStringLiteral("counterMinus"));
    minus->setAutoRaise(true);
    minus->setStyleSheet(buttonStyle);
    QObject::connect(minus, &QToolButton::clicked, row, [step] { step(false); });
    auto *shown = new QLabel(QString::number(value), row->surface());
    shown->setObjectName(QStringLiteral("counterValue"));
    shown->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; padding: 0 6px;").arg(css(AppColors::primaryText())));
    auto *plus = new QToolButton(row->surface());
    plus->setText(QStringLiteral("+"));
    plus->setObjectName(QStringLiteral("counterPlus"));
    plus->setAutoRaise(true);
    plus->setStyleSheet(buttonStyle);
    QObject::connect(plus, &QToolButton::clicked, row, [step] { step(true); });
    layout->addWidget(minus);
    layout->addWidget(shown);
    layout->addWidget(plus);
    wireRow(screen, row, layout,
            {QStringLiteral("Remove Counter"), name, [target, name, value] { showCounterEditDialog(*target, name, value); },
             &ArmyList::duplicateCounter, &ArmyList::removeCounter});
    return row;
}

} // namespace

// Adds nothing when there is no current list, and skips notes or counters that are unset. Notes
// come first, then counters, each in its container's own iteration order.
void appendListNotesRows(EditRosterScreen &screen, QVBoxLayout *layout, QWidget *parent)
{
    const ArmyListPtr list = screen.controller().armyList().value();
    if (!list)
        return;
    if (list->notes) {
        for (const auto &[name, text] : *list->notes)
            layout->addWidget(new NoteRow(screen, name, text, parent));
    }
    if (list->counters) {
        for (const auto &[name, value] : *list->counters)
            layout->addWidget(counterRow(screen, name, value, parent));
    }
}

// The name is limited to 50 characters and the content editor to 1000. The dialog is parented to
// the screen and freed when it closes, and it is returned to the caller after opening.
QDialog *showNoteEditDialog(EditRosterScreen &screen, const QString &name, const QString &text)
{
    auto *dialog = new QDialog(&screen);
    dialog->setObjectName(QStringLiteral("noteEditDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Notes"));
    styleEditorDialog(*dialog);
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(QStringLiteral("Notes"), dialog);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
    layout->addWidget(heading);
    auto *form = new QFormLayout;
    auto *nameField = new QLineEdit(name, dialog);
    nameField->setObjectName(QStringLiteral("noteName"));
    nameField->setMaxLength(50);
    auto *textField = new CountedTextEdit(text, 1000, 8, dialog);
    textField->setObjectName(QStringLiteral("noteContent"));
    textField->editor()->setPlaceholderText(QStringLiteral("Enter notes"));
    form->addRow(QStringLiteral("Note Name"), nameField);
    form->addRow(QStringLiteral("Note Content"), textField);
    layout->addLayout(form, 1);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<EditRosterScreen> guard(&screen);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [guard, dialog, nameField, textField, name] {
        const QString newName = nameField->text().trimmed();
        // A name the roster cannot store would empty out and replace the note it came from.
        if (TextSanitizationUtils::sanitizeText(newName, 50).isEmpty()) {
            showEntryError(QStringLiteral("Note name cannot be empty"));
            return;
        }
        // The dialog closes before the list is read, so Save still closes it when the screen or
        // list is gone.
        dialog->accept();
        const ArmyListPtr list = guard ? guard->controller().armyList().value() : nullptr;
        if (!list)
            return;
        // A renamed note is removed under its old name first. For example, renaming "Deploy" to
        // "Deployment" removes "Deploy" and then stores "Deployment" with the new text; an
        // unchanged name just overwrites the text.
        if (newName != name)
            list->removeNamedNote(name);
        list->setNamedNote(newName, textField->text());
        row_edits::listEdited(*guard);
    });
    // The width is fixed at 440 pixels and the height comes from the dialog's size hint.
    dialog->resize(440, dialog->sizeHint().height());
    dialog->open();
    // Focus is set after open() so typing goes straight into the name field.
    nameField->setFocus();
    return dialog;
}

// Delegates the dialog to openCounterEditDialog. Its callback runs only while the screen and a
// current list exist. For example, renaming "Kills" (3) to "VP" with 5 removes "Kills" and then
// sets "VP" to 5; the full counter map is then logged and the edit reported.
QDialog *showCounterEditDialog(EditRosterScreen &screen, const QString &name, qint64 value)
{
    QPointer<EditRosterScreen> guard(&screen);
    return openCounterEditDialog(&screen, name, value, [guard, name](const CounterEdit &edit) {
        const ArmyListPtr list = guard ? guard->controller().armyList().value() : nullptr;
        if (!list)
            return;
        qDebug().noquote() << QStringLiteral("Saving counter: %1 = %2").arg(edit.name).arg(edit.value);
        if (edit.name != name)
            list->removeCounter(name);
        list->setCounter(edit.name, edit.value);
        QStringList counters;
        if (list->counters) {
            for (const auto &[counter, count] : *list->counters)
                counters << QStringLiteral("%1: %2").arg(counter).arg(count);
        }
        qDebug().noquote() << QStringLiteral("Counters after saving: {") + counters.join(QStringLiteral(", ")) + u'}';
        row_edits::listEdited(*guard);
    });
}

} // namespace kestrine
