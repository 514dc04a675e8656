/*
 * Keeps one process-wide table from route name to page builder and builds pages from it. A name
 * without a builder gets a PlaceholderPage, whose subject line subjectOf pulls from the request
 * arguments.
 */
#include "shell/ui/route_pages.h"

#include "shell/ui/placeholder_page.h"

#include <QHash>
#include <QVariantMap>

namespace kestrine {

namespace {

QHash<QString, PageBuilder> &builders()
{
    // A function-local static is created on first use, so provide calls made from other start-up
    // code never meet an unconstructed table.
    static QHash<QString, PageBuilder> table;
    return table;
}

// What a route's arguments name: a text, a value that reads as text (a reference unit), or the
// "unit" or "name" of a map.
QString subjectOf(const QVariant &arguments)
{
    if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = arguments.toMap();
        // "unit" is tried before "name", and the first key present wins even when its value yields
        // no text: {unit: 5, name: "Ash"} gives an empty subject, because 5 is a built-in non-text
        // type.
        for (const QString &key : {QStringLiteral("unit"), QStringLiteral("name")}) {
            if (map.contains(key))
                return subjectOf(map.value(key));
        }
        return {};
    }
    // Only strings and user-registered types convertible to QString count; built-in numbers, bools
    // and lists give an empty subject.
    const bool named = arguments.typeId() == QMetaType::QString
                       || (arguments.typeId() >= QMetaType::User && arguments.canConvert<QString>());
    return named ? arguments.toString() : QString();
}

} // namespace

void RoutePages::provide(const QString &name, PageBuilder builder)
{
    // QHash::insert overwrites, so the last provider of a name wins.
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
    // The placeholder has no parent, so the caller of build takes ownership.
    return new PlaceholderPage(request.name, nullptr, subjectOf(request.arguments));
}

void RoutePages::reset()
{
    builders().clear();
}

} // namespace kestrine
