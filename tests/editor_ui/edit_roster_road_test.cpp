/*
 * Drives one roster through its whole life in the editor, all against one controller. It is
 * created through CreateRosterScreen into a folder and filled with four units. The Captain gets an
 * enhancement and is attached to the Intercessor Squad. A category is collapsed and reopened, and
 * a squad is duplicated and removed. Finally a fresh controller reopens the roster from disk. The
 * steps depend on their order, since later checks look up units added earlier. After every change,
 * `expectHeaderCurrent` compares the header's points text and violation flag with the controller.
 */
#include "editor_fixture.h"

#include "editor/ui/create_roster_screen.h"
#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/unit_row.h"

#include "rules/validation/cost_service.h"
#include "rules/picks/selection_edits.h"

#include <functional>
#include "support/screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace kestrine::test {
namespace {

class EditRosterRoadTest : public EditorFixture
{
protected:
    // The "Tournament" folder must already exist; otherwise `findText` returns -1 and the combo
    // box is left with no folder selected. The folder box also has to list "None" first.
    ArmyListPtr createThroughScreen(AppController &app, const QString &name)
    {
        CreateRosterScreen create(app);
        runTask(create.start());
        runTask(create.applyGameSystem(kTenthMain));
        EXPECT_EQ(create.forceEntryBox()->currentText(), u"Army Roster");
        EXPECT_EQ(create.folderBox()->itemText(0), u"None");
        create.folderBox()->setCurrentIndex(create.folderBox()->findText(u"Tournament"_qs));
        create.nameField()->setText(name);
        create.selectCatalogue(kSpaceMarines);
        const ArmyListPtr list = runTask(create.create());
        settle();
        return list;
    }

    // The header shows the controller's points and violation state of the edited roster.
    static void expectHeaderCurrent(EditRosterScreen &screen, AppController &app)
    {
        const ArmyListPtr list = app.armyList().value();
        ASSERT_TRUE(list);
        EXPECT_EQ(screen.pointsText(), CostService::instance().getTotalCostText(*list, true));
        EXPECT_EQ(screen.showsViolations(), app.hasConstraintViolations());
    }

    void addNamed(EditRosterScreen &screen, const QString &name)
    {
        // Units go into the first force; a roster created through the screen has exactly one
        // force, which the test asserts after creation.
        const ForcePtr force = screen.controller().armyList().value()->forces().front();
        const auto candidates = screen.categories().addUnitCandidates(*force);
        const AddUnitCandidate *candidate = candidateNamed(candidates, name);
        ASSERT_NE(candidate, nullptr) << name.toStdString();
        // Points are read before the add, so a candidate worth 80 added at 0 points must leave the
        // total at 80.
        const qint64 before = screen.controller().currentPoints.value();
        runTask(screen.addSelectionFromEntry(force, candidate->entry));
        settle();
        EXPECT_EQ(screen.controller().currentPoints.value(), before + candidate->points) << name.toStdString();
        expectHeaderCurrent(screen, screen.controller());
    }
};

TEST_F(EditRosterRoadTest, RosterIsCreatedFilledAttachedAndReopened)
{
    AppController &app = makeController();
    runTask(app.loadFolders());
    runTask(app.addFolder(u"Tournament"_qs));
    const ArmyListPtr created = createThroughScreen(app, u"Strike Force Test"_qs);
    ASSERT_TRUE(created);
    bool filed = false;
    // The result is ORed over all folders, so the roster counts as filed if any folder named
    // Tournament lists its id.
    for (const Folder &folder : app.folderRepo().currentFolders())
        filed = filed || (folder.name == u"Tournament" && folder.listIds().contains(created->id));
    EXPECT_TRUE(filed);
    ASSERT_EQ(created->forces().size(), 1u);
    const QString id = created->id;

    // Held in a unique_ptr so the screen can be destroyed before the controller is restarted.
    auto screen = std::make_unique<EditRosterScreen>(app, QVariant::fromValue(created));
    screen->resize(420, 800);
    screen->show();
    runTask(screen->load());
    settle();
    ASSERT_FALSE(screen->isLoading());
    // The new roster starts with its configuration: battle size and detachment.
    const ArmyListPtr list = app.armyList().value();
    ASSERT_NE(unitNamed(*list, u"Battle Size"_qs), nullptr);
    ASSERT_NE(unitNamed(*list, u"Detachment"_qs), nullptr);
    expectHeaderCurrent(*screen, app);

    for (const QString &unit : {u"Captain"_qs, u"Intercessor Squad"_qs, u"Terminator Squad"_qs, u"Repulsor"_qs})
        addNamed(*screen, unit);

    // An enhancement on the Captain.
    const SelectionPtr captain = unitNamed(*app.armyList().value(), u"Captain"_qs);
    ASSERT_NE(captain, nullptr);
    const Shared<SelectionEntry> captainEntry = app.getProcessedSelectionEntry(app.getSharedEntryForSelection(*captain));
    Shared<SelectionEntry> enhancement;
    QString groupId;
    // A std::function is needed because the lambda calls itself. Group paths join ids with "::",
    // so group "g2" inside "g1" gets the path "g1::g2". Only the first matching entry is kept.
    std::function<void(const SharedList<SelectionEntryGroup> &, const QString &)> search =
        [&](const SharedList<SelectionEntryGroup> &groups, const QString &path) {
            for (const auto &group : groups) {
                const QString groupPath = path.isEmpty() ? group->id : path + u"::"_qs + group->id;
                for (const auto &entry : group->selectionEntries) {
                    if (!enhancement && group->name == u"Gladius Task Force Enhancements" && entry->name == u"Adept of the Codex") {
                        enhancement = entry;
                        groupId = groupPath;
                    }
                }
                // `value_or` with an empty list makes groups with no nested groups end the
                // recursion.
                search(group->selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>{}), groupPath);
            }
        };
    search(captainEntry->selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>{}), QString());
    // If the entry's own groups do not hold the enhancement, its entry links are resolved and only
    // links that resolve to a non-null group are searched; the loop stops once a match is found.
    for (const auto &link : captainEntry->entryLinks.value_or(SharedList<EntryLink>{})) {
        if (enhancement)
            break;
        const EntryOrGroup target = app.getSelectionEntryFromEntryLink(*link, true, true);
        if (const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&target); group && *group)
            search(SharedList<SelectionEntryGroup>{*group}, QString());
    }
    ASSERT_NE(enhancement, nullptr);
    const qint64 beforeEnhancement = app.currentPoints.value();
    AddSelectionOptions pick;
    // The group path tells `addSelectionToSelection` which group the pick comes from.
    pick.selectionEntryGroupId = groupId;
    pick.topLevelSection = captain.get();
    addSelectionToSelection(*captain, enhancement, pick);
    // `addSelectionToSelection` edits the model directly, so the screen must be told to refresh
    // points and rows.
    screen->rosterChanged();
    settle();
    EXPECT_GT(app.currentPoints.value(), beforeEnhancement);
    expectHeaderCurrent(*screen, app);

    // The Captain joins the Intercessor Squad.
    const SelectionPtr squad = unitNamed(*app.armyList().value(), u"Intercessor Squad"_qs);
    ASSERT_NE(squad, nullptr);
    // The candidates must include the squad but must leave out the Battle Size configuration unit
    // and the Captain itself.
    const SelectionList bodyguards = attachCandidates(*app.armyList().value(), *captain, screen->categoryOrder());
    ASSERT_NE(std::find(bodyguards.begin(), bodyguards.end(), squad), bodyguards.end());
    EXPECT_EQ(std::find_if(bodyguards.begin(), bodyguards.end(),
                           [](const SelectionPtr &unit) { return unit->name == u"Battle Size" || unit->name == u"Captain"; }),
              bodyguards.end());
    AttachDialog dialog(*app.armyList().value(), bodyguards);
    // Dialog rows follow the order of `bodyguards`, so the squad's index in the vector is its row.
    const int squadRow = static_cast<int>(std::find(bodyguards.begin(), bodyguards.end(), squad) - bodyguards.begin());
    // Emitting `itemClicked` stands in for a user click, which the test expects to accept the
    // dialog.
    Q_EMIT dialog.list()->itemClicked(dialog.list()->item(squadRow));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The chosen id is written onto the Captain by hand, so the screen is again told that the
    // roster changed.
    captain->attached = dialog.chosenId();
    screen->rosterChanged();
    EXPECT_EQ(AttachDialog::attachedLines(*app.armyList().value(), squad->id), QStringList{u"Leader: Captain"_qs});
    settle();
    expectHeaderCurrent(*screen, app);
    const auto rows = screen->findChildren<UnitRow *>();
    const auto captainRow = std::find_if(rows.begin(), rows.end(), [](UnitRow *row) { return row->unit()->name == u"Captain"; });
    ASSERT_NE(captainRow, rows.end());
    const QStringList lines = UnitRow::optionLines(app, *captain, *app.armyList().value());
    EXPECT_TRUE(lines.contains(u"• Attached to: Intercessor Squad"_qs)) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(u"• E: Adept of the Codex"_qs)) << lines.join(u'|').toStdString();
    EXPECT_TRUE(UnitRow::optionLines(app, *squad, *app.armyList().value()).contains(u"• Attached: Captain"_qs));
    saveScreenshot(*screen, u"edit_roster_narrow"_qs);
    // A collapsed category hides its rows until it is opened again.
    const auto unitRows = [&screen] { return screen->findChildren<UnitRow *>().size(); };
    const qsizetype allRows = unitRows();
    QToolButton *configuration = nullptr;
    for (QToolButton *title : screen->findChildren<QToolButton *>(u"categoryTitle"_qs)) {
        if (title->text().endsWith(u"Configuration"))
            configuration = title;
    }
    ASSERT_NE(configuration, nullptr);
    configuration->click();
    settle();
    // The test expects the Configuration category to hold three rows, which disappear while it is
    // collapsed.
    EXPECT_EQ(unitRows(), allRows - 3);
    for (QToolButton *title : screen->findChildren<QToolButton *>(u"categoryTitle"_qs)) {
        if (title->text().endsWith(u"Configuration"))
            title->click();
    }
    settle();
    EXPECT_EQ(unitRows(), allRows);
    screen->resize(1200, 800);
    settle();
    saveScreenshot(*screen, u"edit_roster_wide"_qs);
    screen->openAddUnitBrowser();
    settle();
    saveScreenshot(*screen, u"edit_roster_wide_add"_qs);
    screen->resize(420, 800);
    settle();
    // At narrow width the browser opens as a sheet. It is looked up only among the screen's direct
    // children, captured only if present, and closed so it does not stay open for the next steps.
    screen->openAddUnitBrowser();
    settle();
    if (auto *sheet = screen->findChild<AddUnitSheet *>(u"addUnitSheet"_qs, Qt::FindDirectChildrenOnly)) {
        saveScreenshot(*sheet, u"add_unit_sheet"_qs);
        sheet->close();
    }

    // Duplicating a squad appends a copy and adds its points; removing it takes them away again.
    const qint64 beforeCopy = app.currentPoints.value();
    const auto rowOf = [&screen](const QString &name) -> UnitRow * {
        for (UnitRow *row : screen->findChildren<UnitRow *>()) {
            if (row->unit()->name == name)
                return row;
        }
        return nullptr;
    };
    ASSERT_NE(rowOf(u"Terminator Squad"_qs), nullptr);
    rowOf(u"Terminator Squad"_qs)->duplicate();
    settle();
    // 170 is the points value of a Terminator Squad in the test data.
    EXPECT_EQ(app.currentPoints.value(), beforeCopy + 170);
    // The copy is appended at the end of the first force's selections.
    EXPECT_EQ(app.armyList().value()->forces().front()->selections.back()->name, u"Terminator Squad");
    // `rows` was captured before the category was collapsed, so the duplicate adds exactly one row
    // to that count.
    EXPECT_EQ(screen->findChildren<UnitRow *>().size(), rows.size() + 1);
    // Removing either Terminator row must bring the points back to their value before the copy.
    rowOf(u"Terminator Squad"_qs)->remove();
    settle();
    EXPECT_EQ(app.currentPoints.value(), beforeCopy);
    expectHeaderCurrent(*screen, app);

    // The total is recorded before the screen goes, so it can be compared after the reload.
    const qint64 points = app.currentPoints.value();
    // The roster must be fully written before a fresh controller reads it from disk.
    waitForSaves(id);
    screen.reset();

    // A fresh controller reopens the roster with everything in place.
    AppController &restarted = makeController();
    const ArmyListPtr fromDisk = runTask(restarted.loadFullArmyList(id));
    EditRosterScreen reopened(restarted, QVariant::fromValue(fromDisk));
    runTask(reopened.load());
    settle();
    const ArmyListPtr again = restarted.armyList().value();
    EXPECT_EQ(restarted.currentPoints.value(), points);
    for (const QString &unit : {u"Captain"_qs, u"Intercessor Squad"_qs, u"Terminator Squad"_qs, u"Repulsor"_qs})
        EXPECT_NE(unitNamed(*again, unit), nullptr) << unit.toStdString();
    const SelectionPtr reopenedCaptain = unitNamed(*again, u"Captain"_qs);
    const SelectionPtr reopenedSquad = unitNamed(*again, u"Intercessor Squad"_qs);
    ASSERT_TRUE(reopenedCaptain && reopenedSquad);
    // The attachment is stored as the squad's id and must survive the round trip through disk.
    EXPECT_EQ(reopenedCaptain->attached, reopenedSquad->id);
    expectHeaderCurrent(reopened, restarted);
}

} // namespace
} // namespace kestrine::test
