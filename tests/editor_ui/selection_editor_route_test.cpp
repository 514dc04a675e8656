/*
 * Checks that registerSelectionEditorRoute makes RoutePages provide routes::editSelection. The
 * shared registry is reset before and after, so no registration leaks into other tests.
 */
#include "editor/ui/selection_editor_route.h"

#include "shell/route_names.h"
#include "shell/ui/route_pages.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(SelectionEditorRoute, ProvidesTheEditSelectionPage)
{
    RoutePages::reset();
    EXPECT_FALSE(RoutePages::isProvided(routes::editSelection));
    registerSelectionEditorRoute();
    EXPECT_TRUE(RoutePages::isProvided(routes::editSelection));
    RoutePages::reset();
}

} // namespace
} // namespace kestrine
