#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace kestrine {

// Carries the search of the nearest reference page down to the views inside it. It sits on the
// widget it serves; a host scope (a side pane's) runs searches in another page's bar.
class ReferenceSearchScope final : public QObject
{
    Q_OBJECT

public:
    using Search = std::function<void(const QString &query, const QString &priorityFaction)>;

    ReferenceSearchScope(QWidget *owner, Search search, bool host);

    [[nodiscard]] bool isHost() const { return _host; }
    void search(const QString &query, const QString &priorityFaction = {}) const;

    // The scope on the widget or the nearest widget above it; null when none.
    [[nodiscard]] static ReferenceSearchScope *maybeOf(const QWidget *widget);

private:
    Search _search;
    bool _host;
};

// Lets pages in a side pane search in the bar of the page beside it. The body sets and releases
// it; the link never owns the body, and searches do nothing while it points at none.
class ReferenceSearchLink final
{
public:
    void attach(QObject *body, ReferenceSearchScope::Search search);
    void release(QObject *body);
    void setSearch(const QString &query, const QString &priorityFaction = {}) const;
    [[nodiscard]] bool isAttached() const { return !_body.isNull(); }

private:
    QPointer<QObject> _body;
    ReferenceSearchScope::Search _search;
};

// Runs a search for the term from a view: in the nearest scope, else by opening "/reference"
// with "initialQuery" (and "priorityFaction" when given).
void searchReferenceFrom(const QWidget *view, const QString &term, const QString &priorityFaction = {});

} // namespace kestrine
