#pragma once

#include "editor/selection_editor_picks.h"
#include "editor/ui/loadout_table.h"
#include "editor/ui/selection_editor_context.h"
#include "editor/ui/selection_options_builder.h"
#include "editor/ui/selection_reference_actions.h"

#include "gamedata/army_list.h"
#include "rules/attachments/association_service.h"

#include "foundation/rx.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class AppController;
class SelectionDispositions;
class SyncFlashListener;
class SyncStatusIcon;

// Edits the options of the controller's selected selection: a header card with its points,
// profiles, rules and keywords, then its option tiles and group cards. Every edit goes through
// AppController.updateSelectedSelection; the screen rebuilds when the selection or list changes.
class EditSelectionScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class Placement
    {
        Page,
        Pane
    };

    // The list is read only when the controller lacks the data to show the selection.
    EditSelectionScreen(AppController &app, Placement placement, ArmyListPtr arguments = {},
                        QWidget *parent = nullptr);
    ~EditSelectionScreen() override;

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool loadFailed() const { return _loadFailed; }
    [[nodiscard]] QString headerKey() const;
    // Builds again now (tests and rebuilds that cannot wait for the event loop).
    void rebuildNow();
    [[nodiscard]] QToolButton *constraintButton() const { return _constraintButton; }
    [[nodiscard]] QToolButton *referenceButton() const { return _referenceButton; }
    [[nodiscard]] QToolButton *diceButton() const { return _diceButton; }
    // Shown only while a list sync is registered.
    [[nodiscard]] SyncStatusIcon *syncIcon() const { return _syncIcon; }
    [[nodiscard]] const Rx<bool> &recentlySynced() const { return _recentlySynced; }
    [[nodiscard]] SelectionDispositions &dispositions() const { return *_dispositions; }
    // Where the reference and dice-calculator buttons navigate to.
    void setNavigate(SelectionNavigate navigate);

    // The roster editor's unit-tab actions: a "Datasheet" button shown while the selected
    // selection is a unit or model of a game with reference data.
    [[nodiscard]] static QWidget *paneActions(AppController &app, SelectionNavigate navigate = defaultSelectionNavigate(),
                                              QWidget *parent = nullptr);

    // The open screens of rosters (editor, selection editor, viewer) in this process.
    [[nodiscard]] static int openListScreenCount();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _ensureDataLoaded();
    void _leaveForMissingData();
    void _initializeExpandedTiles();
    void _scheduleRebuild();
    void _buildAppBar(QVBoxLayout *layout);
    void _refreshAppBar();
    [[nodiscard]] QWidget *_body();
    [[nodiscard]] QWidget *_headerCard(const std::shared_ptr<Selection> &selection, const Shared<SelectionEntry> &entry);
    [[nodiscard]] QWidget *_buildNotes(const Selection &selection);
    void _refreshAssociationSlots();
    void _showConstraintViolations();
    [[nodiscard]] bool _hasUnitType() const;
    void _setupSyncListener();

    AppController &_app;
    Placement _placement;
    ArmyListPtr _arguments;
    SelectionEditorPicks _picks;
    AssociationService _associations;
    bool _isLoading = true;
    bool _loadFailed = false;
    bool _rebuildQueued = false;
    Rx<bool> _recentlySynced{false};
    SyncFlashListener *_syncWorker = nullptr;
    SelectionDispositions *_dispositions = nullptr;
    std::vector<AssociationSlot> _associationSlots;
    QSet<QString> _expandedTiles;
    QHash<QString, ModelLoadoutTable::ViewState> _loadoutStates;
    SelectionEditorContext _context;
    SelectionOptionsBuilder _builder;

    QLabel *_listName = nullptr;
    QLabel *_points = nullptr;
    SyncStatusIcon *_syncIcon = nullptr;
    QToolButton *_referenceButton = nullptr;
    QToolButton *_diceButton = nullptr;
    QToolButton *_constraintButton = nullptr;
    QScrollArea *_scroll = nullptr;
    std::vector<RxSubscription> _subscriptions;
};

} // namespace kestrine
