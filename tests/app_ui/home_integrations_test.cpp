/*
 * Tests how the home screen works with optional services. It covers a tournament section that
 * appears only after the visibility service turns on, and submission tiles that open either a
 * local list or a shared copy. It also covers per-list behaviour driven by fake QvListStatus,
 * MatchHistoryListFilter, HomebrewPackStore and QvFactionArt services, and the offer to download a
 * missing game system. The fixture serves a links file from a local fake HTTP server and points
 * GameSystemLinks at it. It clears the link cache before and after each test. withLists saves four
 * lists and reloads metadata before any screen is built.
 */
#include "home_fixture.h"

#include "app/ui/add_game_system_dialog.h"
#include "app/ui/text_prompt_dialog.h"

#include "data_updates/game_system_links.h"
#include "shell/route_names.h"
#include "support/fake_http_server.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

class HomeIntegrationsTest : public HomeFixture
{
protected:
    // The cache is cleared before the address changes, so links cached by an earlier test cannot
    // answer the first lookup here. `server` is constructed before this body runs, so its baseUrl
    // is already valid.
    HomeIntegrationsTest()
    {
        GameSystemLinks::clearCache();
        // Only the "_direct" system has a direct host entry. The "_dev" system is absent, so the
        // second test expects that system to fall back to its repository branch link.
        server.on("/links.json", FakeResponse{200, {}, R"({"game_systems_direct": [
            {"name": "Direct 40k", "url": "https://data.example.org/wh40k", "system": "wh40k-10e_direct"}]})"});
        GameSystemLinks::setAddress(QUrl(server.baseUrl().toString() + u"/links.json"_s));
    }
    // Clears the cache again so links fetched from this test's server do not carry into the next
    // test.
    ~HomeIntegrationsTest() override { GameSystemLinks::clearCache(); }

    // Saves "a"/"Alpha" and "b"/"Bravo" on plainList's default system. It also saves one list per
    // other system, whose id equals that system id, so row(system) finds it later. EXPECT_TRUE is
    // used because gtest's ASSERT macros cannot be used in a function that returns a reference.
    AppController &withLists()
    {
        AppController &app = makeController();
        for (const auto &[id, name] : {std::pair{u"a"_s, u"Alpha"_s}, {u"b"_s, u"Bravo"_s}})
            EXPECT_TRUE(runTask(app.saveArmyList(plainList(id, name))));
        for (const QString &system : {u"wh40k-10e_dev"_s, u"wh40k-10e_direct"_s})
            EXPECT_TRUE(runTask(app.saveArmyList(plainList(system, u"List on "_s + system, system))));
        // Reloads metadata so row() and any screen built afterwards see all four lists.
        runTask(app.loadArmyLists(true));
        return app;
    }

    static void click(QWidget *widget)
    {
        // Clicks 10 px in from the top-left corner, a point inside any tile or frame larger than
        // that.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
    }

    // Example: submission(u"s3", false, std::nullopt, ...) yields shareId "share-s3" and the
    // tournament name "GT s3". Every submission carries kSpaceMarines and "Gladius Task Force", so
    // a submission tile's detail reads kSpaceMarines + " - Gladius Task Force".
    static TournamentSubmission submission(const QString &id, bool locked, std::optional<QString> source,
                                           const QString &listName)
    {
        TournamentSubmission result;
        result.id = id;
        result.shareId = u"share-"_s + id;
        result.tournamentName = u"GT "_s + id;
        result.isLocked = locked;
        result.sourceListId = std::move(source);
        result.listName = listName;
        result.catalogue = kSpaceMarines;
        result.points = 1995;
        result.detachment = u"Gladius Task Force"_s;
        return result;
    }

    FakeHttpServer server;
};

// Covers three cases: s1 is unlocked with list "a" present, s2 is locked with list "b" present,
// and s3 has no source list. The share "share-s3" holds list "a"'s roster XML, so opening it
// yields a list named "Alpha".
TEST_F(HomeIntegrationsTest, TournamentSectionShowsSubmissionsOnceSwitchedOnAndOpensTheSharedCopy)
{
    AppController &app = withLists();
    auto visibility = std::make_shared<FakeVisibility>();
    auto tournaments = std::make_shared<FakeSubmissions>();
    tournaments->served = {submission(u"s1"_s, false, u"a"_s, u"Alpha"_s), submission(u"s2"_s, true, u"b"_s, u"Bravo"_s),
                           submission(u"s3"_s, false, std::nullopt, u"Deleted Here"_s)};
    Services::add<IntegrationVisibilityService>(visibility);
    Services::add<TournamentSubmissions>(tournaments);
    account->shares.insert(u"share-s3"_s, runTask(app.getRosterXml(u"a"_s)));

    HomeScreen screen(app);
    screen.resize(420, 900);
    screen.show();
    // A fixed wait is the only way to show that nothing happens while visibility is off: no fetch
    // and no tournament section.
    QTest::qWait(400);
    EXPECT_EQ(tournaments->fetches, 0);
    EXPECT_FALSE(screen.sectionKeys().contains(HomeScreen::tournamentsKey));

    // Turning visibility on must cause exactly one fetch and put the section second in the order.
    visibility->visible.setValue(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.sectionKeys().contains(HomeScreen::tournamentsKey); }, 3000));
    EXPECT_EQ(tournaments->fetches, 1);
    EXPECT_EQ(screen.sectionKeys().indexOf(HomeScreen::tournamentsKey), 1);
    // Expanding the section creates its tiles, and the short wait lets them be built.
    screen.setSectionExpanded(HomeScreen::tournamentsKey, true);
    QTest::qWait(80);

    // An unlocked submission with its list here is that list's tile, with the tournament's name.
    auto *own = screen.findChild<ListTile *>(u"tournament_s1"_s);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isTournamentTile());
    EXPECT_TRUE(own->findChild<QLabel *>(u"tileTournament"_s)->text().endsWith(u"GT s1"_s));
    // A locked one, and one whose list is gone, are submission tiles.
    EXPECT_EQ(screen.findChild<ListTile *>(u"tournament_s2"_s), nullptr);
    auto *locked = screen.findChild<QFrame *>(u"tournament_s2"_s);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->findChild<QLabel *>(u"submissionDetail"_s)->text(), kSpaceMarines + u" - Gladius Task Force"_s);
    saveScreenshot(screen, u"home_tournaments"_s);

    // The locked submission still opens its local source list "b" on the view route.
    click(locked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.pushes.size() == 1; }, 3000));
    EXPECT_EQ(navigator.pushes[0].first, routes::viewRoster);
    EXPECT_EQ(navigator.pushes[0].second.toMap().value(u"armyList"_s).value<ArmyListPtr>()->id, u"b"_s);

    // s3 has no local list, so it opens the shared copy as a profile view that carries its share
    // id.
    click(screen.findChild<QFrame *>(u"tournament_s3"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.pushes.size() == 2; }, 3000));
    const QVariantMap shared = navigator.pushes[1].second.toMap();
    EXPECT_TRUE(shared.value(u"isProfileView"_s).toBool());
    EXPECT_EQ(shared.value(u"shareId"_s).toString(), u"share-s3"_s);
    EXPECT_EQ(shared.value(u"armyList"_s).value<ArmyListPtr>()->name, u"Alpha"_s);

    // A share that is gone says so and opens nothing.
    account->shares.clear();
    click(screen.findChild<QFrame *>(u"tournament_s3"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.titles().contains(u"List"_s); }, 3000));
    EXPECT_EQ(navigator.pushes.size(), 2);
}

// Every fake is registered before the screen is built. List "a" is tied in QvListStatus, and
// kSpaceMarines has faction art.
TEST_F(HomeIntegrationsTest, QuorvaneNoteMatchHistoryHomebrewPacksAndMissingSystems)
{
    AppController &app = withLists();
    auto qv = std::make_shared<FakeQvStatus>();
    qv->tied = {u"a"_s};
    Services::add<QvListStatus>(qv);
    auto filter = std::make_shared<FakeMatchFilter>();
    Services::add<MatchHistoryListFilter>(filter);
    auto packs = std::make_shared<FakePacks>();
    Services::add<HomebrewPackStore>(packs);
    auto art = std::make_shared<FakeFactionArt>();
    art->withArt = {kSpaceMarines};
    Services::add<QvFactionArt>(art);
    HomeScreen screen(app);
    screen.show();
    screen.setSectionExpanded(HomeScreen::allListsKey, true);
    QTest::qWait(50);
    ASSERT_NE(tile(screen, u"a"_s), nullptr);
    EXPECT_NE(tile(screen, u"a"_s)->findChild<QLabel *>(u"factionEmblem"_s), nullptr);
    // Menu actions take a folder context, and this value stands for the "all" section.
    const Folder all{u"all"_s, u"All Lists"_s, {}, {}, {}};

    // Only the tied list "a" gets the extra sentence in its delete question.
    EXPECT_EQ(screen.deleteQuestion(*row(u"a"_s)), u"Are you sure you want to delete \"Alpha\"? It is also deleted in Quorvane."_s);
    EXPECT_EQ(screen.deleteQuestion(*row(u"b"_s)), u"Are you sure you want to delete \"Bravo\"?"_s);

    screen.handleMenuSelection(u"match_history"_s, *row(u"b"_s), all);
    ASSERT_EQ(filter->calls.size(), 1);
    // The filter receives false and the list's id and name joined by "|".
    EXPECT_EQ(filter->calls[0], (std::pair{false, u"b|Bravo"_s}));
    ASSERT_EQ(navigator.pushes.size(), 1);
    EXPECT_EQ(navigator.pushes[0].first, routes::matchHistory);

    // Editing waits for the force sync first.
    screen.handleMenuSelection(u"edit"_s, *row(u"a"_s), all);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.pushes.size() == 2; }, 3000));
    EXPECT_EQ(navigator.pushes[1].first, routes::editRoster);
    EXPECT_EQ(qv->opened, QStringList{u"a"_s});

    // With kSpaceMarines marked missing, the check fails and reports the missing pack. Clearing it
    // lets the same list pass.
    packs->missing = {kSpaceMarines};
    EXPECT_FALSE(runTask(screen.checkGameSystemForList(*row(u"b"_s))));
    EXPECT_TRUE(presenter.titles().contains(u"Homebrew pack missing"_s));
    packs->missing.clear();
    EXPECT_TRUE(runTask(screen.checkGameSystemForList(*row(u"b"_s))));

    // A missing system offers its download: from its direct host when one serves it, else from
    // its repository's branch.
    for (const auto &[system, link] : {std::pair{u"wh40k-10e_dev"_s, u"https://github.com/BSData/wh40k-10e/tree/dev"_s},
                                       {u"wh40k-10e_direct"_s, u"https://data.example.org/wh40k"_s}}) {
        // The check fails and offers a dialog whose action opens AddGameSystemDialog, prefilled
        // with the link expected for that system.
        EXPECT_FALSE(runTask(screen.checkGameSystemForList(*row(system))));
        auto *offer = waitForChild<ConfirmDialog>(screen, u"gameSystemRequiredDialog"_s);
        ASSERT_NE(offer, nullptr) << system.toStdString();
        offer->actionButton()->click();
        auto *dialog = waitForChild<AddGameSystemDialog>(screen);
        ASSERT_NE(dialog, nullptr) << system.toStdString();
        EXPECT_EQ(dialog->linkField()->text(), link);
        // Closing, scheduling deletion and waiting let the dialog go, so the next iteration's
        // waitForChild cannot find this one.
        dialog->close();
        dialog->deleteLater();
        QTest::qWait(50);
    }
}

} // namespace
