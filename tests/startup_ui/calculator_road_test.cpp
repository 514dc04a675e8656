/*
 * Drives the dice calculator end to end inside a running application. It builds a Space Marines
 * roster with one Intercessor Squad and opens the calculator for that squad the way the builder
 * does, then checks the title and points labels. It raises the hit modifier, leaves through the
 * back button, and reopens to check that the modifier is still set. shownNamed picks the visible
 * widget of a name, and waitForCalculator polls the window with it until the page appears. The
 * phase test runs from the fixture test at the end through runPhase, and screenshots are saved
 * before and after the window is widened to 1400 by 900.
 */
#include "road_support.h"

#include "app/app_controller.h"
#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_unit_sources.h"
#include "calculator/ui/mathhammer_screen.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QToolButton>

// The dice calculator in the running application: opened for a real Intercessor Squad of a saved
// list the way the list builder opens it, a modifier raised, left and opened again.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using road::RunningApplication;
using road::waitUntil;

// Returns the first visible descendant with this object name, or null; hidden widgets of the same
// name are skipped, so a hit is the one on screen.
QWidget *shownNamed(QWidget &root, const QString &name)
{
    for (QWidget *widget : root.findChildren<QWidget *>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The calculator page once it shows (the page is found by name: it declares no meta-object).
MathhammerScreen *waitForCalculator(QWidget &window)
{
    MathhammerScreen *screen = nullptr;
    // screen is assigned inside the predicate so the last successful lookup is returned; on
    // timeout the expectation fails and null comes back, which callers assert on.
    EXPECT_TRUE(waitUntil([&] {
        screen = dynamic_cast<MathhammerScreen *>(shownNamed(window, u"mathhammerScreen"_s));
        return screen != nullptr;
    })) << "the calculator did not show";
    return screen;
}

// The DISABLED_ prefix keeps gtest from running this phase by itself; the fixture test below names
// it through runPhase.
TEST(CalculatorRoadPhase, DISABLED_OpenRaiseLeaveAndReopen)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    // The game system and then its catalogue must be loaded before a roster can be created from
    // the "Army Roster" force entry.
    runTask(controller->loadGameSystem(kTenthMain));
    runTask(controller->loadCatalogue(kTenthMain, kSpaceMarines));
    controller->populateSharedSelectionEntries(true);
    const ArmyListPtr list = runTask(
        controller->createRoster(u"Calculator Road"_s, kTenthMain, kSpaceMarines, forceEntry(*controller, u"Army Roster"_s)));
    controller->loadArmyList(list);
    const ForcePtr force = list->forces().front();
    runTask(addSelectionFromEntry(force, linkedEntry(*controller, u"Intercessor Squad"_s)));
    // The squad just added is taken as the last selection of the force.
    const SelectionPtr squad = force->selections.back();
    ArmyListUpdateOptions options;
    options.recalculate = true;
    controller->updateArmyList(list, options);

    MathhammerUnitSources::openFromBuilder(squad, list);
    MathhammerScreen *screen = waitForCalculator(app.window());
    ASSERT_NE(screen, nullptr);
    // Loading must finish and the results section must be visible before the labels are read.
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading() && shownNamed(*screen, u"resultsSection"_s); }));
    EXPECT_EQ(screen->findChild<QLabel *>(u"mathhammerTitle"_s)->text(), u"Intercessor Squad");
    EXPECT_TRUE(screen->findChild<QLabel *>(u"mathhammerPoints"_s)->text().endsWith(u" pts"));
    settle();
    saveScreenshot(app.window(), u"calculator_road_narrow"_s);

    // The modifier is raised through the model rather than the page's controls.
    screen->model().changeModifiers([](MathhammerModifiers &m) { m.hitModifier = 1; });
    app.window().resize(1400, 900);
    settle();
    saveScreenshot(app.window(), u"calculator_road_wide"_s);

    // A QPointer becomes null when the page is deleted, so waiting on !first proves that back
    // destroyed the page and did not just hide it.
    QPointer<MathhammerScreen> first(screen);
    screen->findChild<QToolButton *>(u"backButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !first; })) << "back left the calculator open";

    MathhammerUnitSources::openFromBuilder(squad, list);
    MathhammerScreen *again = waitForCalculator(app.window());
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !again->model().isLoading(); }));
    // The reopened page is a new object, so a hit modifier of 1 here means the setting outlived
    // the first page.
    EXPECT_EQ(again->model().modifiers().hitModifier, 1) << "the modifiers come back";
}

using CalculatorRoadTest = road::RoadHome;

TEST_F(CalculatorRoadTest, TheCalculatorOpensFromAListAndKeepsItsModifiers)
{
    runPhase(u"CalculatorRoadPhase"_s, u"OpenRaiseLeaveAndReopen"_s);
}

} // namespace
} // namespace kestrine::test
