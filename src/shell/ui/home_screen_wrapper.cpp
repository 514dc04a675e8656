/*
 * Builds the Build tab's root as a stacked widget that starts on a loading page and switches once
 * to the home screen when the application controller's data-ready value first turns true. The
 * constructor subscribes to that value and also applies its current value at once. onDataReady
 * refuses to build the home twice. Update checks start from two places: a one-shot timer armed on
 * the first show, and the lifecycle's return to the foreground when the schedule says a check is
 * due.
 */
#include "shell/ui/home_screen_wrapper.h"

#include "foundation/background_task.h"
#include "foundation/lifecycle_service.h"
#include "foundation/services.h"
#include "shell/first_frame.h"
#include "shell/route_names.h"
#include "shell/shell_links.h"
#include "shell/ui/app_logo.h"
#include "shell/ui/route_pages.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/busy_spinner.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Side length in pixels of the logo label, also passed with the page's device pixel ratio to
// appLogo.
constexpr int kLogoSize = 120;

// Builds the page shown until data is ready: logo, spinner and caption stacked and centred, with
// equal stretches above and below keeping the group in the vertical middle.
QWidget *loadingPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    // WA_StyledBackground lets a style sheet rule for the object name paint the page's background.
    page->setAttribute(Qt::WA_StyledBackground);
    auto *logo = new QLabel(page);
    logo->setObjectName(QStringLiteral("loadingLogo"));
    logo->setFixedSize(kLogoSize, kLogoSize);
    logo->setPixmap(appLogo(kLogoSize, page->devicePixelRatioF()));
    auto *spinner = new BusySpinner(36, page);
    spinner->setArcColor(Qt::white);
    auto *text = new QLabel(QStringLiteral("Loading Kestrine..."), page);
    text->setStyleSheet(TextStyleHelpers::textStyle(AppColors::primaryText(), {.fontSize = 16}));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

HomeScreenWrapper::HomeScreenWrapper(QWidget *parent)
    : QStackedWidget(parent)
    , _loading(loadingPage())
{
    addWidget(_loading);
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState state) {
                // Only a return to the foreground counts, and only when the schedule reports that
                // a check is due.
                if (state == AppLifecycleState::Resumed && _updates.isDueOnResume())
                    startInBackground(_updates.check(), QStringLiteral("HomeScreenWrapper"));
            });
    if (const auto *controller = Services::tryFind<AppControllerLink>()) {
        _readyWatch = controller->isDataReady().subscribe(this, [this](bool ready) { onDataReady(ready); });
        // The subscription reports only later changes, so the current value is applied here; a
        // controller that is already ready shows the home at once.
        onDataReady(controller->isDataReady().value());
    } else {
        onDataReady(true);
    }
}

void HomeScreenWrapper::onDataReady(bool ready)
{
    // Acts at most once with true: once _home is set every later call returns, so repeated ready
    // notifications neither rebuild the page nor release the first frame again.
    if (!ready || _home)
        return;
    FirstFrame::release();
    _home = RoutePages::build(RouteRequest{routes::homeScreen, {}, RouteTableId::Build});
    addWidget(_home);
    setCurrentWidget(_home);
}

void HomeScreenWrapper::showEvent(QShowEvent *event)
{
    QStackedWidget::showEvent(event);
    // The timer is armed on the first show only, so hiding and showing the tab again schedules no
    // further check.
    if (_shownOnce)
        return;
    _shownOnce = true;
    // The schedule's delay is cast to milliseconds for the timer's start call.
    _firstCheck.start(std::chrono::duration_cast<std::chrono::milliseconds>(
                          AppUpdateSchedule::kFirstCheckDelay),
                      this, [this] {
                          startInBackground(_updates.check(), QStringLiteral("HomeScreenWrapper"));
                          // The moved-installation notice goes through the registered
                          // AppUpdateCheck service, if there is one, not through _updates.
                          if (AppUpdateCheck *updates = Services::tryFind<AppUpdateCheck>())
                              updates->showMovedNoticeIfNeeded();
                      });
}

QWidget *buildTabRoot()
{
    return new HomeScreenWrapper;
}

} // namespace kestrine
