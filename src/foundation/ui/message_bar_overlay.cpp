/*
 * A bottom-centred message bar drawn over its parent widget. While it exists it is the installed
 * AppSnackbar presenter, and it restores the previous one on destruction. present fills the
 * labels, picks the style and shows the bar until the timer or the action button hides it. An
 * event filter on the parent re-places it whenever the parent is resized while it is visible.
 */
#include "foundation/ui/message_bar_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kestrine {

namespace {
// Gap to the parent's left, right and bottom edges; the bar is never wider than kMaxWidth.
constexpr int kMargin = 16;
constexpr int kMaxWidth = 640;
constexpr int kIconSize = 24;

// A green filled circle with a white tick, drawn at the screen's pixel ratio.
QPixmap checkCircle(qreal ratio)
{
    // The pixmap is kIconSize × ratio device pixels, and its device pixel ratio lets the drawing
    // below use 24 × 24 logical coordinates; at ratio 2 it holds 48 × 48 pixels.
    QPixmap pixmap(QSize(kIconSize, kIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x4C, 0xAF, 0x50));
    painter.drawEllipse(QRectF(1, 1, kIconSize - 2, kIconSize - 2));
    QPainterPath tick;
    tick.moveTo(kIconSize * 0.28, kIconSize * 0.52);
    tick.lineTo(kIconSize * 0.44, kIconSize * 0.68);
    tick.lineTo(kIconSize * 0.74, kIconSize * 0.36);
    painter.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return pixmap;
}
} // namespace

MessageBarOverlay::MessageBarOverlay(QWidget *parent)
    : QFrame(parent)
    , _icon(new QLabel(this))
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
    _icon->setObjectName(QStringLiteral("messageBarIcon"));
    _icon->setFixedSize(kIconSize, kIconSize);
    _icon->hide();

    auto *texts = new QVBoxLayout;
    texts->addWidget(_title);
    texts->addWidget(_message);
    auto *row = new QHBoxLayout(this);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(_action);

    // The callback is moved out before it runs, so it fires only once. If it calls present, the
    // new _onAction is not overwritten by a function object that is still running.
    connect(_action, &QPushButton::clicked, this, [this] {
        hide();
        _hideTimer.stop();
        if (auto onAction = std::move(_onAction))
            onAction();
    });
    // The parent must not be null: it is dereferenced here and in the placement and styling code.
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
    // Error bars never show an action, even when one is given.
    const bool hasAction = bar.actionLabel.has_value() && bar.style != MessageBar::Style::Error;
    _action->setVisible(hasAction);
    _action->setText(hasAction ? *bar.actionLabel : QString());
    _onAction = hasAction ? bar.onAction : std::function<void()>();
    // Only the Modal style shows the green tick icon; it is drawn at the current device pixel
    // ratio.
    const bool success = bar.style == MessageBar::Style::Modal;
    if (success)
        _icon->setPixmap(checkCircle(devicePixelRatioF()));
    _icon->setVisible(success);
    applyStyle(bar.style);
    // Placement follows the styling and text so adjustSize measures the final content.
    placeAtBottom();
    show();
    raise();
    // The bar hides on its own once bar.duration has passed.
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
    // The event is passed on, never consumed, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        placeAtBottom();
    return QFrame::eventFilter(watched, event);
}

void MessageBarOverlay::placeAtBottom()
{
    const QWidget *host = parentWidget();
    // On a 1000-pixel host the width is 640 and x is 180; on a 500-pixel host it is 468 and x is
    // 16. A host narrower than 32 pixels gives width 0.
    const int width = std::min(kMaxWidth, host->width() - 2 * kMargin);
    setFixedWidth(std::max(width, 0));
    // The height follows from the fixed width, since the message label wraps.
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
    case MessageBar::Style::Modal:
        name = QStringLiteral("modal");
        colors.setColor(QPalette::Window, colors.color(QPalette::AlternateBase));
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
    // The property string is set before re-polishing, so style sheet rules on "barStyle" match the
    // new kind.
    setProperty("barStyle", name);
    setPalette(colors);
    // The labels get the palette directly as well as through the frame.
    _title->setPalette(colors);
    _message->setPalette(colors);
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(_title),
                            static_cast<QWidget *>(_message)}) {
        // Qt does not re-evaluate style sheet selectors when a dynamic property changes, so each
        // widget is unpolished and polished again.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

} // namespace kestrine
