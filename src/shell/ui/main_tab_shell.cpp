/*
 * Builds the root shell: a stack of six slot widgets, one per tab, whose selected index lives in a
 * shared controller. Navigators for the first kNarrowTabCount slots are built at once, and those
 * of slots 4 and 5 only while the layout is wide. The nav bars write the controller's index, and a
 * subscription to it, plus resize and show events, all lead into updateLayout. updateLayout picks
 * the shown slot, swaps rail and bottom bar, and creates or deletes the wide-only navigators. Keys
 * reach onShellKey through an AppShortcutScope, and back requests go through handleSystemBack's
 * chain of things to undo.
 */
#include "shell/ui/main_tab_shell.h"

#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "foundation/ui/message_bar_overlay.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/navigation_service.h"
#include "shell/pane_router.h"
#include "shell/route_names.h"
#include "shell/shell_links.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "shell/ui/navigator_view.h"
#include "shell/ui/shell_nav_bar.h"
#include "shell/ui/shell_style.h"
#include "uikit/app_colors.h"
#include "uikit/app_shortcuts.h"
#include "uikit/layout_utils.h"
#include "uikit/search_shortcut_target.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Returns the registered controller, creating and registering one when none exists, so the first
// shell creates it and later shells share its state.
MainTabShellController &ensureController()
{
    if (auto *controller = Services::tryFind<MainTabShellController>())
        return *controller;
    auto controller = std::make_shared<MainTabShellController>();
    Services::add(controller);
    return *controller;
}

// Entry i is the start route of the navigator in slot i.
const std::array<QString, 6> &initialRoutes()
{
    static const std::array<QString, 6> names{routes::buildRoot,    routes::reference,
                                              routes::matchHistory, routes::ownProfile,
                                              routes::settings,     routes::teamPairings};
    return names;
}

// Widgets that take typed text; Escape in one of these clears the focus instead of closing a pane.
// A combo box counts only when it is editable.
bool isTextField(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

// Hides every visible message bar anywhere under the window, not just one. It reports whether any
// was hidden, so a single back press consumes them all.
bool drainMessageBars(QWidget *window)
{
    bool drained = false;
    for (MessageBarOverlay *bar : window->findChildren<MessageBarOverlay *>()) {
        if (bar->isVisible()) {
            bar->hide();
            drained = true;
        }
    }
    return drained;
}

} // namespace

MainTabShell::MainTabShell(QWidget *parent)
    : QWidget(parent)
    , _controller(ensureController())
    , _stack(new QStackedWidget)
    , _bottomBar(new ShellNavBar(Qt::Horizontal, bottomBarDestinations()))
    , _rail(new ShellNavBar(Qt::Vertical, railDestinations()))
    , _divider(new QWidget)
{
    setObjectName(QStringLiteral("mainTabShell"));
    // Everything the shell shows is laid out inside this scope, whose key callback is onShellKey.
    auto *scope = new AppShortcutScope([this](const QKeyEvent &event) { return onShellKey(event); },
                                       this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);

    for (std::size_t i = 0; i < _slots.size(); ++i) {
        auto *slot = new QWidget;
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        _slots[i] = slot;
        _stack->addWidget(slot);
        // Only the narrow tabs get a navigator now; the navigator id is the slot index plus one,
        // since id 0 is the root navigator.
        if (i < MainTabShellController::kNarrowTabCount) {
            const int index = static_cast<int>(i);
            _navigators[i] = new NavigatorView(_controller.keyForIndex(index), index + 1,
                                               initialRoutes()[i], slot);
            slotLayout->addWidget(_navigators[i]);
        }
    }

    _divider->setObjectName(QStringLiteral("railDivider"));
    _divider->setAttribute(Qt::WA_StyledBackground);
    _divider->setFixedWidth(1);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_rail);
    row->addWidget(_divider);
    row->addWidget(_stack, 1);
    auto *column = new QVBoxLayout(scope);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row, 1);
    column->addWidget(_bottomBar);

    connect(_bottomBar, &ShellNavBar::activated, this, [this](int index) { _controller.setIndex(index); });
    connect(_rail, &ShellNavBar::activated, this, [this](int index) { _controller.setIndex(index); });
    // Any index change reruns updateLayout, so the layout, not the bar's click handler, decides
    // which slot is shown.
    _indexWatch = _controller.index().subscribe(this, [this](int) { updateLayout(); });
    onThemeChanged(this, [this] { restyle(); });
    restyle();
    updateLayout();

    // A join code may already be pending when the shell is created. The subscription sees later
    // codes, and the zero-delay timer re-reads the service once the event loop runs, looking it up
    // again in case it is gone.
    if (const auto *liveGame = Services::tryFind<LiveGameLink>()) {
        _liveJoinWatch = liveGame->pendingJoinCode().subscribe(
            this, [this](const std::optional<QString> &code) { consumeLiveJoin(code); });
        QTimer::singleShot(0, this, [this] {
            if (const auto *service = Services::tryFind<LiveGameLink>())
                consumeLiveJoin(service->pendingJoinCode().value());
        });
    }
}

void MainTabShell::consumeLiveJoin(const std::optional<QString> &code)
{
    auto *liveGame = Services::tryFind<LiveGameLink>();
    if (!code || !liveGame)
        return;
    // Copied before the pending code is cleared, since code may refer to the value that the clear
    // replaces.
    const QString joining = *code;
    liveGame->clearPendingJoinCode();
    liveGame->joinLiveGame(joining);
}

NavigatorView *MainTabShell::navigatorAt(int index) const
{
    // Out-of-range indices give null; an in-range slot whose navigator is not built, or was
    // deleted, also gives null through the QPointer.
    if (index < 0 || index >= static_cast<int>(_navigators.size()))
        return nullptr;
    return _navigators[static_cast<std::size_t>(index)];
}

NavigatorView *MainTabShell::currentNavigator() const
{
    // _shownIndex can differ from the controller's index on a narrow window while tab 4 or 5 is
    // redirected.
    return navigatorAt(_shownIndex);
}

void MainTabShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void MainTabShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateLayout();
}

// Builds or deletes the wide-only navigator of a slot, and does nothing when it is already in the
// requested state. Deleting the view clears its QPointer, so navigatorAt then returns null.
void MainTabShell::setWideNavigator(int index, bool built)
{
    const auto slot = static_cast<std::size_t>(index);
    if (built == !_navigators[slot].isNull())
        return;
    if (!built) {
        delete _navigators[slot].data();
        return;
    }
    _navigators[slot] = new NavigatorView(_controller.keyForIndex(index), index + 1,
                                          initialRoutes()[slot], _slots[slot]);
    _slots[slot]->layout()->addWidget(_navigators[slot]);
}

void MainTabShell::updateLayout()
{
    const bool wide = isWideLayout(this);
    _wide = wide;
    _controller.setWide(wide);
    const int index = _controller.currentIndex();
    int shown = index;
    // On a narrow window slots 4 and 5 lose their navigators, along with their page stacks. A
    // selected 4 shows slot 0 and a selected 5 shows slot 2. For example, index 5 shows slot 2
    // now; on the next event-loop turn the index is set to 2, but only if the window is still
    // narrow and the index is still 5. That reruns updateLayout with 2.
    if (!wide) {
        setWideNavigator(4, false);
        setWideNavigator(5, false);
        if (index == 4 || index == 5) {
            shown = index == 4 ? 0 : 2;
            QTimer::singleShot(0, this, [this, index, shown] {
                if (!isWideLayout(this) && _controller.currentIndex() == index)
                    _controller.index().setValue(shown);
            });
        }
    } else if (index == 4 || index == 5) {
        setWideNavigator(index, true);
    }
    _shownIndex = shown;
    _stack->setCurrentIndex(shown);
    _rail->setVisible(wide);
    _divider->setVisible(wide);
    _bottomBar->setVisible(!wide);
    // Both bars follow the shown index whether hidden or not, so switching layout keeps the
    // highlight right.
    _rail->setCurrentIndex(shown);
    _bottomBar->setCurrentIndex(shown);
}

void MainTabShell::restyle()
{
    // Rerun on every theme change so the divider takes the current theme's card border color.
    _divider->setStyleSheet(
        QStringLiteral("#railDivider { background-color: %1; }").arg(cssColor(AppColors::cardBorder())));
}

void MainTabShell::handleSystemBack()
{
    // A second back request in the same event-loop turn is ignored; the zero-delay timer clears
    // the flag once control returns to the loop.
    if (_backInProgress)
        return;
    _backInProgress = true;
    QTimer::singleShot(0, this, [this] { _backInProgress = false; });
    LoggingService::debug([] { return QStringLiteral("MainTabShell._handleSystemBack invoked"); });

    // Order of undoing: refuse while the roster view is locked, hide message bars, close dialogs
    // or pop the root navigator, pop the tab's side pane, pop the tab's navigator, and last return
    // to tab 0. The first step that acts ends the handling.
    if (refuseWhileRosterViewLocked())
        return;
    if (drainMessageBars(window())) {
        LoggingService::info(QStringLiteral("MainTabShell: drained snackbar"));
        return;
    }
    if (Navigator *root = NavigationService::navigatorFor(std::nullopt)) {
        // Open dialogs are closed before any pop, so back over a dialog only dismisses the dialog.
        if (root->hasOpenDialog() || root->canPop()) {
            LoggingService::info(QStringLiteral("MainTabShell: popped root navigator"));
            if (root->hasOpenDialog())
                root->closeDialogs();
            else
                popOrAskGuard(*root);
            return;
        }
    }
    NavigatorView *navigator = currentNavigator();
    if (PaneRouter::tryPopPane(navigator)) {
        LoggingService::info(QStringLiteral("MainTabShell: popped side pane"));
        return;
    }
    if (navigator && navigator->canPop()) {
        LoggingService::info(
            QStringLiteral("MainTabShell: popped nested navigator %1").arg(_shownIndex + 1));
        popOrAskGuard(*navigator);
        return;
    }
    // On tab 0 with nothing left to undo, back does nothing, so it never closes the application.
    if (_controller.currentIndex() != 0) {
        LoggingService::info(QStringLiteral("MainTabShell: switched to Build tab"));
        _controller.index().setValue(0);
    }
}

// A guarded page decides itself how it is left; any other page is popped.
void MainTabShell::popOrAskGuard(Navigator &navigator)
{
    // Only a NavigatorView's front page is checked for a guard; any other navigator is popped
    // directly.
    auto *view = dynamic_cast<NavigatorView *>(&navigator);
    if (MobileNavigationGuard *guard = view ? MobileNavigationGuard::of(view->currentWidget()) : nullptr)
        guard->handleBack();
    else
        navigator.pop();
}

bool MainTabShell::onShellKey(const QKeyEvent &event)
{
    // Key_1 + i selects tab i; on a narrow window digits past kNarrowTabCount fall through
    // unhandled.
    const int tabs = _wide ? MainTabShellController::kTabCount
                           : MainTabShellController::kNarrowTabCount;
    for (int i = 0; i < tabs; ++i) {
        if (matchesShortcut(event, appShortcut(static_cast<Qt::Key>(Qt::Key_1 + i)))) {
            _controller.setIndex(i);
            return true;
        }
    }
    if (matchesShortcut(event, appShortcut(Qt::Key_F)))
        return SearchShortcutTarget::focusOn(currentNavigator());
    if (matchesShortcut(event, appShortcut(Qt::Key_Backslash)))
        return PaneRouter::tryTogglePane(currentNavigator());
    // The keypad flag is ignored; any other modifier makes Escape fall through.
    if (event.key() == Qt::Key_Escape
        && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        // Escape first leaves a text field inside the shell, and only otherwise closes a side
        // pane.
        if (isTextField(focus) && isAncestorOf(focus)) {
            focus->clearFocus();
            return true;
        }
        return PaneRouter::tryPopPane(currentNavigator());
    }
    // Back is always reported as handled, even when handleSystemBack found nothing to undo.
    if (matchesShortcut(event, appBackShortcut())
        || (event.key() == Qt::Key_Back
            && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)) {
        handleSystemBack();
        return true;
    }
    return false;
}

} // namespace kestrine
