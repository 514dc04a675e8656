/*
 * Tests the roster viewer end to end on the fixture's list. It covers grouped tiles and profile
 * cards, spending and giving back an ability, the kill sheet, and saved counters. It also covers
 * collapsing all units, the lock marker, the wide companion pane, usage counts kept across
 * reopening, a list of an uninstalled system, and the profile view's import. The helpers find
 * widgets by object name and click kill sheet rows, with settle run after each click so later
 * checks see the result.
 */
#include "viewer_fixture.h"

#include "viewer/ui/kill_sheet.h"

#include "shell/locked_view_marker.h"
#include "support/screenshot.h"
#include "support/started_task.h"

#include <QLabel>
#include <QPushButton>

namespace kestrine::test {
namespace {

class ViewRosterRoad : public ViewerFixture
{
protected:
    // Returns the first QToolButton with that object name anywhere below the widget, or nullptr.
    static QToolButton *button(QWidget &within, const QString &name)
    {
        return within.findChild<QToolButton *>(name);
    }

    // The profile row whose name starts with the text.
    static QWidget *profileRow(UnitTile &tile, const QString &name)
    {
        // Rows whose name label is missing are skipped; returns nullptr when no row matches.
        for (QWidget *row : tile.findChildren<QWidget *>(u"profileRow"_qs)) {
            auto *label = row->findChild<QLabel *>(u"profileName"_qs);
            if (label && label->text().startsWith(name))
                return row;
        }
        return nullptr;
    }

    // The ASSERT here returns from this helper only, not from the test. When no button text ends
    // with rowText, the failure is recorded and nothing is clicked.
    void killFromSheet(RosterPanel &panel, const QString &rowText)
    {
        auto *sheet = panel.findChild<KillSheet *>();
        ASSERT_NE(sheet, nullptr);
        for (QPushButton *row : sheet->findChildren<QPushButton *>()) {
            if (row->text().endsWith(rowText)) {
                row->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no sheet row " << rowText.toStdString();
    }
};

TEST_F(ViewRosterRoad, GroupsTilesUsesKillsCountersAndLock)
{
    ViewRosterScreen &view = open(QVariant::fromValue(list));
    ASSERT_FALSE(view.isLoading());
    RosterPanel *panel = view.mainPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(view.titleText(), list->displayName());
    saveScreenshot(view, u"viewer_narrow"_qs);

    // The list's counters, then the attached group first as one tile; categories show their points.
    const QStringList titles = cardTitles(*panel);
    // At least the counters card, the attached group and one category are expected.
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles[0], u"Counters");
    EXPECT_TRUE(titles[1].startsWith(u"Attached Units | "_qs)) << titles.join(u", "_qs).toStdString();
    EXPECT_TRUE(titles[2].endsWith(u" pts"_qs));
    UnitTile *group = panel->tileFor(squad->id);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->selection()->name, u"Intercessor Squad + Captain");
    // The captain is merged into the squad's tile, so it has no tile of its own.
    EXPECT_EQ(panel->tileFor(captain->id), nullptr);
    EXPECT_FALSE(group->optionLineTexts().isEmpty());

    // Opened, the tile shows the three profile cards.
    group->headerButton()->click();
    settle();
    QStringList cards;
    for (QWidget *card : group->findChildren<QWidget *>(u"profileCard"_qs))
        cards.append(card->property("title").toString());
    EXPECT_EQ(cards, (QStringList{u"Unit Profiles"_qs, u"Weapon Profiles"_qs, u"Other Profiles"_qs}));
    EXPECT_TRUE(view.data()->expandedUnits.value(squad->id));
    // Weapon keywords are chips; the group's keywords close the other profiles, shared ones first.
    EXPECT_FALSE(group->findChildren<QPushButton *>(u"keywordChip"_qs).isEmpty());
    ASSERT_NE(group->findChild<QWidget *>(u"groupedKeywords"_qs), nullptr);
    QStringList groupLabels;
    for (QLabel *label : group->findChildren<QLabel *>(u"keywordGroupLabel"_qs))
        groupLabels.append(label->text());
    EXPECT_FALSE(groupLabels.isEmpty());
    saveScreenshot(*group, u"viewer_tile_body"_qs);

    // Spending the captain's once-per-battle ability marks its line and is saved.
    QWidget *finest = profileRow(*group, u"Finest Hour (Captain)"_qs);
    ASSERT_NE(finest, nullptr);
    finest->findChild<QToolButton *>(u"spendButton"_qs)->click();
    settle();
    EXPECT_TRUE(group->optionLineTexts().contains(u"• Finest Hour (Captain) (used)"_qs))
        << group->optionLineTexts().join(u" / "_qs).toStdString();
    // The saved usage entry for the ability ends with a count of 1; giving it back removes the
    // stored value.
    EXPECT_TRUE(plain->stringValue(u"used_abilities_player1_"_qs + list->id).endsWith(u":1"_qs));
    profileRow(*group, u"Finest Hour (Captain)"_qs)->findChild<QToolButton *>(u"giveBackButton"_qs)->click();
    settle();
    EXPECT_FALSE(group->optionLineTexts().join(u"\n"_qs).contains(u"(used)"_qs));
    EXPECT_EQ(plain->stringValue(u"used_abilities_player1_"_qs + list->id), QString());
    saveScreenshot(view, u"viewer_tile_open"_qs);

    // The kill sheet kills one member, then the rest; the killed section revives the group.
    group->killButton()->click();
    settle();
    // Killing one member splits the group: the captain gets its own tile until it is killed too.
    // After that, the killed section shows the pair again under the squad's id.
    killFromSheet(*panel, u"Kill Intercessor Squad"_qs);
    EXPECT_TRUE(view.data()->player.killedIds.contains(squad->id));
    ASSERT_NE(panel->tileFor(captain->id), nullptr);
    panel->tileFor(captain->id)->killButton()->click();
    settle();
    EXPECT_TRUE(view.data()->player.killedIds.contains(captain->id));
    UnitTile *dead = panel->tileFor(squad->id);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(dead->selection()->name, u"Intercessor Squad + Captain");
    saveScreenshot(view, u"viewer_killed"_qs);
    // A tap on the dead group's kill button brings both units back.
    dead->killButton()->click();
    settle();
    EXPECT_TRUE(view.data()->player.killedIds.isEmpty());
    ASSERT_NE(panel->tileFor(squad->id), nullptr);
    panel->tileFor(squad->id)->killButton()->click();
    settle();
    // "Kill all" kills every member of the group at once.
    killFromSheet(*panel, u"Kill all"_qs);
    EXPECT_EQ(view.data()->player.killedIds, (QSet<QString>{squad->id, captain->id}));
    panel->tileFor(squad->id)->killButton()->click();
    settle();

    // List and unit counters change and are saved.
    QFrame *listCounter = panel->findChild<QFrame *>(u"listCounterRow"_qs);
    ASSERT_NE(listCounter, nullptr);
    listCounter->findChild<QToolButton *>(u"counterPlus"_qs)->click();
    UnitTile *termies = panel->tileFor(terminators->id);
    ASSERT_NE(termies, nullptr);
    termies->headerButton()->click();
    settle();
    QFrame *unitCounter = termies->findChild<QFrame *>(u"counterRow"_qs);
    ASSERT_NE(unitCounter, nullptr);
    // The value label changes at once, before settle; only the save waits.
    unitCounter->findChild<QToolButton *>(u"counterMinus"_qs)->click();
    EXPECT_EQ(unitCounter->findChild<QLabel *>(u"counterValue"_qs)->text(), u"-1");
    settle();
    // The saves must finish before the list is loaded back from disk through the controller.
    waitForSaves(list->id);
    const ArmyListPtr saved = runTask(controller->loadFullArmyList(list->id));
    ASSERT_TRUE(saved);
    // The list counter was tapped up once, and the saved CP is 3.
    EXPECT_EQ(saved->counters->value(u"CP"_qs), 3);
    for (const SelectionPtr &unit : saved->forces().front()->selections) {
        if (unit->id == terminators->id) {
            EXPECT_EQ(unit->counters->value(u"Wounds"_qs), -1);
        }
    }

    // "Collapse all units" closes every tile.
    EXPECT_TRUE(view.overflowEntries().contains(std::pair(u"Collapse all units"_qs, true)));
    view.handleOverflowSelection(u"collapse"_qs);
    settle();
    EXPECT_FALSE(view.data()->anyUnitExpanded());
    EXPECT_FALSE(view.mainPanel()->tileFor(terminators->id)->isExpanded());
    EXPECT_TRUE(view.overflowEntries().contains(std::pair(u"Collapse all units"_qs, false)));

    // Locked: the marker holds the list; unlocking removes it. A locked viewer that goes away goes
    // with the application (it cannot be left), so its marker stays for the next start.
    view.toggleLock();
    settle();
    EXPECT_EQ(plain->stringValue(LockedViewMarker::kKey), list->id);
    EXPECT_TRUE(view.isLocked());
    saveScreenshot(view, u"viewer_locked"_qs);
    view.toggleLock();
    settle();
    EXPECT_FALSE(plain->contains(LockedViewMarker::kKey));
    view.toggleLock();
    settle();
    screen.reset();
    settle();
    EXPECT_EQ(plain->stringValue(LockedViewMarker::kKey), list->id);
}

// A 10th edition list in a wide window gets only the vs and datasheet tabs and no track action.
// Weapon usage saved for the list survives reopening it. Opening a different list in between
// clears the first list's saved counts, so it comes back at 0 and its key is gone.
TEST_F(ViewRosterRoad, WideWindowShowsTheCompanionPaneAndReopeningKeepsCounts)
{
    ViewRosterScreen &view = open(QVariant::fromValue(list), QSize(1400, 900));
    EXPECT_EQ(view.companionTabIds(), (QStringList{u"vs"_qs, u"datasheet"_qs}));
    EXPECT_FALSE(view.actionIds().contains(u"track"_qs));
    saveScreenshot(view, u"viewer_wide"_qs);

    UnitTile *termies = view.mainPanel()->tileFor(terminators->id);
    ASSERT_NE(termies, nullptr);
    InGameUsageStore &usage = view.data()->player.usage;
    usage.usedWeaponCounts.insert(u"x::y::z"_qs, 1);
    runTask(usage.saveUsedWeapons(false, list->id));
    screen.reset();
    settle();

    // The same list again keeps its spent counts; another list starts from none.
    ViewRosterScreen &again = open(QVariant::fromValue(list));
    EXPECT_EQ(again.data()->player.usage.weaponUsedCount(u"x::y::z"_qs), 1);
    screen.reset();
    const ArmyListPtr other = runTask(controller->createRoster(u"Other"_qs, kTenthMain, kSpaceMarines,
                                                               forceEntry(*controller, u"Army Roster"_qs)));
    open(QVariant::fromValue(other));
    screen.reset();
    settle();
    ViewRosterScreen &back = open(QVariant::fromValue(list));
    EXPECT_EQ(back.data()->player.usage.weaponUsedCount(u"x::y::z"_qs), 0);
    EXPECT_FALSE(plain->contains(u"used_weapons_player1_"_qs + list->id));
}

TEST_F(ViewRosterRoad, ListOfAnUninstalledSystemOpensOnTheFailurePath)
{
    // A system id that names no installed system: loading still ends, with a panel and the list's
    // name as the title.
    const ArmyListPtr lost = plainList(u"lost-list"_qs, u"Lost"_qs, u"../outside"_qs);
    ViewRosterScreen &view = open(QVariant::fromValue(lost));
    EXPECT_FALSE(view.isLoading());
    ASSERT_NE(view.mainPanel(), nullptr);
    EXPECT_EQ(view.titleText(), u"Lost");
}

// A list shown as a shared profile offers only import, and a counter change stays in memory, so no
// file appears under its id. Import adds one metadata row and presents "Imported", yet still
// writes nothing under "shared-list", so the list is imported as a new one.
TEST_F(ViewRosterRoad, ProfileViewSavesNothingAndImportsAsANewList)
{
    ArmyList::Changes changes;
    changes.id = u"shared-list"_qs;
    changes.name = u"Shared Host"_qs;
    const auto shared = std::make_shared<ArmyList>(list->copyWith(changes));
    const std::size_t rows = controller->armyListMetadata().value().size();
    ViewRosterScreen &view = open(QVariantMap{{u"armyList"_qs, QVariant::fromValue(shared)},
                                              {u"isProfileView"_qs, true},
                                              {u"shareId"_qs, u"abc"_qs}});
    EXPECT_EQ(view.actionIds(), QStringList{u"import"_qs});

    // A counter tap changes the shown list in memory only.
    view.mainPanel()->findChild<QFrame *>(u"listCounterRow"_qs)->findChild<QToolButton *>(u"counterPlus"_qs)->click();
    settle();
    EXPECT_FALSE(QFile::exists(listPath(u"shared-list"_qs)));

    button(view, u"importButton"_qs)->click();
    ASSERT_TRUE(pumpUntil([&] { return controller->armyListMetadata().value().size() == rows + 1; }));
    EXPECT_TRUE(presenter.titles().contains(u"Imported"_qs));
    EXPECT_FALSE(QFile::exists(listPath(u"shared-list"_qs)));
}

} // namespace
} // namespace kestrine::test
