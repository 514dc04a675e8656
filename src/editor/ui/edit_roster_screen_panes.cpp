/*
 * Drives the roster editor's side panes and add-unit sheets. Opening a unit shows its editor
 * either as a routed screen or in the split pane's unit tab, and can make the datasheet tab follow
 * the same unit. That datasheet uses a reference lookup when one is registered and a built-in
 * datasheet otherwise. Adds go through addUnitKeepingPane, which counts pending adds so that
 * saveAndBack waits for them before saving and leaving. Closing an editor and finishing an add
 * both start a list sync. The docked add panel caches its sheet and candidates per force and list
 * version and rebuilds only when those change.
 */
#include "editor/ui/edit_roster_screen.h"

#include "editor/hobby_collection_service.h"
#include "editor/ui/list_notes_rows.h"
#include "editor/selection_reference_lookup.h"
#include "editor/ui/selection_editor_route.h"
#include "editor/ui/selection_reference_actions.h"
#include "editor/ui/unit_datasheet.h"

#include "app/app_controller.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "gamedata/game_profile.h"
#include "rules/validation/cost_service.h"
#include "rules/picks/force_building.h"
#include "rules/validation/points_limit.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "uikit/app_colors.h"
#include "uikit/datasheet_follow.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Split-pane tab that holds the selection editor.
const QString kUnitTab = QStringLiteral("unit");

// Colour as #AARRGGBB text for use in style sheets.
QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// Built outside any coroutine: the completion action captures the controller.
QCoro::Task<> addWithUpdate(AppController &controller, ForcePtr force, Shared<SelectionEntry> entry)
{
    // The completion action pushes the controller's current list back through updateArmyList once
    // the add is done.
    return kestrine::addSelectionFromEntry(std::move(force), std::move(entry),
                                           [&controller] { controller.updateArmyList(controller.armyList().value()); });
}

// Runs when an editor route or pane finishes; nothing happens if the screen is already gone.
void afterEditorCloses(QPointer<EditRosterScreen> screen, const QString &rosterId)
{
    if (screen)
        QCoro::connect(screen->syncAfterSelectionEdit(rosterId), screen.data(), [] {});
}

} // namespace

// When the datasheet is the visible pane, the editor is refreshed only if its tab is on top, and
// only behind the datasheet, which comes to the front. Otherwise the editor comes to the front and
// an open datasheet follows without being raised.
void EditRosterScreen::openSelection(const SelectionPtr &unit)
{
    if (_datasheet->inView()) {
        if (_split->topOf(kUnitTab))
            openEditor(unit, false);
        followDatasheet(unit, true);
        return;
    }
    openEditor(unit, true);
    if (_datasheet->isOpen())
        followDatasheet(unit, false);
}

void EditRosterScreen::openEditor(const SelectionPtr &unit, bool bringToFront)
{
    // Set before the update so the editor built below reads this unit; persist false means that
    // opening alone does not save.
    _controller.selectedSelection().setValue(unit);
    SelectionUpdateOptions options;
    options.isReload = true;
    options.persist = false;
    _controller.updateSelectedSelection(*unit, options);
    const ArmyListPtr list = _controller.armyList().value();
    const QString rosterId = list ? list->id : QString();
    QPointer<EditRosterScreen> self(this);
    // Both branches sync once the editor is done, using the roster id captured now rather than
    // whatever list is current then.
    if (bringToFront) {
        const RouteResult result = NavigationService::toNamed(routes::editSelection, QVariant::fromValue(list));
        result.onDone([self, rosterId](const std::optional<QVariant> &) { afterEditorCloses(self, rosterId); });
    } else {
        _split->open(kUnitTab, unitPaneEntry(QVariant::fromValue(list)), true, false)
            ->then(this, [self, rosterId](const PendingResult::Value &) { afterEditorCloses(self, rosterId); });
    }
    _datasheet->markShown(unit->id);
}

namespace {

void showNoDatasheet(const SelectionPtr &unit)
{
    AppSnackbar::show(QStringLiteral("No datasheet"), QStringLiteral("No reference found for ") + unit->name + u'.');
}

} // namespace

void EditRosterScreen::followDatasheet(const SelectionPtr &unit, bool bringToFront)
{
    // Datasheets follow a unit only in split layout.
    if (!_pane->isSplit())
        return;
    // Without a shared entry there is nothing to look up; the snackbar appears only when the
    // datasheet was asked for, not on a background follow.
    if (!_controller.getSharedEntryForSelection(*unit)) {
        if (bringToFront)
            showNoDatasheet(unit);
        return;
    }
    if (Services::has<SelectionReferenceLookup>()) {
        startInBackground(followMatchedDatasheet(unit, bringToFront), QStringLiteral("EditRosterScreen"));
        return;
    }
    showOwnDatasheet(unit, bringToFront);
}

// Looks up a reference unit for the selection in the background. When the lookup returns, it gives
// up silently if the screen is gone, hidden or no longer split, because the datasheet would have
// nowhere to show.
QCoro::Task<> EditRosterScreen::followMatchedDatasheet(SelectionPtr unit, bool bringToFront)
{
    QPointer<EditRosterScreen> self(this);
    std::optional<QVariant> match;
    try {
        match = co_await SelectionReferenceActions::findReferenceUnit(_controller, unit);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[Reference] Error navigating to reference: ") + errorText(error));
        co_return;
    }
    if (!self || !self->isVisible() || !self->_pane->isSplit())
        co_return;
    if (!match) {
        if (bringToFront)
            showNoDatasheet(unit);
        co_return;
    }
    // Reference panes need ReferencePaneEntries; without it the built-in datasheet is shown even
    // though a match was found.
    if (Services::has<ReferencePaneEntries>())
        self->_datasheet->show(*match, unit->id, bringToFront);
    else
        self->showOwnDatasheet(unit, bringToFront);
}

void EditRosterScreen::showOwnDatasheet(const SelectionPtr &unit, bool bringToFront)
{
    AppController &controller = _controller;
    PaneEntry::Options options;
    options.title = paneTitle(unit->name);
    // The widget is built only when the pane asks for it; the factory captures the controller by
    // reference and the unit pointer by value.
    auto entry = std::make_shared<PaneEntry>(
        [&controller, unit](QWidget *parent) -> QWidget * { return new UnitDatasheet(controller, unit, parent); },
        std::move(options));
    _split->open(kDatasheetTab, std::move(entry), true, bringToFront);
    _datasheet->markShown(unit->id);
}

// Builds the pane for the selection editor. The title is a factory that reads the selected
// selection each time it runs, so it names whatever unit is selected then. The body is created
// with Pane placement and reparented into the pane.
PaneEntryPtr EditRosterScreen::unitPaneEntry(const QVariant &arguments)
{
    AppController &controller = _controller;
    PaneEntry::Options options;
    options.route = routes::editSelection;
    options.arguments = arguments;
    options.title = [&controller](QWidget *parent) -> QWidget * {
        const auto selected = controller.selectedSelection().value();
        return paneTitle(selected ? selected->name : QString())(parent);
    };
    return std::make_shared<PaneEntry>(
        [&controller, arguments](QWidget *parent) -> QWidget * {
            QWidget *body = makeSelectionEditor(controller, EditSelectionScreen::Placement::Pane, arguments);
            body->setParent(parent);
            return body;
        },
        std::move(options));
}

void EditRosterScreen::closeUnitPaneFor(const SelectionPtr &unit)
{
    // Pointer comparison: the pane closes only when this very selection is the one being edited.
    if (_controller.selectedSelection().value() == unit)
        _split->closeAll(kUnitTab);
}

// While adds are pending, leaving is deferred, and addUnitKeepingPane calls back here when the
// last add finishes. The save is tied to qApp instead of this screen, so its completion does not
// depend on the screen staying alive. Navigation does not wait for the save.
void EditRosterScreen::saveAndBack()
{
    if (_pendingAdds > 0) {
        _leaveWhenIdle = true;
        return;
    }
    if (const ArmyListPtr list = _controller.armyList().value())
        QCoro::connect(_controller.saveArmyList(list), qApp, [](bool) {});
    NavigationService::back();
}

// Mobile back navigation goes through saveAndBack, so the list is saved and pending adds are
// waited for.
MobileNavigationGuard *EditRosterScreen::guarded(EditRosterScreen *screen)
{
    return new MobileNavigationGuard(screen, [screen] { screen->saveAndBack(); }, routes::editRoster);
}

// Adding can change the selected selection, so when the unit editor is on top the selection it
// showed is restored afterwards. _pendingAdds rises before the await and falls after it, which
// lets saveAndBack see adds in flight. A failure shows an error snackbar and still counts the add
// as finished.
QCoro::Task<> EditRosterScreen::addUnitKeepingPane(ForcePtr force, Shared<SelectionEntry> entry)
{
    QPointer<EditRosterScreen> self(this);
    AppController &controller = _controller;
    const SelectionPtr remembered = _split->topOf(kUnitTab) ? controller.selectedSelection().value() : nullptr;
    ++_pendingAdds;
    try {
        co_await addWithUpdate(controller, std::move(force), std::move(entry));
    } catch (const std::exception &error) {
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Failed to add unit: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    --self->_pendingAdds;
    if (remembered && self->_split->topOf(kUnitTab))
        controller.selectedSelection().setValue(remembered);
    // Completes a leave requested during adds. Example: with two adds running and back pressed,
    // the first to finish drops the count to 1 and waits, and the second drops it to 0 and leaves.
    if (self->_pendingAdds == 0 && self->_leaveWhenIdle) {
        self->_leaveWhenIdle = false;
        self->saveAndBack();
    }
}

QCoro::Task<> EditRosterScreen::addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry)
{
    AppController &controller = _controller;
    co_await addUnitKeepingPane(std::move(force), std::move(entry));
    const ArmyListPtr list = controller.armyList().value();
    // Debounced, so a burst of adds is coalesced into fewer syncs.
    if (EditorListSync *sync = editorListSync(); sync && list)
        sync->debouncedSyncSingleList(list->id);
}

// Limit minus the current total, negative when over; for example, a limit of 2000 and a total of
// 2150 give -150. Empty when no list is open or the list has no limit.
std::optional<qint64> EditRosterScreen::pointsLeft()
{
    const ArmyListPtr list = _controller.armyList().value();
    if (!list)
        return std::nullopt;
    const std::optional<qint64> limit = PointsLimit::forList(*list);
    if (!limit)
        return std::nullopt;
    return *limit - CostService::instance().calculateTotalPoints(*list);
}

bool EditRosterScreen::referenceAvailable()
{
    const ArmyListPtr list = _controller.armyList().value();
    return list && GameProfiles::forSystemId(list->gameSystemId).referenceKind != ReferenceKind::none;
}

void EditRosterScreen::openReferenceForEntry(const Shared<SelectionEntry> &entry, QWidget *view)
{
    startInBackground(SelectionReferenceActions::openReferenceForEntry(QPointer<QWidget>(view), _controller, entry,
                                                                       defaultSelectionNavigate()),
                      QStringLiteral("EditRosterScreen"));
}

// Null unless a list is open, hobby status is switched on and the game supports hobby; the lookup
// itself may also find no service.
HobbyCollectionService *EditRosterScreen::hobbyService()
{
    const ArmyListPtr list = _controller.armyList().value();
    if (!list || !_controller.showHobbyStatus().value() || !GameProfiles::forSystemId(list->gameSystemId).supportsHobby)
        return nullptr;
    return Services::tryFind<HobbyCollectionService>();
}

// Builds an add-unit sheet wired to this screen. Every callback holds a QPointer, so once the
// screen is gone points-left is empty, hobby totals are empty and the actions do nothing. Docked
// sheets become plain child widgets. Hobby totals are computed on each call from the list that is
// current then.
AddUnitSheet *EditRosterScreen::addUnitBrowser(const ForcePtr &force, std::vector<AddUnitCandidate> candidates, bool docked,
                                               QWidget *header, QWidget *parent)
{
    auto *sheet = new AddUnitSheet(QStringLiteral("Add unit"), std::move(candidates), addActionFor(force), blockedReasonFor(),
                                   parent);
    sheet->setDocked(docked);
    if (docked)
        sheet->setWindowFlags(Qt::Widget);
    QPointer<EditRosterScreen> self(this);
    sheet->setPointsLeft([self]() -> std::optional<qint64> { return self ? self->pointsLeft() : std::nullopt; });
    if (referenceAvailable()) {
        sheet->setReferenceAction([self, sheet](const AddUnitCandidate &candidate) {
            if (self)
                self->openReferenceForEntry(candidate.entry, sheet);
        });
    }
    if (HobbyCollectionService *hobby = hobbyService()) {
        sheet->setHobbyTotals(
            [self, hobby]() -> HobbyUnitTotals {
                const ArmyListPtr list = self ? self->_controller.armyList().value() : nullptr;
                return list ? hobby->unallocatedStageTotals(*list) : HobbyUnitTotals{};
            },
            hobby->activeStages());
    }
    if (header)
        sheet->setHeader(header);
    return sheet;
}

// Creates the container for the add tab; clearing the cached force and key makes refreshDock build
// a fresh sheet inside it.
QWidget *EditRosterScreen::dockedAddUnits(QWidget *parent)
{
    auto *dock = new QWidget(parent);
    dock->setObjectName(QStringLiteral("dockedAddUnits"));
    auto *layout = new QVBoxLayout(dock);
    layout->setContentsMargins(0, 10, 0, 0);
    _dock = dock;
    _dockSheetForce.clear();
    _dockCandidatesKey.clear();
    refreshDock();
    return dock;
}

void EditRosterScreen::refreshDock()
{
    // Kept alive while another tab is in front; brought up to date when it is shown again.
    if (!_dock || (_dockSheet && _split->tab() != QStringLiteral("add")))
        return;
    QLayout *layout = _dock->layout();
    const ArmyListPtr list = _controller.armyList().value();
    // Each widget is hidden at once and deleted later, so it leaves the view now but is destroyed
    // only after the current event finishes.
    const auto clear = [layout] {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    };
    // Empty state: the prompt is rebuilt only if a sheet was shown before or the dock is still
    // empty. _dockSheetForce is then left null, so later calls keep the existing prompt.
    if (!list || list->forces().empty() || !_controller.catalogue().value()) {
        if (!_dockSheetForce.isNull() || layout->count() == 0) {
            clear();
            layout->addWidget(panePrompt(QStringLiteral("Nothing to add yet."))(_dock));
            _dockSheetForce = QString();
        }
        return;
    }
    const ForceList forces = list->forces();
    // Uses the force chosen in the picker while it still exists, and otherwise the first force.
    ForcePtr force = forces.front();
    for (const auto &candidate : forces) {
        if (candidate->id == _dockForceId)
            force = candidate;
    }
    // Candidates are cached under force id and list version, for example "f1|3"; picking another
    // force or any list change gives a new key and a recomputation.
    const QString key = force->id + u'|' + QString::number(_listVersion);
    if (key != _dockCandidatesKey) {
        _dockCandidatesKey = key;
        _dockCandidates = _categories.addUnitCandidates(*force);
    }
    // For the same force with a live sheet, only its candidates are replaced instead of the sheet
    // being rebuilt.
    if (_dockSheetForce == force->id && _dockSheet) {
        _dockSheet->setCandidates(_dockCandidates);
        return;
    }
    clear();
    QComboBox *picker = nullptr;
    // The picker appears only with more than one force and is handed to the sheet as its header.
    if (forces.size() > 1) {
        picker = new QComboBox;
        picker->setObjectName(QStringLiteral("dockForcePicker"));
        picker->setFrame(false);
        picker->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; padding: 4px 8px; }")
                                  .arg(css(AppColors::secondaryCardBackground()), css(AppColors::primaryText())));
        for (const auto &each : forces)
            picker->addItem(each->name, each->id);
        picker->setCurrentIndex(picker->findData(force->id));
        connect(picker, &QComboBox::activated, this, [this, picker] {
            _dockForceId = picker->currentData().toString();
            // Queued because refreshDock clears the layout that holds this picker; running it
            // after the signal returns avoids rebuilding the dock from inside the picker's own
            // handler.
            QMetaObject::invokeMethod(this, &EditRosterScreen::refreshDock, Qt::QueuedConnection);
        });
    }
    _dockSheet = addUnitBrowser(force, _dockCandidates, true, picker, _dock);
    _dockSheet->setObjectName(QStringLiteral("dock:") + force->id);
    _dockSheetForce = force->id;
    layout->addWidget(_dockSheet);
}

void EditRosterScreen::openAddUnitBrowser()
{
    const ArmyListPtr list = _controller.armyList().value();
    if (!list || list->forces().empty() || !_controller.catalogue().value())
        return;
    // In split layout the docked add tab serves as the browser.
    if (_pane->isSplit()) {
        _split->setTab(QStringLiteral("add"));
        return;
    }
    const ForceList forces = list->forces();
    if (forces.size() == 1) {
        showAddUnitSheet(forces.front());
        return;
    }
    // With several forces, a dialog asks which one to add to; each choice closes the dialog and
    // opens the sheet for that force.
    auto *picker = new QDialog(this);
    picker->setObjectName(QStringLiteral("forcePicker"));
    picker->setWindowTitle(QStringLiteral("Add unit to"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setAutoFillBackground(true);
    QPalette palette = picker->palette();
    palette.setColor(QPalette::Window, AppColors::darkBackground());
    picker->setPalette(palette);
    auto *layout = new QVBoxLayout(picker);
    for (const auto &force : forces) {
        auto *row = new QPushButton(QStringLiteral("⚔  ") + force->name, picker);
        row->setObjectName(QStringLiteral("forceChoice"));
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 10px; font-size: 15px; }")
                               .arg(css(AppColors::primaryText())));
        connect(row, &QPushButton::clicked, this, [this, picker, force] {
            picker->accept();
            showAddUnitSheet(force);
        });
        layout->addWidget(row);
    }
    picker->open();
}

void EditRosterScreen::showAddUnitSheet(const ForcePtr &force)
{
    // Candidates are computed fresh here, not taken from the dock's cache.
    AddUnitSheet *sheet = addUnitBrowser(force, _categories.addUnitCandidates(*force), false, nullptr, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void EditRosterScreen::showSelectionEntriesModal(const Shared<CategoryEntry> &category, const ForcePtr &force)
{
    std::vector<AddUnitCandidate> candidates;
    for (const auto &entry : _categories.selectionEntriesForCategory(*category)) {
        // The cost is found recursively through the entry and turned into a points value for the
        // tile.
        const qint64 points = CostService::costValue(_categories.findCostRecursively(*entry).value);
        candidates.push_back({entry, category->name, 0, points});
    }
    auto *sheet = new AddUnitSheet(QStringLiteral("Available Selections for ") + category->name,
                                   std::move(candidates), addActionFor(force), blockedReasonFor(), this);
    sheet->setCategorySheet(true);
    sheet->resize(categorySheetWidth(window()->width()), sheet->height());
    // The Configuration category gets no reference links and instead offers tiles for new notes
    // and counters, each opened with empty values.
    const bool configuration = category->name == u"Configuration";
    if (!configuration && referenceAvailable()) {
        QPointer<EditRosterScreen> self(this);
        sheet->setReferenceAction([self, sheet](const AddUnitCandidate &candidate) {
            if (self)
                self->openReferenceForEntry(candidate.entry, sheet);
        });
    }
    if (configuration) {
        sheet->addExtraTile(QStringLiteral("Notes"), QStringLiteral("Add custom notes on playstyle, matchups, or anything else"),
                            [this] { showNoteEditDialog(*this, QString(), QString()); });
        sheet->addExtraTile(QStringLiteral("Counters"), QStringLiteral("Add custom counters to track anything"),
                            [this] { showCounterEditDialog(*this, QString(), 0); });
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// The add runs bound to the screen's lifetime; once the screen is gone, picks are ignored.
AddUnitSheet::AddAction EditRosterScreen::addActionFor(const ForcePtr &force)
{
    QPointer<EditRosterScreen> self(this);
    return [self, force](const AddUnitCandidate &candidate) {
        if (self)
            QCoro::connect(self->addSelectionFromEntry(force, candidate.entry), self.data(), [] {});
    };
}

AddUnitSheet::BlockedReason EditRosterScreen::blockedReasonFor()
{
    QPointer<EditRosterScreen> self(this);
    // No reason means the candidate may be added; that is also the answer once the screen is gone.
    return [self](const AddUnitCandidate &candidate) -> std::optional<QString> {
        return self ? self->_categories.addBlockedReason(*candidate.entry) : std::nullopt;
    };
}

} // namespace kestrine
