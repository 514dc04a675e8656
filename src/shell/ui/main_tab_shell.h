#pragma once

#include "foundation/rx.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QKeyEvent;
class QStackedWidget;

namespace kestrine {

class MainTabShellController;
class Navigator;
class NavigatorView;
class ShellNavBar;

// The page of the root route "/": the tabs, each with its own navigator, switched by a bottom
// bar on narrow windows and a side rail on wide ones, with the window's back action and
// shortcuts. Its state lives in the registered MainTabShellController, which the first shell
// creates.
class MainTabShell final : public QWidget
{
    Q_OBJECT
public:
    explicit MainTabShell(QWidget *parent = nullptr);

    // The back action: also Alt+Left and the Back key. Never closes the application.
    void handleSystemBack();
    // The shell's shortcuts; true when the key was handled.
    bool onShellKey(const QKeyEvent &event);

    [[nodiscard]] int shownIndex() const { return _shownIndex; }
    [[nodiscard]] bool isWideLayoutShown() const { return _wide; }
    // The navigator shown for a tab index, or null while it is not built.
    [[nodiscard]] NavigatorView *navigatorAt(int index) const;
    [[nodiscard]] ShellNavBar *bottomBar() const { return _bottomBar; }
    [[nodiscard]] ShellNavBar *rail() const { return _rail; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateLayout();
    void consumeLiveJoin(const std::optional<QString> &code);
    void setWideNavigator(int index, bool built);
    void restyle();
    [[nodiscard]] NavigatorView *currentNavigator() const;
    void popOrAskGuard(Navigator &navigator);

    MainTabShellController &_controller;
    QStackedWidget *_stack;
    std::array<QWidget *, 6> _slots{};
    std::array<QPointer<NavigatorView>, 6> _navigators{};
    ShellNavBar *_bottomBar;
    ShellNavBar *_rail;
    QWidget *_divider;
    bool _wide = false;
    int _shownIndex = 0;
    bool _backInProgress = false;
    RxSubscription _indexWatch;
    RxSubscription _liveJoinWatch;
};

} // namespace kestrine
