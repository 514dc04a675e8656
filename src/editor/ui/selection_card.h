#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class CardExpansion;

// A card of the selection editor: a title row (expand arrow, wrapping title, trailing controls)
// and a body that is built only while the card is open.
class SelectionCard final : public QFrame
{
    Q_OBJECT
public:
    enum class Style
    {
        Primary,
        Secondary
    };

    using BodyBuilder = std::function<QWidget *()>;

    // Without a body builder the card has no arrow (a 24-unit blank takes its place).
    SelectionCard(const QString &title, Style style, bool open, BodyBuilder body,
                  std::function<void(bool open)> onToggle, QWidget *parent = nullptr);

    // A control at the right of the title row, 8 units from what precedes it.
    void addTrailing(QWidget *widget);
    // The width the trailing controls count for: the card stacks them under its title when 45 %
    // of its width is less than that (0, the default, never stacks).
    void setControlArea(int units);
    [[nodiscard]] bool isStacked() const { return _stacked; }
    // The key under which the screen keeps the card's open state. A card built again after its
    // own arrow opened or closed it shows the change as an animation of its body's height.
    void setExpansionKey(const QString &key);
    // The body's opening or closing while it is animated; none otherwise.
    [[nodiscard]] CardExpansion *expansion() const { return _expansion; }
    // A line under the title (the held-by or disposition subtitle).
    void setSubtitle(const QString &text);
    // A row under the title in place of the text subtitle (the detachment subtitle).
    void setSubtitleWidget(QWidget *widget);
    // Content below the body that is shown whether or not the card is open.
    void addFooter(QWidget *widget);

    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isOpen() const { return _open; }
    [[nodiscard]] QToolButton *expandButton() const { return _expand; }

    // A card that may stack is as narrow as its stacked controls allow.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _placeTrailing(bool stacked);
    void _noteToggle();
    void _endExpansion();
    [[nodiscard]] QRectF _cardRect() const;

    Style _style;
    QColor _background;
    QColor _border;
    QString _key;
    QWidget *_body = nullptr;
    CardExpansion *_expansion = nullptr;
    bool _open = false;
    bool _stacked = false;
    int _controlArea = 0;
    QWidget *_trailing = nullptr;
    QHBoxLayout *_trailingRow = nullptr;
    QVBoxLayout *_titles = nullptr;
    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    QToolButton *_expand = nullptr;
    QHBoxLayout *_row = nullptr;
    QVBoxLayout *_layout = nullptr;
};

// The points text on the palette's points background; none for an empty text.
[[nodiscard]] QWidget *makePointsBadge(const QString &text, QWidget *parent = nullptr);

} // namespace kestrine
