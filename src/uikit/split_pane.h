#pragma once

#include "uikit/app_icons.h"
#include "uikit/pane_entry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace kestrine {

class FlowLayout;
class SplitPaneController;

// Holds one view and tells the views inside it that its own width is the window's, so that the
// wide-layout tests inside a pane side judge by the side's width.
class PaneMedia final : public QWidget
{
public:
    explicit PaneMedia(QWidget *parent = nullptr);

    void setChild(QWidget *child);
    [[nodiscard]] QWidget *child() const { return _child; }
    // Off: the views inside see the window's width again.
    void setMediaActive(bool active);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> _child;
};

// A pill-shaped chip of a companion tab; the selected one takes no clicks.
class PaneTabChip final : public QPushButton
{
public:
    PaneTabChip(const QString &label, bool selected, std::function<void()> onTap,
                QWidget *parent = nullptr);

    [[nodiscard]] bool isSelectedChip() const { return _selected; }

private:
    bool _selected;
};

// The usual empty-state view of a tab: a centred message and, when both a label and a callback
// are given, an action button below it.
class PanePrompt final : public QWidget
{
public:
    struct Action
    {
        QString label;
        std::function<void()> onPressed;
        AppIcon icon = AppIcon::add;
    };

    explicit PanePrompt(const QString &message, std::optional<Action> action = std::nullopt,
                        QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *actionButton() const { return _action; }

private:
    QPushButton *_action = nullptr;
};

// A builder of a PanePrompt, for PaneTab::emptyState.
[[nodiscard]] PaneEntry::Builder panePrompt(const QString &message,
                                            std::optional<PanePrompt::Action> action = std::nullopt);
// A builder of a one-line title cut with an ellipsis, for PaneEntry::Options::title.
[[nodiscard]] PaneEntry::Builder paneTitle(const QString &text);

class SplitPaneDivider;

// A screen's main view with, on wide windows, a companion pane beside it behind a draggable
// divider. The pane shows while it is enabled, has tabs and its controller is visible; otherwise
// the primary view fills the whole width. Every build reports to the controller.
class SplitPane final : public QWidget
{
public:
    struct Settings
    {
        QList<PaneTab> tabs;
        bool enabled = true;
        double minPaneWidth = 320;
    };

    SplitPane(SplitPaneController *controller, QWidget *primary, Settings settings,
              QWidget *parent = nullptr);
    ~SplitPane() override;

    void setController(SplitPaneController *controller);
    void setSettings(Settings settings);
    [[nodiscard]] SplitPaneController *controller() const { return _controller; }

    [[nodiscard]] bool isSplit() const { return _split; }
    [[nodiscard]] QWidget *primaryView() const { return _primary; }
    [[nodiscard]] PaneMedia *primarySide() const { return _primaryMedia; }
    [[nodiscard]] PaneMedia *companionSide() const { return _companionMedia; }
    [[nodiscard]] SplitPaneDivider *divider() const { return _divider; }
    [[nodiscard]] QList<PaneTabChip *> chips() const { return _chips; }
    [[nodiscard]] QWidget *header() const { return _header; }
    // The body of a tab ("pane-slot:<id>") when it is built.
    [[nodiscard]] QWidget *bodyOf(const QString &tab) const { return _bodies.value(tab); }
    // The ratio while the divider is dragged.
    [[nodiscard]] std::optional<double> dragRatio() const { return _dragRatio; }

    // Lays the pane out again from the controller and the settings.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class SplitPaneDivider;
    void dragStart();
    void dragUpdate(double dx);
    void dragEnd();
    void dragCancel();
    void restoreDefaultRatio();

    void layoutSides(bool active);
    [[nodiscard]] const PaneTab *currentTab() const;
    void rebuildChips(const PaneTab &current);
    void rebuildHeader(const PaneTab &current);
    void rebuildBodies(const PaneTab &current);

    QPointer<SplitPaneController> _controller;
    QMetaObject::Connection _listener;
    Settings _settings;
    QWidget *_primary;
    PaneMedia *_primaryMedia;
    SplitPaneDivider *_divider;
    PaneMedia *_companionMedia;
    QWidget *_companion;
    QVBoxLayout *_companionLayout;
    QWidget *_chipRow;
    FlowLayout *_chipFlow;
    QList<PaneTabChip *> _chips;
    QWidget *_header = nullptr;
    QStackedWidget *_bodyStack;
    QHash<QString, QWidget *> _bodies;
    QHash<QString, QString> _contentKeys;
    QSet<QString> _visited;
    // What the chips and the header were built from; a unit separator forces a build.
    QString _chipSignature = QStringLiteral("\x1f");
    QString _headerSignature = QStringLiteral("\x1f");
    std::optional<double> _dragRatio;
    bool _split = false;
    bool _rebuilding = false;
};

// The divider between the sides: a centred line that is thicker while hovered and drawn in the
// accent colour while dragged.
class SplitPaneDivider final : public QWidget
{
public:
    explicit SplitPaneDivider(SplitPane *pane);

    [[nodiscard]] bool isHovered() const { return _hovered; }
    [[nodiscard]] bool isDragging() const { return _dragging; }
    // The line's width and colour as now drawn.
    [[nodiscard]] int lineWidth() const;
    [[nodiscard]] QColor lineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    SplitPane *_pane;
    std::optional<double> _pressX;
    double _lastX = 0;
    bool _dragging = false;
    bool _hovered = false;
};

// The app-bar button that shows or hides a hideable pane; nothing on narrow windows.
class SplitPaneToggleButton final : public QToolButton
{
public:
    explicit SplitPaneToggleButton(SplitPaneController *controller, QWidget *parent = nullptr);

    void refresh();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();

    QPointer<SplitPaneController> _controller;
    QPointer<QWidget> _window;
};

} // namespace kestrine
