#pragma once

#include "foundation/app_snackbar.h"
#include "foundation/clock.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace kestrine {

// The window's message bar: one bar at a time along the bottom edge of its parent, replaced by
// the next one and hidden when its time is up. Installs itself as the message-bar presenter
// while it exists.
class MessageBarOverlay final : public QFrame, public MessageBarPresenter
{
    Q_OBJECT
public:
    explicit MessageBarOverlay(QWidget *parent);
    ~MessageBarOverlay() override;

    void present(const MessageBar &bar) override;

    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString messageText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeAtBottom();
    void applyStyle(MessageBar::Style style);

    QLabel *_icon;
    QLabel *_title;
    QLabel *_message;
    QPushButton *_action;
    std::function<void()> _onAction;
    ClockTimer _hideTimer;
    MessageBarPresenter *_previousPresenter;
};

} // namespace kestrine
