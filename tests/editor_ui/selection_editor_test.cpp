/*
 * Drives EditSelectionScreen through the SelectionEditorTest fixture by opening a unit, pressing
 * stepper buttons and ticking choice boxes on its cards, then checking the widgets, the
 * controller's selected Selection and the points. Points are compared against
 * CostService::calculateTotalPoints over the whole list, so every edit must keep the roster and
 * the controller total in step. ModelLoadoutTable is also tested on its own with a hand-built
 * five-model stack whose weapon pool does not divide evenly, covering cell selection, swaps and
 * reset. Other tests set the start-expanded preferences before opening a screen, or check the
 * shared open-screen counter.
 */
#include "selection_fixture.h"

#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/loadout_table.h"
#include "editor/ui/selection_card.h"
#include "editor/ui/selection_editor_screen.h"

#include "rules/validation/cost_service.h"
#include "rules/picks/force_building.h"

#include "support/screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace kestrine::test {
namespace {
TEST_F(SelectionEditorTest, HeaderShowsPointsProfilesRulesAndKeywords)
{
    EditSelectionScreen &view = openScreen(squad);
    ASSERT_FALSE(view.isLoading());
    // The header card is only looked up by object name, so renaming it in the screen breaks this
    // test.
    auto *header = view.findChild<SelectionCard *>(u"headerCard"_qs);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->title(), u"Intercessor Squad");
    auto *badge = header->findChild<QLabel *>(u"pointsBadge"_qs);
    ASSERT_NE(badge, nullptr);
    // The badge must match CostService's own cost text for the squad, including what the true flag
    // selects, rather than a fixed number.
    EXPECT_EQ(badge->text(), CostService::instance().getSelectionCostText(*squad, *list, true));
    open(header);
    // The header is fetched again after opening, because the screen can be rebuilt and the earlier
    // pointer may be stale.
    header = view.findChild<SelectionCard *>(u"headerCard"_qs);
    EXPECT_NE(header->findChild<QWidget *>(u"profiles"_qs), nullptr);
    EXPECT_NE(header->findChild<QWidget *>(u"rules"_qs), nullptr);
    QWidget *keywords = header->findChild<QWidget *>(u"keywords"_qs);
    ASSERT_NE(keywords, nullptr);
    QStringList shown;
    // Keyword chips are recognised by their "keyword" property, not by class or name. Any child
    // carrying it counts.
    for (QObject *chip : keywords->findChildren<QObject *>()) {
        if (chip->property("keyword").isValid())
            shown << chip->property("keyword").toString();
    }
    // The collected keywords are streamed on failure, so a missing one shows what was actually
    // rendered.
    EXPECT_TRUE(shown.contains(u"Infantry"_qs)) << shown.join(u", "_qs).toStdString();
    EXPECT_NE(view.findChild<QLabel *>(u"totalPoints"_qs)->text(), QString());
    saveScreenshot(view, u"selection_editor_header"_qs);
}

TEST_F(SelectionEditorTest, SteppersGrowTheSquadAndSwapWargearWithPointsFollowing)
{
    EditSelectionScreen &view = openScreen(squad);
    AppController &app = *controller;
    // The total is captured before any edit so the increase can be checked after growing the
    // squad.
    const qint64 pointsAtFive = app.currentPoints.value();
    EXPECT_EQ(modelCount(*squad), 5);
    SelectionCard *models = group(view, u"Intercessors"_qs);
    ASSERT_NE(models, nullptr);
    open(models);
    // Five increments take the squad from 5 to 10 models. The tile is looked up again each time
    // because each press can rebuild the cards.
    for (int i = 0; i < 5; ++i)
        press(tile(view, u"Intercessor"_qs), u"increment"_qs);
    // The unit is read back from the controller, so the checks see what the controller holds after
    // the edits.
    const SelectionPtr unit = app.selectedSelection().value();
    EXPECT_EQ(modelCount(*unit), 10);
    EXPECT_GT(app.currentPoints.value(), pointsAtFive);
    EXPECT_EQ(app.currentPoints.value(), CostService::instance().calculateTotalPoints(*list));
    // The group label sums every model in the group (10), while the tile's count property holds
    // only its own stack (9).
    EXPECT_EQ(group(view, u"Intercessors"_qs)->findChild<QLabel *>(u"groupCount"_qs)->text(), u"10");
    EXPECT_EQ(tile(view, u"Intercessor"_qs)->property("count").toLongLong(), 9);
    // Each model's wargear grew with the stack.
    const SelectionPtr stack = childNamed(*unit, u"Intercessor"_qs);
    ASSERT_NE(stack, nullptr);
    for (const QString &weapon : {u"Bolt Rifle"_qs, u"Bolt pistol"_qs, u"Close combat weapon"_qs}) {
        ASSERT_NE(childNamed(*stack, weapon), nullptr) << weapon.toStdString();
        // Each weapon's number tracks the stack's model count, so growing the stack to 9 grows
        // every weapon to 9.
        EXPECT_EQ(childNamed(*stack, weapon)->number, 9) << weapon.toStdString();
    }

    // One bolt rifle trades for a grenade launcher: one model less, one launcher model more.
    press(tile(view, u"Intercessor"_qs), u"decrement"_qs);
    press(tile(view, u"Intercessor w/ Grenade Launcher"_qs), u"increment"_qs);
    // A decrement on one tile and an increment on another leave the total at 10 models.
    EXPECT_EQ(modelCount(*app.selectedSelection().value()), 10);
    EXPECT_EQ(tile(view, u"Intercessor w/ Grenade Launcher"_qs)->property("count").toLongLong(), 1);
    EXPECT_EQ(app.currentPoints.value(), CostService::instance().calculateTotalPoints(*list));

    // The sergeant's first weapon is a single choice: ticking another replaces the bolt rifle.
    open(tile(view, u"Intercessor Sergeant"_qs));
    // A standalone option with a "max" of 1 is a checkbox; inside a group only the group decides.
    EXPECT_NE(ownControl<QCheckBox>(tile(view, u"Bolt pistol"_qs), u"choice"_qs), nullptr);
    // The sergeant tile keeps a stepper, unlike the single-choice checkboxes below it.
    EXPECT_NE(ownControl<QToolButton>(tile(view, u"Intercessor Sergeant"_qs), u"increment"_qs), nullptr);
    SelectionCard *weapons = group(view, u"Weapon 1"_qs);
    ASSERT_NE(weapons, nullptr);
    open(weapons);
    SelectionCard *flamer = tile(view, u"Hand flamer"_qs);
    ASSERT_NE(flamer, nullptr);
    QCheckBox *choice = ownControl<QCheckBox>(flamer, u"choice"_qs);
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->isChecked());
    // Clicking the box goes through the screen's handler. settle() lets the edit and any rebuild
    // finish before the roster is read.
    choice->click();
    settle();
    const SelectionPtr sergeant = childNamed(*app.selectedSelection().value(), u"Intercessor Sergeant"_qs);
    ASSERT_NE(sergeant, nullptr);
    EXPECT_NE(childNamed(*sergeant, u"Hand flamer"_qs), nullptr);
    // Weapon 1 is a single choice, so ticking Hand flamer removes the Bolt Rifle from the
    // sergeant.
    EXPECT_EQ(childNamed(*sergeant, u"Bolt Rifle"_qs), nullptr);
    // Both tiles are fetched again after the rebuild, and their boxes must reflect the new pick.
    EXPECT_TRUE(ownControl<QCheckBox>(tile(view, u"Hand flamer"_qs), u"choice"_qs)->isChecked());
    EXPECT_FALSE(ownControl<QCheckBox>(tile(view, u"Bolt Rifle"_qs), u"choice"_qs)->isChecked());

    // Shrinking the stack takes wargear with it; the violations button follows the controller.
    press(tile(view, u"Intercessor"_qs), u"decrement"_qs);
    EXPECT_EQ(modelCount(*app.selectedSelection().value()), 9);
    // The expected flag is taken from the controller rather than a fixed value, since whether
    // violations exist depends on the rules data.
    EXPECT_EQ(view.constraintButton()->property("hasViolations").toBool(), app.hasConstraintViolations());
    saveScreenshot(view, u"selection_editor_ten_models"_qs);
}

TEST_F(SelectionEditorTest, SteppersUnevenAHeavyWeaponPoolAndTheLoadoutTableSwapsIt)
{
    const SelectionPtr devastators = topLevel(u"Devastator Squad"_qs);
    ASSERT_NE(devastators, nullptr);
    EditSelectionScreen &view = openScreen(devastators);
    const QString gunners = u"Devastator Marine w/ Heavy Weapon"_qs;
    // Open every card on the way to the gunners' heavy weapons.
    for (int pass = 0; pass < 4 && !tile(view, u"Lascannon"_qs); ++pass) {
        for (SelectionCard *card : view.findChildren<SelectionCard *>()) {
            if (card->isVisibleTo(&view) && !card->isOpen() && card->expandButton()->isEnabled()
                && (card->objectName() == u"groupCard" || card->property("optionName").toString() == gunners)) {
                open(card);
                break;
            }
        }
    }
    ASSERT_NE(tile(view, u"Lascannon"_qs), nullptr);
    // The stack is read fresh from the controller on every call, so it reflects each edit.
    const auto stack = [&] { return childNamed(*controller->selectedSelection().value(), gunners); };
    ASSERT_NE(stack(), nullptr);
    // While the heavy weapons still divide evenly over the models, no loadout table is built for
    // the stack.
    EXPECT_EQ(view.findChild<ModelLoadoutTable *>(u"loadout_"_qs + stack()->id), nullptr);

    // One lascannon in place of a missile launcher: the pool no longer divides over the models.
    press(tile(view, u"Lascannon"_qs), u"increment"_qs);
    press(tile(view, u"Missile Launcher"_qs), u"decrement"_qs);
    ASSERT_NE(childNamed(*stack(), u"Lascannon"_qs), nullptr);
    EXPECT_EQ(childNamed(*stack(), u"Lascannon"_qs)->number, 1);
    ASSERT_TRUE(ModelLoadoutArrangement::hasChoices(*stack()));
    auto *table = view.findChild<ModelLoadoutTable *>(u"loadout_"_qs + stack()->id);
    ASSERT_NE(table, nullptr);
    // The table reads "Automatic" until the user arranges cells by hand.
    EXPECT_EQ(table->statusText(), u"Automatic");
    // Cells only exist once the table is expanded.
    table->toggleExpanded();
    // Finds the slot whose column shows a Lascannon on some model. An empty key means no slot was
    // found, which the assertion below catches.
    const LoadoutSlot pool = [&] {
        for (const LoadoutSlot &slot : ModelLoadoutArrangement::slots(*stack()))
            for (int model = 0; model < stack()->number; ++model)
                if (slot.cellLabel(model) == u"Lascannon")
                    return slot;
        return LoadoutSlot{};
    }();
    ASSERT_FALSE(pool.key.isEmpty());
    int lascannon = -1;
    int missile = -1;
    // lascannon ends as the last model showing Lascannon, and missile as the first model showing
    // anything else.
    for (int model = 0; model < stack()->number; ++model) {
        if (pool.cellLabel(model) == u"Lascannon")
            lascannon = model;
        else if (missile < 0)
            missile = model;
    }
    ASSERT_GE(lascannon, 0);
    ASSERT_GE(missile, 0);
    // Tapping two cells of one column swaps those two models' loadouts and saves an arrangement.
    table->tapCell(pool.key, lascannon);
    table->tapCell(pool.key, missile);
    settle();
    EXPECT_TRUE(ModelLoadoutArrangement::isArranged(*stack()));
    const LoadoutSlot swapped = [&] {
        for (const LoadoutSlot &slot : ModelLoadoutArrangement::slots(*stack()))
            if (slot.key == pool.key)
                return slot;
        return LoadoutSlot{};
    }();
    EXPECT_EQ(swapped.cellLabel(missile), u"Lascannon");
    // The screen was built again from the saved arrangement and keeps the table open.
    table = view.findChild<ModelLoadoutTable *>(u"loadout_"_qs + stack()->id);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->statusText(), u"Arranged");
    EXPECT_NE(table->cell(pool.key, 0), nullptr);
    EXPECT_EQ(controller->currentPoints.value(), CostService::instance().calculateTotalPoints(*list));
    saveScreenshot(view, u"selection_editor_devastators"_qs);
}

// Five models of which three carry a rifle and two a plasma gun: one pool that does not divide.
SelectionPtr splitStack()
{
    auto stack = std::make_shared<Selection>(u"stack"_qs, u"Hellblaster"_qs, u"unit::model"_qs, 5);
    // The type is set to "model" because the stack is meant to stand for one model entry with a
    // count of 5.
    stack->type = u"model"_qs;
    auto rifle = std::make_shared<Selection>(u"rifle"_qs, u"Bolt Rifle"_qs, u"unit::model::rifle"_qs, 3);
    auto plasma = std::make_shared<Selection>(u"plasma"_qs, u"Plasma gun"_qs, u"unit::model::plasma"_qs, 2);
    // Both weapons share the group "weapons", and the tests treat them as the single slot returned
    // first by slots().
    rifle->entryGroupId = u"weapons"_qs;
    plasma->entryGroupId = u"weapons"_qs;
    stack->selections = SelectionList{rifle, plasma};
    return stack;
}

TEST(ModelLoadoutTableTest, SwapsWithinOnePoolAndResets)
{
    const SelectionPtr stack = splitStack();
    ASSERT_TRUE(ModelLoadoutArrangement::hasChoices(*stack));
    int changes = 0;
    // The table takes the stack, a function giving each slot's column label, and a callback that
    // is counted here as one per saved edit.
    ModelLoadoutTable table(stack, [](const LoadoutSlot &) { return u"Weapons"_qs; }, [&] { ++changes; });
    EXPECT_EQ(table.statusText(), u"Automatic");
    // Before expanding, and for an unknown key, cell() gives nullptr.
    EXPECT_EQ(table.cell(u"x"_qs, 0), nullptr);
    table.toggleExpanded();
    const LoadoutSlot pool = ModelLoadoutArrangement::slots(*stack).front();
    int plasmaModel = -1;
    int rifleModel = -1;
    // Picks the first model showing each weapon, so a swap between different loadouts can be made.
    for (int model = 0; model < 5; ++model) {
        if (pool.cellLabel(model) == u"Plasma gun" && plasmaModel < 0)
            plasmaModel = model;
        if (pool.cellLabel(model) == u"Bolt Rifle" && rifleModel < 0)
            rifleModel = model;
    }
    ASSERT_GE(plasmaModel, 0);
    ASSERT_GE(rifleModel, 0);

    // Tapping a cell twice selects and clears it without an edit.
    table.tapCell(pool.key, plasmaModel);
    EXPECT_TRUE(table.cell(pool.key, plasmaModel)->property("selected").toBool());
    table.tapCell(pool.key, plasmaModel);
    EXPECT_FALSE(table.cell(pool.key, plasmaModel)->property("selected").toBool());
    // Selecting and clearing a cell changes no loadout, so the callback is not called.
    EXPECT_EQ(changes, 0);
    // The reset action is only offered once an arrangement exists.
    EXPECT_EQ(table.action(u"Reset to automatic"_qs), nullptr);

    // Two cells of the column swap the two models' loadouts.
    table.tapCell(pool.key, plasmaModel);
    table.tapCell(pool.key, rifleModel);
    // One swap makes exactly one change call.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(ModelLoadoutArrangement::isArranged(*stack));
    const LoadoutSlot swapped = ModelLoadoutArrangement::slots(*stack).front();
    EXPECT_EQ(swapped.cellLabel(rifleModel), u"Plasma gun");
    EXPECT_EQ(swapped.cellLabel(plasmaModel), u"Bolt Rifle");
    EXPECT_EQ(table.statusText(), u"Arranged");
    // The selection is cleared after a swap, so the next tap starts a new one.
    EXPECT_FALSE(table.cell(pool.key, rifleModel)->property("selected").toBool());
    // Gives the standalone table a fixed size for the screenshot.
    table.resize(420, 360);
    saveScreenshot(table, u"selection_editor_loadout"_qs);

    ASSERT_NE(table.action(u"Reset to automatic"_qs), nullptr);
    // Reset drops the arrangement, returns the status to "Automatic" and counts as a second
    // change.
    table.action(u"Reset to automatic"_qs)->click();
    EXPECT_FALSE(ModelLoadoutArrangement::isArranged(*stack));
    EXPECT_EQ(table.statusText(), u"Automatic");
    EXPECT_EQ(table.action(u"Reset to automatic"_qs), nullptr);
    EXPECT_EQ(changes, 2);
    settle();
}

TEST(ModelLoadoutTableTest, LongLabelsKeepToTwoLines)
{
    const SelectionPtr stack = splitStack();
    (*stack->selections)[1]->name = u"Plasma incinerator with a very long and descriptive name that cannot fit"_qs;
    ModelLoadoutTable table(stack, [](const LoadoutSlot &) { return u"Weapons"_qs; }, [] {});
    table.toggleExpanded();
    const LoadoutSlot pool = ModelLoadoutArrangement::slots(*stack).front();
    for (int model = 0; model < 5; ++model) {
        // Cells are QLabels, and their text is checked as it is displayed.
        const QString shown = static_cast<QLabel *>(table.cell(pool.key, model))->text();
        if (pool.cellLabel(model) == u"Bolt Rifle") {
            EXPECT_EQ(shown, u"Bolt Rifle");
        } else {
            // A long label is cut to two lines, exactly one newline, and ends with the ellipsis
            // character U+2026.
            EXPECT_EQ(shown.count(u'\n'), 1) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        }
    }
}

TEST(ModelLoadoutTableTest, EvenStackOffersNoTable)
{
    const SelectionPtr stack = splitStack();
    (*stack->selections)[0]->number = 5;
    stack->selections->pop_back();
    EXPECT_FALSE(ModelLoadoutArrangement::hasChoices(*stack));
}

TEST_F(SelectionEditorTest, DetachmentChoiceReplacesItsPick)
{
    SelectionPtr detachment;
    for (const auto &selection : force->selections)
        if (selection->name == u"Detachment")
            detachment = selection;
    // Some data may not create a detachment by default. In that case one is added from the linked
    // entry and the search runs again.
    if (!detachment) {
        runTask(addSelectionFromEntry(force, linkedEntry(*controller, u"Detachment"_qs)));
        for (const auto &selection : force->selections)
            if (selection->name == u"Detachment")
                detachment = selection;
    }
    ASSERT_NE(detachment, nullptr);
    EditSelectionScreen &view = openScreen(detachment);
    // A detachment screen shows no header card, only its choice groups.
    EXPECT_EQ(view.findChild<SelectionCard *>(u"headerCard"_qs), nullptr);
    SelectionCard *choices = group(view, u"Detachment"_qs);
    ASSERT_NE(choices, nullptr);
    open(choices);

    // An ASSERT inside this lambda only returns from the lambda, not from the test.
    auto check = [&](const QString &name) {
        SelectionCard *option = tile(view, name);
        ASSERT_NE(option, nullptr) << name.toStdString();
        QCheckBox *box = ownControl<QCheckBox>(option, u"choice"_qs);
        ASSERT_NE(box, nullptr);
        box->click();
        settle();
    };
    // The default detachment is ticked; ticking another replaces it.
    const SelectionPtr unit = controller->selectedSelection().value();
    ASSERT_NE(childNamed(*unit, u"Gladius Task Force"_qs), nullptr);
    EXPECT_TRUE(ownControl<QCheckBox>(tile(view, u"Gladius Task Force"_qs), u"choice"_qs)->isChecked());
    check(u"Ironstorm Spearhead"_qs);
    EXPECT_EQ(childNamed(*unit, u"Gladius Task Force"_qs), nullptr);
    EXPECT_NE(childNamed(*unit, u"Ironstorm Spearhead"_qs), nullptr);
    // After a replacement the group still counts a single pick.
    EXPECT_EQ(group(view, u"Detachment"_qs)->findChild<QLabel *>(u"groupCount"_qs)->text(), u"1");
    saveScreenshot(view, u"selection_editor_detachment"_qs);

    // Clicking the ticked box again removes the pick, leaving the group without a detachment.
    ownControl<QCheckBox>(tile(view, u"Ironstorm Spearhead"_qs), u"choice"_qs)->click();
    settle();
    EXPECT_EQ(childNamed(*unit, u"Ironstorm Spearhead"_qs), nullptr);
    EXPECT_EQ(view.constraintButton()->property("hasViolations").toBool(), controller->hasConstraintViolations());
}

TEST_F(SelectionEditorTest, CardsFollowTheStartExpandedPreferencesAndKeepTheirOpenState)
{
    // Both preferences are set before the screen opens, so its cards start closed.
    runTask(PreferenceStore::to().set(Prefs::unitCardsStartExpanded, false));
    runTask(PreferenceStore::to().set(Prefs::selectionGroupsStartExpanded, false));
    EditSelectionScreen &view = openScreen(squad);
    auto *header = view.findChild<SelectionCard *>(u"headerCard"_qs);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isOpen());
    EXPECT_EQ(header->findChild<QWidget *>(u"profiles"_qs), nullptr);
    SelectionCard *models = group(view, u"Intercessors"_qs);
    ASSERT_NE(models, nullptr);
    EXPECT_FALSE(models->isOpen());
    // A closed group builds no tiles, so tile() finds none.
    EXPECT_EQ(tile(view, u"Intercessor"_qs), nullptr);
    // The collapsed card still counts its picks.
    EXPECT_EQ(models->findChild<QLabel *>(u"groupCount"_qs)->text(), u"5");

    open(models);
    press(tile(view, u"Intercessor"_qs), u"increment"_qs);
    // After an edit the group stays open rather than falling back to the closed preference.
    EXPECT_TRUE(group(view, u"Intercessors"_qs)->isOpen());
    EXPECT_EQ(group(view, u"Intercessors"_qs)->findChild<QLabel *>(u"groupCount"_qs)->text(), u"6");
}

TEST_F(SelectionEditorTest, AGroupCardClosedByTheUserStaysClosed)
{
    runTask(PreferenceStore::to().set(Prefs::selectionGroupsStartExpanded, true));
    EditSelectionScreen &view = openScreen(squad);
    SelectionCard *models = group(view, u"Intercessors"_qs);
    ASSERT_NE(models, nullptr);
    ASSERT_TRUE(models->isOpen());
    // The group is closed by clicking its expand button, as a user would, even though the
    // preference says to start expanded.
    models->expandButton()->click();
    settle();
    EXPECT_FALSE(group(view, u"Intercessors"_qs)->isOpen());
    // A full rebuild must keep the user's closed state.
    view.rebuildNow();
    settle();
    EXPECT_FALSE(group(view, u"Intercessors"_qs)->isOpen());
}

TEST_F(SelectionEditorTest, ClosingLowersTheOpenScreenCountAndPaneShowsFailureWithoutData)
{
    const int before = EditSelectionScreen::openListScreenCount();
    // Clearing the selected selection leaves the pane nothing to load, which drives the failure
    // path.
    controller->selectedSelection().setValue(nullptr);
    {
        EditSelectionScreen pane(*controller, EditSelectionScreen::Placement::Pane);
        EXPECT_EQ(EditSelectionScreen::openListScreenCount(), before + 1);
        // One count for every list screen.
        EXPECT_EQ(EditRosterScreen::openListScreenCount(), EditSelectionScreen::openListScreenCount());
        // The load attempt runs while the events settle, and only then is the failure state set.
        settle();
        EXPECT_TRUE(pane.loadFailed());
        ASSERT_NE(pane.findChild<QLabel *>(u"loadFailed"_qs), nullptr);
        EXPECT_EQ(pane.findChild<QLabel *>(u"loadFailed"_qs)->text(), u"This unit could not be opened.");
    }
    EXPECT_EQ(EditSelectionScreen::openListScreenCount(), before);
}

} // namespace
} // namespace kestrine::test
