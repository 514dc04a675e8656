/*
 * Builds the card widgets used by the reference pages. CardFrame paints its own rounded background
 * and border, and styleCard uses it when it is given one, falling back to a property-scoped style
 * sheet for plain frames. TapRow adds click and key activation to CardFrame, and chevronRow and
 * CollapsibleCard use it as their tappable row and header. bodyPanel and smallBadge make smaller
 * pieces, while scrollAreaOf and scrollIntoView find the nearest enclosing scroll area and animate
 * it to a widget.
 */
#include "reference/ui/reference_widgets.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestrine {

void CardFrame::setCardLook(const QColor &background, const QColor &border, int radius)
{
    // Stores the look and schedules a repaint, which paintEvent draws from these fields.
    _background = background;
    _border = border;
    _radius = radius;
    update();
}

void CardFrame::paintEvent(QPaintEvent *event)
{
    // An invalid background, the default, paints nothing, so the frame keeps the plain QFrame
    // look.
    if (_background.isValid()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(_border.isValid() ? QPen(_border, 1) : Qt::NoPen);
        painter.setBrush(_background);
        // The half-pixel inset keeps the one-pixel pen inside the widget, so the border is not
        // clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    }
    // The base frame paints after the card, on top of it.
    QFrame::paintEvent(event);
}

TapRow::TapRow(std::function<void()> onTap, QWidget *parent)
    : CardFrame(parent)
    , _onTap(std::move(onTap))
{
    // StrongFocus lets the row take focus by tabbing and clicking, which keyPressEvent needs
    // before it can receive keys.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TapRow::tap()
{
    // An empty callback leaves the row inert.
    if (_onTap)
        _onTap();
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap fires only when the left button is released inside the row, so dragging off the row
    // before release cancels it; everything else goes to the base.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        tap();
        return;
    }
    CardFrame::mouseReleaseEvent(event);
}

void TapRow::keyPressEvent(QKeyEvent *event)
{
    // Any other key passes on to CardFrame.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        tap();
        return;
    }
    CardFrame::keyPressEvent(event);
}

void TapRow::focusInEvent(QFocusEvent *event)
{
    // Both focus handlers run the base handling first, then repaint.
    CardFrame::focusInEvent(event);
    update();
}

void TapRow::focusOutEvent(QFocusEvent *event)
{
    CardFrame::focusOutEvent(event);
    update();
}

void styleCard(QFrame *frame, const QColor &background, const QColor &border, int radius)
{
    // A CardFrame paints its own look, so no style sheet is set on it.
    if (auto *card = qobject_cast<CardFrame *>(frame)) {
        card->setCardLook(background, border, radius);
        return;
    }
    // Matched by a property of its own, so that the frame's object name stays free.
    frame->setProperty("referenceCardStyle", true);
    // HexArgb keeps the alpha channel in the style sheet colour; an invalid border becomes "none".
    const QString line = border.isValid() ? QStringLiteral("1px solid %1").arg(border.name(QColor::HexArgb))
                                          : QStringLiteral("none");
    // The selector matches only widgets carrying the property, so child widgets do not inherit the
    // card background and border.
    frame->setStyleSheet(QStringLiteral("*[referenceCardStyle=\"true\"] { background: %1; border: %2; border-radius: %3px; }")
                             .arg(background.name(QColor::HexArgb), line)
                             .arg(radius));
}

TapRow *chevronRow(const QString &title, std::function<void()> onTap, QWidget *parent, const QString &subtitle,
                   QWidget *leading, QWidget *trailing)
{
    auto *row = new TapRow(std::move(onTap), parent);
    // Left to right: the optional leading view, a text column (the title row with the trailing
    // view, then the optional subtitle), and the chevron.
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 12, 12);
    layout->setSpacing(12);
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // Stretch 1 on the title pushes the trailing view to the right end of the title row.
    titleRow->addWidget(plainLabel(title, TextLook{15, AppColors::primaryText(), QFont::Bold}, row), 1);
    if (trailing)
        titleRow->addWidget(trailing, 0, Qt::AlignVCenter);
    texts->addLayout(titleRow);
    if (!subtitle.isEmpty())
        texts->addWidget(plainLabel(subtitle, TextLook{13, AppColors::secondaryText()}, row));
    layout->addLayout(texts, 1);
    layout->addWidget(plainLabel(QStringLiteral("›"), TextLook{20, AppColors::secondaryText()}, row, false));
    // Uses the default corner radius of 12.
    styleCard(row, AppColors::cardBackground(), AppColors::cardBorder());
    return row;
}

QLabel *smallBadge(const QString &text, QWidget *parent)
{
    QLabel *badge = plainLabel(text, TextLook{12, AppColors::darkText(), QFont::DemiBold}, parent, false);
    badge->setStyleSheet(QStringLiteral("QLabel { %1 background: %2; border-radius: 4px; padding: 2px 6px; }")
                             .arg(lookStyle(TextLook{12, AppColors::darkText(), QFont::DemiBold}),
                                  AppColors::pointsBackground().name(QColor::HexArgb)));
    // A fixed size policy keeps the badge at its text size instead of stretching in a layout.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

CollapsibleCard::CollapsibleCard(QList<StyledRun> title, bool expanded, QWidget *parent, QWidget *trailing,
                                 double titleSize, QColor titleColor)
    : CardFrame(parent)
    , _expanded(expanded)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header is a child of the card, so this lambda cannot outlive the card it captures.
    _header = new TapRow([this] { setExpanded(!_expanded); }, this);
    auto *headerLayout = new QHBoxLayout(_header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    headerLayout->setSpacing(8);
    // With no valid titleColor, the title uses the primary text colour and the chevron the
    // secondary text colour.
    const QColor colour = titleColor.isValid() ? titleColor : AppColors::primaryText();
    _title = new StyledTextView(std::move(title), TextLook{titleSize, colour, QFont::Bold}, _header);
    headerLayout->addWidget(_title, 1);
    if (trailing) {
        // Reparented into the header so that it sits in the header row between the title and the
        // chevron.
        trailing->setParent(_header);
        headerLayout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    _chevron = plainLabel(QString(), TextLook{14, titleColor.isValid() ? titleColor : AppColors::secondaryText()}, _header,
                          false);
    headerLayout->addWidget(_chevron, 0, Qt::AlignVCenter);
    layout->addWidget(_header);
    _body = new QWidget(this);
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(12, 0, 12, 12);
    _bodyLayout->setSpacing(8);
    layout->addWidget(_body);
    // The initial state is applied directly, not through setExpanded, so onToggled is never called
    // at construction.
    _body->setVisible(_expanded);
    _chevron->setText(_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    setObjectName(QStringLiteral("collapsibleCard"));
    styleCard(this, AppColors::cardBackground(), AppColors::cardBorder());
}

void CollapsibleCard::setExpanded(bool expanded)
{
    // An unchanged state returns early, so onToggled fires only on real changes.
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    _body->setVisible(expanded);
    _chevron->setText(expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    // Runs after the body and chevron are updated, so the callback sees the new state.
    if (onToggled)
        onToggled(expanded);
}

QString CollapsibleCard::title() const
{
    return _title->plainText();
}

void CollapsibleCard::addBody(QWidget *child)
{
    // Children go into the body, which is hidden while the card is collapsed.
    child->setParent(_body);
    _bodyLayout->addWidget(child);
}

CardFrame *bodyPanel(QWidget *parent)
{
    auto *panel = new CardFrame(parent);
    panel->setObjectName(QStringLiteral("referencePanel"));
    // A smaller corner radius of 8 with the secondary card colours.
    styleCard(panel, AppColors::secondaryCardBackground(), AppColors::secondaryCardBorder(), 8);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    return panel;
}

QScrollArea *scrollAreaOf(const QWidget *widget)
{
    // The search starts at the parent, so a scroll area passed in itself is not returned; a null
    // widget gives null.
    for (QWidget *current = widget ? widget->parentWidget() : nullptr; current; current = current->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(current))
            return area;
    }
    return nullptr;
}

void scrollIntoView(QWidget *child)
{
    QScrollArea *area = scrollAreaOf(child);
    if (!area || !area->widget())
        return;
    // The child's top in the scrolled widget's coordinates, which matches the vertical scroll
    // bar's value range.
    const int top = child->mapTo(area->widget(), QPoint(0, 0)).y();
    QScrollBar *bar = area->verticalScrollBar();
    // For example, a top of 1000 in a 600-high viewport gives 940; the clamp keeps a child near
    // the end at the bar's maximum.
    const int target = std::clamp(top - area->viewport()->height() / 10, bar->minimum(), bar->maximum());
    // The animation is parented to the bar and deletes itself when it stops.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kestrine
