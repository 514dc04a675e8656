/*
 * Keeps a process-wide list of search-field targets in order of creation and, for the search
 * shortcut, focuses the newest one that sits on the navigator's front page and can take focus.
 * Each target adds itself when built and removes itself when destroyed.
 */
#include "uikit/search_shortcut_target.h"

#include "uikit/navigator_pages.h"

#include <QList>
#include <QStackedWidget>
#include <QWidget>

namespace kestrine {

namespace {

QList<QPointer<SearchShortcutTarget>> &targets()
{
    // A function-local static, created on first use.
    static QList<QPointer<SearchShortcutTarget>> list;
    return list;
}

bool canTakeFocus(QWidget *field, QWidget *page)
{
    // A field counts when it accepts focus, is enabled and would be visible whenever the page is
    // shown.
    return field->focusPolicy() != Qt::NoFocus && field->isEnabled() && field->isVisibleTo(page);
}

} // namespace

SearchShortcutTarget::SearchShortcutTarget(QWidget *field)
    : QObject(field)
    , _field(field)
{
    targets().append(this);
}

SearchShortcutTarget::~SearchShortcutTarget()
{
    targets().removeAll(this);
}

bool SearchShortcutTarget::focusOn(QStackedWidget *navigator)
{
    if (!navigator)
        return false;
    // The loop runs over a copy, from its end, so the latest registration wins and the list may
    // change during setFocus without breaking the iteration.
    const auto snapshot = targets();
    for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it) {
        const QPointer<SearchShortcutTarget> &target = *it;
        if (!target || !target->_field)
            continue;
        QWidget *field = target->_field;
        QWidget *page = navigatorPageOf(navigator, field);
        if (!page || navigator->currentWidget() != page || !canTakeFocus(field, page))
            continue;
        field->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}

} // namespace kestrine
