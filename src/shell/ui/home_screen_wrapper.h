#pragma once

#include "foundation/clock.h"
#include "foundation/rx.h"
#include "shell/app_update_schedule.h"

#include <QStackedWidget>

namespace kestrine {

// The Build tab's root: a loading page until the application controller reports its data ready,
// then the home screen. The first time it sees the data ready it releases the held first frame. It
// also runs the application's update check 2 seconds after it is first shown (with the notice of a
// moved installation, online or not) and on a return to the foreground 24 hours after the last
// check. Without a registered controller the data counts as
// ready.
class HomeScreenWrapper final : public QStackedWidget
{
    Q_OBJECT
public:
    explicit HomeScreenWrapper(QWidget *parent = nullptr);

    [[nodiscard]] bool isShowingHome() const { return _home != nullptr; }
    [[nodiscard]] const AppUpdateSchedule &updateSchedule() const { return _updates; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onDataReady(bool ready);

    QWidget *_loading;
    QWidget *_home = nullptr;
    RxSubscription _readyWatch;
    AppUpdateSchedule _updates;
    ClockTimer _firstCheck;
    bool _shownOnce = false;
};

// The page of "/build-root".
[[nodiscard]] QWidget *buildTabRoot();

} // namespace kestrine
