#include "editor/ui/editor_routes.h"
#include "shell/route_names.h"
#include "shell/ui/route_pages.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(EditorRoutes, RegistersWithoutError)
{
    RoutePages::reset();
    registerEditorRoutes();
    RoutePages::reset();
}

} // namespace
} // namespace kestrine
