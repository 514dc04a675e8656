/*
 * Runs the locked roster viewer as two phases in separate processes over one home directory. The
 * first phase builds and saves a list, opens it in the viewer from the home menu, kills a unit,
 * locks the viewer and writes the list's id to a list_id file in the home. Between the phases, the
 * outer test reads plain_store.json to check that the locked-view marker and the last loaded id
 * both name that list. The second phase starts afresh: it expects the viewer to open locked on the
 * same list, then unlocks it and leaves, and the marker must disappear.
 */
#include "road_support.h"

#include "app/ui/list_tile.h"
#include "app/app_controller.h"
#include "foundation/services.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "support/screenshot.h"
#include "viewer/ui/roster_panel.h"
#include "viewer/ui/unit_tile.h"
#include "viewer/ui/view_roster_screen.h"

#include <QToolButton>

// The roster viewer in the running application: opened from the home list menu's "View", locked,
// and after a restart reopened locked by the home screen until the user unlocks and leaves.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using road::RunningApplication;
using road::shown;
using road::waitUntil;

// The plain-store key that holds the id of the list whose viewer is locked; it is absent when no
// viewer is locked.
const QString kMarker = u"locked_view_roster_list_id"_s;

// The list as the editor leaves it: a Captain leading an Intercessor Squad, a Terminator Squad
// with a note and a counter, a vehicle and a list counter; saved and listed on the home screen.
ArmyListPtr buildList(AppController &app)
{
    return road::buildSavedSpaceMarines(
        app, u"Viewer Road"_s, {u"Intercessor Squad"_s, u"Captain"_s, u"Terminator Squad"_s, u"Repulsor"_s},
        [](QHash<QString, SelectionPtr> &units, ArmyList &list) {
            // The Captain is attached by the squad's id, so the two form an attached group rather
            // than separate units.
            units[u"Captain"_s]->attached = units[u"Intercessor Squad"_s]->id;
            units[u"Terminator Squad"_s]->setNotes(u"Deep strike turn 2"_s);
            units[u"Terminator Squad"_s]->setCounter(u"Wounds"_s, 0);
            list.setCounter(u"CP"_s, 2);
        });
}

QString storedListId()
{
    QFile file(QDir::home().filePath(u"list_id"_s));
    // Returns an empty string when the first phase never wrote the file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Json plainEntries()
{
    const QByteArray bytes = readFileBytes(QDir::home().filePath(u"Documents/plain_store.json"_s));
    // Parsing without exceptions yields a discarded value for bad JSON, which markerIs treats as
    // having no entries.
    return bytes.isEmpty() ? Json::object() : Json::parse(bytes.toStdString(), nullptr, false);
}

bool markerIs(const std::optional<QString> &expected)
{
    const Json entries = plainEntries();
    // With no readable object or no key, the marker counts as absent, which is true only when
    // nothing is expected. A stored marker must equal the expected id and fails when std::nullopt
    // is expected.
    if (!entries.is_object() || !entries.contains(kMarker.toStdString()))
        return !expected;
    return expected && entries[kMarker.toStdString()] == Json(expected->toStdString());
}

ViewRosterScreen *waitForViewer(RunningApplication &app)
{
    ViewRosterScreen *view = app.screen<ViewRosterScreen>("the roster viewer");
    if (!view)
        return nullptr;
    // The main panel exists only once loading has finished, so both conditions are awaited before
    // the caller reads the tiles.
    EXPECT_TRUE(waitUntil([view] { return !view->isLoading() && view->mainPanel(); })) << "the viewer stayed loading";
    settle();
    return view;
}

// A unit shown on a tile of its own (no attached group), so that its kill icon kills at once.
UnitTile *singleTile(RosterPanel &panel)
{
    for (UnitTile *tile : panel.tiles()) {
        // Skips tiles whose name contains " + ", as attached groups do, and tiles without a kill
        // button.
        if (!tile->selection()->name.contains(u" + "_s) && tile->killButton())
            return tile;
    }
    return nullptr;
}

TEST(ViewerRoadPhase, DISABLED_ViewFromTheHomeMenuAndLock)
{
    RunningApplication app;
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    // The id goes into a file in the home so that the outer test and the restart phase can compare
    // against it.
    const QString listId = buildList(*controller)->id;
    QFile idFile(QDir::home().filePath(u"list_id"_s));
    ASSERT_TRUE(idFile.open(QIODevice::WriteOnly));
    idFile.write(listId.toUtf8());
    idFile.close();
    ASSERT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 1; }));
    home->setSectionExpanded(HomeScreen::allListsKey, true);
    ListTile *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = shown<ListTile>(home)) != nullptr; }));
    // Calls the menu handler directly with the tile's row and an empty folder, in the way choosing
    // "View" would.
    home->handleMenuSelection(u"view"_s, tile->row(), Folder{});

    ViewRosterScreen *view = waitForViewer(app);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->data()->viewedList->id, listId);
    EXPECT_FALSE(view->isLocked());
    RosterPanel *panel = view->mainPanel();
    ASSERT_FALSE(panel->tiles().isEmpty());
    saveScreenshot(app.window(), u"viewer_road_narrow"_s);

    UnitTile *unit = singleTile(*panel);
    ASSERT_NE(unit, nullptr);
    const QString killed = unit->selection()->id;
    unit->killButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view->data()->player.killedIds.contains(killed); }));

    app.window().resize(1400, 900);
    settle();
    saveScreenshot(app.window(), u"viewer_road_wide"_s);

    view->findChild<QToolButton *>(u"lockButton"_s)->click();
    ASSERT_TRUE(view->isLocked());
    EXPECT_FALSE(view->findChild<QToolButton *>(u"backButton"_s)->isEnabled());
    // Locking disables back right away and stores the marker asynchronously, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return markerIs(listId); })) << "the locked-view marker was not stored";
    MobileNavigationGuard *guard = nullptr;
    // Walks up the parents to find the navigation guard that holds the viewer.
    for (QWidget *w = view; w && !guard; w = w->parentWidget())
        guard = qobject_cast<MobileNavigationGuard *>(w);
    ASSERT_NE(guard, nullptr);
    EXPECT_FALSE(guard->canLeave());
    // A back request is tried against the guard, and the same viewer must still be shown
    // afterwards.
    guard->handleBack();
    settle();
    EXPECT_EQ(shown<ViewRosterScreen>(&app.window()), view) << "back left a locked viewer";
    saveScreenshot(app.window(), u"viewer_road_locked"_s);
    // Quitting follows: the marker outlives the application's shutdown.
}

TEST(ViewerRoadPhase, DISABLED_RestartReopensLockedUntilUnlocked)
{
    RunningApplication app;
    ViewRosterScreen *view = waitForViewer(app);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->data()->viewedList->id, storedListId());
    EXPECT_TRUE(view->isLocked());
    saveScreenshot(app.window(), u"viewer_road_restored"_s);

    view->findChild<QToolButton *>(u"lockButton"_s)->click();
    EXPECT_FALSE(view->isLocked());
    ASSERT_TRUE(waitUntil([] { return markerIs(std::nullopt); }));
    view->findChild<QToolButton *>(u"backButton"_s)->click();
    ASSERT_NE(app.home(), nullptr);
    // openView() returns null once no viewer remains open, so the marker check below runs after
    // the viewer has closed.
    ASSERT_TRUE(waitUntil([] { return ViewRosterScreen::openView() == nullptr; }));
    EXPECT_TRUE(markerIs(std::nullopt));
}

using ViewerRoadTest = road::RoadHome;

TEST_F(ViewerRoadTest, ViewFromHomeLockAndRestartReopenLocked)
{
    runPhase(u"ViewerRoadPhase"_s, u"ViewFromTheHomeMenuAndLock"_s);
    if (HasFailure())
        return;
    const QString listId = QString::fromUtf8(readFileBytes(home.filePath(u"list_id"_s)));
    const Json entries = Json::parse(readFileBytes(home.filePath(u"Documents/plain_store.json"_s)).toStdString(),
                                     nullptr, false);
    ASSERT_TRUE(entries.is_object());
    EXPECT_EQ(entries.value(kMarker.toStdString(), std::string()), listId.toStdString());
    // Besides the marker, the home must record the same list as the last one loaded.
    EXPECT_EQ(entries.value("last_loaded_list_id", std::string()), listId.toStdString());

    runPhase(u"ViewerRoadPhase"_s, u"RestartReopensLockedUntilUnlocked"_s);
}

} // namespace
} // namespace kestrine::test
