#pragma once

#include "editor/roster_categories.h"
#include "editor/ui/add_unit_sheet.h"

#include "foundation/clock.h"
#include "foundation/rx.h"
#include "uikit/pane_entry.h"
#include "gamedata/army_list.h"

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
class SplitPane;
class SplitPaneController;

// The editor of one roster: its points and constraint state in the header, its forces and
// categories with their unit rows in the body, and a button that adds units. Every change goes
// through the controller, which evaluates and saves the roster.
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

    // The load sequence: game system, catalogue, the roster read again from disk.
    QCoro::Task<> load();
    // Adds a unit of the entry to the force and evaluates and saves the roster.
    QCoro::Task<> addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry);
    // Re-evaluates, saves and redraws after a change to the roster tree.
    void rosterChanged();

    [[nodiscard]] RosterCategories &categories() { return _categories; }
    [[nodiscard]] AppController &controller() { return _controller; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] QString pointsText() const;
    // The names of the roster's display categories, in order.
    [[nodiscard]] QStringList categoryOrder();
    [[nodiscard]] bool showsViolations() const { return _hasViolations; }
    [[nodiscard]] QToolButton *constraintButton() const { return _constraints; }
    [[nodiscard]] QToolButton *addButton() const { return _add; }

    // Opens the add-unit sheet of the force (the first force when none is given).
    void openAddUnitBrowser();
    void showConstraintViolations();
    void showAddUnitSheet(const ForcePtr &force);
    // The available selections of one category of the force.
    void showSelectionEntriesModal(const Shared<CategoryEntry> &category, const ForcePtr &force);
    // Closes the unit pane when it shows this unit.
    void closeUnitPaneFor(const SelectionPtr &unit);
    // Refreshes the views and saves after a change of the roster's own notes or counters.
    void listChangedWithoutRules();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildBody();
    void refreshHeader();
    QWidget *buildForceCategories(const ForcePtr &force);
    AddUnitSheet::AddAction addActionFor(const ForcePtr &force);
    void placeAddButton();
    void startLoadTimeout();
    void showGameSystemNotFound(const QString &gameSystemName);
    // The selection editor in the "unit" tab of the companion pane.
    PaneEntryPtr unitPaneEntry(const QVariant &arguments);
    // The add-unit browser docked in the companion pane.
    QWidget *dockedAddUnits(QWidget *parent);
    AddUnitSheet::BlockedReason blockedReasonFor();

    AppController &_controller;
    ArmyListPtr _list;
    RosterCategories _categories;
    bool _isLoading = true;
    bool _hasViolations = false;
    bool _rebuildQueued = false;
    QLabel *_title = nullptr;
    QLabel *_points = nullptr;
    QToolButton *_constraints = nullptr;
    QToolButton *_add = nullptr;
    QScrollArea *_scroll = nullptr;
    SplitPaneController *_split = nullptr;
    SplitPane *_pane = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    QWidget *_body = nullptr;
    ClockTimer _loadTimeout;
    // Collapsed category cards, "<force id>|<category id>", kept while the screen lives.
    QSet<QString> _collapsed;
    RxSubscription _listWorker;
    RxSubscription _violationsWorker;
    RxSubscription _pointsWorker;
};

} // namespace kestrine
