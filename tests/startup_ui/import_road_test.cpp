/*
 * Imports a list text into a fresh folder through the home screen's create menu, the import
 * dialog, its warnings and Import Complete. It then checks the roster the editor opens against the
 * lines of the text. A second phase starts the application again and expects the one list both
 * among all lists and in the folder's section. expectImportedList and countBelow do the checking
 * for both phases, and the second phase runs only when the first passed.
 */
#include "startup/ui/application_start.h"

#include "app/app_controller.h"
#include "app/ui/home_screen.h"
#include "app/ui/import_list_dialog.h"
#include "app/ui/list_tile.h"
#include "app/ui/text_prompt_dialog.h"
#include "editor/ui/edit_roster_screen.h"
#include "text_import/roster_lookup.h"
#include "road_support.h"
#include "support/installed_game_data.h"
#include "support/screenshot.h"
#include "support/started_task.h"
#include "support/test_files.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

// A list text imported the way a user does it in the application that main starts: a fresh home
// directory with the 11th-edition data installed as a download leaves it, Home, "+", "Import
// List", "Text", a name and a folder, Import, the warnings, "Import Complete" and Edit; then a
// second start finds the list in its folder. Each phase runs in a process of its own.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using road::kLimit;
using road::RunningApplication;
using road::shown;
using road::waitShown;

const QString kListName = u"Road Import"_s;
const QString kFolderName = u"Necron Lists"_s;

// Entries are matched by the end of their text, so an entry may carry a prefix. The menu is closed
// after the action triggers, and FAIL is reached only when no entry matches.
void chooseFromCreateMenu(HomeScreen &home, const QString &entry)
{
    home.findChild<QToolButton *>(u"createButton"_s)->click();
    QMenu *menu = waitShown<QMenu>("the create options");
    ASSERT_NE(menu, nullptr);
    for (QAction *action : menu->actions()) {
        if (action->text().endsWith(entry)) {
            action->trigger();
            menu->close();
            return;
        }
    }
    FAIL() << "no entry " << entry.toStdString();
}

// Tournaments are excluded explicitly because that key can also start with "folder_". The first
// other folder key is returned, or an empty string when there is none.
QString folderSectionOf(HomeScreen &home)
{
    for (const QString &key : home.sectionKeys()) {
        if (key.startsWith(u"folder_"_s) && key != HomeScreen::tournamentsKey)
            return key;
    }
    return {};
}

// The count of the first selection of that name below the selection, or 0.
qint64 countBelow(const Selection &selection, const QString &name)
{
    // The search is depth first in child order and returns at the first child with that name, even
    // when its count is 0. A selection without children is treated as having none.
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{})) {
        if (child->name == name)
            return child->number;
        // A deeper result of 0 does not stop the search, so a later branch can still supply the
        // count.
        if (const qint64 deeper = countBelow(*child, name))
            return deeper;
    }
    return 0;
}

void expectImportedList(const ArmyList &list)
{
    EXPECT_EQ(list.name, kListName);
    EXPECT_EQ(list.catalogue, u"Necrons"_s);
    ASSERT_TRUE(unitNamed(list, u"Battle Size"_s) && unitNamed(list, u"Detachment"_s));
    // Battle size and detachment are checked as choices held beneath their top-level selections.
    EXPECT_TRUE(holds(*unitNamed(list, u"Battle Size"_s), u"2. Strike Force (2000 Point limit)"_s));
    EXPECT_TRUE(holds(*unitNamed(list, u"Detachment"_s), u"Awakened Dynasty"_s));
    const SelectionPtr overlord = unitNamed(list, u"Overlord"_s);
    const SelectionPtr warden = unitNamed(list, u"Royal Warden"_s);
    const SelectionPtr immortals = unitNamed(list, u"Immortals"_s);
    ASSERT_TRUE(overlord && warden && immortals);
    EXPECT_TRUE(holds(*overlord, u"Warlord"_s));
    EXPECT_TRUE(holds(*overlord, u"Veil of Darkness"_s));
    // The Royal Warden must be attached to the Immortals, which is held as the Immortals' id.
    EXPECT_EQ(warden->attached, immortals->id);
    // The units match their lines.
    const SelectionPtr warriors = unitNamed(list, u"Necron Warriors"_s);
    const SelectionPtr destroyers = unitNamed(list, u"Skorpekh Destroyers"_s);
    ASSERT_TRUE(warriors && destroyers);
    // The Warriors' ten models must all be gauss flayer models. The reaper check passes when the
    // option is absent as well as when its count is 0.
    EXPECT_EQ(countBelow(*warriors, u"Warrior w/ gauss flayer"_s), 10);
    EXPECT_EQ(countBelow(*warriors, u"Warrior w/ gauss reaper"_s), 0);
    EXPECT_EQ(countBelow(*immortals, u"Immortal"_s), 10);
    EXPECT_EQ(countBelow(*immortals, u"Gauss blaster"_s), 10);
    EXPECT_EQ(countBelow(*destroyers, u"Skorpekh Destroyer"_s), 3);
    EXPECT_EQ(countBelow(*warden, u"Relic gauss blaster"_s), 1);
    EXPECT_EQ(countBelow(*warden, u"Close combat weapon"_s), 1);
    EXPECT_EQ(countBelow(*overlord, u"Voidscythe"_s), 1);
    EXPECT_EQ(countBelow(*overlord, u"Tachyon arrow"_s), 1);
}

TEST(ImportRoadPhase, DISABLED_ImportTheList)
{
    RunningApplication app;
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);

    chooseFromCreateMenu(*home, u"Create Folder"_s);
    auto *prompt = waitShown<TextPromptDialog>("the folder prompt");
    ASSERT_NE(prompt, nullptr);
    prompt->field()->setText(kFolderName);
    prompt->acceptButton()->click();
    // The folder must appear on the home screen before the import, so that the import dialog's
    // folder choice can offer it.
    ASSERT_TRUE(pumpUntil([&] { return !folderSectionOf(*home).isEmpty(); }, kLimit));

    chooseFromCreateMenu(*home, u"Import List"_s);
    auto *dialog = waitShown<ImportListDialog>("the import dialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton *>(u"textMode"_s)->click();
    dialog->pasteBox()->setPlainText(
        QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/list_texts/gw_english.txt"))));
    dialog->nameField()->setText(kListName);
    // Only the visible folder choice is set. activated is emitted by hand because setCurrentIndex
    // alone does not emit it.
    for (QComboBox *folders : dialog->findChildren<QComboBox *>(u"folderChoice"_s)) {
        if (!folders->isVisible())
            continue;
        const int index = folders->findText(kFolderName);
        ASSERT_GE(index, 0);
        folders->setCurrentIndex(index);
        Q_EMIT folders->activated(index);
    }
    dialog->importButton()->click();

    auto *warnings = waitShown<ImportWarningsDialog>("the warnings");
    ASSERT_NE(warnings, nullptr);
    saveScreenshot(*warnings, u"import_road_warnings"_s);
    // Only wargear the data does not offer is left unplaced.
    QStringList unplaced;
    // Only warning lines that quote an option are counted as unplaced wargear.
    for (const QString &line : warnings->shownLines()) {
        if (line.contains(u"Option \""_s))
            unplaced << line;
    }
    // Exactly three are expected, and each of the three options must appear among them.
    EXPECT_EQ(unplaced.size(), 3) << unplaced.join(u'\n').toStdString();
    for (const QString &option : {u"Canoptek cloak"_s, u"Hyperphase threshers"_s, u"Hyperphase reap-blade"_s})
        EXPECT_TRUE(unplaced.join(u'\n').contains(option)) << option.toStdString();
    // Close combat weapon must be placed and never appear in any warning.
    EXPECT_FALSE(warnings->shownLines().join(u'\n').contains(u"Close combat weapon"_s));
    warnings->accept();
    auto *complete = waitShown<ImportCompleteDialog>("Import Complete");
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->message()->text(), u"\"Road Import\" was imported successfully."_s);
    saveScreenshot(*complete, u"import_road_complete"_s);
    complete->findChild<QPushButton *>(u"editButton"_s)->click();

    EditRosterScreen *editor = waitShown<EditRosterScreen>("the roster editor");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !editor->isLoading() && editor->controller().armyList().value(); }, kLimit));
    expectImportedList(*editor->controller().armyList().value());
    QWidget &window = *editor->window();
    // The window is resized to 1400 and then 480 pixels wide. Events are processed after each
    // resize so that the screenshot shows the new layout.
    window.resize(1400, 900);
    QApplication::processEvents();
    saveScreenshot(window, u"import_road_editor_wide"_s);
    window.resize(480, 900);
    QApplication::processEvents();
    saveScreenshot(window, u"import_road_editor_narrow"_s);
}

TEST(ImportRoadPhase, DISABLED_FindItAgain)
{
    RunningApplication app;
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);
    // After the restart, exactly one list must be listed among all lists.
    ASSERT_TRUE(pumpUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 1; }, kLimit));
    const QString section = folderSectionOf(*home);
    ASSERT_FALSE(section.isEmpty());
    home->setSectionExpanded(section, true);
    // The folder's section must show exactly the tiles of all lists, which means the one list sits
    // in the folder.
    ASSERT_TRUE(pumpUntil([&] { return home->tileIds(section) == home->tileIds(HomeScreen::allListsKey); }, kLimit));
    home->setSectionExpanded(HomeScreen::allListsKey, true);
    ListTile *tile = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (tile = shown<ListTile>()) != nullptr; }, kLimit));
    Q_EMIT tile->activated();
    EditRosterScreen *editor = waitShown<EditRosterScreen>("the roster editor");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !editor->isLoading() && editor->controller().armyList().value(); }, kLimit));
    expectImportedList(*editor->controller().armyList().value());
}

class ImportRoadTest : public road::RoadHome
{
protected:
    ImportRoadTest()
        : RoadHome(u"wh40k-11e"_s)
    {}
};

TEST_F(ImportRoadTest, AnImportedTextIsAListInItsFolderAfterARestart)
{
    runPhase(u"ImportRoadPhase"_s, u"ImportTheList"_s);
    // The second start runs only when the import phase passed, since it needs that phase's list.
    if (HasFailure())
        return;
    runPhase(u"ImportRoadPhase"_s, u"FindItAgain"_s);
}

} // namespace
} // namespace kestrine::test
