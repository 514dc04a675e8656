#include "editor/ui/selection_card.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

SelectionCard::SelectionCard(const QString &title, Style style, bool open, BodyBuilder body,
                             std::function<void(bool open)> onToggle, QWidget *parent)
    : QFrame(parent)
    , _open(open && body)
{
    setProperty("selectionCard", true);
    setProperty("cardTitle", title);
    const bool primary = style == Style::Primary;
    const QColor background = primary ? AppColors::cardBackground() : AppColors::secondaryCardBackground();
    const QColor border = primary ? AppColors::cardBorder() : AppColors::secondaryCardBorder();
    setStyleSheet(QStringLiteral("QFrame[selectionCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 6px; }")
                      .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb)));

    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(8, 6, 8, 6);
    _layout->setSpacing(4);

    _row = new QHBoxLayout;
    _row->setSpacing(8);
    _expand = new QToolButton(this);
    _expand->setObjectName(QStringLiteral("expand"));
    _expand->setAutoRaise(true);
    _expand->setFixedSize(24, 24);
    _expand->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; font-size: 12pt; }")
                               .arg(AppColors::secondaryText().name()));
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
    _title->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: %2pt; font-weight: %3;")
                              .arg(AppColors::primaryText().name(), primary ? QStringLiteral("14") : QStringLiteral("13"),
                                   primary ? QStringLiteral("600") : QStringLiteral("400")));
    titles->addWidget(_title);
    _subtitle = new QLabel(this);
    _subtitle->setObjectName(QStringLiteral("subtitle"));
    _subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt; background: transparent; border: none;")
                                 .arg(AppColors::mutedText().name()));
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
