#include "shell/ui/route_pages.h"

#include "shell/ui/placeholder_page.h"

#include <QHash>

namespace kestrine {

namespace {

QHash<QString, PageBuilder> &builders()
{
    static QHash<QString, PageBuilder> table;
    return table;
}

} // namespace

void RoutePages::provide(const QString &name, PageBuilder builder)
{
    builders().insert(name, std::move(builder));
}

bool RoutePages::isProvided(const QString &name)
{
    return builders().contains(name);
}

QWidget *RoutePages::build(const RouteRequest &request)
{
    const auto found = builders().constFind(request.name);
    if (found != builders().constEnd())
        return (*found)(request);
    return new PlaceholderPage(request.name);
}

void RoutePages::reset()
{
    builders().clear();
}

} // namespace kestrine
