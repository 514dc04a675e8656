/*
 * Handles the viewer's opponent side: picking an opponent through the set-opponent dialog, loading
 * its reference data and usage counts behind the progress indicator, switching to the opponent's
 * side, reloading the slot and clearing it. Every coroutine copies `_data` into a local shared
 * pointer, so the `ViewerData` outlives the screen across awaits. A `QPointer` to the screen is
 * checked after each await before any widget is touched. The usual chain is `askForOpponent`, then
 * `loadOpponentShowingProgress`, which runs `loadOpponentDataAfterSet`: reference data first, then
 * usage counts, then kills.
 */
#include "viewer/ui/view_roster_screen.h"

#include "viewer/ui/roster_panel.h"

#include "app/app_controller.h"
#include "app/app_services.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "games/set_opponent_dialog.h"
#include "rules/engine/detachment_utils.h"
#include "shell/start_up_services.h"

using namespace Qt::StringLiterals;

namespace kestrine {

namespace {

// A missing `LiveGameService` counts as not linked.
bool liveGameLinked()
{
    const auto *live = Services::tryFind<LiveGameService>();
    return live && live->isLinked();
}

} // namespace

// The bar and body are both rebuilt, so the progress indicator appears or disappears at once.
void ViewRosterScreen::setLoading(bool loading)
{
    _loading = loading;
    refreshBar();
    rebuildBody();
}

QCoro::Task<QList<Stratagem>> ViewRosterScreen::loadGenericStratagems()
{
    // The result is empty when no providers registry is registered or none serves the active
    // edition.
    auto *providers = Services::tryFind<ReferenceProviders>();
    std::shared_ptr<ReferenceDataProvider> provider =
        providers ? providers->providerFor(_controller.activeEdition().id) : nullptr;
    if (!provider) {
        QList<Stratagem> none;
        co_return none;
    }
    QList<Stratagem> stratagems = co_await provider->getGenericStratagems();
    co_return stratagems;
}

void ViewRosterScreen::toggleOpponentView()
{
    // With no opponent, sides are not flipped here; `switchToOpponentAfterSet` flips them only
    // after the opponent's data loaded.
    if (!_data->opponent.isSet()) {
        startInBackground(showImportOpponentDialog(), u"ViewRosterScreen"_s);
        return;
    }
    _data->showingOpponent = !_data->showingOpponent;
    refreshBar();
    rebuildBody();
    panelChanged();
}

QCoro::Task<bool> ViewRosterScreen::askForOpponent()
{
    auto *dialog = Services::tryFind<SetOpponentDialog>();
    if (!dialog)
        co_return false;
    // The copied pointer keeps the slot reference valid while the dialog is open, even if the
    // screen is destroyed meanwhile.
    const std::shared_ptr<ViewerData> data = _data;
    const ArmyListPtr playerList = data->viewedList;
    OpponentListStore &slot = data->opponent;
    QCoro::Task<bool> shown = dialog->show(this, slot, playerList);
    const bool set = co_await std::move(shown);
    co_return set;
}

QCoro::Task<bool> ViewRosterScreen::loadOpponentShowingProgress()
{
    QPointer<ViewRosterScreen> self(this);
    setLoading(true);
    bool loaded = false;
    // Only `std::exception` is caught; on it `loaded` stays false and the error is logged.
    try {
        co_await loadOpponentDataAfterSet();
        loaded = true;
    } catch (const std::exception &error) {
        LoggingService::error(u"Error loading opponent data: "_s + errorText(error));
    }
    // The indicator is cleared only if the screen still exists.
    if (self)
        setLoading(false);
    co_return loaded;
}

QCoro::Task<> ViewRosterScreen::showImportOpponentDialog()
{
    QPointer<ViewRosterScreen> self(this);
    const bool set = co_await askForOpponent();
    if (set && self)
        co_await switchToOpponentAfterSet();
}

QCoro::Task<> ViewRosterScreen::switchToOpponentAfterSet()
{
    QPointer<ViewRosterScreen> self(this);
    const bool loaded = co_await loadOpponentShowingProgress();
    if (!self)
        co_return;
    // On a failed load the side stays as it was, but panels are still told of the change.
    if (loaded) {
        _data->showingOpponent = true;
        refreshBar();
        rebuildBody();
    }
    panelChanged();
}

QCoro::Task<> ViewRosterScreen::setOpponentFromCompanion()
{
    QPointer<ViewRosterScreen> self(this);
    const bool set = co_await askForOpponent();
    if (!set || !self)
        co_return;
    // The load result is ignored, since the companion tab never switches sides.
    co_await loadOpponentShowingProgress();
    if (self)
        panelChanged();
}

QCoro::Task<> ViewRosterScreen::loadOpponentDataAfterSet()
{
    QPointer<ViewRosterScreen> self(this);
    const std::shared_ptr<ViewerData> data = _data;
    co_await loadOpponentReferenceData();
    if (!self)
        co_return;
    // Usage counts need a full list id; a slot holding only detachment names skips them.
    if (data->opponent.list) {
        const QString id = data->opponent.list->id;
        co_await loadUsage(id, true);
    }
    if (self)
        rehydrateKillsFromGame();
}

QCoro::Task<> ViewRosterScreen::loadOpponentReferenceData()
{
    QPointer<ViewRosterScreen> self(this);
    const std::shared_ptr<ViewerData> data = _data;
    const ArmyListPtr list = data->opponent.list;
    // Without a list, the slot's stored detachment names are used and no catalogue is passed.
    const QStringList names = list ? DetachmentUtils::selectedDetachmentNames(*list) : data->opponent.detachments;
    const std::optional<QString> catalogue = list ? std::optional<QString>(list->catalogue) : std::nullopt;
    const DetachmentReferenceData reference = co_await DetachmentUtils::loadDetachmentReferenceData(names, catalogue);
    if (!self)
        co_return;
    data->opponentSide.reference.apply(reference, names);
    QList<Stratagem> generic = co_await loadGenericStratagems();
    // Generic stratagems are stored only when the screen still exists after the second await.
    if (self)
        data->opponentSide.reference.genericStratagems = std::move(generic);
}

QCoro::Task<> ViewRosterScreen::reloadOpponentSlot()
{
    QPointer<ViewRosterScreen> self(this);
    const std::shared_ptr<ViewerData> data = _data;
    try {
        co_await data->opponent.load();
        if (!self)
            co_return;
        co_await loadOpponentDataAfterSet();
        if (self)
            startInBackground(syncKilledAttachments(), u"ViewRosterScreen"_s);
    } catch (const std::exception &error) {
        LoggingService::error(u"Error reloading opponent slot: "_s + errorText(error));
    }
    // While loading, the rebuild is left to `setLoading(false)`.
    if (self && !_loading) {
        refreshBar();
        rebuildBody();
    }
}

QCoro::Task<> ViewRosterScreen::clearOpponentList()
{
    // The snackbar explains the refusal and nothing is changed.
    if (liveGameLinked()) {
        AppSnackbar::show(u"Live game in progress"_s, u"Leave the live game before changing your opponent."_s);
        co_return;
    }
    QPointer<ViewRosterScreen> self(this);
    const std::shared_ptr<ViewerData> data = _data;
    setLoading(true);
    try {
        // A failed clear is only logged; the in-memory opponent state below is reset either way.
        co_await data->opponent.clearPersisted();
    } catch (const std::exception &error) {
        LoggingService::error(u"Error clearing opponent list: "_s + errorText(error));
    }
    data->opponentSide.reference = RosterReferenceData();
    data->opponentSide.usage.usedWeaponCounts = {};
    data->opponentSide.usage.usedAbilityCounts = {};
    data->opponentSide.killedIds.clear();
    // Sides flip back to the user's list, since there is no opponent left to show.
    data->showingOpponent = false;
    if (self) {
        setLoading(false);
        panelChanged();
    }
}

} // namespace kestrine
