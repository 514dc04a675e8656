/*
 * Tests versus mode of the roster viewer: setting an opponent through a replacement
 * SetOpponentDialog, switching sides with the VS button, keeping the opponent across reopened
 * viewers, refusing to clear it while a fake live game is linked, and following an opponent saved
 * by another store. SetUp registers the fake dialog as a service so the screen calls it instead of
 * asking the user. The saved opponent is checked through the fixture's plain store under the
 * opponent_list_xml.wh40k-10e key, and waitFor polls each asynchronous step before the test goes
 * on.
 */
#include "viewer_fixture.h"

#include "games/opponent_list_store.h"
#include "support/screenshot.h"
#include "support/started_task.h"
#include "games/set_opponent_dialog.h"
#include "rules/validation/cost_service.h"
#include "shell/start_up_services.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QLabel>
#include <QPushButton>

namespace kestrine::test {
namespace {

// Stores the prepared opponent in the slot it is given, as the user's pick would.
class FakeOpponentDialog final : public SetOpponentDialog
{
public:
    // Counts each call, then saves the prepared roster if one is set and returns the store's
    // result; otherwise saves the faction with its detachments, or returns false without storing
    // anything when no faction is set.
    QCoro::Task<bool> show(QWidget *, OpponentListStore &store, ArmyListPtr) override
    {
        ++shown;
        if (roster) {
            const bool saved = co_await store.save(roster);
            co_return saved;
        }
        if (!faction)
            co_return false;
        co_await store.saveFactionDetachment(*faction, detachments, std::nullopt);
        co_return true;
    }
    // Delegates to show, so confirmations are counted in shown too.
    QCoro::Task<bool> confirm(QWidget *context, OpponentListStore &store, ArmyListPtr list) override
    {
        return show(context, store, list);
    }

    ArmyListPtr roster;
    std::optional<QString> faction;
    QStringList detachments;
    int shown = 0;
};

// Every method is a no-op except pendingJoinCode, which returns code, and isLinked, which returns
// linked; tests flip linked to allow clearing.
class FakeLiveGame final : public LiveGameService
{
public:
    void onNetworkChanged() override {}
    const Rx<std::optional<QString>> &pendingJoinCode() const override { return code; }
    void clearPendingJoinCode() override {}
    void stagePendingJoinCode(const QString &) override {}
    void joinLiveGame(const QString &) override {}
    QCoro::Task<> restore() override { co_return; }
    bool isLinked() const override { return linked; }

    Rx<std::optional<QString>> code;
    bool linked = true;
};

class ViewRosterVersus : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // Registered after the base SetUp so any screen opened later uses the fake dialog.
        Services::add<SetOpponentDialog>(dialog);
    }

    static void waitFor(const std::function<bool()> &condition)
    {
        // Polls for up to 30 seconds, then settles so widgets reflect the change.
        ASSERT_TRUE(pumpUntil(condition, std::chrono::seconds(30)));
        settle();
    }

    ArmyListPtr opponentRoster()
    {
        // The roster keeps the fixture file's units but gets its own id and name, and the user
        // list's game system so both belong to the same system.
        ArmyListPtr roster = fixtureList(u"rules/space_marines_2000.ros"_qs);
        roster->id = u"opponent-list"_qs;
        roster->name = u"Crimson Host"_qs;
        // Installed as the user's own list would be.
        roster->gameSystemId = list->gameSystemId;
        roster->gameSystemName = list->gameSystemName;
        return roster;
    }

    std::shared_ptr<FakeOpponentDialog> dialog = std::make_shared<FakeOpponentDialog>();
};

TEST_F(ViewRosterVersus, OpponentRosterSwitchesSidesStaysInItsSlotAndClearsOnlyWithoutALiveGame)
{
    ViewRosterScreen &view = open(QVariant::fromValue(list), QSize(1400, 900));
    // Before any opponent is set, the viewer shows the no-opponent prompt.
    EXPECT_EQ(view.findChild<PanePrompt *>(u"noOpponentPrompt"_qs) != nullptr, true);
    dialog->roster = opponentRoster();

    view.findChild<QToolButton *>(u"vsButton"_qs)->click();
    waitFor([&] { return view.data()->showingOpponent && !view.isLoading(); });
    EXPECT_EQ(dialog->shown, 1);
    EXPECT_EQ(view.titleText(), u"Crimson Host (Opponent)");
    // The points label must match CostService's total for the opponent roster.
    EXPECT_EQ(view.pointsText(), CostService::instance().getTotalCostText(*dialog->roster));
    EXPECT_EQ(view.mainPanel()->objectName(), u"opponentPanel");
    ASSERT_TRUE(view.companionPanel());
    EXPECT_EQ(view.companionPanel()->objectName(), u"playerPanel");
    EXPECT_FALSE(view.mainPanel()->tiles().isEmpty());
    EXPECT_TRUE(view.mainPanel()->findChild<QPushButton *>(u"clearOpponentButton"_qs));
    // Saving the opponent writes it to the plain store under this key.
    EXPECT_TRUE(plain->contains(u"opponent_list_xml.wh40k-10e"_qs));
    saveScreenshot(view, u"viewer_versus_wide"_qs);

    // VS goes back to the user's side without asking again.
    view.findChild<QToolButton *>(u"vsButton"_qs)->click();
    settle();
    EXPECT_FALSE(view.data()->showingOpponent);
    EXPECT_EQ(view.titleText(), list->displayName());
    // Switching back reuses the stored opponent, so the dialog count stays at one.
    EXPECT_EQ(dialog->shown, 1);

    // The opponent outlives the viewer.
    screen.reset();
    ViewRosterScreen &again = open(QVariant::fromValue(list), QSize(1400, 900));
    ASSERT_TRUE(again.data()->opponent.list);
    EXPECT_EQ(again.data()->opponent.list->id, u"opponent-list");
    ASSERT_TRUE(again.companionPanel());
    EXPECT_EQ(again.companionPanel()->objectName(), u"opponentPanel");

    auto live = std::make_shared<FakeLiveGame>();
    Services::add<LiveGameService>(live);
    // While the fake game is linked, clearing is refused with a "Live game in progress" message
    // and the stored opponent stays.
    again.companionPanel()->findChild<QPushButton *>(u"clearOpponentButton"_qs)->click();
    settle();
    EXPECT_TRUE(presenter.titles().contains(u"Live game in progress"_qs));
    EXPECT_TRUE(again.data()->opponent.isSet());
    EXPECT_TRUE(plain->contains(u"opponent_list_xml.wh40k-10e"_qs));

    live->linked = false;
    // Switches to the opponent side so the clear button is found on the main panel.
    again.toggleOpponentView();
    settle();
    again.mainPanel()->findChild<QPushButton *>(u"clearOpponentButton"_qs)->click();
    waitFor([&] { return !again.data()->opponent.isSet() && !again.isLoading(); });
    EXPECT_FALSE(again.data()->showingOpponent);
    EXPECT_FALSE(plain->contains(u"opponent_list_xml.wh40k-10e"_qs));
    EXPECT_EQ(again.mainPanel()->objectName(), u"playerPanel");
    EXPECT_TRUE(again.findChild<PanePrompt *>(u"noOpponentPrompt"_qs));
}

TEST_F(ViewRosterVersus, FactionPickFromTheCompanionKeepsTheSideAndFollowsALiveReplacement)
{
    ViewRosterScreen &view = open(QVariant::fromValue(list), QSize(1400, 900));
    dialog->faction = u"Necrons"_qs;
    dialog->detachments = {u"Awakened Dynasty"_qs, u"Hypercrypt Legion"_qs};
    auto *prompt = view.findChild<PanePrompt *>(u"noOpponentPrompt"_qs);
    ASSERT_TRUE(prompt && prompt->actionButton());
    EXPECT_EQ(prompt->actionButton()->text(), u"Set opponent");
    prompt->actionButton()->click();
    waitFor([&] { return view.data()->opponent.isSet() && !view.isLoading(); });
    EXPECT_FALSE(view.data()->showingOpponent);
    ASSERT_TRUE(view.companionPanel());
    EXPECT_EQ(view.companionPanel()->objectName(), u"opponentPanel");
    // A faction-only opponent has no roster, so its panel has no tiles.
    EXPECT_TRUE(view.companionPanel()->tiles().isEmpty());

    view.toggleOpponentView();
    settle();
    EXPECT_EQ(view.titleText(), u"Necrons - Awakened Dynasty, Hypercrypt Legion (Opponent)");
    EXPECT_EQ(view.pointsText(), QString());
    saveScreenshot(view, u"viewer_versus_faction"_qs);
    // The key joins the faction and the detachments, separated by a bar.
    EXPECT_EQ(view.data()->opponent.computeKey(), u"fac:Necrons::Awakened Dynasty|Hypercrypt Legion::");

    // A live game stores another opponent in the slot on its own: the viewer follows.
    OpponentListStore elsewhere(u"wh40k-10e"_qs);
    runTask(elsewhere.save(opponentRoster()));
    Rx<int> &replaced = OpponentListStore::replacedExternally();
    replaced.setValue(replaced.value() + 1);
    waitFor([&] { return view.data()->opponent.list != nullptr; });
    waitFor([&] { return view.titleText() == u"Crimson Host (Opponent)"; });
}

} // namespace
} // namespace kestrine::test
