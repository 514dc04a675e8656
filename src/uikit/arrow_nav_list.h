#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>

namespace kestrine {

class ArrowNavItem;

// A container whose rows (ArrowNavItem below it) are stepped through with Up, Down, Home and
// End. It never takes focus itself; it sees the key presses of its focused controls first.
class ArrowNavList final : public QWidget
{
public:
    explicit ArrowNavList(QWidget *parent = nullptr);
    ~ArrowNavList() override;

    // The registered rows that are laid out, sorted by the screen position of their top edge.
    [[nodiscard]] QList<ArrowNavItem *> laidOutRows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ArrowNavItem;
    bool handleKey(const QKeyEvent &event);

    QSet<ArrowNavItem *> _rows;
};

// One row of an ArrowNavList. The row's controls take focus inside it; the row draws an outline
// over its content: the primary text colour while it holds keyboard focus, the accent colour
// (AppColors::selectedRowOutline) while it is selected.
class ArrowNavItem final : public QWidget
{
public:
    explicit ArrowNavItem(QWidget *parent = nullptr, bool selected = false, int radius = 6,
                          int outlineMargin = 0);
    ~ArrowNavItem() override;

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return _selected; }
    [[nodiscard]] bool hasFocusInside() const { return _focusInside; }
    // The outline colour now drawn; invalid when there is none.
    [[nodiscard]] QColor outlineColor() const;

    // Focuses the row's topmost focusable control and scrolls the row into view; false when the
    // row has none.
    bool focusRow(bool forward);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ArrowNavList;
    void attachToList();
    void refreshFocus();

    class Outline;
    Outline *_outline = nullptr;
    QPointer<ArrowNavList> _list;
    bool _selected;
    int _radius;
    int _outlineMargin;
    bool _focusInside = false;
};

} // namespace kestrine
