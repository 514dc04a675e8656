#include "editor/ui/selection_card.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {
namespace {

QFont sized(QFont font, double points, QFont::Weight weight)
{
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace

SelectionCard::SelectionCard(const QString &title, Style style, bool open, BodyBuilder body,
                             std::function<void(bool open)> onToggle, QWidget *parent)
    : QFrame(parent)
    , _open(open && body)
{
    setProperty("selectionCard", true);
    setProperty("cardTitle", title);
    const bool primary = style == Style::Primary;
    _background = primary ? AppColors::cardBackground() : AppColors::secondaryCardBackground();
    _border = primary ? AppColors::cardBorder() : AppColors::secondaryCardBorder();

    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(8, 6, 8, 6);
    _layout->setSpacing(4);

    _row = new QHBoxLayout;
    _row->setSpacing(8);
    _expand = new QToolButton(this);
    _expand->setObjectName(QStringLiteral("expand"));
    _expand->setAutoRaise(true);
    _expand->setFixedSize(24, 24);
    QPalette arrowColors = _expand->palette();
    arrowColors.setColor(QPalette::ButtonText, AppColors::secondaryText());
    _expand->setPalette(arrowColors);
    _expand->setFont(sized(_expand->font(), 12, QFont::Normal));
    if (body) {
        _expand->setText(_open ? QStringLiteral("▾") : QStringLiteral("▸"));
        connect(_expand, &QToolButton::clicked, this, [this, onToggle] {
            if (onToggle)
                onToggle(!_open);
        });
    } else {
        _expand->setEnabled(false);
    }
    _row->addWidget(_expand, 0, Qt::AlignTop);

    auto *titles = new QVBoxLayout;
    _titles = titles;
    titles->setSpacing(2);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("title"));
    _title->setWordWrap(true);
    _title->setFont(sized(_title->font(), primary ? 14 : 13, primary ? QFont::DemiBold : QFont::Normal));
    titles->addWidget(_title);
    _subtitle = new QLabel(this);
    _subtitle->setObjectName(QStringLiteral("subtitle"));
    _subtitle->setProperty("role", QStringLiteral("muted"));
    QPalette mutedColors = _subtitle->palette();
    mutedColors.setColor(QPalette::WindowText, AppColors::mutedText());
    _subtitle->setPalette(mutedColors);
    _subtitle->setFont(sized(_subtitle->font(), 12, QFont::Normal));
    _subtitle->hide();
    titles->addWidget(_subtitle);
    _row->addLayout(titles, 1);
    _trailing = new QWidget(this);
    _trailing->setObjectName(QStringLiteral("trailing"));
    _trailing->setAttribute(Qt::WA_TranslucentBackground);
    _trailingRow = new QHBoxLayout(_trailing);
    _trailingRow->setContentsMargins(0, 0, 0, 0);
    _trailingRow->setSpacing(8);
    _trailing->hide();
    _row->addWidget(_trailing, 0, Qt::AlignVCenter);
    _layout->addLayout(_row);

    if (_open) {
        if (QWidget *content = body()) {
            content->setParent(this);
            _layout->addWidget(content);
        }
    }
}

void SelectionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_border, 1));
    painter.setBrush(_background);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void SelectionCard::addTrailing(QWidget *widget)
{
    widget->setParent(_trailing);
    _trailingRow->addWidget(widget, 0, Qt::AlignVCenter);
    _trailing->show();
}

void SelectionCard::setControlArea(int units)
{
    _controlArea = units;
    _layout->setSizeConstraint(units > 0 ? QLayout::SetNoConstraint : QLayout::SetDefaultConstraint);
    _placeTrailing(_controlArea > 0 && width() * 0.45 < _controlArea);
}

QSize SelectionCard::minimumSizeHint() const
{
    const QSize laidOut = QFrame::minimumSizeHint();
    if (_controlArea <= 0)
        return laidOut;
    const QMargins margins = _layout->contentsMargins();
    const int stacked = margins.left() + margins.right() + _expand->width() + _row->spacing()
                        + std::max(_trailing->minimumSizeHint().width(), _controlArea);
    return {std::min(laidOut.width(), stacked), laidOut.height()};
}

void SelectionCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (_controlArea > 0)
        _placeTrailing(event->size().width() * 0.45 < _controlArea);
}

void SelectionCard::_placeTrailing(bool stacked)
{
    if (stacked == _stacked)
        return;
    _stacked = stacked;
    setProperty("stacked", stacked);
    if (stacked) {
        _row->removeWidget(_trailing);
        _titles->addSpacing(4);
        _titles->addWidget(_trailing, 0, Qt::AlignRight);
    } else {
        _titles->removeWidget(_trailing);
        if (QLayoutItem *spacer = _titles->takeAt(_titles->count() - 1))
            delete spacer;
        _row->addWidget(_trailing, 0, Qt::AlignVCenter);
    }
}

void SelectionCard::setSubtitle(const QString &text)
{
    _subtitle->setText(text);
    _subtitle->setVisible(!text.isEmpty());
}

void SelectionCard::setSubtitleWidget(QWidget *widget)
{
    widget->setParent(this);
    widget->setContentsMargins(0, 2, 0, 0);
    _titles->insertWidget(_titles->indexOf(_subtitle) + 1, widget);
}

void SelectionCard::addFooter(QWidget *widget)
{
    widget->setParent(this);
    _layout->addWidget(widget);
}

QString SelectionCard::title() const
{
    return _title->text();
}

QWidget *makePointsBadge(const QString &text, QWidget *parent)
{
    if (text.isEmpty())
        return nullptr;
    auto *badge = new QLabel(text, parent);
    badge->setObjectName(QStringLiteral("pointsBadge"));
    badge->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 2px 6px; font-size: 11pt; "
                       "font-weight: 400; border: none; }")
            .arg(AppColors::pointsBackground().name(QColor::HexArgb), AppColors::darkText().name()));
    return badge;
}

} // namespace kestrine
