/*
 * Routes app-wide snackbar messages to one installed MessageBarPresenter held in a function-local
 * static pointer. Each show variant builds a MessageBar with its own style and duration and hands
 * it to present(). Messages are dropped when no presenter is installed, and any exception from the
 * presenter is swallowed. installPresenter swaps the pointer and returns the previous presenter,
 * so a caller can put it back later.
 */
#include "foundation/app_snackbar.h"

namespace kestrine {

namespace {

MessageBarPresenter *&installedPresenter()
{
    static MessageBarPresenter *presenter = nullptr;
    return presenter;
}

} // namespace

void AppSnackbar::show(const QString &title, const QString &message,
                       std::optional<QString> actionLabel, std::chrono::milliseconds duration,
                       std::function<void()> onAction)
{
    present({MessageBar::Style::Normal, title, message, std::move(actionLabel), duration,
             std::move(onAction)});
}

void AppSnackbar::error(const QString &title, const QString &message)
{
    present({MessageBar::Style::Error, title, message, std::nullopt, kDefaultDuration, {}});
}

void AppSnackbar::plain(const QString &title, const QString &message)
{
    present({MessageBar::Style::Plain, title, message, std::nullopt, kPlainDuration, {}});
}

void AppSnackbar::present(const MessageBar &bar)
{
    // With no presenter installed the message is silently dropped.
    auto *presenter = installedPresenter();
    if (!presenter)
        return;
    try {
        presenter->present(bar);
    } catch (...) {
        // A message bar that cannot be shown must never fail the operation it reports on.
    }
}

MessageBarPresenter *AppSnackbar::installPresenter(MessageBarPresenter *presenter)
{
    // Returns the presenter that was installed before, or null, so it can be reinstalled later.
    return std::exchange(installedPresenter(), presenter);
}

} // namespace kestrine
