/*
 * Keeps an embedded page builder beside each full-page builder for the seven reference routes, and
 * turns an embedded page into a side-pane entry. provide registers the full builder with
 * RoutePages and stores the embedded one in a table local to this file. embedded looks the route
 * up in that table, and for a route with no embedded builder it falls back to the shell's page for
 * that route. referencePaneEntry builds the page once up front to learn its title. It then hands
 * that page to the entry's first build through a shared FirstPage and builds fresh pages for any
 * later build. pageKey gives each route and argument set a text key, which the holder widget
 * carries as its "pageKey" property.
 */
#include "reference/ui/reference_pane.h"

#include "reference/ui/reference_search_scope.h"

#include "rules/reference/reference_records.h"
#include "shell/route_names.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QHash>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

// A function-local static, so the table is created on first use and the same one is shared by
// provide and embedded.
QHash<QString, EmbeddedPageBuilder> &embeddedBuilders()
{
    static QHash<QString, EmbeddedPageBuilder> builders;
    return builders;
}

QString variantText(const QVariant &value)
{
    // Invalid and null variants both print "null", so a missing value and an explicit null
    // describe alike.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.canConvert<QString>())
        return value.toString();
    // Reached only when the value does not convert to QString; a Unit is shown by its id.
    if (value.canConvert<Unit>())
        return value.value<Unit>().id;
    // Any other type falls back to its type name, so two values of the same such type describe
    // identically.
    return QString::fromLatin1(value.typeName());
}

// The page built to learn an entry's title, until the pane takes it; deleted when never taken.
struct FirstPage
{
    QPointer<QWidget> page;
    // Deletes only a page that has no parent; once the builder has moved the page into a holder,
    // the holder owns it. The QPointer is also null if the page was destroyed elsewhere.
    ~FirstPage()
    {
        if (page && !page->parent())
            delete page;
    }
};

} // namespace

const QStringList &ReferencePageTable::routes()
{
    // Function-local static list; embedded, the claims and the pane registry accept only these
    // routes.
    static const QStringList list{routes::referenceFaction,    routes::referenceDetachment,
                                  routes::referenceUnit,       routes::referenceCoreRules,
                                  routes::referenceChapterApproved, routes::referenceMissions,
                                  routes::referenceSecondaryMissions};
    return list;
}

void ReferencePageTable::provide(const QString &route, PageBuilder full, EmbeddedPageBuilder embedded)
{
    RoutePages::provide(route, std::move(full));
    // Providing a route again replaces its embedded builder in the table.
    embeddedBuilders().insert(route, std::move(embedded));
}

std::optional<ReferencePageRecord> ReferencePageTable::embedded(const QString &route, const QVariant &arguments)
{
    // A route outside the list gets no page, even if something was provided for it.
    if (!routes().contains(route))
        return std::nullopt;
    // value gives an empty std::function for a route never provided, and an empty function tests
    // false.
    if (const auto builder = embeddedBuilders().value(route))
        return builder(arguments);
    // Pages not built yet show the shell's placeholder.
    QWidget *placeholder = RoutePages::build(RouteRequest{route, arguments, RouteTableId::Reference});
    if (!placeholder)
        return std::nullopt;
    // The placeholder's record uses the route itself as its title.
    return ReferencePageRecord{placeholder, route};
}

QString ReferencePageTable::describe(const QVariant &arguments)
{
    // Non-map arguments describe as their text; for example, the string "abc" gives "abc".
    if (arguments.typeId() != QMetaType::QVariantMap)
        return variantText(arguments);
    const QVariantMap map = arguments.toMap();
    QStringList entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries.append(it.key() + QLatin1Char('=') + variantText(it.value()));
    // Sorting the "key=value" strings fixes their order. For example, {b: 2, a: 1} gives
    // "a=1&b=2".
    std::sort(entries.begin(), entries.end());
    return entries.join(QLatin1Char('&'));
}

QString ReferencePageTable::pageKey(const QString &route, const QVariant &arguments)
{
    // For the unit route, the key uses only the Unit's id, taken from the argument itself or from
    // its "unit" map entry, so other map entries do not change it. For example, a unit with id "x"
    // gives "<route>:x".
    if (route == routes::referenceUnit) {
        QVariant unit = arguments;
        if (arguments.typeId() == QMetaType::QVariantMap)
            unit = arguments.toMap().value(QStringLiteral("unit"));
        if (unit.canConvert<Unit>())
            return route + QLatin1Char(':') + unit.value<Unit>().id;
    }
    return route + QLatin1Char(':') + describe(arguments);
}

PaneEntryPtr referencePaneEntry(const QString &route, const QVariant &arguments,
                                std::shared_ptr<ReferenceSearchLink> link)
{
    const std::optional<ReferencePageRecord> record = ReferencePageTable::embedded(route, arguments);
    // Without a record or a page, the entry is only a prompt and has no route.
    if (!record || !record->page) {
        return std::make_shared<PaneEntry>(panePrompt(QObject::tr("Nothing to show here.")));
    }
    // The entry may be built more than once (a rebuild of the pane); the first build takes the
    // page made here, later ones build a fresh one.
    auto first = std::make_shared<FirstPage>();
    first->page = record->page;
    const QString key = ReferencePageTable::pageKey(route, arguments);
    PaneEntry::Builder builder = [first, route, arguments, link, key](QWidget *parent) -> QWidget * {
        QWidget *page = first->page;
        // Clears the shared pointer so the first page is handed out at most once; FirstPage's
        // destructor then finds nothing to delete.
        first->page = nullptr;
        if (!page) {
            const std::optional<ReferencePageRecord> again = ReferencePageTable::embedded(route, arguments);
            page = again ? again->page : nullptr;
        }
        // A rebuild whose fresh build yields no page shows the prompt inside the pane.
        if (!page)
            return new PanePrompt(QObject::tr("Nothing to show here."), std::nullopt, parent);
        auto *holder = new QWidget(parent);
        holder->setObjectName(QStringLiteral("referencePaneHolder"));
        holder->setProperty("pageKey", key);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // Once reparented into the holder, the page is no longer deleted by FirstPage.
        page->setParent(holder);
        layout->addWidget(page);
        // Only a pane with a link (the reference tab's) takes the page's searches; elsewhere the
        // page keeps its own bar.
        if (link) {
            // The scope becomes a QObject child of the holder, so ReferenceSearchScope::maybeOf,
            // called from inside the page, finds it and sends searches to the link.
            new ReferenceSearchScope(holder, [link](const QString &query, const QString &faction) {
                link->setSearch(query, faction);
            }, true);
        }
        return holder;
    };
    PaneEntry::Options options;
    // The title comes from the first build, so later rebuilds keep it.
    options.title = paneTitle(record->title);
    options.route = route;
    options.arguments = arguments;
    return std::make_shared<PaneEntry>(std::move(builder), std::move(options));
}

PaneClaims referencePaneClaims(std::shared_ptr<ReferenceSearchLink> link, const QString &tab)
{
    PaneClaims claims;
    for (const QString &route : ReferencePageTable::routes()) {
        // Each claim captures its own route and the shared link, and it builds a new entry every
        // time it is called.
        claims.insert(route, PaneClaim{tab, [route, link](const QVariant &arguments) {
                                           return referencePaneEntry(route, arguments, link);
                                       },
                                       false});
    }
    return claims;
}

} // namespace kestrine
