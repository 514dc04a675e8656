/*
 * Builds the real root window with the shell and editor routes installed, creates a roster, adds a
 * Captain, and opens its unit page from the roster editor. It checks the page's app bar, then
 * leaves the page once with the back button and once with Alt+Left, each time waiting until the
 * tab navigator's top route is the roster editor again.
 */
#include "editor_fixture.h"

#include "editor/ui/editor_routes.h"
#include "editor/ui/selection_editor_screen.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/ui/main_tab_shell.h"
#include "shell/ui/navigator_view.h"
#include "shell/ui/root_view.h"
#include "shell/ui/route_pages.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace kestrine::test {
namespace {

// The window as the application shows it, 420 wide, with the roster editor pushed on the Build tab.
class NarrowUnitPageTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Clears route pages left from earlier tests before the shell and editor routes are
        // installed.
        RoutePages::reset();
        installShellPages();
        registerEditorRoutes();
    }

    void TearDown() override
    {
        // The window is destroyed and pending events are processed before the route pages are
        // cleared.
        root.reset();
        settle();
        RoutePages::reset();
    }

    // Waits up to 20 seconds for a visible EditSelectionScreen that has finished loading. On a
    // timeout, the EXPECT records the failure and the page may be null or still loading.
    EditSelectionScreen *openUnitPage(EditRosterScreen &editor, const SelectionPtr &unit)
    {
        editor.openSelection(unit);
        EditSelectionScreen *page = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            page = root->findChild<EditSelectionScreen *>();
            return page && page->isVisible() && !page->isLoading();
        }, 20000));
        return page;
    }

    std::unique_ptr<RootView> root;
};

TEST_F(NarrowUnitPageTest, TheUnitPageShowsItsBarAndLeavesByArrowAndAltLeft)
{
    AppController &app = makeLoadedController();
    // The empty deleter keeps the registry from deleting a controller that the fixture owns.
    Services::add<AppController>(std::shared_ptr<AppController>(&app, [](AppController *) {}));
    Shared<ForceEntry> army;
    // Picks the force entry named "Army Roster"; army stays null if there is none.
    for (const auto &entry : app.gameSystem().value()->forceEntries) {
        if (entry->name == u"Army Roster")
            army = entry;
    }
    const ArmyListPtr list = runTask(app.createRoster(u"Narrow"_qs, kTenthMain, kSpaceMarines, army));
    root = std::make_unique<RootView>();
    root->resize(420, 800);
    root->show();
    settle();
    NavigationService::toNamed(routes::editRoster, NavigationService::Options{QVariant::fromValue(list), 1});
    EditRosterScreen *editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = root->findChild<EditRosterScreen *>();
        return editor && editor->isVisible() && !editor->isLoading();
    }, 20000));
    // Add-unit candidates come from the first force of the loaded list; the Captain is added
    // through the editor, not directly to the list.
    const auto candidates = editor->categories().addUnitCandidates(*app.armyList().value()->forces().front());
    const AddUnitCandidate *captain = candidateNamed(candidates, u"Captain"_qs);
    ASSERT_NE(captain, nullptr);
    runTask(editor->addSelectionFromEntry(app.armyList().value()->forces().front(), captain->entry));
    settle();
    const SelectionPtr unit = unitNamed(*app.armyList().value(), u"Captain"_qs);
    ASSERT_NE(unit, nullptr);
    // The navigator of the first tab, whose route stack is checked after each exit.
    NavigatorView *tab = root->findChild<MainTabShell *>()->navigatorAt(0);
    ASSERT_NE(tab, nullptr);

    // The same unit page is opened twice, once for each way of leaving it.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Alt+Left" : "back arrow");
        EditSelectionScreen *page = openUnitPage(*editor, unit);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(tab->routeNames().last(), routes::editSelection);
        auto *back = page->findChild<QToolButton *>(u"backButton"_qs);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isVisible());
        auto *title = page->findChild<QLabel *>(u"listName"_qs);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), u"Narrow"_qs);
        auto *points = page->findChild<QLabel *>(u"totalPoints"_qs);
        ASSERT_NE(points, nullptr);
        EXPECT_FALSE(points->text().isEmpty());
        // The bar's buttons keep their whole labels ("Datasheet", not "Datashee").
        for (auto *button : page->findChild<QWidget *>(u"appBar"_qs)->findChildren<QToolButton *>()) {
            if (button->isVisible() && !button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                    << button->text().toStdString();
            }
        }
        if (!byKey)
            saveScreenshot(*root, u"narrow_unit_page"_qs);
        if (byKey)
            QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
        else
            back->click();
        // Waits up to five seconds for the editor route to return to the top, and prints the whole
        // route stack on failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->routeNames().last() == routes::editRoster; }, 5000))
            << tab->routeNames().join(u", "_qs).toStdString();
        settle();
    }
    // Waits for the new roster's pending saves before teardown destroys the window.
    waitForSaves(list->id);
}

} // namespace
} // namespace kestrine::test
