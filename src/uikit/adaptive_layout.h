#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QScrollArea;

namespace kestrine {

// Keeps text-heavy content to a readable column, centred. With an insets handler the child fills
// the width and the handler gets the insets to pad its scrolling content with.
class ReadableWidth final : public QWidget
{
public:
    using InsetsHandler = std::function<void(const QMarginsF &insets)>;

    ReadableWidth(QWidget *child, double maxWidth, QWidget *parent = nullptr);

    void setInsetsHandler(InsetsHandler handler, QMarginsF base = {});

    // The base insets, plus (width − maxWidth) / 2 on the left and right while the wide-layout
    // flag is on and the width is finite and above maxWidth.
    [[nodiscard]] static QMarginsF insetsFor(double width, double maxWidth, QMarginsF base = {});

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> _child;
    double _maxWidth;
    InsetsHandler _insetsHandler;
    QMarginsF _base;
};

// Deals its children into up to maxColumns equal columns: child i into column i mod columns.
// One column while the wide-layout flag is off.
class ResponsiveGrid final : public QWidget
{
public:
    ResponsiveGrid(QList<QWidget *> children, double minTileWidth, int maxColumns = 3,
                   double spacing = 0, QWidget *parent = nullptr);

    // 1 for a width that is not finite; otherwise floor((width + spacing) / (minTileWidth +
    // spacing)) within 1 … maxColumns.
    [[nodiscard]] static int columnsFor(double width, double minTileWidth, int maxColumns = 6,
                                        double spacing = 0);

    [[nodiscard]] int columns() const { return _columns; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int columnsAt(int width) const;
    void deal(int columns);
    int place(int width, bool apply) const;

    QList<QPointer<QWidget>> _children;
    double _minTileWidth;
    int _maxColumns;
    int _spacing;
    int _columns = 0;
};

// A fixed-width side column (a profile header, a summary card) beside the content on wide
// windows; on narrow ones the narrow view, or one scrolling column of the side and the content.
class SideColumnLayout final : public QWidget
{
public:
    struct Settings
    {
        QWidget *side = nullptr;
        QList<QWidget *> children;
        double sideWidth = 380;
        double contentWidth = 760;
        double topPadding = 0;
        double gap = 0;
        double bottomPadding = 0;
        // Centre the content column instead of stretching it.
        bool centerContent = false;
        QWidget *narrowView = nullptr;
    };

    explicit SideColumnLayout(Settings settings, QWidget *parent = nullptr);

    [[nodiscard]] bool isWide() const { return _wide; }
    // The outer margin on each side of the two columns.
    [[nodiscard]] double margin() const { return _margin; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(bool wide);
    void updateMargins();

    Settings _settings;
    bool _wide = false;
    bool _built = false;
    double _margin = 0;
    QList<QPointer<QWidget>> _parts;
    QWidget *_sideHolder = nullptr;
    QWidget *_contentHolder = nullptr;
    QScrollArea *_sideScroll = nullptr;
};

// The two columns of a unit's datasheet (5 : 4) within 1,280 units, on wide windows at least
// 880 wide that have right-hand views; one column otherwise.
class DatasheetColumns final : public QWidget
{
public:
    DatasheetColumns(QList<QWidget *> left, QList<QWidget *> right, QMarginsF padding = {},
                     double gap = 0, QWidget *parent = nullptr);

    [[nodiscard]] bool isTwoColumns() const { return _twoColumns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(bool twoColumns);

    QList<QPointer<QWidget>> _left;
    QList<QPointer<QWidget>> _right;
    QMarginsF _padding;
    double _gap;
    bool _twoColumns = false;
    bool _built = false;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
};

// A right click anywhere on an item opens the menu of the item's first popup-menu button.
class SecondaryTapMenu final : public QObject
{
public:
    // Watches the item's right clicks; the watcher lives as long as the item.
    static SecondaryTapMenu *install(QWidget *item);
    // Walks the item's subtree depth first, in child order, and opens the menu of the first
    // button that has one; false when there is none.
    static bool openMenuIn(QWidget *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SecondaryTapMenu(QWidget *item);
};

} // namespace kestrine
