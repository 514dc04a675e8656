#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace kestrine {

// Wraps a page and answers the system back gesture for it: the mouse Back button, Alt+Left and
// the Back key while the page or one of its children has the focus or the pointer. Inside the
// main tab shell a gesture goes through the shell's back action, which drains message bars, closes
// dialogs and side panes first and asks this guard before it pops the page; outside a shell the
// guard answers on its own. Leaving runs the back action when the leave test allows it (no test:
// always), else the refused action.
class MobileNavigationGuard final : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using LeaveTest = std::function<bool()>;

    MobileNavigationGuard(QWidget *page, Action back, QString routeName, LeaveTest canLeave = {},
                          Action onRefused = {}, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *page() const { return _page; }
    [[nodiscard]] const QString &routeName() const { return _routeName; }
    [[nodiscard]] bool canLeave() const;
    // Runs the back action when leaving is allowed, else the refused action; true when it left.
    bool handleBack();

    // The guard of a navigator page: the page itself or a guard directly inside it; null if none.
    [[nodiscard]] static MobileNavigationGuard *of(QWidget *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] bool isBackGesture(QObject *watched, QEvent *event) const;
    [[nodiscard]] bool ownsReceiver(QObject *watched) const;
    void onBackGesture();

    QWidget *_page;
    Action _back;
    QString _routeName;
    LeaveTest _canLeave;
    Action _onRefused;
};

} // namespace kestrine
