/*
 * Turns the results section's target callbacks into coroutine flows that open pickers, editors or
 * confirmations, await them and then call the model's asynchronous operations. `wire()` hands out
 * callbacks that hold a `QPointer` to this object and do nothing once it is gone. After every
 * `co_await` each flow checks again that this object, the model and the screen still exist before
 * it continues. New targets are opened in the editor through a zero-delay timer that calls
 * `editLast`. Deletions go through `confirmMathhammerAction`, which opens a small dialog and waits
 * for its `finished` signal.
 */
#include "calculator/ui/mathhammer_target_actions.h"

#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_unit_sources.h"
#include "calculator/ui/calculator_style.h"
#include "calculator/ui/mathhammer_reference_dialogs.h"
#include "calculator/ui/mathhammer_results_section.h"
#include "calculator/ui/mathhammer_target_editor.h"
#include "calculator/ui/mathhammer_unit_picker.h"

#include "dice/mathhammer_keywords.h"
#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/wait_for_signal.h"
#include "uikit/app_colors.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kestrine {

using calculator_style::css;

namespace {

// A wait of 365 days, so the wait on an open dialog is not cut short in practice.
constexpr std::chrono::hours kDialogWait{24 * 365};
// The source name passed to every `startInBackground` call in this file.
constexpr const char *kSource = "MathhammerScreen";

// A missing or null key gives an empty string, and a string gives its value. Any other JSON value
// gives its dump, for example the number 7 becomes "7", so numeric ids still yield text.
QString idText(const Json &target, const char *key)
{
    const auto it = target.find(key);
    if (it == target.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The confirm button alone sets `*answer` to true before accepting. Cancel or any other way of
// finishing leaves it false.
QDialog *makeConfirm(QWidget *context, const QString &title, const QString &text, const QString &confirmLabel,
                     std::shared_ptr<bool> answer)
{
    auto *dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("mathhammerConfirm"));
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(QStringLiteral("QDialog#mathhammerConfirm { background: %1; }").arg(css(AppColors::cardBackground())));
    auto *layout = new QVBoxLayout(dialog);
    QLabel *heading = plainLabel(title, dialog);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(css(AppColors::primaryText())));
    layout->addWidget(heading);
    QLabel *body = plainLabel(text, dialog);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::primaryText())));
    layout->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *confirm = new QPushButton(confirmLabel, dialog);
    confirm->setObjectName(QStringLiteral("confirmAction"));
    confirm->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(AppColors::opponentTurnStratagem())));
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // Width is at most 420 and otherwise the window's width minus 32 (a 360-wide window gives
    // 328); the height is the dialog's size hint.
    dialog->resize(std::min(420, context && context->window() ? context->window()->width() - 32 : 420),
                   dialog->sizeHint().height());
    return dialog;
}

// Made outside the coroutines: GCC 12 mishandles capturing lambdas in coroutine bodies.
SelectionCost costOf(QPointer<MathhammerScreenModel> model)
{
    // Reports a cost of 0 once the model is gone.
    return [model](const Selection &selection) { return model ? model->selectionCost(selection) : 0; };
}

// Asks the model for the target's current index from its id and the index it had when the editor
// opened. With no result nothing is deleted and false is returned.
QCoro::Task<bool> confirmDeleteById(QPointer<MathhammerTargetActions> actions, QPointer<MathhammerScreenModel> model,
                                    QString id, int index)
{
    if (!actions || !model)
        co_return false;
    const std::optional<int> current = model->currentCustomIndex(id, index);
    if (!current)
        co_return false;
    auto task = actions->confirmDeleteCustomTarget(*current);
    const bool deleted = co_await std::move(task);
    co_return deleted;
}

MathhammerTargetDelete deleteCallback(QPointer<MathhammerTargetActions> self, QPointer<MathhammerScreenModel> model,
                                      QString id, int index)
{
    // The copies of id and index travel with the callback, so each press of the editor's Delete
    // button resolves the target afresh.
    return [self, model, id, index] { return confirmDeleteById(self, model, id, index); };
}

QCoro::Task<std::optional<MathhammerAttacker>> resolveWith(QPointer<MathhammerScreenModel> model,
                                                           std::shared_ptr<ReferencePickerView> view, Json source)
{
    // Stays empty when the model is gone, so the reversal gets no unit.
    std::optional<MathhammerAttacker> unit;
    if (model) {
        auto task = model->unitFromSource(std::move(source), std::move(view));
        unit = co_await std::move(task);
    }
    co_return unit;
}

// Reference units are rebuilt with the dialogs over the screen.
MathhammerScreenModel::UnitResolver resolverOver(QPointer<MathhammerScreenModel> model, QWidget *screen)
{
    // One picker view is shared by every resolution this resolver performs.
    std::shared_ptr<ReferencePickerView> view = std::make_shared<ReferencePickerDialogs>(screen);
    return [model, view](Json source) { return resolveWith(model, view, std::move(source)); };
}

// Awaits a bool task and drops its answer, so it can run as a plain background task.
QCoro::Task<> discardAnswer(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

} // namespace

QCoro::Task<bool> confirmMathhammerAction(QWidget *context, QString title, QString text, QString confirmLabel)
{
    // Shared with the confirm button's slot, which may run while this coroutine is suspended.
    auto answer = std::make_shared<bool>(false);
    QPointer<QDialog> dialog(makeConfirm(context, title, text, confirmLabel, answer));
    dialog->open();
    // The dialog can be destroyed during the wait, which is why it is held in a `QPointer` and
    // checked below.
    const bool done = co_await waitForSignal(dialog.data(), &QDialog::finished, kDialogWait);
    if (dialog)
        dialog->deleteLater();
    // True only when the wait reports the dialog finished and the confirm button set the flag.
    co_return done && *answer;
}

// Parented to the screen so it is destroyed with it; `_model` and `_screen` are `QPointer`s and
// become null when their objects go.
MathhammerTargetActions::MathhammerTargetActions(MathhammerScreenModel &model, QWidget *screen)
    : QObject(screen), _model(&model), _screen(screen)
{
}

QString MathhammerTargetActions::deleteText(const QString &name)
{
    return QStringLiteral("Are you sure you want to delete \"") + name + QStringLiteral("\"? This cannot be undone.");
}

// Counts below 1 give the short text. Otherwise 1 gives "1 custom target" and 3 gives "3 custom
// targets", followed by the undo warning.
QString MathhammerTargetActions::resetText(int customTargets)
{
    if (customTargets < 1)
        return QStringLiteral("This brings back the standard targets in their usual order.");
    return QStringLiteral("This deletes your ") + QString::number(customTargets) + QStringLiteral(" custom target")
           + (customTargets == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" and brings back the standard targets in their usual order. This cannot be undone.");
}

QString MathhammerTargetActions::resetLabel(int customTargets)
{
    // Any count of 1 or more asks to "Delete and reset"; 0 asks only to "Reset".
    return customTargets >= 1 ? QStringLiteral("Delete and reset") : QStringLiteral("Reset");
}

// Every callback captures `self` as a `QPointer`, so a callback that outlives this object does
// nothing.
void MathhammerTargetActions::wire(MathhammerResultsInputs &inputs)
{
    QPointer<MathhammerTargetActions> self(this);
    inputs.onAddCustomTarget = [self] {
        if (self)
            self->addCustomTarget();
    };
    inputs.onAddUnitTarget = [self] {
        if (self)
            self->addUnitTarget();
    };
    inputs.onEditCustomTarget = [self](int index) {
        if (self)
            self->editCustomTarget(index);
    };
    inputs.onDeleteCustomTarget = [self](int index) {
        if (self)
            startInBackground(discardAnswer(self->confirmDeleteCustomTarget(index)), QString::fromLatin1(kSource));
    };
    inputs.onReverseTarget = [self](const Json &target) {
        if (self)
            self->reverseTarget(target);
    };
    // Reports false once this object or the model is gone.
    inputs.canAddLeader = [self](const Json &target) { return self && self->_model && self->_model->canAddLeader(target); };
    inputs.onAddLeader = [self](const Json &target) {
        if (self)
            self->addLeaderTo(target);
    };
    // The reset callback is installed only when the model reports changed targets; otherwise
    // `onResetTargets` keeps whatever `inputs` already held.
    if (_model && _model->targetsChanged())
        inputs.onResetTargets = [self] {
            if (self)
                self->resetTargets();
        };
}

void MathhammerTargetActions::addCustomTarget()
{
    if (!_model)
        return;
    // An empty result means no target was added, and the editor stays closed.
    const std::optional<int> index = _model->addNewCustomTarget();
    if (!index)
        return;
    // The returned index is not used: the zero-delay timer opens the editor on the last target
    // once control is back in the event loop.
    QTimer::singleShot(0, this, &MathhammerTargetActions::editLast);
}

void MathhammerTargetActions::editLast()
{
    if (_model && _screen)
        editCustomTarget(int(_model->targetInputs().customTargets.size()) - 1);
}

void MathhammerTargetActions::addUnitTarget()
{
    // Nothing starts when the model refuses another target.
    if (_model && _model->canAddTarget())
        startInBackground(pickUnitTarget(), QString::fromLatin1(kSource));
}

QCoro::Task<> MathhammerTargetActions::pickUnitTarget()
{
    QPointer<MathhammerTargetActions> self(this);
    // The opponent's units are loaded before the picker lists them.
    auto ensuring = _model->ensureOpponentUnits();
    co_await std::move(ensuring);
    if (!self || !self->_model || self->_model->isDisposed() || !self->_screen)
        co_return;
    // The sections are read only after the recheck above, since the await may have outlasted the
    // model.
    std::vector<MathhammerUnitSection> sections = _model->unitSections(true);
    const QString title = QStringLiteral("Add a target");
    auto picking = showMathhammerUnitPicker(_screen, std::move(sections), title, true, costOf(_model));
    const std::optional<MathhammerUnitPick> pick = co_await std::move(picking);
    if (!pick || !self || !self->_model || self->_model->isDisposed() || !self->_screen)
        co_return;
    Json target;
    // A reference pick opens a second picker for the reference unit, and the target is built from
    // its selection, name and source.
    if (pick->reference) {
        const QString system = _model->gameSystemId().value_or(QString());
        const QString referenceTitle = QStringLiteral("Target from Reference");
        auto referencePick = pickMathhammerReferenceUnit(_screen, system, referenceTitle);
        const std::optional<MathhammerReferencePick> picked = co_await std::move(referencePick);
        if (!picked || !self || !self->_model || self->_model->isDisposed() || !self->_screen)
            co_return;
        target = MathhammerUnitSources::target({picked->selection}, picked->unit.name, picked->source());
    } else if (pick->attacker) {
        const MathhammerAttacker &unit = *pick->attacker;
        // A unit with no members stands as a one-element list of its own selection.
        const SelectionList members = unit.members().empty() ? SelectionList{unit.selection()} : unit.members();
        target = MathhammerUnitSources::target(members, unit.name(), _model->sourceOf(unit));
    } else {
        // A pick carrying neither a reference nor an attacker adds nothing.
        co_return;
    }
    auto adding = _model->addUnitTarget(std::move(target));
    // The editor opens only when the model returns an index for the added target.
    const std::optional<int> index = co_await std::move(adding);
    if (!index || !self || !self->_screen)
        co_return;
    QTimer::singleShot(0, this, &MathhammerTargetActions::editLast);
}

void MathhammerTargetActions::editCustomTarget(int index)
{
    startInBackground(editInternal(index), QString::fromLatin1(kSource));
}

// A missing model or an index outside the custom targets ends the edit at once.
QCoro::Task<> MathhammerTargetActions::editInternal(int index)
{
    if (!_model)
        co_return;
    const std::vector<Json> &targets = _model->targetInputs().customTargets;
    if (index < 0 || index >= int(targets.size()))
        co_return;
    QPointer<MathhammerTargetActions> self(this);
    // A copy, so the editor never works on the stored list. The `targets` reference is used only
    // before the first await.
    Json copy = targets[std::size_t(index)];
    const QString id = idText(copy, "id");
    // An unnamed target is shown with a fallback name: index 0 gives "Custom Target 1".
    if (jsonString(copy, "name").isEmpty())
        copy["name"] = QStringLiteral("Custom Target ") + QString::number(index + 1);
    const QString title = QStringLiteral("Edit Custom Target ") + QString::number(index + 1);
    // The editor's Delete button runs this callback, which asks for confirmation and looks the
    // target up again by id.
    const MathhammerTargetDelete onDelete = deleteCallback(self, _model, id, index);
    auto editing = MathhammerTargetEditor::show(_screen, MathhammerKeywords::unitKeywords(), onDelete, copy, title);
    const std::optional<MathhammerTargetEdit> edit = co_await std::move(editing);
    // Nothing is stored when the editor was cancelled, its delete went through, it returned no
    // target, or the screen or model is gone.
    if (!edit || edit->deleted || !edit->target || !self || !self->_model || !self->_screen)
        co_return;
    // Both the index and the id are passed to the model.
    auto storing = _model->storeEditedTarget(index, id, *edit->target);
    co_await std::move(storing);
}

QCoro::Task<bool> MathhammerTargetActions::confirmDeleteCustomTarget(int index)
{
    // A missing model or an index outside the list answers false without asking.
    if (!_model)
        co_return false;
    const std::vector<Json> &targets = _model->targetInputs().customTargets;
    if (index < 0 || index >= int(targets.size()))
        co_return false;
    QPointer<MathhammerTargetActions> self(this);
    // Read before the dialog opens; the reference is not used after the await.
    const Json &target = targets[std::size_t(index)];
    const QString id = idText(target, "id");
    QString name = jsonString(target, "name");
    if (name.isEmpty())
        name = QStringLiteral("Custom Target ") + QString::number(index + 1);
    const QString title = QStringLiteral("Delete Custom Target");
    const QString text = deleteText(name);
    const QString label = QStringLiteral("Delete");
    auto asking = confirmMathhammerAction(_screen, title, text, label);
    const bool agreed = co_await std::move(asking);
    // Declining, or losing this object, the model or the screen during the dialog, answers false
    // and deletes nothing.
    if (!agreed || !self || !self->_model || !self->_screen)
        co_return false;
    auto deleting = _model->deleteCustomTarget(index, id);
    const bool deleted = co_await std::move(deleting);
    co_return deleted;
}

void MathhammerTargetActions::addLeaderTo(const Json &target)
{
    startInBackground(addLeaderInternal(target), QString::fromLatin1(kSource));
}

// Takes `target` by value so it stays valid across the awaits. A target without an object under
// "source" gets no leader picker.
QCoro::Task<> MathhammerTargetActions::addLeaderInternal(Json target)
{
    const auto source = target.find("source");
    if (!_model || source == target.end() || !source->is_object())
        co_return;
    QPointer<MathhammerTargetActions> self(this);
    // The source object is copied out before `target` is moved into `attachLeader`.
    const Json sourceMap = *source;
    const QString system = _model->gameSystemId().value_or(QString());
    auto picking = pickMathhammerLeader(_screen, sourceMap, system);
    const std::optional<MathhammerLeaderPick> pick = co_await std::move(picking);
    if (!pick || !self || !self->_model || !self->_screen)
        co_return;
    auto attaching = _model->attachLeader(std::move(target), *pick);
    co_await std::move(attaching);
}

void MathhammerTargetActions::reverseTarget(const Json &target)
{
    // The resolver opens its reference dialogs over this screen.
    if (_model)
        startInBackground(_model->reverseTarget(target, resolverOver(_model, _screen)), QString::fromLatin1(kSource));
}

void MathhammerTargetActions::resetTargets()
{
    startInBackground(resetInternal(), QString::fromLatin1(kSource));
}

QCoro::Task<> MathhammerTargetActions::resetInternal()
{
    if (!_model)
        co_return;
    QPointer<MathhammerTargetActions> self(this);
    // The custom target count is read before the dialog. For example, 2 gives the "Delete and
    // reset" label and the text naming 2 custom targets.
    const int n = int(_model->targetInputs().customTargets.size());
    const QString title = QStringLiteral("Reset targets?");
    auto asking = confirmMathhammerAction(_screen, title, resetText(n), resetLabel(n));
    const bool agreed = co_await std::move(asking);
    if (!agreed || !self || !self->_model || !self->_screen)
        co_return;
    auto resetting = _model->resetTargets();
    co_await std::move(resetting);
}

} // namespace kestrine
