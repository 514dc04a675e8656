/*
 * Finds which page of a QStackedWidget holds a widget by walking up its parents until one is a
 * page of the navigator. isOnCurrentPage compares that page with the current page; objects that
 * are not widgets, and widgets outside the navigator, give false.
 */
#include "uikit/navigator_pages.h"

#include <QStackedWidget>

namespace kestrine {

QWidget *navigatorPageOf(const QStackedWidget *navigator, const QWidget *widget)
{
    if (!navigator)
        return nullptr;
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (w->parentWidget() == navigator && navigator->indexOf(w) >= 0)
            return w;
    }
    return nullptr;
}

bool isOnCurrentPage(const QStackedWidget *navigator, const QObject *widget)
{
    auto *w = qobject_cast<const QWidget *>(widget);
    QWidget *page = w ? navigatorPageOf(navigator, w) : nullptr;
    return page && navigator->currentWidget() == page;
}

} // namespace kestrine
