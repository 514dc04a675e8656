/*
 * Implements the page guard. Each guard installs an application-wide event filter, recognizes back
 * keys and Back mouse button events in it, and claims only those aimed at widgets in its own
 * window whose innermost guard it is. A claimed gesture is swallowed on press, release and double
 * click alike, but it acts once, on key press or button release. It is then routed to the
 * enclosing MainTabShell's back action when there is one, and otherwise handled by the guard
 * itself.
 */
#include "shell/ui/mobile_navigation_guard.h"

#include "shell/ui/main_tab_shell.h"
#include "uikit/app_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Same test as the shell's back shortcut: the back shortcut, or the Back key with no modifier
// other than the keypad flag.
bool isBackKey(const QKeyEvent &event)
{
    return matchesShortcut(event, appBackShortcut())
           || (event.key() == Qt::Key_Back
               && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
}

MobileNavigationGuard *innermostGuard(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto *guard = qobject_cast<MobileNavigationGuard *>(widget))
            return guard;
    }
    return nullptr;
}

} // namespace

MobileNavigationGuard::MobileNavigationGuard(QWidget *page, Action back, QString routeName,
                                             LeaveTest canLeave, Action onRefused, QWidget *parent)
    : QWidget(parent)
    , _page(page)
    , _back(std::move(back))
    , _routeName(std::move(routeName))
    , _canLeave(std::move(canLeave))
    , _onRefused(std::move(onRefused))
{
    setObjectName(QStringLiteral("navigationGuard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_page);
    setFocusProxy(_page);
    // Filtering the whole application lets the guard see events sent to any widget in its page,
    // not only to itself.
    qApp->installEventFilter(this);
}

bool MobileNavigationGuard::canLeave() const
{
    // A missing test means leaving is always allowed.
    return !_canLeave || _canLeave();
}

bool MobileNavigationGuard::handleBack()
{
    if (!canLeave()) {
        if (_onRefused)
            _onRefused();
        return false;
    }
    if (_back)
        _back();
    return true;
}

MobileNavigationGuard *MobileNavigationGuard::of(QWidget *page)
{
    if (!page)
        return nullptr;
    if (auto *guard = qobject_cast<MobileNavigationGuard *>(page))
        return guard;
    // Only direct children are searched, so a guard nested deeper inside the page is not returned.
    return page->findChild<MobileNavigationGuard *>(QString(), Qt::FindDirectChildrenOnly);
}

bool MobileNavigationGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!isBackGesture(watched, event) || !ownsReceiver(watched))
        return false;
    event->accept();
    // Double clicks and button presses are eaten without acting, so one Back click acts only once.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonRelease)
        onBackGesture();
    return true;
}

bool MobileNavigationGuard::isBackGesture(QObject *watched, QEvent *event) const
{
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return isBackKey(*static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<QMouseEvent *>(event)->button() == Qt::BackButton;
    default:
        return false;
    }
}

// A gesture belongs to the innermost guard around its receiver, and only within the guard's own
// window: a dialog opened over the page has its own back handling.
bool MobileNavigationGuard::ownsReceiver(QObject *watched) const
{
    auto *widget = static_cast<QWidget *>(watched);
    return widget->window() == window() && innermostGuard(widget) == this;
}

void MobileNavigationGuard::onBackGesture()
{
    // Inside a shell the guard does not leave on its own; the shell's back action reaches it
    // through popOrAskGuard when nothing else is undone first.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *shell = qobject_cast<MainTabShell *>(ancestor)) {
            shell->handleSystemBack();
            return;
        }
    }
    handleBack();
}

} // namespace kestrine
