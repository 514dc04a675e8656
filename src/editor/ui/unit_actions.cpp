/*
 * Carries out the unit row's menu actions against the edited roster screen. Saving and resetting
 * defaults are coroutines that check the selection's ids, await the app controller and report the
 * outcome in snackbars. Rename, notes and counters open dialogs that delete themselves when
 * closed. Their callbacks hold a QPointer to the screen: the notes and counter-edit callbacks
 * still change the unit after the screen is gone and only skip the screen refresh, while the
 * rename callback then does nothing. Counter editing is a chain: the counters dialog closes itself
 * to open the edit dialog, whose apply callback opens a fresh counters dialog. The hobby path asks
 * the registered picker for new counts and hands them, with the counts it started from, to the
 * hobby collection service.
 */
#include "editor/ui/unit_actions.h"

#include "editor/ui/counter_dialog.h"
#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/row_edits.h"
#include "editor/ui/unit_hobby.h"

#include "app/app_controller.h"
#include "calculator/mathhammer_launcher.h"
#include "calculator/mathhammer_unit_sources.h"
#include "foundation/app_snackbar.h"
#include "foundation/services.h"
#include "foundation/text_sanitization_utils.h"
#include "gamedata/game_profile.h"
#include "rules/validation/cost_service.h"
#include "shell/navigation_service.h"
#include "shell/navigator.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"

#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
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

// How long the short notices below stay on screen.
constexpr std::chrono::seconds kShort{2};

// HexArgb gives "#AARRGGBB", so a colour's alpha survives into the style sheets built below.
QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// Runs modally. It returns true only when the Reset button itself was clicked, so Cancel, Escape
// or closing the window all count as no.
bool confirmReset(QWidget *parent, const QString &name)
{
    // NoButton leaves the box with only the two buttons added below.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Reset Default Configuration"),
                    QStringLiteral("Are you sure you want to reset the saved default configuration for %1?").arg(name),
                    QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *reset = box.addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    reset->setStyleSheet(QStringLiteral("color: #e53935;"));
    box.exec();
    return box.clickedButton() == reset;
}

QLabel *dialogHeading(const QString &text, QWidget *parent)
{
    auto *heading = new QLabel(text, parent);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
    return heading;
}

// The counters of one unit, one card each, rebuilt in place after every change so that only one
// counters dialog is ever open.
class UnitCountersDialog final : public QDialog
{
public:
    // Parented to the screen. The screen is held in a QPointer so later clicks can tell whether it
    // still exists.
    UnitCountersDialog(EditRosterScreen &screen, SelectionPtr unit)
        : QDialog(&screen)
        , _screen(&screen)
        , _unit(std::move(unit))
    {
        setObjectName(QStringLiteral("unitCountersDialog"));
        setWindowTitle(QStringLiteral("Counters"));
        styleEditorDialog(*this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(dialogHeading(QStringLiteral("Counters"), this));
        _content = new QWidget(this);
        layout->addWidget(_content, 1);
        auto *buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // The cards are built before the resize, so the height comes from the real content.
        rebuild();
        resize(380, sizeHint().height());
    }

private:
    // Every change made inside the dialog goes through here. The screen is told the list was
    // edited, which is skipped once the screen is gone. Then the cards are rebuilt from the unit's
    // current counters.
    void changed()
    {
        if (_screen)
            row_edits::listEdited(*_screen);
        rebuild();
    }

    void rebuild()
    {
        // A widget takes only one layout, so the old one must go before the new QVBoxLayout is
        // installed on _content.
        delete _content->layout();
        // The pressed button may be among the old cards: take them out now, delete them later.
        for (QWidget *child : _content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->hide();
            child->setParent(nullptr);
            child->deleteLater();
        }
        auto *layout = new QVBoxLayout(_content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        // A unit without a counters map shows only the Add button, with no spacing above it.
        if (_unit->counters) {
            for (const auto &[name, value] : *_unit->counters)
                layout->addWidget(counterCard(name, value));
            layout->addSpacing(16);
        }
        auto *add = new QPushButton(QStringLiteral("Add Counter"), _content);
        add->setObjectName(QStringLiteral("addCounter"));
        add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 6px; }")
                               .arg(css(AppColors::secondaryCardBackground()), css(AppColors::primaryText()),
                                    css(AppColors::secondaryCardBorder())));
        // An empty name with value 0 opens the edit dialog for a new counter.
        connect(add, &QPushButton::clicked, this, [this] { editCounter(QString(), 0); });
        layout->addWidget(add);
        // Lets the dialog grow or shrink to the new number of cards.
        adjustSize();
    }

    // The screen and unit are copied to locals before close(), so nothing after it reads this
    // dialog's members. The edit dialog opens on its own, and its apply callback reopens the
    // counters.
    void editCounter(const QString &name, qint64 value)
    {
        EditRosterScreen *screen = _screen;
        const SelectionPtr unit = _unit;
        close();
        if (screen)
            showUnitCounterEditDialog(*screen, name, value, unit);
    }

    // One card holds the name, minus, value, plus and a menu. Each handler captures the counter's
    // name, not its value, so it acts on whatever the unit holds under that name when clicked. The
    // shown number is fixed when the card is built and is refreshed only by rebuild().
    QWidget *counterCard(const QString &name, qint64 value)
    {
        auto *card = new QFrame(_content);
        card->setObjectName(QStringLiteral("unitCounterCard"));
        card->setStyleSheet(QStringLiteral("#unitCounterCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                .arg(css(AppColors::secondaryCardBackground()), css(AppColors::secondaryCardBorder())));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 4, 4, 4);
        auto *label = new QLabel(name, card);
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(css(AppColors::primaryText())));
        row->addWidget(label, 1);
        const QString buttonStyle = QStringLiteral("QToolButton { color: %1; font-size: 16px; }").arg(css(AppColors::primaryText()));
        auto *minus = new QToolButton(card);
        minus->setObjectName(QStringLiteral("counterMinus"));
        minus->setText(QStringLiteral("−"));
        minus->setAutoRaise(true);
        minus->setStyleSheet(buttonStyle);
        auto *shown = new QLabel(QString::number(value), card);
        shown->setObjectName(QStringLiteral("counterValue"));
        shown->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold; padding: 0 4px;").arg(css(AppColors::primaryText())));
        auto *plus = new QToolButton(card);
        plus->setObjectName(QStringLiteral("counterPlus"));
        plus->setText(QStringLiteral("+"));
        plus->setAutoRaise(true);
        plus->setStyleSheet(buttonStyle);
        // Both step buttons change the unit first and then go through changed(), which redraws the
        // number.
        connect(minus, &QToolButton::clicked, this, [this, name] {
            _unit->decrementCounter(name);
            changed();
        });
        connect(plus, &QToolButton::clicked, this, [this, name] {
            _unit->incrementCounter(name);
            changed();
        });
        auto *more = new QToolButton(card);
        more->setText(QStringLiteral("⋮"));
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; } QToolButton::menu-indicator { image: none; }")
                                .arg(css(AppColors::primaryText())));
        auto *menu = new QMenu(more);
        styleEditorMenu(*menu);
        menu->addAction(QStringLiteral("Edit"), this, [this, name] {
            // The value is read when Edit is clicked, not when the card was built; a unit without
            // counters gives 0.
            editCounter(name, _unit->counters ? _unit->counters->value(name) : 0);
        })->setData(QStringLiteral("edit"));
        menu->addAction(QStringLiteral("Duplicate"), this, [this, name] {
            _unit->duplicateCounter(name);
            changed();
        })->setData(QStringLiteral("duplicate"));
        menu->addAction(QStringLiteral("Remove"), this, [this, name] {
            // A declined confirmation leaves the counter alone and skips the rebuild.
            if (!confirmRemoval(this, QStringLiteral("Remove Counter"), name))
                return;
            _unit->removeCounter(name);
            changed();
        })->setData(QStringLiteral("remove"));
        more->setMenu(menu);
        row->addWidget(minus);
        row->addWidget(shown);
        row->addWidget(plus);
        row->addWidget(more);
        return card;
    }

    // Becomes null once the screen is deleted, which lets changed() and editCounter() skip it.
    QPointer<EditRosterScreen> _screen;
    SelectionPtr _unit;
    QWidget *_content = nullptr;
};

// Gathers what the picker opens with: this unit's current allocation of models to stages within
// the list, its model groups, and the note stored under its hobby id. saveNote captures copies of
// the faction, system, name and id rather than the unit or list, and it looks the service up again
// when run. A note saved after the service has gone is dropped.
HobbyPickerRequest pickerRequest(HobbyCollectionService &hobby, const Selection &unit, const ArmyList &list)
{
    HobbyPickerRequest request;
    request.counts = hobby.allocationFor(unit, list);
    request.groups = hobby.modelGroupsFor(unit);
    const QString hobbyId = hobbyUnitIdFor(unit);
    request.note = hobby.entryNote(hobbyId);
    request.unitName = unit.name;
    request.saveNote = [faction = list.catalogue, system = list.gameSystemId, name = unit.name, hobbyId](const QString &note) {
        if (HobbyCollectionService *service = Services::tryFind<HobbyCollectionService>())
            QCoro::connect(service->saveUnitNote(faction, system, name, note, hobbyId), qApp, [] {});
    };
    return request;
}

// Builds the edit for the service. It pairs the new counts with the counts the picker started
// from, and maps group ids to names, leaving out groups without an id. Points per model come from
// the unit's points over all models. Example: 100 points with groups of 3 and 2 models gives 5
// models and 20 points each.
HobbyInstanceEdit instanceEdit(const Selection &unit, const ArmyList &list, const HobbyPickerRequest &request,
                               HobbyStageCounts counts)
{
    HobbyInstanceEdit edit;
    edit.faction = list.catalogue;
    edit.gameSystemId = list.gameSystemId;
    edit.unitName = unit.name;
    edit.counts = std::move(counts);
    edit.previousCounts = request.counts;
    edit.hobbyUnitId = hobbyUnitIdFor(unit);
    for (const HobbyModelGroup &group : request.groups) {
        if (!group.id.isEmpty())
            edit.groupNames.insert(group.id, group.name);
    }
    edit.pointsPerModel = hobbyPointsPerModel(CostService::instance().calculateSelectionPoints(unit),
                                              hobbyTotalModels(request.groups));
    return edit;
}

} // namespace

// A lookup that throws a std::exception is swallowed, as is a missing entry or one with an empty
// id. In each case the selection's own name is used.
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

// Both ids must be set before the controller is asked; otherwise an error is shown and nothing is
// saved. The name is resolved before the await. A failed save is logged and shown with the
// exception text, and no success notice follows.
QCoro::Task<> saveUnitAsDefault(EditRosterScreen &screen, SelectionPtr unit)
{
    if (unit->id.isEmpty() || unit->entryId.isEmpty()) {
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Cannot save default: invalid selection"));
        co_return;
    }
    const QString name = unitName(screen, *unit);
    AppController &controller = screen.controller();
    try {
        co_await controller.saveUnitDefaultConfig(*unit);
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        qWarning().noquote() << QStringLiteral("Error saving default config: ") + text;
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to save default configuration: ") + text);
        co_return;
    }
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
    // Defaults are keyed by the last "::" segment of the entry id, e.g. "abc::def::xyz" gives
    // "xyz".
    const QString base = unit->entryId.section(QStringLiteral("::"), -1);
    AppController &controller = screen.controller();
    // Without a stored default the user is told so, and no confirmation is asked.
    if (!controller.hasUnitDefaultConfig(base)) {
        AppSnackbar::show(QStringLiteral("No Default"), QStringLiteral("No saved default configuration found for ") + name,
                          std::nullopt, kShort);
        co_return;
    }
    // A non-empty confirm callback replaces the message box entirely.
    const bool confirmed = confirm ? confirm() : confirmReset(&screen, name);
    if (!confirmed)
        co_return;
    try {
        co_await controller.clearUnitDefaultConfig(base);
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        qWarning().noquote() << QStringLiteral("Error resetting default config: ") + text;
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to reset default configuration: ") + text);
        co_return;
    }
    AppSnackbar::show(QStringLiteral("Default Reset"), QStringLiteral("Default configuration reset for ") + name,
                      std::nullopt, kShort);
}

// Drops the attached reference, then has the screen treat the unit as edited.
void detachUnit(EditRosterScreen &screen, Selection &unit)
{
    unit.attached.reset();
    row_edits::unitEdited(screen);
}

bool renameUnit(EditRosterScreen &screen, Selection &unit, const QString &text)
{
    const QString name = text.trimmed();
    // A name of only characters the roster drops would leave the unit nameless.
    if (TextSanitizationUtils::sanitizeText(name, 50).isEmpty())
        return false;
    unit.rename(name);
    row_edits::unitEdited(screen);
    return true;
}

// Returns at once because open() shows the dialog window-modal without blocking. The accepted
// signal is wired by hand rather than to QDialog::accept, so a name that renameUnit refuses keeps
// the dialog open with the text still in it.
QDialog *showRenameDialog(EditRosterScreen &screen, const SelectionPtr &unit)
{
    auto *dialog = new QDialog(&screen);
    dialog->setObjectName(QStringLiteral("renameDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Rename Selection"));
    styleEditorDialog(*dialog);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(QStringLiteral("Rename Selection"), dialog));
    auto *field = new QLineEdit(unit->name, dialog);
    field->setPlaceholderText(QStringLiteral("Enter new name"));
    // Same 50-character limit that renameUnit passes to the sanitizer.
    field->setMaxLength(50);
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    QPointer<EditRosterScreen> guard(&screen);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // With the screen gone, Rename does nothing and the dialog stays open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [guard, unit, field, dialog] {
        if (guard && renameUnit(*guard, *unit, field->text()))
            dialog->accept();
    });
    dialog->resize(360, dialog->sizeHint().height());
    dialog->open();
    // Focus and selection are set after open(), so typing at once replaces the old name.
    field->setFocus();
    field->selectAll();
    return dialog;
}

QDialog *showNotesDialog(EditRosterScreen &screen, const SelectionPtr &unit)
{
    // Starts from the unit's notes, or from empty text when it has none.
    auto *dialog = new NoteDialog(QStringLiteral("Notes"), unit->notes.value_or(QString()), &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EditRosterScreen> guard(&screen);
    // The screen is the connection's context. The handler writes the dialog's text into the unit
    // before telling the screen.
    QObject::connect(dialog, &QDialog::accepted, &screen, [guard, unit, dialog] {
        unit->setNotes(dialog->text());
        if (guard)
            row_edits::listEdited(*guard);
    });
    dialog->open();
    dialog->editor()->setFocus();
    return dialog;
}

QDialog *showUnitCounterEditDialog(EditRosterScreen &screen, const QString &name, qint64 value, const SelectionPtr &unit)
{
    QPointer<EditRosterScreen> guard(&screen);
    // When the edit changes the name, the old counter is removed before the new one is set, so a
    // rename moves the counter rather than copying it. Example: "Wounds" edited to "Hits" with 3
    // leaves only "Hits" = 3. After applying, a fresh counters dialog is opened, because the old
    // one closed itself to open this one.
    return openCounterEditDialog(&screen, name, value, [guard, name, unit](const CounterEdit &edit) {
        if (edit.name != name)
            unit->removeCounter(name);
        unit->setCounter(edit.name, edit.value);
        if (!guard)
            return;
        row_edits::listEdited(*guard);
        showCountersDialog(*guard, unit);
    });
}

QDialog *showCountersDialog(EditRosterScreen &screen, const SelectionPtr &unit)
{
    auto *dialog = new UnitCountersDialog(screen, unit);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Does nothing when no list is loaded or when the list's game system has no calculator.
void openDamageCalculator(EditRosterScreen &screen, const SelectionPtr &unit)
{
    const ArmyListPtr list = screen.controller().armyList().value();
    if (!list || !MathhammerLauncher::isAvailableFor(list->gameSystemId))
        return;
    MathhammerUnitSources::openFromBuilder(unit, list);
}

// Missing services show an error notice, while a missing list returns silently. The same request
// both opens the picker and supplies the previous counts for the edit. A dismissed picker returns
// no counts, and nothing is stored.
QCoro::Task<> handleHobbyStatus(EditRosterScreen &screen, SelectionPtr unit)
{
    HobbyCollectionService *hobby = Services::tryFind<HobbyCollectionService>();
    HobbyStatusPicker *picker = Services::tryFind<HobbyStatusPicker>();
    const ArmyListPtr list = screen.controller().armyList().value();
    if (!hobby || !picker) {
        MessageBar bar;
        bar.style = MessageBar::Style::Error;
        bar.title = QStringLiteral("Hobby tracking");
        bar.message = QStringLiteral("Hobby tracking is unavailable offline until services load.");
        bar.duration = kShort;
        AppSnackbar::present(bar);
        co_return;
    }
    if (!list)
        co_return;
    // The screen reference may not outlive the awaits, so only this pointer is used afterwards.
    // The unit and list stay alive through their shared pointers held in the coroutine.
    QPointer<EditRosterScreen> guard(&screen);
    const HobbyPickerRequest request = pickerRequest(*hobby, *unit, *list);
    const std::optional<HobbyStageCounts> counts = co_await picker->showStatusPicker(&screen, request);
    if (!counts)
        co_return;
    // The services may have gone while the picker was open.
    HobbyCollectionService *current = Services::tryFind<HobbyCollectionService>();
    if (!current)
        co_return;
    // Only after the edit is stored is the screen's list refreshed, and only if the screen still
    // exists.
    co_await current->applyInstanceEdit(instanceEdit(*unit, *list, request, *counts));
    if (guard)
        guard->controller().armyList().refresh();
}

void startHobbyStatus(EditRosterScreen &screen, const SelectionPtr &unit)
{
    // Starts the task with the screen as context and discards its result.
    QCoro::connect(handleHobbyStatus(screen, unit), &screen, [] {});
}

} // namespace kestrine::unit_actions
