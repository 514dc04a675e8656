/*
 * Tests the roster editor screen's links to outside services (list sync, homebrew pack repair,
 * hobby bookkeeping and reference look-up), along with keyboard navigation, the datasheet tab, the
 * force picker and guarded back navigation. Fake services registered with Services::add either
 * record each call in order or return a set answer. They are registered before a screen is opened
 * so the screen finds them. The fixture creates and loads a saved roster, opens an
 * EditRosterScreen on it and adds units through the screen's own add path. Most tests end with
 * waitForSaves so background writes of the roster file finish before the next step or teardown.
 */
#include "editor_fixture.h"
#include "app/quiet_list_sync.h"

#include "editor/editor_list_sync.h"
#include "editor/hobby_collection_service.h"
#include "editor/homebrew_list_repair.h"
#include "editor/ui/unit_datasheet.h"
#include "editor/ui/unit_row.h"
#include "editor/selection_reference_lookup.h"
#include "uikit/pane_entry.h"

#include "gamedata/roster_xml.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "support/manual_clock.h"
#include "support/screenshot.h"
#include "uikit/datasheet_follow.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace kestrine::test {
namespace {

// A signed-in list sync that records what the editor asks of it.
class FakeEditorSync final : public QuietListSync, public EditorListSync
{
public:
    // Each call is logged as "<kind>:<id>" in calls, so a test can compare the exact sequence the
    // editor produced.
    void markListBeingEdited(const QString &id) override { calls << u"mark:"_qs + id; }
    void unmarkListBeingEdited(const QString &id) override { calls << u"unmark:"_qs + id; }
    // beforeAnswer runs before the result is returned, which lets a test rewrite the roster file
    // between the request and the answer; result is read only after that hook has run.
    QCoro::Task<SyncResult> syncSingleListOnly(QString id) override
    {
        calls << u"sync:"_qs + id;
        if (beforeAnswer)
            beforeAnswer();
        const SyncResult answer = result;
        co_return answer;
    }
    void debouncedSyncSingleList(const QString &id) override { calls << u"debounced:"_qs + id; }
    // Starts false; a test setting it to true stands for a sync that has just finished.
    Rx<bool> &syncCompleted() override { return _completed; }

    SyncResult result = SyncResult::noChange;
    // Runs as the server answers, e.g. to write a downloaded copy.
    std::function<void()> beforeAnswer;
    QStringList calls;

private:
    Rx<bool> _completed{false};
};

// Hands back the same configured report for any list.
class FakeHomebrew final : public HomebrewListRepair
{
public:
    HomebrewListRepairReport repairIfPackChanged(ArmyList &) override { return report; }
    HomebrewListRepairReport report;
};

// Records backfill and stale-unit calls. Known unit ids are always {"u1"}, so every stale update
// the screen makes here lists "u1".
class FakeHobby final : public HobbyCollectionService
{
public:
    void backfillHobbyPointsFromList(const ArmyList &list) override { calls << u"backfill:"_qs + list.id; }
    std::optional<QStringList> knownUnitIds(const ArmyList &) override { return QStringList{u"u1"_qs}; }
    void updateStaleUnits(const QString &faction, const QString &, const QStringList &ids) override
    {
        calls << u"stale:"_qs + faction + u':' + ids.join(u',');
    }
    HobbyUnitTotals unallocatedStageTotals(const ArmyList &) override { return {}; }
    QList<HobbyStage> activeStages() override { return builtInHobbyStages(); }
    Rx<int> &changeCount() override { return count; }
    Rx<int> count{0};
    QStringList calls;
};

class EditRosterHooksTest : public EditorFixture
{
protected:
    // Uses the force entry named "Army Roster" (the last one, if several share the name), creates
    // the roster through the app and makes it the current list.
    ArmyListPtr savedRoster(AppController &app, const QString &name = u"Hooks"_qs)
    {
        Shared<ForceEntry> army;
        for (const auto &entry : app.gameSystem().value()->forceEntries) {
            if (entry->name == u"Army Roster")
                army = entry;
        }
        const ArmyListPtr list = runTask(app.createRoster(name, kTenthMain, kSpaceMarines, army));
        app.loadArmyList(list);
        return list;
    }

    // The default width of 420 gives the narrow layout; tests pass 1300 to get the split pane. The
    // screen is shown and loaded before returning. Resetting the returned pointer destroys the
    // screen, which is when leaving-the-editor hooks run.
    std::unique_ptr<EditRosterScreen> openScreen(AppController &app, const ArmyListPtr &list, int width = 420)
    {
        auto screen = std::make_unique<EditRosterScreen>(app, QVariant::fromValue(list));
        screen->resize(width, 800);
        screen->show();
        runTask(screen->load());
        settle();
        return screen;
    }

    // Always adds to the list's first force; the ASSERT fails the test when no add candidate has
    // that name.
    void addNamed(EditRosterScreen &screen, const QString &name)
    {
        const ForcePtr force = screen.controller().armyList().value()->forces().front();
        const auto candidates = screen.categories().addUnitCandidates(*force);
        const AddUnitCandidate *candidate = candidateNamed(candidates, name);
        ASSERT_NE(candidate, nullptr);
        runTask(screen.addSelectionFromEntry(force, candidate->entry));
        settle();
    }

    // The roster file with another name, as a download would leave it.
    void renameOnDisk(const ArmyListPtr &list, const QString &name)
    {
        // Only a copy is renamed, so the list in memory keeps its name and only the file on disk
        // changes.
        ArmyList copy = *list;
        copy.name = name;
        writeListFile(list->id, ArmyListParser::generateXml(copy));
    }

    // Registered as the ListSyncService; the test keeps its own pointer to read calls and change
    // result.
    std::shared_ptr<FakeEditorSync> registerSync()
    {
        auto sync = std::make_shared<FakeEditorSync>();
        Services::add<ListSyncService>(sync);
        return sync;
    }
};

// Expected order: mark and one sync on opening, one debounced sync per added unit (two here), and
// unmark when the screen is destroyed.
TEST_F(EditRosterHooksTest, SyncIsAskedWhenTheEditorOpensAddsAndCloses)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app);
    const auto sync = registerSync();
    auto screen = openScreen(app, list);
    EXPECT_NE(screen->findChild<QWidget *>(u"syncStatusIcon"_qs), nullptr);
    addNamed(*screen, u"Captain"_qs);
    addNamed(*screen, u"Intercessor Squad"_qs);
    waitForSaves(list->id);
    // The screen is destroyed before the comparison so the unmark call is already recorded.
    screen.reset();
    const QString id = list->id;
    EXPECT_EQ(sync->calls, (QStringList{u"mark:"_qs + id, u"sync:"_qs + id, u"debounced:"_qs + id, u"debounced:"_qs + id,
                                        u"unmark:"_qs + id}));
}

TEST_F(EditRosterHooksTest, SignedOutTheEditorShowsNoSyncIconAndStillAdds)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app);
    auto screen = openScreen(app, list);
    // With no sync service registered the screen builds no sync icon, yet adding still works.
    EXPECT_EQ(screen->findChild<QWidget *>(u"syncStatusIcon"_qs), nullptr);
    addNamed(*screen, u"Captain"_qs);
    EXPECT_NE(unitNamed(*app.armyList().value(), u"Captain"_qs), nullptr);
    waitForSaves(list->id);
}

TEST_F(EditRosterHooksTest, AnOpenTimeSyncReloadsOnlyAChangedCopy)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app, u"Original"_qs);
    const auto sync = registerSync();
    // Same force count, name and points: kept even though the file was written again.
    sync->beforeAnswer = [&] { renameOnDisk(list, u"Original"_qs); };
    auto screen = openScreen(app, list);
    // The name is unchanged, so the open-time sync with a noChange result did not replace the
    // roster.
    const ArmyListPtr kept = app.armyList().value();
    EXPECT_EQ(kept->name, u"Original");
    screen.reset();
    // Leaving saves; that save must not land after the next sync rewrites the file.
    waitForSaves(list->id);

    // A downloaded copy with another name replaces the edited roster.
    sync->result = SyncResult::remoteDownloaded;
    // The download lands after the saves the opening started, as the sync's own upload comes first.
    sync->beforeAnswer = [&] {
        waitForSaves(list->id);
        renameOnDisk(list, u"From server"_qs);
    };
    screen = openScreen(app, list);
    // The reload after the sync may still be reading the file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.armyList().value()->name == u"From server"; }, 20000));
    screen.reset();
    waitForSaves(list->id);

    // Other results never read the file again.
    sync->result = SyncResult::uploaded;
    sync->beforeAnswer = [&] { renameOnDisk(list, u"Ignored"_qs); };
    screen = openScreen(app, list);
    // With an uploaded result the renamed file is not read, so the name from the previous download
    // remains.
    EXPECT_EQ(app.armyList().value()->name, u"From server");
    waitForSaves(list->id);
}

TEST_F(EditRosterHooksTest, ClosingTheSelectionEditorReloadsOnlyADownload)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app, u"Original"_qs);
    const auto sync = registerSync();
    auto screen = openScreen(app, list);
    // Calls from opening are cleared so only the syncs made by syncAfterSelectionEdit are
    // compared.
    sync->calls.clear();

    sync->result = SyncResult::noChange;
    renameOnDisk(list, u"Not applied"_qs);
    // noChange leaves the file unread even though it now holds another name.
    runTask(screen->syncAfterSelectionEdit(list->id));
    EXPECT_EQ(app.armyList().value()->name, u"Original");

    sync->result = SyncResult::remoteDownloaded;
    renameOnDisk(list, u"Downloaded"_qs);
    runTask(screen->syncAfterSelectionEdit(list->id));
    EXPECT_EQ(app.armyList().value()->name, u"Downloaded");
    // Both calls reached the sync service, but only the remoteDownloaded one reloaded the roster.
    EXPECT_EQ(sync->calls, (QStringList{u"sync:"_qs + list->id, u"sync:"_qs + list->id}));

    // A sync for a roster no longer edited changes nothing.
    renameOnDisk(list, u"Other"_qs);
    // This call comes after the calls check, so its own sync request is never compared.
    runTask(screen->syncAfterSelectionEdit(u"another-id"_qs));
    EXPECT_EQ(app.armyList().value()->name, u"Downloaded");
    waitForSaves(list->id);
}

TEST_F(EditRosterHooksTest, ACompletedSyncFlashesForOneSecond)
{
    // The override makes the screen read time from the manual clock, so advancing it drives the
    // one-second flash with no real waiting.
    ManualClock manual(clock().now());
    ScopedClockOverride override(manual);
    AppController &app = makeController();
    const auto sync = registerSync();
    EditRosterScreen screen(app, QVariant::fromValue(plainList(u"a"_qs, u"A"_qs)));
    // The screen clears the service's completed flag as it starts the flash.
    sync->syncCompleted().setValue(true);
    EXPECT_TRUE(screen.justSynced().value());
    EXPECT_FALSE(sync->syncCompleted().value());
    // Still flashing at 999 ms; off at exactly 1000 ms.
    manual.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(screen.justSynced().value());
    manual.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(screen.justSynced().value());
}

TEST_F(EditRosterHooksTest, HomebrewRepairMessageListsThreeDistinctNamesAndTheRestAsACount)
{
    // Names are deduplicated before counting. Five distinct names give the first three plus "2
    // more"; exactly three give no count; five names with two repeats collapse to A, B, C with no
    // count.
    const struct
    {
        QStringList names;
        QString expected;
    } cases[] = {
        {{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs},
         u"Adjusted to match the new pack version: A, B, C and 2 more. Please check their wargear."_qs},
        {{u"A"_qs, u"B"_qs, u"C"_qs}, u"Adjusted to match the new pack version: A, B, C. Please check their wargear."_qs},
        {{u"A"_qs, u"B"_qs, u"A"_qs, u"C"_qs, u"B"_qs},
         u"Adjusted to match the new pack version: A, B, C. Please check their wargear."_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(homebrewRepairMessage(c.names), c.expected);
}

TEST_F(EditRosterHooksTest, OpeningRunsTheHomebrewRepairAndTheHobbyBookkeeping)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app);
    auto homebrew = std::make_shared<FakeHomebrew>();
    homebrew->report.revisionUpdated = true;
    // The duplicate names collapse, so the message names the Captain once.
    homebrew->report.repairedUnits = {u"Captain"_qs, u"Captain"_qs};
    Services::add<HomebrewListRepair>(homebrew);
    auto hobby = std::make_shared<FakeHobby>();
    Services::add<HobbyCollectionService>(hobby);
    auto screen = openScreen(app, list);

    ASSERT_TRUE(presenter.titles().contains(u"Homebrew pack updated"_qs));
    for (const auto &bar : presenter.bars) {
        if (bar.title == u"Homebrew pack updated") {
            EXPECT_EQ(bar.message, u"Adjusted to match the new pack version: Captain. Please check their wargear.");
        }
    }
    // Opening backfills hobby points for the list, then updates stale units for the roster's
    // faction with the known id "u1".
    EXPECT_EQ(hobby->calls, (QStringList{u"backfill:"_qs + list->id, u"stale:"_qs + kSpaceMarines + u":u1"_qs}));
    waitForSaves(list->id);
}

TEST_F(EditRosterHooksTest, ArrowKeysStepThroughUnitRowsAndEnterOpensTheFocusedUnit)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app);
    auto screen = openScreen(app, list);
    addNamed(*screen, u"Captain"_qs);
    addNamed(*screen, u"Intercessor Squad"_qs);
    settle();
    // Returns the first row whose unit has the name, or null.
    const auto rowNamed = [&screen](const QString &name) -> UnitRow * {
        for (UnitRow *row : screen->findChildren<UnitRow *>()) {
            if (row->unit()->name == name)
                return row;
        }
        return nullptr;
    };
    UnitRow *captain = rowNamed(u"Captain"_qs);
    ASSERT_NE(captain, nullptr);
    // The window is activated so focus can land on the row; the next ASSERT checks that it did.
    screen->activateWindow();
    captain->setFocus();
    settle();
    ASSERT_TRUE(captain->hasFocus());
    // The Intercessor Squad's row is the next one down, under Battleline.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    settle();
    UnitRow *squad = rowNamed(u"Intercessor Squad"_qs);
    ASSERT_NE(squad, nullptr);
    // Focus may sit on a widget inside the row rather than the row itself, so either counts.
    EXPECT_TRUE(squad->isAncestorOf(QApplication::focusWidget()) || squad->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return on the focused row makes its unit the app's selected selection.
    EXPECT_EQ(app.selectedSelection().value(), squad->unit());
}

TEST_F(EditRosterHooksTest, WithTheDatasheetTabInFrontATapOnlyFollowsTheDatasheet)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app);
    // A width of 1300 is wide enough for the split pane the test asserts.
    auto screen = openScreen(app, list, 1300);
    addNamed(*screen, u"Intercessor Squad"_qs);
    addNamed(*screen, u"Captain"_qs);
    ASSERT_TRUE(screen->pane()->isSplit());
    screen->split()->setTab(kDatasheetTab);
    settle();
    const SelectionPtr squad = unitNamed(*app.armyList().value(), u"Intercessor Squad"_qs);
    // With the datasheet tab in front, opening a unit shows its datasheet and opens no unit pane.
    screen->openSelection(squad);
    settle();
    EXPECT_EQ(screen->split()->topOf(u"unit"_qs), nullptr);
    ASSERT_NE(screen->split()->topOf(kDatasheetTab), nullptr);
    // The datasheet records the squad's id as the unit it shows.
    EXPECT_EQ(screen->datasheet().shown().value(), std::optional<QString>(squad->id));
    auto *sheet = screen->findChild<UnitDatasheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->unit(), squad);
    EXPECT_TRUE(sheet->hasContent());
    EXPECT_NE(sheet->findChild<QWidget *>(u"profiles"_qs), nullptr);
    EXPECT_NE(sheet->findChild<QWidget *>(u"keywords"_qs), nullptr);
    saveScreenshot(*screen, u"edit_roster_wide_datasheet"_qs);
    waitForSaves(list->id);
}

TEST_F(EditRosterHooksTest, AddingKeepsTheUnitPaneOnItsUnit)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app);
    auto screen = openScreen(app, list, 1300);
    addNamed(*screen, u"Captain"_qs);
    const SelectionPtr captain = unitNamed(*app.armyList().value(), u"Captain"_qs);
    // The second argument is passed as false here; the test then checks that the unit pane is on
    // top.
    screen->openEditor(captain, false);
    settle();
    ASSERT_NE(screen->split()->topOf(u"unit"_qs), nullptr);
    addNamed(*screen, u"Intercessor Squad"_qs);
    // Adding a second unit leaves the Captain selected and the unit pane still open.
    EXPECT_EQ(app.selectedSelection().value(), captain);
    ASSERT_NE(screen->split()->topOf(u"unit"_qs), nullptr);
    // Removing the unit the pane shows closes the pane.
    screen->closeUnitPaneFor(captain);
    EXPECT_EQ(screen->split()->topOf(u"unit"_qs), nullptr);
}

TEST_F(EditRosterHooksTest, TheDockedBrowserOffersAForcePickerWithSeveralForces)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app);
    const ForcePtr first = list->forces().front();
    // The second force copies the first but gets its own id and name and no units; it is saved
    // before the screen opens, so the screen sees two forces.
    auto second = std::make_shared<Force>(*first);
    second->id = u"second-force"_qs;
    second->name = u"Allied Detachment"_qs;
    second->selections.clear();
    list->appendForce(second);
    runTask(app.saveArmyList(list));
    auto screen = openScreen(app, list, 1300);
    screen->openAddUnitBrowser();
    settle();
    auto *picker = screen->findChild<QComboBox *>(u"dockForcePicker"_qs);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->count(), 2);
    // Docked add sheets are named "dock:" plus the force id, one per force.
    auto *sheet = screen->findChild<AddUnitSheet *>(u"dock:"_qs + first->id);
    ASSERT_NE(sheet, nullptr);
    sheet->searchField()->setText(u"Capt"_qs);
    // setCurrentIndex does not emit activated, which QComboBox sends only on user interaction, so
    // the signal is emitted by hand to switch forces.
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    settle();
    auto *other = screen->findChild<AddUnitSheet *>(u"dock:second-force"_qs);
    ASSERT_NE(other, nullptr);
    // Text typed into the first force's search does not carry over to the other force's sheet.
    EXPECT_TRUE(other->searchField()->text().isEmpty());
    saveScreenshot(*screen, u"edit_roster_wide_force_picker"_qs);

    // Narrow, the add button asks for the force first.
    screen->resize(420, 800);
    settle();
    screen->openAddUnitBrowser();
    settle();
    // Narrow, a forcePicker dialog with one forceChoice button per force appears instead of the
    // dock.
    auto *choice = screen->findChild<QDialog *>(u"forcePicker"_qs);
    ASSERT_NE(choice, nullptr);
    const auto rows = choice->findChildren<QPushButton *>(u"forceChoice"_qs);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.back()->text().endsWith(u"Allied Detachment"));
    rows.back()->click();
    settle();
    // Choosing a force opens the add-unit sheet as a direct child of the screen.
    EXPECT_NE(screen->findChild<AddUnitSheet *>(u"addUnitSheet"_qs, Qt::FindDirectChildrenOnly), nullptr);
    waitForSaves(list->id);
}

TEST_F(EditRosterHooksTest, GuardedBackSavesTheRoster)
{
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app, u"Before"_qs);
    // The unique_ptr is released so the test no longer deletes the screen itself once guarded
    // wraps it.
    std::unique_ptr<MobileNavigationGuard> guard(EditRosterScreen::guarded(openScreen(app, list).release()));
    guard->show();
    // The name is changed in memory only; the later reload shows whether back navigation saved it.
    app.armyList().value()->name = u"After"_qs;
    // Alt+Left is the back key the guard's page handles; accepting the event means the guard took
    // it.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    QCoreApplication::sendEvent(guard->page(), &back);
    EXPECT_TRUE(back.isAccepted());
    waitForSaves(list->id);
    EXPECT_EQ(runTask(app.loadFullArmyList(list->id))->name, u"After");
}

} // namespace
} // namespace kestrine::test

namespace kestrine::test {
namespace {

// The reference look-up of a registered service: the units it knows, by name.
class NamedReference final : public SelectionReferenceLookup
{
public:
    // Returns "unit:" plus the name for any name in known, and no match otherwise; the other
    // arguments are ignored.
    QCoro::Task<std::optional<QVariant>> findMatchingUnit(QString unitName, QString, QString, QStringList) override
    {
        std::optional<QVariant> unit;
        if (known.contains(unitName))
            unit = QVariant(u"unit:"_qs + unitName);
        co_return unit;
    }
    // No detachment ever matches.
    QCoro::Task<std::optional<QString>> findMatchingDetachmentName(QString) override { co_return std::nullopt; }
    QStringList known;
};

// Reference pages for the datasheet tab: a label naming the route and the unit.
class LabelPaneEntries final : public ReferencePaneEntries
{
public:
    // Claims no routes; the entry is still built when asked for directly.
    [[nodiscard]] PaneClaims referencePaneClaims(const QString &) const override { return {}; }
    [[nodiscard]] PaneEntryPtr referencePaneEntry(const QString &route, const QVariant &arguments) const override
    {
        // The label reads the route, a space and the arguments as text, which lets the test read
        // back what the screen requested.
        const QString text = route + u' ' + arguments.toString();
        return std::make_shared<PaneEntry>([text](QWidget *parent) -> QWidget * {
            auto *label = new QLabel(text, parent);
            label->setObjectName(u"referencePage"_qs);
            return label;
        });
    }
};

TEST_F(EditRosterHooksTest, TheDatasheetTabFollowsTheMatchedReferenceUnitOrSaysThereIsNone)
{
    auto reference = std::make_shared<NamedReference>();
    // The look-up is registered before the controller is made so the screen can find it.
    Services::add<SelectionReferenceLookup>(reference);
    AppController &app = makeLoadedController();
    const ArmyListPtr list = savedRoster(app);
    auto screen = openScreen(app, list, 1300);
    addNamed(*screen, u"Intercessor Squad"_qs);
    ASSERT_TRUE(screen->pane()->isSplit());
    screen->split()->setTab(kDatasheetTab);
    settle();
    const SelectionPtr squad = unitNamed(*app.armyList().value(), u"Intercessor Squad"_qs);

    presenter.bars.clear();
    screen->openSelection(squad);
    settle();
    // With no known units the look-up finds nothing, and the screen reports that in a bar instead
    // of showing a datasheet.
    ASSERT_FALSE(presenter.bars.empty());
    EXPECT_EQ(presenter.bars.back().title, u"No datasheet");
    EXPECT_EQ(presenter.bars.back().message, u"No reference found for Intercessor Squad.");

    // A match without reference pages keeps the editor's own datasheet.
    reference->known << u"Intercessor Squad"_qs;
    screen->openSelection(squad);
    settle();
    auto *own = screen->findChild<UnitDatasheet *>();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->unit(), squad);

    Services::add<ReferencePaneEntries>(std::make_shared<LabelPaneEntries>());
    screen->openSelection(squad);
    settle();
    auto *page = screen->findChild<QLabel *>(u"referencePage"_qs);
    ASSERT_NE(page, nullptr);
    // The screen requests the "/reference-unit" route with the value the look-up returned for the
    // squad.
    EXPECT_EQ(page->text(), u"/reference-unit unit:Intercessor Squad");
    EXPECT_EQ(screen->datasheet().shown().value(), std::optional<QString>(squad->id));
    // Both services are removed so tests that run later do not find them.
    Services::remove<ReferencePaneEntries>();
    Services::remove<SelectionReferenceLookup>();
    waitForSaves(list->id);
}

} // namespace
} // namespace kestrine::test
