#pragma once

#include "editor/editor_list_sync.h"
#include "editor/roster_categories.h"
#include "editor/ui/add_unit_sheet.h"

#include "foundation/clock.h"
#include "foundation/rx.h"
#include "uikit/pane_entry.h"
#include "gamedata/army_list.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QScrollArea;

namespace kestrine {

class AppController;
class DatasheetFollow;
class HobbyCollectionService;
class MobileNavigationGuard;
class SplitPane;
class SplitPaneController;
class SyncStatusIcon;
class SyncFlashListener;

// The editor of one roster: its points and constraint state in the header, its forces and
// categories with their unit rows in the body, and a button that adds units. Every change goes
// through the controller, which evaluates and saves the roster; this screen asks the list sync
// for uploads and reloads the roster when a sync brought a newer copy.
class EditRosterScreen final : public QWidget
{
    Q_OBJECT

public:
    EditRosterScreen(AppController &controller, const QVariant &arguments, QWidget *parent = nullptr);
    ~EditRosterScreen() override;

    // The roster of the route argument: an ArmyListPtr, or a map with "armyList"; else the
    // controller's edited roster; else an empty roster named "Error".
    [[nodiscard]] static ArmyListPtr validateAndGetArmyList(AppController &controller, const QVariant &arguments);
    // Number of open list screens in the process.
    [[nodiscard]] static int openListScreenCount();

    // The load sequence: game system, catalogue, the roster read again from disk and repaired,
    // hobby bookkeeping and the sync check with the server.
    QCoro::Task<> load();
    // Adds a unit of the entry to the force, keeping the unit pane on its unit, and asks for a
    // delayed upload.
    QCoro::Task<> addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry);
    QCoro::Task<> addUnitKeepingPane(ForcePtr force, Shared<SelectionEntry> entry);
    // Re-evaluates, saves and redraws after a change to the roster tree.
    void rosterChanged();

    [[nodiscard]] RosterCategories &categories() { return _categories; }
    [[nodiscard]] AppController &controller() { return _controller; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    // Why the roster's game data could not be loaded; empty when it loaded.
    [[nodiscard]] const QString &loadFailure() const { return _loadFailure; }
    // Libraries the catalogue links to that are not installed.
    [[nodiscard]] const QStringList &missingLibraries() const { return _missingLibraries; }
    [[nodiscard]] QString pointsText() const;
    // The names of the roster's display categories, in order.
    [[nodiscard]] QStringList categoryOrder();
    [[nodiscard]] bool showsViolations() const { return _hasViolations; }
    [[nodiscard]] QToolButton *constraintButton() const { return _constraints; }
    [[nodiscard]] QToolButton *addButton() const { return _add; }
    [[nodiscard]] SplitPaneController *split() const { return _split; }
    [[nodiscard]] SplitPane *pane() const { return _pane; }
    [[nodiscard]] DatasheetFollow &datasheet() const { return *_datasheet; }
    // Unit rows show their hobby chip only while this is on.
    [[nodiscard]] bool showHobby() const { return _showHobby; }
    [[nodiscard]] const Rx<bool> &justSynced() const { return _justSynced; }
    // Raised at every change notification of the edited roster.
    [[nodiscard]] int listVersion() const { return _listVersion; }

    // Opens the add-unit sheet of the force, asking for the force when there are several.
    void openAddUnitBrowser();
    void showConstraintViolations();
    void showAddUnitSheet(const ForcePtr &force);
    // The available selections of one category of the force.
    void showSelectionEntriesModal(const Shared<CategoryEntry> &category, const ForcePtr &force);
    // Closes the unit pane when it shows this unit.
    void closeUnitPaneFor(const SelectionPtr &unit);
    // Refreshes the views and saves after a change of the roster's own notes or counters.
    void listChangedWithoutRules();

    // What a tap on a unit row does: the editor, the datasheet, or both.
    void openSelection(const SelectionPtr &unit);
    // Opens the selection editor for the unit, in the unit pane when it is shown.
    void openEditor(const SelectionPtr &unit, bool bringToFront = true);
    // Shows the unit's datasheet in the "datasheet" tab: its matching reference unit when a
    // reference look-up is registered ("No datasheet" with bringToFront when none matches), shown
    // by the reference pane when one is registered, else by the editor's own datasheet.
    void followDatasheet(const SelectionPtr &unit, bool bringToFront);
    QCoro::Task<> followMatchedDatasheet(SelectionPtr unit, bool bringToFront);
    void showOwnDatasheet(const SelectionPtr &unit, bool bringToFront);
    // After a selection editor opened here closed: sync the roster, reload it when the server
    // had a newer copy.
    QCoro::Task<> syncAfterSelectionEdit(QString rosterId);
    // Saves the edited roster without waiting and returns to the previous route.
    void saveAndBack();
    // The screen as its route shows it: inside a navigation guard whose back action is
    // saveAndBack.
    [[nodiscard]] static MobileNavigationGuard *guarded(EditRosterScreen *screen);

    // Points left under the roster's limit (negative when over); none without a limit.
    [[nodiscard]] std::optional<qint64> pointsLeft();
    // Whether reference pages exist for the roster's game.
    [[nodiscard]] bool referenceAvailable();
    // Opens the entry's reference unit page; the view tells when none is found while it shows.
    void openReferenceForEntry(const Shared<SelectionEntry> &entry, QWidget *view);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildBody();
    // Leaves the loading state and shows what is there.
    void endLoading();
    // Ends the loading state with a message in place of the roster.
    void failLoading(const QString &reason);
    void refreshHeader();
    QWidget *buildForceCategories(const ForcePtr &force, QWidget *parent);
    // A heading that opens and closes what follows it; the closed keys live in _collapsed.
    QWidget *collapsibleHeading(const QString &text, const QString &key, int size, QWidget *parent);
    QWidget *navRow(const ForcePtr &force, const SelectionPtr &unit, QWidget *parent);
    AddUnitSheet::AddAction addActionFor(const ForcePtr &force);
    void placeAddButton();
    void startLoadTimeout();
    void showGameSystemNotFound(const QString &gameSystemName);
    // The selection editor in the "unit" tab of the companion pane.
    PaneEntryPtr unitPaneEntry(const QVariant &arguments);
    // The add-unit browser docked in the companion pane.
    QWidget *dockedAddUnits(QWidget *parent);
    // Brings the docked browser up to date with the roster and the chosen force.
    void refreshDock();
    // The add-unit sheet of the force wired to this editor.
    AddUnitSheet *addUnitBrowser(const ForcePtr &force, std::vector<AddUnitCandidate> candidates, bool docked,
                                 QWidget *header, QWidget *parent);
    AddUnitSheet::BlockedReason blockedReasonFor();
    HobbyCollectionService *hobbyService();
    // The load sequence's repairs of the roster read from disk.
    QCoro::Task<> repairOnOpen(ArmyListPtr list, qint64 pointsBefore);
    QCoro::Task<> checkSyncAfterOpen(QString rosterId);
    void startHobby(const ArmyListPtr &list);
    void setupSyncListener();
    void reloadFrom(const ArmyListPtr &list);

    AppController &_controller;
    ArmyListPtr _list;
    RosterCategories _categories;
    bool _isLoading = true;
    QString _loadFailure;
    QStringList _missingLibraries;
    bool _hasViolations = false;
    bool _rebuildQueued = false;
    bool _showHobby = false;
    bool _hobbyWatched = false;
    int _listVersion = 0;
    Rx<bool> _justSynced{false};
    QString _dockForceId;
    QString _dockCandidatesKey;
    std::vector<AddUnitCandidate> _dockCandidates;
    QPointer<QWidget> _dock;
    QPointer<AddUnitSheet> _dockSheet;
    QString _dockSheetForce;
    // Adds under way; leaving waits for them.
    int _pendingAdds = 0;
    bool _leaveWhenIdle = false;
    QLabel *_title = nullptr;
    QWidget *_addStrip = nullptr;
    static constexpr int kAddButtonSize = 56;
    static constexpr int kAddButtonMargin = 12;
    QLabel *_points = nullptr;
    QToolButton *_constraints = nullptr;
    QToolButton *_add = nullptr;
    SyncStatusIcon *_syncIcon = nullptr;
    QScrollArea *_scroll = nullptr;
    SplitPaneController *_split = nullptr;
    SplitPane *_pane = nullptr;
    DatasheetFollow *_datasheet = nullptr;
    SyncFlashListener *_syncWorker = nullptr;
    QWidget *_body = nullptr;
    ClockTimer _loadTimeout;
    // Closed headings while the screen lives: category cards "<force id>|<category id>", the
    // "forces" section and "force:<id>" tiles.
    QSet<QString> _collapsed;
    RxSubscription _listWorker;
    RxSubscription _violationsWorker;
    RxSubscription _pointsWorker;
    RxSubscription _hobbyWorker;
};

} // namespace kestrine
