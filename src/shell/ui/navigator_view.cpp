/*
 * Implements a page stack as a QStackedWidget that mirrors a list of entries, each holding a route
 * name, arguments, a page and a result handle. pushNamed appends an entry and shows its page; pop
 * removes the top entry, shows the one below and completes the popped entry's result with the
 * value passed in. The first entry is never popped. The file also keeps Tab focus inside the front
 * page, provides dialog helpers that work over all top-level windows, and supplies the free back
 * helpers used by page back buttons.
 */
#include "shell/ui/navigator_view.h"

#include "foundation/logging_service.h"
#include "shell/navigation_service.h"
#include "shell/ui/route_pages.h"
#include "shell/ui/waiting_dialog.h"

#include <QApplication>
#include <QDialog>

namespace kestrine {

namespace {

// Collects every visible top-level dialog of the application, not only those opened by this
// navigator, so hasOpenDialog and closeDialogs act across all tabs.
QList<QDialog *> openDialogs()
{
    QList<QDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    return dialogs;
}

// The widgets of the page that Tab stops at, in focus-chain order.
QList<QWidget *> tabStopsOf(QWidget *page)
{
    QList<QWidget *> stops;
    for (QWidget *widget = page->nextInFocusChain(); widget && widget != page;
         widget = widget->nextInFocusChain()) {
        // Skipped: widgets outside the page, widgets with a focus proxy, hidden or disabled
        // widgets, and widgets that do not take Tab focus.
        if (!page->isAncestorOf(widget) || widget->focusProxy() || !widget->isVisible()
            || !widget->isEnabled() || (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        stops.append(widget);
    }
    return stops;
}

} // namespace

NavigatorView::NavigatorView(NavigatorKey key, int id, const QString &initialRoute,
                             QWidget *parent)
    : QStackedWidget(parent)
    , _key(std::move(key))
    , _id(id)
    , _table(RouteTable::forNavigator(id))
{
    _key->attach(this);
    // When the start route cannot be built, the stack starts empty and canPop stays false.
    if (QWidget *page = buildPage(initialRoute, {})) {
        _entries.append({initialRoute, {}, page, RouteResult::pending()});
        addWidget(page);
    }
}

NavigatorView::~NavigatorView()
{
    _key->detach(this);
    // Entries are moved out before any result completes, so a completion callback finds the stack
    // already empty; each result is completed without a value argument.
    const QList<Entry> entries = std::move(_entries);
    _entries.clear();
    for (const Entry &entry : entries)
        entry.result.complete();
}

QWidget *NavigatorView::buildPage(const QString &name, const QVariant &arguments)
{
    try {
        // Unresolved routes and exceptions thrown while building both give null, which callers
        // take as a failed navigation.
        const std::optional<RouteRequest> request = RouteTable::resolve(_table, name, arguments);
        if (!request)
            return nullptr;
        return RoutePages::build(*request);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Building the page of ") + name
                                  + QStringLiteral(" failed: "),
                              error);
        return nullptr;
    }
}

RouteResult NavigatorView::pushNamed(const QString &name, const QVariant &arguments)
{
    RouteResult result = RouteResult::pending();
    QWidget *page = buildPage(name, arguments);
    // A failed build returns a result that is already complete, so callers waiting on it do not
    // hang.
    if (!page) {
        result.complete();
        return result;
    }
    _entries.append({name, arguments, page, result});
    addWidget(page);
    setCurrentWidget(page);
    // Records the front page's arguments; pop records those of the page it returns to, so the
    // recorded arguments follow the front page.
    RouteTable::recordArguments(arguments);
    return result;
}

void NavigatorView::pop(std::optional<QVariant> result)
{
    if (!canPop())
        return;
    const Entry top = _entries.takeLast();
    // The page may already be null if it was destroyed elsewhere; deleteLater defers destruction
    // until control returns to the event loop.
    if (top.page) {
        removeWidget(top.page);
        top.page->deleteLater();
    }
    setCurrentWidget(_entries.last().page);
    RouteTable::recordArguments(_entries.last().arguments);
    // The result completes last, after the page below is already in front.
    top.result.complete(std::move(result));
}

QStringList NavigatorView::routeNames() const
{
    QStringList names;
    for (const Entry &entry : _entries)
        names.append(entry.name);
    return names;
}

bool NavigatorView::knowsRoute(const QString &name) const
{
    return RouteTable::has(_table, name);
}

QWidget *NavigatorView::pageAt(int position) const
{
    if (position < 0 || position >= _entries.size())
        return nullptr;
    return _entries.at(position).page;
}

NavigatorView *NavigatorView::of(const QWidget *widget)
{
    for (QWidget *parent = widget ? widget->parentWidget() : nullptr; parent;
         parent = parent->parentWidget()) {
        if (auto *navigator = qobject_cast<NavigatorView *>(parent))
            return navigator;
    }
    return nullptr;
}

QString NavigatorView::enclosingRouteName() const
{
    // Starts at the enclosing navigator, not this one: the answer is the outer entry whose page
    // contains this navigator, or "unknown" when there is none.
    const NavigatorView *outer = of(this);
    if (!outer)
        return QStringLiteral("unknown");
    for (const Entry &entry : outer->_entries) {
        if (entry.page && entry.page->isAncestorOf(this))
            return entry.name;
    }
    return QStringLiteral("unknown");
}

bool NavigatorView::focusNextPrevChild(bool next)
{
    QWidget *page = currentWidget();
    if (!page)
        return QStackedWidget::focusNextPrevChild(next);
    const QList<QWidget *> stops = tabStopsOf(page);
    // Returning true with no stops keeps the focus from leaving the page.
    if (stops.isEmpty())
        return true;
    const auto count = stops.size();
    // Example with three stops and focus on the last: next gives (2 + 1) % 3 = 0, wrapping to the
    // first; previous from the first gives (0 + 2) % 3 = 2. Focus outside the list goes to the
    // first stop, or to the last stop when moving back.
    const auto at = stops.indexOf(QApplication::focusWidget());
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : count - 1;
    else
        target = (at + (next ? 1 : count - 1)) % count;
    stops.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool NavigatorView::hasOpenDialog() const
{
    return !openDialogs().isEmpty();
}

void NavigatorView::closeDialogs()
{
    for (QDialog *dialog : openDialogs()) {
        // Waiting dialogs are not rejected, so back cannot dismiss a wait in progress.
        if (!qobject_cast<WaitingDialog *>(dialog))
            dialog->reject();
    }
}

QObject *NavigatorView::openWaitingDialog(const QString &text)
{
    auto *dialog = new WaitingDialog(text, window());
    dialog->open();
    return dialog;
}

bool canNavigateBackFrom(const QWidget *page)
{
    const NavigatorView *navigator = NavigatorView::of(page);
    // A page at position 0 gets false even on a stack of two, since nothing lies below it.
    return navigator && navigator->canPop() && navigator->pageAt(0) != page;
}

void navigateBackFrom(const QWidget *page)
{
    NavigatorView *navigator = NavigatorView::of(page);
    if (!navigator)
        return;
    // Id 0 is the root navigator, popped directly; a tab's navigator goes back through the
    // navigation service by its id.
    if (navigator->navigatorId() == 0) {
        navigator->pop();
        return;
    }
    NavigationService::back(navigator->navigatorId());
}

} // namespace kestrine
