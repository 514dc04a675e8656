/*
 * Tests the roster viewer while a game is being tracked. An 11th edition list offers tracking and
 * extra companion tabs and becomes the live game list. Kill taps and batch kills go to the battle
 * log, a unit already killed in the log starts killed, and opening the tracked list keeps its
 * saved usage counts. FakeGameTracking keeps its log, the ids removed from it and a count of batch
 * calls, so a test can read what the viewer wrote. trackGame ties the fake to the fixture's list
 * and registers it before the screen opens.
 */
#include "viewer_fixture.h"

#include "shell/start_up_services.h"

#include <QLabel>

namespace kestrine::test {
namespace {

// A tracked game of one list with advanced tracking on; records what the viewer writes.
class FakeGameTracking final : public GameTrackingController
{
public:
    QCoro::Task<> load() override { co_return; }
    bool hasActiveGame() const override { return true; }
    std::optional<QString> activeGameListId() const override { return listId; }
    std::vector<GameEvent> battleLog() const override { return log; }
    bool advancedCaptureActiveFor(const std::optional<QString> &id, const QString &) const override
    {
        // Advanced capture is on only for the list of the tracked game.
        return id == listId;
    }
    void logEvent(const GameEvent &event) override { log.push_back(event); }
    void logUnitKilled(bool opponent, const QString &name, const QString &id) override
    {
        log.push_back({QString(), GameEventType::unitKilled, opponent, name, id});
    }
    // Writes one entry per unit and counts one batch, so a test can tell a single batch call from
    // several single kills; each pair holds the id, then the name.
    void logUnitsKilled(bool opponent, const std::vector<std::pair<QString, QString>> &units) override
    {
        for (const auto &[id, name] : units)
            logUnitKilled(opponent, name, id);
        ++batches;
    }
    // The unlog calls only note the ids and never shrink log, so the size of log counts additions
    // alone.
    void unlogUnitKilled(bool, const QString &id) override { removed.append(id); }
    void unlogUnitsKilled(bool, const QStringList &ids) override { removed.append(ids); }
    void removeLatestEventWhere(bool, const QString &refId, GameEventType) override { removed.append(refId); }

    QString listId;
    std::vector<GameEvent> log;
    QStringList removed;
    int batches = 0;
};

class ViewRosterGame : public ViewerFixture
{
protected:
    // Must run before open, so that the screen finds the tracking service when it loads.
    std::shared_ptr<FakeGameTracking> trackGame()
    {
        auto game = std::make_shared<FakeGameTracking>();
        game->listId = list->id;
        Services::add<GameTrackingController>(game);
        return game;
    }
};

TEST_F(ViewRosterGame, EleventhEditionListOffersTrackingAndItsTabs)
{
    // Links the shared 11th edition data into the fixture's data folder so that this system counts
    // as installed.
    QFile::link(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-11e"), dataDir.filePath(u"BSData/wh40k-11e"_qs));
    ArmyListPtr necrons = plainList(u"necron-list"_qs, u"Necrons"_qs, u"wh40k-11e"_qs);
    necrons->catalogue = u"Necrons"_qs;
    ViewRosterScreen &view = open(QVariant::fromValue(necrons), QSize(1400, 900));
    EXPECT_TRUE(view.is11eList());
    EXPECT_TRUE(view.actionIds().contains(u"track"_qs));
    EXPECT_EQ(view.companionTabIds(), (QStringList{u"vs"_qs, u"scoring"_qs, u"scoreboard"_qs, u"datasheet"_qs}));
    EXPECT_EQ(ViewRosterScreen::liveGameList(), necrons);
    screen.reset();

    open(QVariant::fromValue(list));
    EXPECT_FALSE(screen->actionIds().contains(u"track"_qs));
    EXPECT_EQ(ViewRosterScreen::liveGameList(), nullptr);
}

// Because of the seeded log entry, the terminators start killed. A kill tap on them unlogs the
// kill (the removed id), and handleKillTap kills them again, which makes 2 log entries. killUnits
// with two units is a single batch, which makes 4.
TEST_F(ViewRosterGame, KillsAndUsesReachTheBattleLogAndComeBackFromIt)
{
    const auto game = trackGame();
    game->log.push_back({u"e1"_qs, GameEventType::unitKilled, false, u"Terminator Squad"_qs, terminators->id});
    ViewRosterScreen &view = open(QVariant::fromValue(list));
    EXPECT_TRUE(view.isTrackingActive());
    EXPECT_TRUE(view.data()->player.killedIds.contains(terminators->id));

    RosterPanel *panel = view.mainPanel();
    panel->tileFor(terminators->id)->killButton()->click();
    settle();
    EXPECT_EQ(game->removed, QStringList{terminators->id});
    view.mainPanel()->handleKillTap(view.mainPanel()->tileFor(terminators->id)->selection());
    settle();
    ASSERT_EQ(game->log.size(), 2u);
    EXPECT_EQ(game->log.back().refId, terminators->id);

    view.mainPanel()->killUnits({squad, captain});
    settle();
    EXPECT_EQ(game->batches, 1);
    EXPECT_EQ(game->log.size(), 4u);
}

TEST_F(ViewRosterGame, OpeningTheListOfTheTrackedGameKeepsItsCounts)
{
    trackGame();
    // A stale last-list id, and a saved weapon-usage entry that should read back as a count of 1
    // for "a::b::c".
    runTask(plain->setValue(u"last_loaded_list_id"_qs, Json("another-list")));
    runTask(plain->setValue(u"used_weapons_player1_"_qs + list->id, Json("a::b::c:1")));
    ViewRosterScreen &view = open(QVariant::fromValue(list));
    EXPECT_EQ(view.data()->player.usage.weaponUsedCount(u"a::b::c"_qs), 1);
    // Opening the tracked list keeps its counts and rewrites the last-loaded id to its own.
    EXPECT_EQ(plain->stringValue(u"last_loaded_list_id"_qs), list->id);
}

} // namespace
} // namespace kestrine::test
