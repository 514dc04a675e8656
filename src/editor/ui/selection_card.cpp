/*
 * Paints a rounded, shadowed card and lays out a title row (arrow, title column, trailing
 * controls) above a body that exists only while the card is open. The card never changes its own
 * open state. An arrow click records a pending toggle under the card's expansion key and passes
 * the wanted state to onToggle. The card built next under that key claims the entry in
 * setExpansionKey and animates its body's height through a CardExpansion, which _endExpansion
 * removes when it is done. With a control area set, resizing moves the trailing controls under the
 * titles once the card is too narrow.
 */
#include "editor/ui/selection_card.h"

#include "editor/ui/selection_card_expansion.h"
#include "editor/ui/selection_card_shadow.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVariantAnimation>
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

constexpr int kRadius = 6;

// The room each look keeps around its card for the shadow.
QMargins shadowMargins(SelectionCard::Style style)
{
    // The constructor adds these margins to the layout and _cardRect takes them away again, so the
    // shadow is painted in room that the content never uses.
    return style == SelectionCard::Style::Primary ? QMargins(8, 8, 8, 8) : QMargins(2, 1, 2, 3);
}

CardShadow shadowFor(SelectionCard::Style style)
{
    if (style == SelectionCard::Style::Primary)
        return {QColor(0, 0, 0, 77), 2, 4, kRadius};
    return {AppColors::lightShadowColor(), 1, 2, kRadius};
}

// A card whose arrow was pressed, until the card built again under the same key takes it over.
struct PendingToggle
{
    // Becomes null once its card is destroyed, which lets setExpansionKey drop stale entries.
    QPointer<SelectionCard> source;
    bool opening = false;
    QPixmap closingBody;
};

QHash<QString, PendingToggle> &pendingToggles()
{
    // One table for all cards, so a toggle outlives the card that recorded it.
    static QHash<QString, PendingToggle> pending;
    return pending;
}

} // namespace

SelectionCard::SelectionCard(const QString &title, Style style, bool open, BodyBuilder body,
                             std::function<void(bool open)> onToggle, QWidget *parent)
    : QFrame(parent)
    , _style(style)
    , _open(open && body)
{
    setProperty("selectionCard", true);
    setProperty("cardTitle", title);
    const bool primary = style == Style::Primary;
    _background = primary ? AppColors::cardBackground() : AppColors::secondaryCardBackground();
    _border = primary ? AppColors::cardBorder() : AppColors::secondaryCardBorder();

    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(QMargins(8, 6, 8, 6) + shadowMargins(style));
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
        // The toggle is recorded first, while _open and the body still show the state from before
        // the click.
        connect(_expand, &QToolButton::clicked, this, [this, onToggle] {
            _noteToggle();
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
            _body = content;
        }
    }
}

QRectF SelectionCard::_cardRect() const
{
    return QRectF(rect().marginsRemoved(shadowMargins(_style)));
}

void SelectionCard::setExpansionKey(const QString &key)
{
    _key = key;
    auto &pending = pendingToggles();
    // An entry recorded by this very card is left in place so it can reach the card built after
    // it.
    pending.removeIf([](const auto &entry) { return entry.value().source.isNull(); });
    const auto found = pending.constFind(key);
    if (found == pending.cend() || found->source == this)
        return;
    const PendingToggle toggle = *found;
    // The entry is used up even when neither case below applies, for example when the new card's
    // state does not follow the click.
    pending.erase(found);
    // Opening moves the live body into the expansion at its own place. Closing has no body, so a
    // picture of the old body shrinks right under the title row.
    if (toggle.opening && _open && _body) {
        const int index = _layout->indexOf(_body);
        _layout->removeWidget(_body);
        _expansion = new CardExpansion(_body, _layout->spacing(), this);
        _layout->insertWidget(index, _expansion);
    } else if (!toggle.opening && !_open && !toggle.closingBody.isNull()) {
        _expansion = new CardExpansion(toggle.closingBody, _layout->spacing(), this);
        _layout->insertWidget(_layout->indexOf(_row) + 1, _expansion);
    } else {
        return;
    }
    connect(_expansion->animation(), &QAbstractAnimation::finished, this, &SelectionCard::_endExpansion);
}

void SelectionCard::_noteToggle()
{
    if (_key.isEmpty())
        return;
    QPixmap closingBody;
    if (_open && _body)
        closingBody = _body->grab();
    pendingToggles().insert(_key, {this, !_open, closingBody});
}

void SelectionCard::_endExpansion()
{
    if (!_expansion)
        return;
    // For an opening, the body goes back where the expansion stood; a closing expansion holds only
    // a picture and is simply removed.
    const int index = _layout->indexOf(_expansion);
    _layout->removeWidget(_expansion);
    if (QWidget *content = _expansion->content()) {
        content->setParent(this);
        _layout->insertWidget(index, content);
        content->show();
    }
    _expansion->deleteLater();
    _expansion = nullptr;
}

void SelectionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = _cardRect();
    shadowFor(_style).paint(painter, card);
    painter.setPen(QPen(_border, 1));
    painter.setBrush(_background);
    // The half-unit inset puts the 1-unit pen on whole pixels.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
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
    // With a control area, the layout no longer enforces its own minimum, so minimumSizeHint
    // decides how narrow the card may get. Example: a card rect 400 wide stacks controls with an
    // area above 180.
    _layout->setSizeConstraint(units > 0 ? QLayout::SetNoConstraint : QLayout::SetDefaultConstraint);
    _placeTrailing(_controlArea > 0 && _cardRect().width() * 0.45 < _controlArea);
}

QSize SelectionCard::minimumSizeHint() const
{
    const QSize laidOut = QFrame::minimumSizeHint();
    if (_controlArea <= 0)
        return laidOut;
    const QMargins margins = _layout->contentsMargins();
    // Example: a primary card with a 200-unit area and narrower controls needs 16 + 16 + 24 + 8 +
    // 200 = 264.
    const int stacked = margins.left() + margins.right() + _expand->width() + _row->spacing()
                        + std::max(_trailing->minimumSizeHint().width(), _controlArea);
    return {std::min(laidOut.width(), stacked), laidOut.height()};
}

void SelectionCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (_controlArea > 0)
        _placeTrailing(_cardRect().width() * 0.45 < _controlArea);
}

void SelectionCard::_placeTrailing(bool stacked)
{
    // Returning when nothing changes keeps the 4-unit spacer from being added twice or removed
    // when it is absent.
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
        // After the trailing widget is taken out, the last item of the title column is the spacer
        // that stacking added.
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
    // Placed right under the text subtitle, above any stacked controls.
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
    // addTrailing calls setParent on its widget, so callers must check for null first.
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
