#include "editor/ui/selection_card.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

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
    widget->setParent(this);
    _row->addWidget(widget, 0, Qt::AlignVCenter);
}

void SelectionCard::setSubtitle(const QString &text)
{
    _subtitle->setText(text);
    _subtitle->setVisible(!text.isEmpty());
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
