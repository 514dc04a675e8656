#pragma once

#include "shell/navigator.h"
#include "shell/route_table.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>

namespace kestrine {

// One page stack: its current widget is the page in front. Pages come from the route table of
// its id (0 the root, 1 to 6 the tabs) through RoutePages. It attaches itself to its key while it
// exists.
class NavigatorView final : public QStackedWidget, public Navigator
{
    Q_OBJECT
public:
    NavigatorView(NavigatorKey key, int id, const QString &initialRoute, QWidget *parent = nullptr);
    ~NavigatorView() override;

    [[nodiscard]] int navigatorId() const override { return _id; }
    RouteResult pushNamed(const QString &name, const QVariant &arguments) override;
    [[nodiscard]] bool canPop() const override { return _entries.size() > 1; }
    void pop(std::optional<QVariant> result = std::nullopt) override;
    [[nodiscard]] QStringList routeNames() const override;
    [[nodiscard]] bool knowsRoute(const QString &name) const override;
    [[nodiscard]] QString enclosingRouteName() const override;
    [[nodiscard]] bool hasOpenDialog() const override;
    void closeDialogs() override;
    QObject *openWaitingDialog(const QString &text) override;

    // The page of a route on this navigator, or null.
    [[nodiscard]] QWidget *pageAt(int position) const;
    // The navigator that shows the widget, or null.
    [[nodiscard]] static NavigatorView *of(const QWidget *widget);

protected:
    // Tab and Shift+Tab go round the page in front and never leave it.
    bool focusNextPrevChild(bool next) override;

private:
    struct Entry
    {
        QString name;
        QVariant arguments;
        QPointer<QWidget> page;
        RouteResult result;
    };

    QWidget *buildPage(const QString &name, const QVariant &arguments);

    NavigatorKey _key;
    int _id;
    RouteTableId _table;
    QList<Entry> _entries;
};

// Whether the back button of the page has somewhere to go.
[[nodiscard]] bool canNavigateBackFrom(const QWidget *page);
// The back action of a page's own back button: pops the root navigator for a page on it, and goes
// back on the page's tab otherwise.
void navigateBackFrom(const QWidget *page);

} // namespace kestrine
