/*
 * Tests the roster viewer's unit tiles against the fixture's saved list: the Other Profiles card's
 * rule and keyword chips, the reset-tracking confirmation, the calculator button's attacker
 * candidates, and the outline on the followed unit's row. Each test opens a ViewRosterScreen
 * through the fixture's open(), drives it by clicking widgets or calling its handlers, and calls
 * settle() so queued events run before it asserts. The helpers on ViewRosterTiles find widgets by
 * object name, answer the modal reset dialog from a polling timer that records the dialog's title
 * and text in asked, and reduce attacker lists to names so they compare as string lists.
 */
#include "viewer_fixture.h"

#include "calculator/push_recording_navigator.h"

#include "viewer/ui/panel_attackers.h"

#include "calculator/mathhammer_launcher.h"
#include "games/in_game_usage_store.h"
#include "shell/route_names.h"
#include "uikit/arrow_nav_list.h"
#include "uikit/datasheet_follow.h"
#include "uikit/split_pane_controller.h"
#include "support/screenshot.h"
#include "support/started_task.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace kestrine::test {
namespace {

class ViewRosterTiles : public ViewerFixture
{
protected:
    // Searches every descendant named profileCard, not only direct children, and returns the first
    // whose "title" property matches; returns null when none does, which callers turn into a
    // failed assertion.
    static QWidget *card(UnitTile &tile, const QString &title)
    {
        for (QWidget *card : tile.findChildren<QWidget *>(u"profileCard"_qs)) {
            if (card->property("title").toString() == title)
                return card;
        }
        return nullptr;
    }

    // Here kind is an object name such as ruleChip or keywordChip, not a class; the texts come
    // back in findChildren order.
    static QStringList chipTexts(QWidget &within, const QString &kind)
    {
        QStringList texts;
        for (QPushButton *chip : within.findChildren<QPushButton *>(kind))
            texts.append(chip->text());
        return texts;
    }

    // Answers the next reset confirmation with the button of that text; records what it asked.
    void answerResetDialog(const QString &button)
    {
        // Cleared first so that an answer recorded for an earlier dialog cannot satisfy the next
        // test's size check.
        asked.clear();
        // The timer has no parent; it stops and deletes itself only once the reset dialog shows,
        // so it keeps polling every 10 ms until then.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Other modal widgets are ignored, so only the dialog named resetTrackingDialog is
            // answered.
            if (!box || box->objectName() != u"resetTrackingDialog")
                return;
            poll->stop();
            poll->deleteLater();
            // Title first, then body text; the test asserts on exactly these two entries.
            asked = {box->windowTitle(), box->text()};
            saveScreenshot(*box, u"viewer_reset_tracking_dialog"_qs);
            // Every button whose text matches is clicked; if none matches, nothing is clicked and
            // the box is left open.
            for (QAbstractButton *choice : box->buttons()) {
                if (choice->text() == button)
                    choice->click();
            }
        });
        poll->start();
    }

    static QStringList attackerNames(const std::vector<MathhammerAttacker> &attackers)
    {
        QStringList names;
        for (const MathhammerAttacker &attacker : attackers)
            names.append(attacker.name());
        return names;
    }

    QStringList asked;
};

TEST_F(ViewRosterTiles, OtherProfilesEndWithTheUnitsVisibleRulesThenItsKeywords)
{
    // The expected rules list no "Leader" chip even though the Captain is attached to the squad.
    ViewRosterScreen &view = open(QVariant::fromValue(list));
    // The group shows no attachment marker ("Leader") among its rules.
    const std::vector<std::pair<QString, QStringList>> cases{
        {terminators->id, {u"Deep Strike"_qs, u"Oath of Moment"_qs}},
        {squad->id, {u"Oath of Moment"_qs}},
    };
    for (const auto &[id, expected] : cases) {
        UnitTile *tile = view.mainPanel()->tileFor(id);
        ASSERT_NE(tile, nullptr);
        // Clicks the header before looking for the card, then settles so the card and its chips
        // are laid out.
        tile->headerButton()->click();
        settle();
        QWidget *other = card(*tile, u"Other Profiles"_qs);
        ASSERT_NE(other, nullptr) << id.toStdString();
        EXPECT_EQ(chipTexts(*other, u"ruleChip"_qs), expected);
        // Rules first, keywords after them.
        const QList<QPushButton *> keywords = other->findChildren<QPushButton *>(u"keywordChip"_qs);
        ASSERT_FALSE(keywords.isEmpty());
        const QPushButton *lastRule = other->findChildren<QPushButton *>(u"ruleChip"_qs).back();
        // Positions are mapped into the card's coordinates, so the last rule chip must lie above
        // the last keyword chip.
        EXPECT_LT(lastRule->mapTo(other, QPoint()).y(), keywords.back()->mapTo(other, QPoint()).y());
    }
    saveScreenshot(*view.mainPanel()->tileFor(terminators->id), u"viewer_other_profiles_footer"_qs);
}

TEST_F(ViewRosterTiles, ResetTrackingAsksThenClearsTheShownSideOnly)
{
    ViewRosterScreen &view = open(QVariant::fromValue(list));
    ViewerData &data = *view.data();
    // Seeds the user's side with a killed unit and one weapon and one ability use, saved to the
    // store, plus a killed id on the opponent's side that the reset must leave alone.
    data.player.killedIds.insert(terminators->id);
    data.player.usage.usedWeaponCounts = UsageCounts{{u"w"_qs, 1}};
    data.player.usage.usedAbilityCounts = UsageCounts{{u"a"_qs, 1}};
    runTask(data.player.usage.saveUsedWeapons(false, list->id));
    runTask(data.player.usage.saveUsedAbilities(false, list->id));
    data.opponentSide.killedIds.insert(u"theirs"_qs);

    // Cancel keeps everything.
    answerResetDialog(u"Cancel"_qs);
    view.handleOverflowSelection(u"reset"_qs);
    settle();
    // Two entries prove the timer found the dialog and recorded its title and text.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], u"Reset in-game tracking?");
    EXPECT_EQ(asked[1], u"This will clear all killed unit markers and one-use weapon/ability tracking for this list. "
                        "Saved list contents (units, wargear, counters, notes) are not affected. This cannot be undone.");
    EXPECT_TRUE(data.player.killedIds.contains(terminators->id));
    // Reading back from the store checks that Cancel also left the saved usage untouched.
    EXPECT_EQ(runTask(InGameUsageStore::loadUsedWeaponCounts(list->id, false)).size(), 1);

    // Reset clears the user's side in memory and on disk; the opponent's side and the list stay.
    answerResetDialog(u"Reset"_qs);
    view.handleOverflowSelection(u"reset"_qs);
    // The condition reads the store on each pass, so the wait ends only once both saved usage
    // counts are empty.
    ASSERT_TRUE(pumpUntil([&] {
        return runTask(InGameUsageStore::loadUsedWeaponCounts(list->id, false)).isEmpty()
            && runTask(InGameUsageStore::loadUsedAbilityCounts(list->id, false)).isEmpty();
    }));
    settle();
    EXPECT_TRUE(data.player.killedIds.isEmpty());
    EXPECT_TRUE(data.player.usage.usedWeaponCounts.isEmpty());
    EXPECT_TRUE(data.player.usage.usedAbilityCounts.isEmpty());
    EXPECT_TRUE(data.opponentSide.killedIds.contains(u"theirs"_qs));
    // The tile, its kill button and the note set in the fixture survive, showing the list contents
    // were not reset.
    ASSERT_NE(view.mainPanel()->tileFor(terminators->id), nullptr);
    EXPECT_NE(view.mainPanel()->tileFor(terminators->id)->killButton(), nullptr);
    EXPECT_EQ(view.mainPanel()->tileFor(terminators->id)->selection()->notes, u"Deep strike turn 2"_qs);
}

TEST_F(ViewRosterTiles, CalculatorIconOffersTheSidesOtherLivingUnitsAsAttackers)
{
    PushRecordingNavigator navigator;
    ViewRosterScreen &view = open(QVariant::fromValue(list));
    // Clears the recorded pushes, clicks the tile's calculator button and returns the launch
    // arguments only when exactly one push went to the mathhammer route; a missing tile, missing
    // button or any other push yields nullopt.
    const auto tap = [&](RosterPanel &panel, const QString &id) -> std::optional<MathhammerLaunchArgs> {
        navigator.pushes.clear();
        navigator.routes = {u"/"_qs};
        UnitTile *tile = panel.tileFor(id);
        if (!tile || !tile->calculatorButton())
            return std::nullopt;
        tile->calculatorButton()->click();
        if (navigator.pushes.size() != 1 || navigator.pushes[0].first != routes::mathhammer)
            return std::nullopt;
        return MathhammerLaunchArgs::fromVariant(navigator.pushes[0].second);
    };

    // The group hands over its members, and the terminators as the one other attacker.
    std::optional<MathhammerLaunchArgs> group = tap(*view.mainPanel(), squad->id);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->selection->name, u"Intercessor Squad + Captain");
    // The combined tile hands over the squad first, then its attached Captain.
    EXPECT_EQ(group->members, (SelectionList{squad, captain}));
    EXPECT_FALSE(group->openedFromOpponent);
    EXPECT_FALSE(group->otherList);
    EXPECT_EQ(group->gameSystemId, list->gameSystemId);
    ASSERT_TRUE(group->attackerCandidates);
    const std::vector<MathhammerAttacker> forGroup = group->attackerCandidates();
    EXPECT_EQ(attackerNames(forGroup), QStringList{u"Terminator Squad"_qs});
    ASSERT_EQ(forGroup.size(), 1u);
    // Candidates taken from the user's own panel are marked ownList.
    EXPECT_EQ(forGroup[0].source(), MathhammerUnitSource::ownList);

    // The terminators get the combined group, never themselves.
    std::optional<MathhammerLaunchArgs> termies = tap(*view.mainPanel(), terminators->id);
    ASSERT_TRUE(termies);
    EXPECT_EQ(attackerNames(termies->attackerCandidates()), QStringList{u"Intercessor Squad + Captain"_qs});

    // A killed unit is no candidate; on the opponent's side the sources and the other list say so.
    ViewerData opponentData;
    opponentData.viewedList = list;
    opponentData.opponentSide.killedIds.insert(terminators->id);
    // Built with true as its third argument, this panel opens the calculator with
    // openedFromOpponent set and the list as otherList.
    RosterPanel opponentPanel(opponentData, list, true, controller.get(), {});
    std::optional<MathhammerLaunchArgs> theirs = tap(opponentPanel, squad->id);
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(theirs->openedFromOpponent);
    EXPECT_EQ(theirs->otherList, list);
    // The Terminators are marked killed on the opponent side, so the group has no candidate left.
    EXPECT_TRUE(theirs->attackerCandidates().empty());
    opponentData.opponentSide.killedIds.clear();
    // After the kill marker is cleared, candidates are computed directly from the panel's context
    // rather than by clicking again.
    const std::vector<MathhammerAttacker> revived = PanelAttackers(opponentPanel.context()).candidates(squad);
    ASSERT_EQ(revived.size(), 1u);
    EXPECT_EQ(revived[0].source(), MathhammerUnitSource::opponentList);
}

TEST_F(ViewRosterTiles, TheRowOfTheFollowedUnitIsOutlined)
{
    // The wide size makes the split controller active, which the assertion below requires.
    ViewRosterScreen &view = open(QVariant::fromValue(list), QSize(1400, 900));
    ASSERT_TRUE(view.splitController()->isActive());
    DatasheetFollow follow(view.splitController());
    RosterPanel::Hooks hooks;
    hooks.datasheetFollow = &follow;
    // A separate panel is built with the follow hook, so its rows reflect what follow marks as
    // shown.
    RosterPanel panel(*view.data(), list, false, controller.get(), hooks);
    const auto outlined = [&] {
        QStringList ids;
        // Collects the selectionId of every selected unitNavRow, in findChildren order.
        for (ArrowNavItem *row : panel.findChildren<ArrowNavItem *>(u"unitNavRow"_qs)) {
            if (row->isSelected())
                ids.append(row->property("selectionId").toString());
        }
        return ids;
    };
    EXPECT_TRUE(outlined().isEmpty());
    follow.markShown(terminators->id);
    EXPECT_EQ(outlined(), QStringList{terminators->id});
    follow.markShown(squad->id);
    EXPECT_EQ(outlined(), QStringList{squad->id}) << "the combined tile carries its bodyguard's id";
    panel.rebuild();
    settle();
    // Rebuilding the panel must reselect the followed row from the follow state.
    EXPECT_EQ(outlined(), QStringList{squad->id}) << "a rebuild keeps the outline";
    panel.resize(420, 700);
    panel.show();
    settle();
    saveScreenshot(panel, u"viewer_followed_row"_qs);
}

} // namespace
} // namespace kestrine::test
