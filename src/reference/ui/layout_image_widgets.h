#pragma once

#include "reference/layout_image.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QToolButton;

namespace kestrine {

template <typename Value> class SharedRun;

// A layout's measurement picture from the layout cache, drawn to fit whole; the placeholder
// (a map glyph on the secondary background) until it is read or when it cannot be.
class LayoutPicture : public QWidget
{
    Q_OBJECT

public:
    explicit LayoutPicture(LayoutImage layout, QWidget *parent = nullptr);

    [[nodiscard]] const LayoutImage &layout() const { return _layout; }
    [[nodiscard]] bool hasPicture() const { return !_pixmap.isNull(); }
    [[nodiscard]] bool isLoaded() const { return _loaded; }

protected:
    // The picture fitted whole into target (scaled by zoom about the fitted centre, moved by
    // offset), or the placeholder over target.
    void paintPicture(QPainter &painter, const QRectF &target, double zoom = 1, QPointF offset = {}) const;
    [[nodiscard]] QRectF fittedRect(const QRectF &target) const;

private:
    QCoro::Task<> load();

    LayoutImage _layout;
    QPixmap _pixmap;
    bool _loaded = false;
};

// A small tile of a layout with its letter; selected ones have an accent border and a check.
// A tap runs the tap action, or opens the layout full screen.
class LayoutThumbnail final : public LayoutPicture
{
    Q_OBJECT

public:
    static constexpr double kAspectRatio = 1535.0 / 1961.0;

    LayoutThumbnail(LayoutImage layout, int height = 92, std::optional<double> aspectRatio = std::nullopt,
                    bool selected = false, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    [[nodiscard]] bool isSelected() const { return _selected; }
    void tap();

    [[nodiscard]] bool hasHeightForWidth() const override { return _aspectRatio.has_value(); }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int _height;
    std::optional<double> _aspectRatio;
    bool _selected;
    std::function<void()> _onTap;
};

// The picture of the full-screen viewer: pinch, wheel and drag zoom and pan between the fitted
// size and six times it; a tap without a drag is reported.
class LayoutZoomView final : public LayoutPicture
{
    Q_OBJECT

public:
    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 6;

    explicit LayoutZoomView(LayoutImage layout, QWidget *parent = nullptr);

    [[nodiscard]] double scale() const { return _scale; }
    // Zooms by factor about a point of the view, within the scale range.
    void zoomBy(double factor, QPointF about);

Q_SIGNALS:
    void tapped();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] QRectF pictureArea() const;
    void clampOffset();

    double _scale = 1;
    QPointF _offset;
    QPointF _pressAt;
    QPointF _lastAt;
    bool _pressed = false;
    bool _dragged = false;
};

// A layout over the whole window on black: zoomable picture, "Layout <letter>", a close button
// and, when selectable, "Use Layout <letter>".
class LayoutFullscreenView final : public QWidget
{
    Q_OBJECT

public:
    LayoutFullscreenView(LayoutImage layout, bool selectable, QWidget *window);
    ~LayoutFullscreenView() override;

    // Shows the viewer above everything in context's window: true when "Use Layout" was pressed,
    // none when it was closed any other way.
    static QCoro::Task<std::optional<bool>> open(QWidget *context, LayoutImage layout, bool selectable = false);
    // Shows the viewer without waiting; none without a window.
    static LayoutFullscreenView *present(QWidget *context, LayoutImage layout, bool selectable);

    // Runs once with the result, before open's caller resumes.
    std::function<void(std::optional<bool>)> onFinished;

    [[nodiscard]] LayoutZoomView *zoomView() const { return _zoom; }
    [[nodiscard]] QToolButton *closeButton() const { return _close; }
    [[nodiscard]] QPushButton *useButton() const { return _use; }
    void finish(std::optional<bool> result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<SharedRun<std::optional<bool>>> _result;
    bool _finished = false;
    LayoutZoomView *_zoom;
    QToolButton *_close;
    QPushButton *_use = nullptr;
};

// A sheet at the foot of the window: a thumbnail per layout and "Draw random". A preview
// confirmed with "Use Layout" closes the sheet with that layout's base image.
class LayoutPickSheet final : public QWidget
{
    Q_OBJECT

public:
    LayoutPickSheet(QList<LayoutImage> layouts, const QString &currentBaseImage, std::function<void(bool)> onChosen,
                    const QString &title, QWidget *window);
    ~LayoutPickSheet() override;

    // The chosen base image, or none when the sheet was dismissed; none at once for no layouts.
    // onChosen is told, just before the sheet closes with a choice, whether it was drawn at random.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, QList<LayoutImage> layouts,
                                                    QString currentBaseImage = {},
                                                    std::function<void(bool)> onChosen = {},
                                                    QString title = QStringLiteral("Choose Layout"));

    [[nodiscard]] QList<LayoutThumbnail *> thumbnails() const { return _thumbnails; }
    [[nodiscard]] QPushButton *drawButton() const { return _draw; }
    [[nodiscard]] QWidget *panel() const { return _panel; }
    void dismiss();
    // Previews the layout at index with "Use Layout"; a confirmation chooses it.
    void preview(qsizetype index, bool random);
    void drawRandom();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Hides the sheet and answers its caller; the first call counts.
    void closeWith(std::optional<QString> baseImage);
    void place();

    QList<LayoutImage> _layouts;
    std::function<void(bool)> _onChosen;
    std::shared_ptr<SharedRun<std::optional<QString>>> _result;
    bool _finished = false;
    QWidget *_panel;
    QList<LayoutThumbnail *> _thumbnails;
    QPushButton *_draw;
};

} // namespace kestrine
