#include "road_support.h"

#include "app/ui/home_screen.h"
#include "app/ui/list_tile.h"
#include "app/ui/text_prompt_dialog.h"
#include "data_updates/repository_info.h"
#include "editor/ui/add_unit_sheet.h"
#include "editor/ui/create_roster_screen.h"
#include "editor/ui/edit_roster_dialogs.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/selection_editor_screen.h"
#include "editor/ui/unit_row.h"
#include "editor_ui/selection_fixture.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "support/installed_game_data.h"
#include "support/screenshot.h"
#include "support/started_task.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

// The application as a user starts it: the start-up that main runs, a fresh home directory with
// the 10th-edition data installed as a download leaves it, and no network. One process builds a
// roster through the screens and shuts down; a second one starts again and finds it all there.
// Each phase runs in a process of its own (this executable, with the phase's filter).

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using road::openUnit;
using road::rowOf;
using road::RunningApplication;
using road::shown;
using road::waitShown;
using road::waitUntil;

const QString kRosterName = u"Road Test"_s;
const QString kRenamed = u"Road Test Renamed"_s;
const QString kVehicle = u"Repulsor"_s;
const QString kEnhancement = u"Adept of the Codex"_s;
const QString kStrikeForce = u"2. Strike Force (2000 Point limit)"_s;

// Services the screens look up and this build leaves unregistered on purpose: their subsystems
// (list sync, the companion game, the reference, homebrew packs, tournaments, links, sub-faction
// hosts, account tokens, the data-update check) are not part of the program, and every call site
// goes on without them. Any other unregistered type fails the road.
const QSet<QString> kOptionalServices{
    u"kestrine::AvailableDataUpdates"_s,   u"kestrine::DeepLinkImports"_s,
    u"kestrine::GithubTokenSource"_s,      u"kestrine::HomebrewListRepair"_s,
    u"kestrine::HomebrewPackStore"_s,      u"kestrine::IntegrationVisibilityService"_s,
    u"kestrine::ListSyncService"_s,        u"kestrine::ListSyncServiceFactory"_s,
    u"kestrine::QvFactionArt"_s,           u"kestrine::QvLaunchAnnouncement"_s,
    u"kestrine::QvListStatus"_s,
    u"kestrine::ReferencePaneEntries"_s,   u"kestrine::ReferenceProviders"_s,
    u"kestrine::SubfactionHostTiles"_s,    u"kestrine::SubfactionHostViews"_s,
    u"kestrine::TournamentSubmissions"_s,
};

// --- Helpers of the phases ----------------------------------------------------------------------

SelectionPtr topLevel(const ArmyList &list, const QString &name)
{
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &unit : force->selections) {
            if (unit->name == name)
                return unit;
        }
    }
    return nullptr;
}

bool hasDescendant(const Selection &unit, const QString &name)
{
    for (const SelectionPtr &child : unit.selections.value_or(SelectionList{})) {
        if (child->name == name || hasDescendant(*child, name))
            return true;
    }
    return false;
}

void triggerMenuEntry(QMenu *menu, const QString &key)
{
    ASSERT_NE(menu, nullptr);
    for (QAction *action : menu->actions()) {
        if (action->data().toString() == key || action->text() == key) {
            action->trigger();
            return;
        }
    }
    FAIL() << "no menu entry " << key.toStdString();
}

// Every type looked up while the phase walks; start-up is over when this starts.
class MissingLookups final
{
public:
    MissingLookups()
    {
        Services::reportMissingLookups([this](const QString &name) { _names.insert(name); });
    }
    ~MissingLookups() { Services::reportMissingLookups({}); }

    void expectNone() const
    {
        for (const QString &name : _names) {
            if (!kOptionalServices.contains(name))
                ADD_FAILURE() << "looked up but not registered at start-up: " << name.toStdString();
        }
    }

private:
    QSet<QString> _names;
};

EditRosterScreen *waitForEditor()
{
    EditRosterScreen *editor = waitShown<EditRosterScreen>("the roster editor");
    if (!editor)
        return nullptr;
    EXPECT_TRUE(waitUntil([editor] { return !editor->isLoading(); })) << "the roster stayed loading";
    settle();
    return editor;
}

void addUnit(EditRosterScreen &editor, const QString &name)
{
    const qint64 before = editor.controller().currentPoints.value();
    auto *add = editor.findChild<QToolButton *>(u"addUnitButton"_s);
    ASSERT_NE(add, nullptr);
    add->click();
    AddUnitSheet *sheet = waitShown<AddUnitSheet>("the add-unit sheet");
    ASSERT_NE(sheet, nullptr);
    QToolButton *button = nullptr;
    for (QToolButton *candidate : sheet->findChildren<QToolButton *>(u"candidateAdd"_s)) {
        if (candidate->toolTip() == u"Add "_s + name)
            button = candidate;
    }
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
    ASSERT_TRUE(waitUntil([&] {
        const ArmyListPtr list = editor.controller().armyList().value();
        return list && topLevel(*list, name) && editor.controller().currentPoints.value() > before;
    })) << name.toStdString() << " was not added";
    if (sheet->isVisible())
        sheet->close();
    settle();
}

// Back from a unit page to the roster.
void closeUnit(EditRosterScreen &editor)
{
    ASSERT_TRUE(waitUntil([] { return !NavigationService::isBackInProgress(); }));
    NavigationService::back();
    EXPECT_TRUE(waitUntil([&] { return editor.isVisible(); })) << "the roster did not come back";
    settle();
}

// Opens the group cards of the page until the option shows; null when it never does.
SelectionCard *findOption(EditSelectionScreen &page, const QString &name)
{
    for (int round = 0; round < 4 && !tile(page, name); ++round) {
        for (SelectionCard *card : page.findChildren<SelectionCard *>(u"groupCard"_s)) {
            if (card->isVisibleTo(&page) && !card->isOpen())
                open(card);
        }
    }
    return tile(page, name);
}

// --- The two phases, each run by the parent test in a process of its own -----------------------

TEST(MainRoadPhase, DISABLED_BuildTheRoster)
{
    RunningApplication app;
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);
    MissingLookups lookups;

    // Home, then Create Roster from the create button's menu.
    auto *create = home->findChild<QToolButton *>(u"createButton"_s);
    ASSERT_NE(create, nullptr);
    create->click();
    QMenu *options = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (options = shown<QMenu>()) != nullptr; }));
    triggerMenuEntry(options, u"Create Roster"_s);
    CreateRosterScreen *form = waitShown<CreateRosterScreen>("Create Roster");
    ASSERT_NE(form, nullptr);
    const QString spaceMarines = u"Imperium - Space Marines"_s;
    ASSERT_TRUE(waitUntil([&] {
        if (form->catalogueBox()->findText(spaceMarines) >= 0)
            return true;
        // The only installed system, picked by hand when the screen does not pick it.
        const int system = form->gameSystemBox()->findData(u"wh40k-10e_main"_s);
        if (system >= 0 && form->gameSystemBox()->currentIndex() != system) {
            form->gameSystemBox()->setCurrentIndex(system);
            Q_EMIT form->gameSystemBox()->activated(system);
        }
        return false;
    })) << "no Space Marines catalogue offered";
    form->selectCatalogue(spaceMarines);
    form->nameField()->setText(kRosterName);
    saveScreenshot(app.window(), u"main_road_create_roster"_s);
    form->createButton()->click();

    EditRosterScreen *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    AppController &controller = editor->controller();
    {
        const ArmyListPtr list = controller.armyList().value();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->name, kRosterName);
        const SelectionPtr size = topLevel(*list, u"Battle Size"_s);
        ASSERT_NE(size, nullptr);
        const SelectionPtr detachment = topLevel(*list, u"Detachment"_s);
        ASSERT_NE(detachment, nullptr);
        EXPECT_TRUE(hasDescendant(*detachment, u"Gladius Task Force"_s));
    }

    // Strike Force, on the battle size's page.
    if (!hasDescendant(*topLevel(*controller.armyList().value(), u"Battle Size"_s), kStrikeForce)) {
        EditSelectionScreen *size = openUnit(*editor, u"Battle Size"_s);
        ASSERT_NE(size, nullptr);
        SelectionCard *strikeForce = findOption(*size, kStrikeForce);
        ASSERT_NE(strikeForce, nullptr);
        ownControl<QCheckBox>(strikeForce, u"choice"_s)->click();
        settle();
        closeUnit(*editor);
    }
    EXPECT_TRUE(hasDescendant(*topLevel(*controller.armyList().value(), u"Battle Size"_s), kStrikeForce));

    for (const QString &unit : {u"Captain"_s, u"Intercessor Squad"_s, u"Terminator Squad"_s, kVehicle})
        addUnit(*editor, unit);

    // The enhancement, on the Captain's page.
    {
        EditSelectionScreen *captain = openUnit(*editor, u"Captain"_s);
        ASSERT_NE(captain, nullptr);
        SelectionCard *enhancement = findOption(*captain, kEnhancement);
        ASSERT_NE(enhancement, nullptr);
        QCheckBox *choice = ownControl<QCheckBox>(enhancement, u"choice"_s);
        ASSERT_NE(choice, nullptr);
        choice->click();
        settle();
        ASSERT_TRUE(hasDescendant(*topLevel(*controller.armyList().value(), u"Captain"_s), kEnhancement));
        closeUnit(*editor);
    }

    // The Intercessor Squad: ten models, one of them with a grenade launcher.
    {
        EditSelectionScreen *squad = openUnit(*editor, u"Intercessor Squad"_s);
        ASSERT_NE(squad, nullptr);
        open(group(*squad, u"Intercessors"_s));
        for (int i = 0; i < 5; ++i)
            press(tile(*squad, u"Intercessor"_s), u"increment"_s);
        press(tile(*squad, u"Intercessor"_s), u"decrement"_s);
        press(tile(*squad, u"Intercessor w/ Grenade Launcher"_s), u"increment"_s);
        EXPECT_EQ(modelCount(*controller.selectedSelection().value()), 10);
        saveScreenshot(app.window(), u"main_road_squad"_s);
        closeUnit(*editor);
    }

    // The Captain leads the squad, chosen in the row menu's attach dialog.
    {
        UnitRow *captain = rowOf(*editor, u"Captain"_s);
        ASSERT_NE(captain, nullptr);
        QMenu *menu = captain->buildMenu(captain);
        triggerMenuEntry(menu, u"attach"_s);
        AttachDialog *dialog = waitShown<AttachDialog>("the attach dialog");
        ASSERT_NE(dialog, nullptr);
        QListWidget *choices = dialog->list();
        QListWidgetItem *squad = nullptr;
        for (int i = 0; i < choices->count(); ++i) {
            if (choices->item(i)->text().contains(u"Intercessor Squad"_s))
                squad = choices->item(i);
        }
        ASSERT_NE(squad, nullptr);
        Q_EMIT choices->itemClicked(squad);
        settle();
        const ArmyListPtr list = controller.armyList().value();
        EXPECT_EQ(topLevel(*list, u"Captain"_s)->attached, topLevel(*list, u"Intercessor Squad"_s)->id);
    }
    saveScreenshot(app.window(), u"main_road_editor"_s);
    const qint64 points = controller.currentPoints.value();
    ASSERT_GT(points, 0);

    // Leave, then rename the list from its tile.
    ASSERT_TRUE(waitUntil([] { return !NavigationService::isBackInProgress(); }));
    auto *back = editor->findChild<QToolButton *>(u"backButton"_s);
    ASSERT_NE(back, nullptr);
    back->click();
    home = app.home();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 1; }));
    home->setSectionExpanded(HomeScreen::allListsKey, true);
    ListTile *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = shown<ListTile>(home)) != nullptr; }));
    ASSERT_NE(tile, nullptr);
    home->handleMenuSelection(u"rename"_s, tile->row(), Folder{});
    auto *prompt = waitShown<TextPromptDialog>("the rename prompt");
    ASSERT_NE(prompt, nullptr);
    prompt->field()->setText(kRenamed);
    prompt->acceptButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        const ListTile *renamed = shown<ListTile>(home);
        return renamed && renamed->row().name == kRenamed;
    }));
    // The tile shows the new name at once; its file is written after, at the latest while quitting.
    saveScreenshot(app.window(), u"main_road_home"_s);
    lookups.expectNone();

    // What the second start compares with.
    QFile expected(QDir::home().filePath(u"expected_points"_s));
    ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
    expected.write(QByteArray::number(points));
}

TEST(MainRoadPhase, DISABLED_ReopenTheRoster)
{
    RunningApplication app;
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);
    MissingLookups lookups;
    ASSERT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 1; })) << "the list is gone";
    home->setSectionExpanded(HomeScreen::allListsKey, true);
    ListTile *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = shown<ListTile>(home)) != nullptr; }));
    EXPECT_EQ(tile->row().name, kRenamed);
    Q_EMIT tile->activated();

    EditRosterScreen *editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    AppController &controller = editor->controller();
    const ArmyListPtr list = controller.armyList().value();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->name, kRenamed);
    for (const QString &unit : {u"Captain"_s, u"Intercessor Squad"_s, u"Terminator Squad"_s, kVehicle})
        EXPECT_NE(topLevel(*list, unit), nullptr) << unit.toStdString();
    const SelectionPtr captain = topLevel(*list, u"Captain"_s);
    const SelectionPtr squad = topLevel(*list, u"Intercessor Squad"_s);
    ASSERT_TRUE(captain && squad);
    EXPECT_TRUE(hasDescendant(*captain, kEnhancement));
    EXPECT_EQ(captain->attached, squad->id);
    EXPECT_EQ(modelCount(*squad), 10);
    EXPECT_TRUE(hasDescendant(*squad, u"Intercessor w/ Grenade Launcher"_s));
    EXPECT_TRUE(hasDescendant(*topLevel(*list, u"Battle Size"_s), kStrikeForce));
    EXPECT_TRUE(hasDescendant(*topLevel(*list, u"Detachment"_s), u"Gladius Task Force"_s));
    QFile expected(QDir::home().filePath(u"expected_points"_s));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(controller.currentPoints.value(), expected.readAll().toLongLong());
    saveScreenshot(app.window(), u"main_road_reopened"_s);
    lookups.expectNone();
}

// --- The road ------------------------------------------------------------------------------------

using MainRoadTest = road::RoadHome;

TEST_F(MainRoadTest, ARosterBuiltThroughTheRealStartUpIsAllThereAfterARestart)
{
    runPhase(u"MainRoadPhase"_s, u"BuildTheRoster"_s);
    if (HasFailure())
        return;
    runPhase(u"MainRoadPhase"_s, u"ReopenTheRoster"_s);

    // Two offline starts without a secret service are normal starts: nothing in them is a fault.
    expectNoSevereLines();
}

} // namespace
} // namespace kestrine::test
