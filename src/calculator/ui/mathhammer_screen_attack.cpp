// The calculator page's operations that ask the user about the attack: adding a unit and setting
// the firing order. Each stops after an await when the page or its model is gone.
#include "calculator/ui/mathhammer_screen.h"

#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_unit_sources.h"
#include "calculator/ui/mathhammer_firing_order_sheet.h"
#include "calculator/ui/mathhammer_reference_dialogs.h"
#include "calculator/ui/mathhammer_unit_picker.h"

#include "foundation/background_task.h"

#include <QPointer>

namespace kestrine {

namespace {

// True once the page is destroyed or its model disposed. Each coroutine checks this after every
// await, because the page can close while a dialog is open.
bool gone(const QPointer<MathhammerScreen> &screen)
{
    return !screen || screen->model().isDisposed();
}

// Made outside the coroutine: GCC 12 mishandles capturing lambdas in coroutine bodies.
SelectionCost costOf(const QPointer<MathhammerScreen> &screen)
{
    return [screen](const Selection &selection) { return screen ? screen->model().selectionCost(selection) : 0; };
}

// Turns key and label pairs into sheet entries in the same order.
std::vector<MathhammerFiringOrderEntry> entriesOf(const std::vector<std::pair<QString, QString>> &pairs)
{
    std::vector<MathhammerFiringOrderEntry> entries;
    for (const auto &[key, label] : pairs)
        entries.push_back({key, label});
    return entries;
}

// Loads the opponent units before showing the picker. A direct pick adds its attacker. A reference
// pick opens a second dialog for the model's game system, or an empty id when there is none. The
// dialog context is read again from the QPointer after each await instead of reusing the earlier
// pointer.
QCoro::Task<> pickAndAddAttacker(QPointer<MathhammerScreen> screen)
{
    auto ensure = screen->model().ensureOpponentUnits();
    co_await std::move(ensure);
    if (gone(screen))
        co_return;
    std::vector<MathhammerUnitSection> sections = screen->model().unitSections(false);
    QString title = QStringLiteral("Add a unit to the calculation");
    QWidget *context = screen.data();
    auto picking = showMathhammerUnitPicker(context, std::move(sections), title, true, costOf(screen));
    const std::optional<MathhammerUnitPick> pick = co_await std::move(picking);
    if (!pick || gone(screen))
        co_return;
    if (!pick->reference) {
        if (pick->attacker)
            screen->model().addAttacker(*pick->attacker);
        co_return;
    }
    QString system = screen->model().gameSystemId().value_or(QString());
    QString referenceTitle = QStringLiteral("Attacker from Reference");
    context = screen.data();
    auto referencing = pickMathhammerReferenceUnit(context, system, referenceTitle);
    const std::optional<MathhammerReferencePick> picked = co_await std::move(referencing);
    if (!picked || gone(screen))
        co_return;
    screen->model().addAttacker(MathhammerUnitSources::attacker(picked->selection, MathhammerUnitSource::reference));
}

// Returns at once when there is no composite target. The sheet opens in manual mode when an order
// is already set.
QCoro::Task<> chooseFiringOrder(QPointer<MathhammerScreen> screen)
{
    const std::vector<Json> composites = screen->model().compositeTargets();
    if (composites.empty())
        co_return;
    std::vector<MathhammerFiringOrderEntry> entries = entriesOf(screen->model().firingOrderEntries(composites.front()));
    const bool manual = screen->model().firingOrder().has_value();
    QWidget *context = screen.data();
    auto asking = showMathhammerFiringOrderSheet(context, manual, std::move(entries));
    const std::optional<QStringList> answer = co_await std::move(asking);
    // No answer means cancelled. An empty list returns to the automatic order, and any other list
    // becomes the manual order.
    if (!answer || gone(screen))
        co_return;
    if (answer->isEmpty())
        screen->model().setFiringOrder(std::nullopt);
    else
        screen->model().setFiringOrder(*answer);
}

} // namespace

// The page converts to a QPointer, so the coroutine can tell if the page is destroyed while it
// waits.
void MathhammerScreen::addAttacker()
{
    startInBackground(pickAndAddAttacker(this), QStringLiteral("MathhammerScreen"));
}

void MathhammerScreen::openFiringOrder()
{
    startInBackground(chooseFiringOrder(this), QStringLiteral("MathhammerScreen"));
}

} // namespace kestrine
