#pragma once

#include "reference/ui/styled_text_view.h"

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kestrine {

// A frame that paints its card look (set by styleCard) itself: long lists build hundreds.
class CardFrame : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;

    void setCardLook(const QColor &background, const QColor &border, int radius);
    [[nodiscard]] const QColor &cardBackground() const { return _background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _background;
    QColor _border;
    int _radius = 0;
};

// A focusable row that runs its tap on a click, Return, Enter or Space.
class TapRow : public CardFrame
{
    Q_OBJECT

public:
    explicit TapRow(std::function<void()> onTap, QWidget *parent = nullptr);

    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void()> _onTap;
};

// A rounded card; no border line when border is invalid.
void styleCard(QFrame *frame, const QColor &background, const QColor &border, int radius = 12);

// A card row: optional leading view, the title (and a line below it), a trailing view, a chevron.
[[nodiscard]] TapRow *chevronRow(const QString &title, std::function<void()> onTap, QWidget *parent = nullptr,
                                 const QString &subtitle = {}, QWidget *leading = nullptr,
                                 QWidget *trailing = nullptr);

// A small rounded badge with the text.
[[nodiscard]] QLabel *smallBadge(const QString &text, QWidget *parent = nullptr);

// A card whose header opens and closes its body.
class CollapsibleCard : public CardFrame
{
    Q_OBJECT

public:
    CollapsibleCard(QList<StyledRun> title, bool expanded, QWidget *parent = nullptr, QWidget *trailing = nullptr,
                    double titleSize = 16, QColor titleColor = {});

    [[nodiscard]] bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    [[nodiscard]] TapRow *header() const { return _header; }
    [[nodiscard]] QString title() const;
    void addBody(QWidget *child);
    // The body's layout, for spacing.
    [[nodiscard]] QVBoxLayout *bodyLayout() const { return _bodyLayout; }

    std::function<void(bool)> onToggled;

private:
    TapRow *_header;
    StyledTextView *_title;
    QLabel *_chevron;
    QWidget *_body;
    QVBoxLayout *_bodyLayout;
    bool _expanded;
};

// A panel inside a card body: the list-item background, corner radius 8.
[[nodiscard]] CardFrame *bodyPanel(QWidget *parent = nullptr);

// Scrolls the nearest scroll area above the child so that the child's top stands a tenth of the
// viewport below the top, over 300 ms with an ease in and out.
void scrollIntoView(QWidget *child);
// The nearest scroll area above the widget.
[[nodiscard]] QScrollArea *scrollAreaOf(const QWidget *widget);

} // namespace kestrine
