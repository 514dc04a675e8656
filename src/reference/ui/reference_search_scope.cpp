/*
 * Sends reference searches from a widget to the nearest scope among its ancestors, or to the
 * reference tab when there is none. A ReferenceSearchScope is a QObject child of its owner widget
 * and holds a search callback. ReferenceSearchLink holds one body's callback at a time.
 */
#include "reference/ui/reference_search_scope.h"

#include "shell/navigation_service.h"
#include "shell/route_names.h"

#include <QVariantMap>
#include <QWidget>

namespace kestrine {

ReferenceSearchScope::ReferenceSearchScope(QWidget *owner, Search search, bool host)
    : QObject(owner)
    , _search(std::move(search))
    , _host(host)
{
}

void ReferenceSearchScope::search(const QString &query, const QString &priorityFaction) const
{
    if (_search)
        _search(query, priorityFaction);
}

ReferenceSearchScope *ReferenceSearchScope::maybeOf(const QWidget *widget)
{
    for (const QWidget *current = widget; current; current = current->parentWidget()) {
        // Checks the direct children of each level, starting with the widget itself, so the scope
        // nearest up the tree wins.
        if (auto *scope = current->findChild<ReferenceSearchScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

void ReferenceSearchLink::attach(QObject *body, ReferenceSearchScope::Search search)
{
    _body = body;
    _search = std::move(search);
}

void ReferenceSearchLink::release(QObject *body)
{
    // A release from a body that has since been replaced is ignored, so it cannot drop the newer
    // body's search.
    if (_body != body)
        return;
    _body = nullptr;
    _search = {};
}

void ReferenceSearchLink::setSearch(const QString &query, const QString &priorityFaction) const
{
    if (_body && _search)
        _search(query, priorityFaction);
}

void searchReferenceFrom(const QWidget *view, const QString &term, const QString &priorityFaction)
{
    if (ReferenceSearchScope *scope = ReferenceSearchScope::maybeOf(view)) {
        scope->search(term, priorityFaction);
        return;
    }
    // With no scope, it navigates to the reference route with the query; priorityFaction is added
    // only when it is non-empty.
    QVariantMap arguments{{QStringLiteral("initialQuery"), term}};
    if (!priorityFaction.isEmpty())
        arguments.insert(QStringLiteral("priorityFaction"), priorityFaction);
    NavigationService::toNamed(routes::reference, QVariant(arguments));
}

} // namespace kestrine
