#pragma once

#include "shell/route_table.h"

#include <QString>

#include <functional>

class QWidget;

namespace kestrine {

// Builds the page of a route from its request; null builds no route.
using PageBuilder = std::function<QWidget *(const RouteRequest &request)>;

// The pages behind the route names. A screen joins by providing its builder once at start-up:
//
//     RoutePages::provide(routes::settings, [](const RouteRequest &) { return new SettingsScreen; });
//
// Every route without a provided builder shows a placeholder page that names it.
class RoutePages final
{
public:
    RoutePages() = delete;

    // Replaces an earlier builder of the name.
    static void provide(const QString &name, PageBuilder builder);
    [[nodiscard]] static bool isProvided(const QString &name);
    // The provided page, or the placeholder.
    [[nodiscard]] static QWidget *build(const RouteRequest &request);
    // Forgets every provided builder (tests).
    static void reset();
};

} // namespace kestrine
