#include "editor/ui/editor_routes.h"

#include "shell/route_names.h"
#include "shell/ui/route_pages.h"

namespace kestrine {

void registerEditorRoutes()
{
}

} // namespace kestrine
