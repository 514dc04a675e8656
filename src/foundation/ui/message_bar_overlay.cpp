#include "foundation/ui/message_bar_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kestrine {

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 640;
} // namespace

MessageBarOverlay::MessageBarOverlay(QWidget *parent)
    : QFrame(parent)
    , _title(new QLabel(this))
    , _message(new QLabel(this))
    , _action(new QPushButton(this))
    , _previousPresenter(AppSnackbar::installPresenter(this))
{
    setObjectName(QStringLiteral("messageBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    _message->setWordWrap(true);
    _action->setFlat(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(_title);
    texts->addWidget(_message);
    auto *row = new QHBoxLayout(this);
    row->addLayout(texts, 1);
    row->addWidget(_action);

    connect(_action, &QPushButton::clicked, this, [this] {
        hide();
        _hideTimer.stop();
        if (auto onAction = std::move(_onAction))
            onAction();
    });
    parent->installEventFilter(this);
    hide();
}

MessageBarOverlay::~MessageBarOverlay()
{
    AppSnackbar::installPresenter(_previousPresenter);
}

void MessageBarOverlay::present(const MessageBar &bar)
{
    _title->setText(bar.title);
    _title->setVisible(!bar.title.isEmpty());
    _message->setText(bar.message);
    const bool hasAction = bar.actionLabel.has_value() && bar.style != MessageBar::Style::Error;
    _action->setVisible(hasAction);
    _action->setText(hasAction ? *bar.actionLabel : QString());
    _onAction = hasAction ? bar.onAction : std::function<void()>();
    applyStyle(bar.style);
    placeAtBottom();
    show();
    raise();
    _hideTimer.start(bar.duration, this, [this] { hide(); });
}

QString MessageBarOverlay::titleText() const
{
    return _title->text();
}

QString MessageBarOverlay::messageText() const
{
    return _message->text();
}

bool MessageBarOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        placeAtBottom();
    return QFrame::eventFilter(watched, event);
}

void MessageBarOverlay::placeAtBottom()
{
    const QWidget *host = parentWidget();
    const int width = std::min(kMaxWidth, host->width() - 2 * kMargin);
    setFixedWidth(std::max(width, 0));
    adjustSize();
    move((host->width() - this->width()) / 2, host->height() - height() - kMargin);
}

// The colours come from the application palette; an application style sheet can restyle each
// kind through the "barStyle" property.
void MessageBarOverlay::applyStyle(MessageBar::Style style)
{
    QPalette colors = parentWidget()->palette();
    QString name;
    switch (style) {
    case MessageBar::Style::Error:
        name = QStringLiteral("error");
        colors.setColor(QPalette::Window, colors.color(QPalette::Base));
        colors.setColor(QPalette::WindowText, colors.color(QPalette::BrightText));
        setFrameShape(QFrame::NoFrame);
        break;
    case MessageBar::Style::Normal:
        name = QStringLiteral("normal");
        colors.setColor(QPalette::Window, colors.color(QPalette::Base));
        colors.setColor(QPalette::WindowText, colors.color(QPalette::Text));
        setFrameShape(QFrame::StyledPanel);
        break;
    case MessageBar::Style::Plain:
        name = QStringLiteral("plain");
        colors.setColor(QPalette::Window, colors.color(QPalette::ToolTipBase));
        colors.setColor(QPalette::WindowText, colors.color(QPalette::ToolTipText));
        setFrameShape(QFrame::NoFrame);
        break;
    }
    setProperty("barStyle", name);
    setPalette(colors);
    _title->setPalette(colors);
    _message->setPalette(colors);
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(_title),
                            static_cast<QWidget *>(_message)}) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

} // namespace kestrine
