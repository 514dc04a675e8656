#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace kestrine {

// The route tables: the window's root navigator and the four tab tables (Settings uses the Build
// table, Teams the Play table).
enum class RouteTableId { Root, Build, Reference, Play, Profile };

// What a page is built from: the name, the arguments the page reads (its own, or the recorded
// current ones where the route falls back to them) and the table that built it.
struct RouteRequest
{
    QString name;
    QVariant arguments;
    RouteTableId table = RouteTableId::Root;

    [[nodiscard]] bool inTab() const { return table != RouteTableId::Root; }
};

class RouteTable final
{
public:
    RouteTable() = delete;

    [[nodiscard]] static bool has(RouteTableId table, const QString &name);
    // The request for a page, or none when the table gives no route for the name or a tab's
    // argument rules refuse the arguments. Throws StateError when a route that needs its arguments
    // gets none of the right kind.
    [[nodiscard]] static std::optional<RouteRequest> resolve(RouteTableId table,
                                                             const QString &name,
                                                             const QVariant &own);
    // The table of navigator id 0 (root) to 6.
    [[nodiscard]] static RouteTableId forNavigator(int id);
    [[nodiscard]] static QStringList names(RouteTableId table);

    // The arguments the navigation layer recorded for the latest route change.
    [[nodiscard]] static const QVariant &currentArguments();
    static void recordArguments(const QVariant &arguments);
};

} // namespace kestrine
