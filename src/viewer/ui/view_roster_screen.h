#pragma once

#include "viewer/viewer_data.h"

#include "foundation/rx.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class AppController;
class DatasheetFollow;
class KilledAttachmentRecalc;
class OverlayService;
class ViewerOverlaySource;
class RulesHostRecalcController;
class RosterPanel;
class SplitPane;
class SplitPaneController;

// The screen a user plays from: one roster read-only, optionally beside the opponent's, with
// kills, counters and spent uses, and a lock for play at the table. Arguments: an ArmyList, or a
// map with "armyList", "isProfileView", "startLocked" and "restoreLocked"; else the controller's
// list.
class ViewRosterScreen final : public QWidget
{
    Q_OBJECT
public:
    ViewRosterScreen(AppController &controller, QVariant arguments, QWidget *parent = nullptr);
    ~ViewRosterScreen() override;

    // The open viewer, or null.
    [[nodiscard]] static ViewRosterScreen *openView();
    // The open viewer's list when it is an 11th-edition list.
    [[nodiscard]] static ArmyListPtr liveGameList();

    // The opening steps; the page shows a progress indicator until they end.
    QCoro::Task<> start();

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isLocked() const { return _data->locked; }
    [[nodiscard]] bool is11eList() const;
    // The list's edition has reference data: the "Datasheet" tab is offered.
    [[nodiscard]] bool hasReferenceData() const;
    [[nodiscard]] const std::shared_ptr<ViewerData> &data() const { return _data; }
    [[nodiscard]] RosterPanel *mainPanel() const;
    [[nodiscard]] RosterPanel *companionPanel() const;
    [[nodiscard]] SplitPaneController *splitController() const { return _split; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString pointsText() const;
    // The ids of the title-bar actions shown ("vs", "track", "lock", "menu", "import").
    [[nodiscard]] QStringList actionIds() const;
    // The labels of the companion tabs offered.
    [[nodiscard]] QStringList companionTabIds() const;
    // The overflow entries as they would open now: label and whether enabled.
    [[nodiscard]] QList<std::pair<QString, bool>> overflowEntries() const;

    void toggleLock();
    // Without an opponent: the set-opponent dialog, then the opponent's side.
    void toggleOpponentView();
    // Profile view: the shown list becomes a new list of the user's, then the viewer closes.
    QCoro::Task<> importProfileList();
    // The VS tab's "Set opponent": sets one without switching sides.
    QCoro::Task<> setOpponentFromCompanion();
    // The opponent panel's clear action; refused while a live game is linked.
    QCoro::Task<> clearOpponentList();
    // Reloads the slot after a live game replaced it.
    QCoro::Task<> reloadOpponentSlot();
    void handleOverflowSelection(const QString &value);
    QCoro::Task<> resetInGameTrackingForList(QString listId, QString trigger);
    // Runs the rules passes for the killed units of both lists; rebuilds when they changed.
    QCoro::Task<> syncKilledAttachments();
    [[nodiscard]] bool isTrackingActive() const;
    void rehydrateKillsFromGame();

    // Called once the overlay's state provider exists; every change of a panel calls it.
    std::function<void()> onStateChanged;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Holds the screen wake lock while locked, or while shown with "keepScreenAwake" on.
    void syncScreenAwake();
    // Installs this viewer as the running overlay server's state provider and starts the pushes.
    void initializeOverlay();
    // Stores the viewer's current state as the server's last state.
    void updateOverlay();
    void buildBar();
    void refreshBar();
    void rebuildBody();
    RosterPanel *buildSidePanel(bool opponentSide);
    void panelChanged();
    [[nodiscard]] ArmyListPtr shownList() const;
    [[nodiscard]] ArmyListPtr ownSavedList() const;
    QCoro::Task<> loadUsage(QString listId, bool isOpponent);
    // The set-opponent dialog; true when it stored an opponent in the slot.
    QCoro::Task<bool> askForOpponent();
    // The opponent's reference data and counts behind the progress indicator; false on failure.
    QCoro::Task<bool> loadOpponentShowingProgress();
    QCoro::Task<> showImportOpponentDialog();
    QCoro::Task<> switchToOpponentAfterSet();
    QCoro::Task<> loadOpponentDataAfterSet();
    QCoro::Task<> loadOpponentReferenceData();
    // The active edition's stratagems open to every army; empty without reference data.
    QCoro::Task<QList<Stratagem>> loadGenericStratagems();
    void setLoading(bool loading);
    void confirmAndResetTracking();
    QCoro::Task<> toggleFreeze();

    AppController &_controller;
    QVariant _arguments;
    std::shared_ptr<ViewerData> _data = std::make_shared<ViewerData>();
    std::unique_ptr<RulesHostRecalcController> _recalcController;
    std::unique_ptr<KilledAttachmentRecalc> _killRecalc;
    bool _loading = true;
    bool _openingFailed = false;
    QVBoxLayout *_layout;
    QWidget *_bar = nullptr;
    QToolButton *_back = nullptr;
    QLabel *_title = nullptr;
    QLabel *_points = nullptr;
    QToolButton *_vs = nullptr;
    QToolButton *_track = nullptr;
    QToolButton *_lock = nullptr;
    QToolButton *_menu = nullptr;
    QToolButton *_import = nullptr;
    QWidget *_splitToggle = nullptr;
    SplitPaneController *_split = nullptr;
    QPointer<DatasheetFollow> _datasheetFollow;
    QPointer<QWidget> _body;
    QPointer<RosterPanel> _mainPanel;
    QPointer<RosterPanel> _companionPanel;
    QPointer<OverlayService> _overlayService;
    std::shared_ptr<ViewerOverlaySource> _overlaySource;
    QPointer<QTimer> _overlayTimer;
    std::optional<QString> _lastOverlayPlayerListId;
    std::optional<QString> _lastOverlayOpponentListId;
    RxSubscription _opponentReplaced;
    bool _holdsScreenAwake = false;
};

} // namespace kestrine
