#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrine {

// One transient message bar at the bottom of the window.
struct MessageBar
{
    enum class Style {
        // The themed bar: primary text on the card background with a card border.
        Normal,
        // Error text on the error background, no border, no action.
        Error,
        // The toolkit's default bar.
        Plain,
        // A success: the modal background with a green check-circle icon.
        Modal,
    };

    Style style = Style::Normal;
    QString title;
    QString message;
    std::optional<QString> actionLabel;
    std::chrono::milliseconds duration{4000};
    // Run by the presenter after it has closed the bar, when the action button is pressed.
    std::function<void()> onAction;
};

// Shows message bars; the window's overlay implements it and installs itself while it exists.
class MessageBarPresenter
{
public:
    virtual ~MessageBarPresenter() = default;
    virtual void present(const MessageBar &bar) = 0;
};

// The standard message bars. Without an installed presenter (no window overlay yet) nothing is
// shown; a failure while showing is swallowed, so callers never fail for a message bar.
class AppSnackbar final
{
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static constexpr std::chrono::milliseconds kPlainDuration{3000};

    static void show(const QString &title, const QString &message,
                     std::optional<QString> actionLabel = std::nullopt,
                     std::chrono::milliseconds duration = kDefaultDuration,
                     std::function<void()> onAction = {});
    static void error(const QString &title, const QString &message);
    // The toolkit's default bar, 3 seconds.
    static void plain(const QString &title, const QString &message);

    static void present(const MessageBar &bar);

    // Installs the presenter (null removes it) and gives back the previous one.
    static MessageBarPresenter *installPresenter(MessageBarPresenter *presenter);
};

// Installs a presenter for the lifetime of this object, then restores the previous one.
class ScopedMessageBarPresenter final
{
public:
    explicit ScopedMessageBarPresenter(MessageBarPresenter &presenter)
        : _previous(AppSnackbar::installPresenter(&presenter))
    {}
    ~ScopedMessageBarPresenter() { AppSnackbar::installPresenter(_previous); }
    ScopedMessageBarPresenter(const ScopedMessageBarPresenter &) = delete;
    ScopedMessageBarPresenter &operator=(const ScopedMessageBarPresenter &) = delete;

private:
    MessageBarPresenter *_previous;
};

} // namespace kestrine
