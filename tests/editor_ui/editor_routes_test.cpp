/*
 * Checks that registerEditorRoutes provides both the edit and the create roster routes. Building
 * either route must return a MobileNavigationGuard that carries the route name and wraps the
 * matching screen. The edit route's list must be handed to the controller registered in Services.
 * The route registry is reset before and after, so its state does not reach other tests.
 */
#include "editor_fixture.h"

#include "editor/ui/create_roster_screen.h"
#include "editor/ui/editor_routes.h"
#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "shell/ui/route_pages.h"

namespace kestrine::test {
namespace {

class EditorRoutesTest : public EditorFixture
{};

TEST_F(EditorRoutesTest, RosterRoutesBuildTheEditorScreensOverTheRegisteredController)
{
    RoutePages::reset();
    registerEditorRoutes();
    EXPECT_TRUE(RoutePages::isProvided(routes::editRoster));
    EXPECT_TRUE(RoutePages::isProvided(routes::createRoster));

    AppController &app = makeController();
    // Registered without ownership: the fixture owns the controller.
    Services::add<AppController>(std::shared_ptr<AppController>(&app, [](AppController *) {}));
    AppController *controller = &app;
    const ArmyListPtr list = plainList(u"r1"_qs, u"Routed"_qs);
    std::unique_ptr<QWidget> editor(RoutePages::build(RouteRequest{routes::editRoster, QVariant::fromValue(list)}));
    auto *editGuard = qobject_cast<MobileNavigationGuard *>(editor.get());
    ASSERT_NE(editGuard, nullptr);
    EXPECT_EQ(editGuard->routeName(), routes::editRoster);
    ASSERT_NE(dynamic_cast<EditRosterScreen *>(editGuard->page()), nullptr);
    // Building the edit route makes the registered controller edit the passed list.
    EXPECT_EQ(controller->armyList().value(), list);
    std::unique_ptr<QWidget> create(RoutePages::build(RouteRequest{routes::createRoster, {}}));
    auto *createGuard = qobject_cast<MobileNavigationGuard *>(create.get());
    ASSERT_NE(createGuard, nullptr);
    EXPECT_EQ(createGuard->routeName(), routes::createRoster);
    EXPECT_NE(dynamic_cast<CreateRosterScreen *>(createGuard->page()), nullptr);
    // The editor is destroyed and its events are processed before the registry is cleared.
    editor.reset();
    settle();
    RoutePages::reset();
}

} // namespace
} // namespace kestrine::test
