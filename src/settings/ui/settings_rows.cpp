/*
 * Builds the small widgets that settings sections are made of: plain and help labels, switch rows,
 * tappable entry rows, and a scroll column whose minimum height follows its layout. A switch row
 * keeps its check box in step with an Rx value through a subscription. holdSubscription ties that
 * subscription to the check box's lifetime. User clicks go out through onChange, so either side
 * can change the state without the two looping.
 */
#include "settings/ui/settings_rows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine::settings_rows {

namespace {

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    return plain(text, parent, true);
}

class ScrollColumn final : public QWidget
{
public:
    // The width comes from the base hint, but the minimum height is the layout's height at the
    // current width. A resizable scroll area therefore cannot shrink the column below what wrapped
    // labels need, and scrolls instead.
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        QSize size = QWidget::minimumSizeHint();
        if (const QLayout *column = layout())
            size.setHeight(column->hasHeightForWidth() ? column->heightForWidth(width()) : column->sizeHint().height());
        return size;
    }
};

} // namespace

QWidget *scrollColumn()
{
    return new ScrollColumn;
}

QLabel *plain(const QString &text, QWidget *parent, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

void holdSubscription(QObject *owner, RxSubscription subscription)
{
    // The subscription is moved to the heap and deleted when owner emits destroyed, so it lives as
    // long as owner does. Nothing else keeps the pointer.
    auto *holder = new RxSubscription(std::move(subscription));
    QObject::connect(owner, &QObject::destroyed, [holder] { delete holder; });
}

QLabel *helpText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The "role" property gives style sheets a hook to match. The 12-pixel size sets help text
    // apart from row titles.
    label->setProperty("role", QStringLiteral("muted"));
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    return label;
}

QWidget *switchRow(const QString &label, const QString &help, Rx<bool> value, std::function<void(bool)> onChange,
                   QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->addWidget(boldLabel(label, row), 1);
    auto *toggle = new QCheckBox(row);
    toggle->setAccessibleName(label);
    // The initial state is set before toggled is connected, so building the row never calls
    // onChange.
    toggle->setChecked(value.value());
    line->addWidget(toggle);
    column->addLayout(line);
    if (!help.isEmpty())
        column->addWidget(helpText(help, row));
    // Source updates are applied only when they differ from the box, and with its signals blocked.
    // A change that started from the user therefore does not come back into onChange as a second
    // call.
    holdSubscription(toggle, value.subscribe(toggle, [toggle](bool current) {
        if (toggle->isChecked() != current) {
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(current);
        }
    }));
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [onChange](bool checked) { onChange(checked); });
    return row;
}

QWidget *entryRow(const QString &title, const QString &help, std::function<void()> onTap, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(4);
    // The chevron is only in the visible text; the accessible name stays the bare title.
    auto *button = new QPushButton(title + QStringLiteral("  ›"), row);
    button->setFlat(true);
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 0;"));
    QObject::connect(button, &QPushButton::clicked, button, [onTap] { onTap(); });
    column->addWidget(button);
    if (!help.isEmpty())
        column->addWidget(helpText(help, row));
    return row;
}

} // namespace kestrine::settings_rows
