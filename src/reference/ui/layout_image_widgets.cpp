/*
 * Loads a layout's picture and shows it in four widget roles: a tile, a zoomable view, a
 * full-window viewer and a pick sheet at the foot of the window. LayoutPicture reads the picture's
 * local file from LayoutImageService in a background coroutine. It paints the picture fitted
 * whole, or a map-glyph placeholder. LayoutThumbnail and LayoutZoomView both paint through
 * LayoutPicture. The thumbnail is a tappable tile, and the zoom view adds pinch, wheel and drag
 * zoom and pan. LayoutFullscreenView and LayoutPickSheet cover their parent window, follow its
 * resizes through an event filter, and finish once. Each answers its awaiting caller through a
 * shared SharedRun result and then deletes itself later.
 */
#include "reference/ui/layout_image_widgets.h"

#include "reference/layout_image_service.h"
#include "reference/shared_run.h"
#include "reference/ui/styled_text_view.h"

#include "foundation/background_task.h"
#include "foundation/services.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"

#include <QGestureEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// Uses the ARGB hex form so a colour's alpha survives inside a style sheet.
QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// An outlined folded map, the placeholder's glyph.
void paintMapGlyph(QPainter &painter, const QPointF &centre, double size, const QColor &color)
{
    // The outline is 0.8 by 0.7 of size, with top and bottom edges zigzagging by 10% of the height
    // so the panels look folded. The two inner lines mark the folds at thirds. For size 28 the
    // glyph is 22.4 by 19.6 with a 2px pen.
    const double w = size * 0.8;
    const double h = size * 0.7;
    const QPointF origin = centre - QPointF(w / 2, h / 2);
    QPainterPath path;
    path.moveTo(origin + QPointF(0, h * 0.1));
    path.lineTo(origin + QPointF(w / 3, 0));
    path.lineTo(origin + QPointF(2 * w / 3, h * 0.1));
    path.lineTo(origin + QPointF(w, 0));
    path.lineTo(origin + QPointF(w, h * 0.9));
    path.lineTo(origin + QPointF(2 * w / 3, h));
    path.lineTo(origin + QPointF(w / 3, h * 0.9));
    path.lineTo(origin + QPointF(0, h));
    path.closeSubpath();
    path.moveTo(origin + QPointF(w / 3, 0));
    path.lineTo(origin + QPointF(w / 3, h * 0.9));
    path.moveTo(origin + QPointF(2 * w / 3, h * 0.1));
    path.lineTo(origin + QPointF(2 * w / 3, h));
    // Saved and restored so the anti-aliasing, pen and brush do not leak into the caller's later
    // painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, std::max(1.5, size / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void paintCheck(QPainter &painter, const QRectF &box, const QColor &color)
{
    // The tick points are fractions of the box width on both axes, so the box is taken as square.
    // The pen grows with it: an 18px box gets a 2px pen. Pen and brush are left changed for the
    // caller.
    const double s = box.width();
    QPainterPath tick;
    tick.moveTo(box.topLeft() + QPointF(s * 0.27, s * 0.52));
    tick.lineTo(box.topLeft() + QPointF(s * 0.43, s * 0.68));
    tick.lineTo(box.topLeft() + QPointF(s * 0.74, s * 0.35));
    painter.setPen(QPen(color, std::max(1.5, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

QIcon drawnIcon(const std::function<void(QPainter &, const QRectF &)> &draw, int size = 20)
{
    // Draws at twice the logical size and marks the pixmap with ratio 2, so a 20-point icon is 40
    // pixels across and stays sharp on dense screens. The draw callback works in those pixel
    // coordinates.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QRectF(0, 0, size * 2, size * 2));
    }
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QIcon checkIcon(const QColor &color)
{
    return drawnIcon([color](QPainter &painter, const QRectF &box) { paintCheck(painter, box, color); });
}

QIcon diceIcon(const QColor &color)
{
    return drawnIcon([color](QPainter &painter, const QRectF &box) {
        // On the default 40px canvas the face is 30px square and each pip has a 3px radius. The
        // three pips run diagonally: one at the centre and two at 27% in from opposite corners.
        const QRectF face = box.adjusted(5, 5, -5, -5);
        painter.setPen(QPen(color, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(face, 6, 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double r = face.width() / 10;
        for (const QPointF &at : {face.center(), face.topLeft() + QPointF(face.width() * 0.27, face.height() * 0.27),
                                  face.bottomRight() - QPointF(face.width() * 0.27, face.height() * 0.27)})
            painter.drawEllipse(at, r, r);
    });
}

// The viewer of a thumbnail without a tap action: nothing to choose.
QCoro::Task<> openFullScreen(QWidget *context, LayoutImage layout)
{
    // Opens without "Use Layout", so there is no result worth keeping.
    co_await LayoutFullscreenView::open(context, std::move(layout));
}

// The widget that overlays cover: the context's window.
QWidget *windowOf(QWidget *context)
{
    // A null context yields null, which makes present and show give up without showing anything.
    return context ? context->window() : nullptr;
}

} // namespace

// --- LayoutPicture ---------------------------------------------------------------------------

LayoutPicture::LayoutPicture(LayoutImage layout, QWidget *parent)
    : QWidget(parent)
    , _layout(std::move(layout))
{
    // Loading starts at once. The widget paints the placeholder until load calls update.
    startInBackground(load(), QStringLiteral("LayoutPicture"));
}

QCoro::Task<> LayoutPicture::load()
{
    // The widget may be destroyed while localFileFor is awaited, so members are touched only after
    // this guard shows it still exists.
    QPointer<LayoutPicture> self(this);
    auto *service = Services::tryFind<LayoutImageService>();
    std::optional<QString> file;
    if (service)
        file = co_await service->localFileFor(_layout);
    if (!self)
        co_return;
    // Without a service, a file or a readable image, _pixmap stays null and the placeholder
    // remains. _loaded is set either way, so it means the attempt ended, not that it worked.
    if (file) {
        QImageReader reader(*file);
        const QImage image = reader.read();
        if (!image.isNull())
            _pixmap = QPixmap::fromImage(image);
    }
    _loaded = true;
    update();
}

QRectF LayoutPicture::fittedRect(const QRectF &target) const
{
    // The picture keeps its aspect ratio and is centred. A 1535×1961 picture in a 200×200 target
    // becomes about 156.6×200, starting about 21.7px in from the left.
    if (_pixmap.isNull() || target.isEmpty())
        return target;
    const QSizeF size = QSizeF(_pixmap.size()).scaled(target.size(), Qt::KeepAspectRatio);
    return QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void LayoutPicture::paintPicture(QPainter &painter, const QRectF &target, double zoom, QPointF offset) const
{
    // The glyph is always 28px whatever the target size, drawn at half the secondary text's alpha.
    if (_pixmap.isNull()) {
        painter.fillRect(target, AppColors::secondaryBackground());
        QColor glyph = AppColors::secondaryText();
        glyph.setAlphaF(glyph.alphaF() * 0.5);
        paintMapGlyph(painter, target.center(), 28, glyph);
        return;
    }
    const QRectF fitted = fittedRect(target);
    // The zoom grows the fitted rect about its own centre before the offset moves it. Zoom 2 turns
    // 156.6×200 into 313.1×400 around the same centre.
    const QSizeF size = fitted.size() * zoom;
    const QRectF shown(fitted.center() - QPointF(size.width() / 2, size.height() / 2) + offset, size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole pixmap is drawn even when it overflows the target. Callers clip it: the thumbnail
    // to its rounded outline, the zoom view to its picture area.
    painter.drawPixmap(shown, _pixmap, QRectF(_pixmap.rect()));
}

// --- LayoutThumbnail -------------------------------------------------------------------------

LayoutThumbnail::LayoutThumbnail(LayoutImage layout, int height, std::optional<double> aspectRatio, bool selected,
                                 std::function<void()> onTap, QWidget *parent)
    : LayoutPicture(std::move(layout), parent)
    , _height(height)
    , _aspectRatio(aspectRatio)
    , _selected(selected)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("layoutThumbnail"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Layout ") + this->layout().letter);
    // With an aspect ratio, height follows width through heightForWidth. Without one, the height
    // is pinned to _height.
    QSizePolicy policy(QSizePolicy::Preferred, _aspectRatio ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(_aspectRatio.has_value());
    setSizePolicy(policy);
    if (!_aspectRatio)
        setFixedHeight(_height);
}

int LayoutThumbnail::heightForWidth(int width) const
{
    // For example, aspect 0.78 at width 156 gives height 200.
    return _aspectRatio ? int(std::lround(width / *_aspectRatio)) : _height;
}

QSize LayoutThumbnail::sizeHint() const
{
    // The width always comes from _height and kAspectRatio: 92 gives 72. With an aspect ratio, the
    // hinted height is then derived from that width rather than taken from _height.
    const int width = int(std::lround(_height * kAspectRatio));
    return {width, _aspectRatio ? heightForWidth(width) : _height};
}

QSize LayoutThumbnail::minimumSizeHint() const
{
    return {40, _aspectRatio ? heightForWidth(40) : _height};
}

void LayoutThumbnail::tap()
{
    // A tap action replaces the default full-screen viewer entirely.
    if (_onTap) {
        _onTap();
        return;
    }
    // The viewer runs as a background task, so tap returns before the viewer is closed.
    startInBackground(openFullScreen(this, layout()), QStringLiteral("LayoutThumbnail"));
}

void LayoutThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the anti-aliased rounded clip and fill inside the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 8, 8);
    painter.save();
    // The clip rounds the picture's corners. restore drops it before the badge and border, which
    // sit on top.
    painter.setClipPath(outline);
    painter.fillRect(box, AppColors::secondaryBackground());
    paintPicture(painter, box);
    painter.restore();

    const QRectF badge(4, 4, 22, 22);
    painter.setPen(Qt::NoPen);
    // The badge is black at 153 of 255 alpha, about 60%.
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(badge, 5, 5);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, layout().letter);

    if (_selected) {
        // The check circle is 18px across, 4px in from the top-right corner.
        const QRectF check(width() - 4 - 18, 4, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::accentColor());
        painter.drawEllipse(check);
        paintCheck(painter, check, Qt::white);
    }
    painter.setBrush(Qt::NoBrush);
    const double border = _selected ? 2 : 1;
    painter.setPen(QPen(_selected ? AppColors::accentColor() : AppColors::cardBorder(), border));
    // A pen is centred on its path, so insetting by half the width keeps the whole border inside
    // the widget. A selected border is 2px wide and inset by 1px.
    const double inset = border / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
}

void LayoutThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the tile taps it, so pressing and sliding off cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        tap();
        return;
    }
    LayoutPicture::mouseReleaseEvent(event);
}

void LayoutThumbnail::keyPressEvent(QKeyEvent *event)
{
    // StrongFocus lets the tile take keyboard focus, so Return, Enter and Space tap it like a
    // click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        tap();
        return;
    }
    LayoutPicture::keyPressEvent(event);
}

// --- LayoutZoomView --------------------------------------------------------------------------

LayoutZoomView::LayoutZoomView(LayoutImage layout, QWidget *parent)
    : LayoutPicture(std::move(layout), parent)
{
    setObjectName(QStringLiteral("layoutZoomView"));
    // Touch events must be accepted and the pinch grabbed for QGestureEvent to reach event().
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
}

QRectF LayoutZoomView::pictureArea() const
{
    // The picture is fitted into the widget minus an 8px margin on every side.
    return QRectF(rect()).adjusted(8, 8, -8, -8);
}

void LayoutZoomView::zoomBy(double factor, QPointF about)
{
    // Rejects factors that would flip or break the scale, such as a native zoom value of -1 or
    // less, which gives 1 + value ≤ 0.
    if (!std::isfinite(factor) || factor <= 0)
        return;
    // At a limit the clamp returns the current scale, so nothing changes and nothing repaints.
    const double next = std::clamp(_scale * factor, kMinScale, kMaxScale);
    if (next == _scale)
        return;
    // Keep the picture point under `about` where it is.
    const QPointF centre = pictureArea().center() + _offset;
    const double ratio = next / _scale;
    // A point at distance d from the picture centre moves to d·ratio, so the offset shifts by
    // (centre − about)(ratio − 1). Zooming 1→2 about a point 50px right of centre moves the offset
    // by −50. The point, now 100px from the new centre, stays put.
    _offset += (centre - about) * (ratio - 1);
    _scale = next;
    // Clamping comes after the anchor shift, so near an edge the point under the cursor can slide
    // a little.
    clampOffset();
    update();
}

void LayoutZoomView::clampOffset()
{
    const QRectF fitted = fittedRect(pictureArea());
    // The picture may move by half its overflow on each axis, and not at all when it fits. Fitted
    // width 300 at scale 2 in a 400px area gives maxX = (600 − 400) / 2 = 100.
    const double maxX = std::max(0.0, (fitted.width() * _scale - pictureArea().width()) / 2);
    const double maxY = std::max(0.0, (fitted.height() * _scale - pictureArea().height()) / 2);
    _offset.setX(std::clamp(_offset.x(), -maxX, maxX));
    _offset.setY(std::clamp(_offset.y(), -maxY, maxY));
}

bool LayoutZoomView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        // gesture() yields null when this event carries no pinch, which leaves the event to the
        // base class.
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The native zoom value is a delta, so 0.1 becomes a 1.1× zoom.
            zoomBy(1 + gesture->value(), gesture->position());
            return true;
        }
    }
    return LayoutPicture::event(event);
}

void LayoutZoomView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The clip keeps a zoomed picture out of the 8px margin.
    painter.setClipRect(pictureArea());
    paintPicture(painter, pictureArea(), _scale, _offset);
}

void LayoutZoomView::wheelEvent(QWheelEvent *event)
{
    // A standard wheel notch is 120 units. One notch up zooms 1.25×, one down 0.8×, and the
    // fractional deltas of smooth scrolling give fractional powers.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.25, steps), event->position());
    // Accepted even when there is no vertical delta, so the wheel never scrolls an enclosing
    // widget.
    event->accept();
}

void LayoutZoomView::mousePressEvent(QMouseEvent *event)
{
    // Presses of other buttons leave the press state as it was.
    if (event->button() != Qt::LeftButton)
        return;
    _pressed = true;
    _dragged = false;
    _pressAt = _lastAt = event->position();
    event->accept();
}

void LayoutZoomView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    // A move of more than 6px (Manhattan distance) from the press marks a drag. It stays marked
    // until the next press, so no tap is emitted for that press.
    if ((event->position() - _pressAt).manhattanLength() > 6)
        _dragged = true;
    // Panning happens only when zoomed in. At the fitted scale the clamp would allow no movement
    // anyway.
    if (_dragged && _scale > kMinScale) {
        _offset += event->position() - _lastAt;
        clampOffset();
        update();
    }
    _lastAt = event->position();
}

void LayoutZoomView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    event->accept();
    // The full-screen viewer uses this tap to close.
    if (!_dragged)
        Q_EMIT tapped();
}

// --- LayoutFullscreenView --------------------------------------------------------------------

LayoutFullscreenView::LayoutFullscreenView(LayoutImage layout, bool selectable, QWidget *window)
    : QWidget(window)
    , _result(std::make_shared<SharedRun<std::optional<bool>>>())
{
    setObjectName(QStringLiteral("layoutFullscreenView"));
    setFocusPolicy(Qt::StrongFocus);
    // The letter is copied now because layout is moved into the zoom view below.
    const QString letter = layout.letter;
    // Every child goes into the same grid cell, so they stack: the zoom view fills the cell and
    // the bars sit over it, aligned top or bottom.
    auto *stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    _zoom = new LayoutZoomView(std::move(layout), this);
    stack->addWidget(_zoom, 0, 0);
    // Tapping the picture closes with no result, like the close button.
    connect(_zoom, &LayoutZoomView::tapped, this, [this] { finish(std::nullopt); });

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(16, 12, 8, 0);
    QLabel *title = plainLabel(QStringLiteral("Layout ") + letter, TextLook{16, Qt::white, QFont::DemiBold}, top, false);
    title->setObjectName(QStringLiteral("layoutTitle"));
    topLayout->addWidget(title);
    topLayout->addStretch(1);
    _close = new QToolButton(top);
    _close->setObjectName(QStringLiteral("layoutClose"));
    _close->setIcon(appIcon(AppIcon::close, Qt::white));
    _close->setIconSize(QSize(24, 24));
    _close->setAutoRaise(true);
    _close->setToolTip(tr("Close"));
    connect(_close, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    topLayout->addWidget(_close);
    // Without a fixed height the top-aligned bar could grow over the picture and take its presses
    // and drags.
    top->setFixedHeight(top->sizeHint().height());
    stack->addWidget(top, 0, 0, Qt::AlignTop);
    // Raised because widgets sharing a cell stack in creation order, and the bar must paint and
    // take clicks above the zoom view.
    top->raise();

    if (selectable) {
        _use = new QPushButton(checkIcon(AppColors::onPrimaryAction()), QStringLiteral("Use Layout ") + letter, this);
        _use->setObjectName(QStringLiteral("useLayout"));
        _use->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px;"
                                           " padding: 10px 20px; font-weight: 600; }")
                                .arg(css(AppColors::primaryAction()), css(AppColors::onPrimaryAction())));
        // Only this button finishes with true.
        connect(_use, &QPushButton::clicked, this, [this] { finish(true); });
        auto *bottom = new QWidget(this);
        auto *bottomLayout = new QHBoxLayout(bottom);
        bottomLayout->setContentsMargins(0, 0, 0, 24);
        bottomLayout->addWidget(_use, 0, Qt::AlignHCenter);
        bottom->setFixedHeight(bottom->sizeHint().height());
        stack->addWidget(bottom, 0, 0, Qt::AlignBottom);
        bottom->raise();
    }
    // The filter follows window resizes, and the first geometry covers the whole window.
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
}

LayoutFullscreenView::~LayoutFullscreenView()
{
    // If the view is destroyed without finishing, for instance with its window, an awaiting open
    // still resumes with none.
    if (!_finished)
        _result->finish(std::nullopt, nullptr);
}

LayoutFullscreenView *LayoutFullscreenView::present(QWidget *context, LayoutImage layout, bool selectable)
{
    QWidget *window = windowOf(context);
    if (!window)
        return nullptr;
    auto *view = new LayoutFullscreenView(std::move(layout), selectable, window);
    view->QWidget::show();
    view->raise();
    view->setFocus();
    return view;
}

QCoro::Task<std::optional<bool>> LayoutFullscreenView::open(QWidget *context, LayoutImage layout, bool selectable)
{
    LayoutFullscreenView *view = present(context, std::move(layout), selectable);
    if (!view)
        co_return std::nullopt;
    // Copied before awaiting because finish deletes the view later, and this copy keeps the result
    // alive for the read.
    std::shared_ptr<SharedRun<std::optional<bool>>> result = view->_result;
    const std::optional<bool> value = co_await result->wait();
    co_return value;
}

void LayoutFullscreenView::finish(std::optional<bool> result)
{
    // Only the first call counts, so close, Escape, a tap and "Use Layout" cannot answer twice.
    if (_finished)
        return;
    _finished = true;
    hide();
    // Deletion is deferred, because finish is often reached from a signal of one of the view's own
    // children.
    deleteLater();
    // onFinished runs before the shared result is finished, so it always precedes the resumption
    // of open's caller.
    if (onFinished)
        onFinished(result);
    _result->finish(result, nullptr);
}

bool LayoutFullscreenView::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the parent window matter; other watched objects pass through.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LayoutFullscreenView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void LayoutFullscreenView::paintEvent(QPaintEvent *)
{
    // Opaque black hides everything in the window beneath the viewer.
    QPainter(this).fillRect(rect(), Qt::black);
}

// --- LayoutPickSheet -------------------------------------------------------------------------

LayoutPickSheet::LayoutPickSheet(QList<LayoutImage> layouts, const QString &currentBaseImage,
                                 std::function<void(bool)> onChosen, const QString &title, QWidget *window)
    : QWidget(window)
    , _layouts(std::move(layouts))
    , _onChosen(std::move(onChosen))
    , _result(std::make_shared<SharedRun<std::optional<QString>>>())
{
    setObjectName(QStringLiteral("layoutPickSheet"));
    setFocusPolicy(Qt::StrongFocus);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("layoutPickPanel"));
    // A plain QWidget paints its style-sheet background only with this attribute.
    _panel->setAttribute(Qt::WA_StyledBackground);
    _panel->setStyleSheet(QStringLiteral("#layoutPickPanel { background: %1; border-top-left-radius: 16px;"
                                         " border-top-right-radius: 16px; }")
                              .arg(css(AppColors::modalBackground())));
    auto *column = new QVBoxLayout(_panel);
    column->setContentsMargins(16, 10, 16, 16);
    column->setSpacing(0);
    auto *handle = new QWidget(_panel);
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(css(AppColors::cardBorder())));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    QLabel *heading = plainLabel(title, TextLook{17, AppColors::primaryText(), QFont::DemiBold}, _panel);
    heading->setObjectName(QStringLiteral("layoutPickTitle"));
    column->addWidget(heading);
    column->addSpacing(2);
    column->addWidget(plainLabel(QStringLiteral("Tap a layout to preview and pick it, or draw at random."),
                                 TextLook{13, AppColors::secondaryText()}, _panel));
    column->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Every thumbnail is 92px high and marked selected when its base image matches the current
    // one. The tap action captures the index by value, so each previews its own layout.
    for (qsizetype i = 0; i < _layouts.size(); ++i) {
        const LayoutImage &layout = _layouts[i];
        auto *thumbnail = new LayoutThumbnail(layout, 92, std::nullopt, layout.baseImage == currentBaseImage,
                                              [this, i] { preview(i, false); }, _panel);
        _thumbnails.append(thumbnail);
        // Stretch 1 shares the row's width equally among the thumbnails.
        row->addWidget(thumbnail, 1);
    }
    column->addLayout(row);
    column->addSpacing(16);
    _draw = new QPushButton(diceIcon(AppColors::primaryText()), QStringLiteral("Draw random"), _panel);
    _draw->setObjectName(QStringLiteral("drawRandom"));
    _draw->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                        " border-radius: 18px; padding: 8px 16px; }")
                             .arg(css(AppColors::primaryText()), css(AppColors::cardBorder())));
    connect(_draw, &QPushButton::clicked, this, &LayoutPickSheet::drawRandom);
    column->addWidget(_draw);
    if (window)
        window->installEventFilter(this);
    // Sets the first geometry. Later window resizes reach place through the event filter.
    place();
}

LayoutPickSheet::~LayoutPickSheet()
{
    // A sheet destroyed without closing still answers its awaiting caller with none.
    if (!_finished)
        _result->finish(std::nullopt, nullptr);
}

QCoro::Task<std::optional<QString>> LayoutPickSheet::show(QWidget *context, QList<LayoutImage> layouts,
                                                          QString currentBaseImage, std::function<void(bool)> onChosen,
                                                          QString title)
{
    QWidget *window = windowOf(context);
    // Returns before building anything, so a sheet shown this way always has at least one layout.
    if (layouts.isEmpty() || !window)
        co_return std::nullopt;
    auto *sheet = new LayoutPickSheet(std::move(layouts), currentBaseImage, std::move(onChosen), title, window);
    // Copied before awaiting, since closeWith deletes the sheet later.
    std::shared_ptr<SharedRun<std::optional<QString>>> result = sheet->_result;
    // Qualified because the static show declared here hides QWidget's show.
    sheet->QWidget::show();
    sheet->raise();
    sheet->setFocus();
    const std::optional<QString> value = co_await result->wait();
    co_return value;
}

void LayoutPickSheet::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    // The panel is at most 720px wide, centred, and sits on the window's bottom edge at its hinted
    // height, capped at the window's. In a 1000×800 window with a 260px hint, it lies at x 140, y
    // 540, size 720×260.
    const int width = std::min(window->width(), 720);
    const int height = std::min(_panel->sizeHint().height(), window->height());
    _panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
}

void LayoutPickSheet::dismiss()
{
    closeWith(std::nullopt);
}

void LayoutPickSheet::closeWith(std::optional<QString> baseImage)
{
    if (_finished)
        return;
    _finished = true;
    hide();
    deleteLater();
    _result->finish(baseImage, nullptr);
}

void LayoutPickSheet::preview(qsizetype index, bool random)
{
    // Presenting from the sheet puts the viewer in the same window, above the sheet, with "Use
    // Layout". value() gives a default-constructed layout for an out-of-range index.
    LayoutFullscreenView *view = LayoutFullscreenView::present(this, _layouts.value(index), true);
    if (!view)
        return;
    // The viewer can outlive the sheet, so the callback holds only a guarded pointer.
    QPointer<LayoutPickSheet> self(this);
    const QString baseImage = _layouts.value(index).baseImage;
    view->onFinished = [self, baseImage, random](std::optional<bool> used) {
        // Only "Use Layout" chooses, and only while the sheet is still shown, so a preview
        // finishing after a dismissal is ignored.
        if (!self || !self->isVisible() || used != true)
            return;
        if (self->_onChosen)
            self->_onChosen(random);
        // Checked again because _onChosen is outside code run before closing.
        if (self)
            self->closeWith(baseImage);
    };
}

void LayoutPickSheet::drawRandom()
{
    // bounded(n) picks from 0 to n − 1 with equal odds. A random draw goes through the same
    // preview and confirmation as a tap.
    const auto index = qsizetype(QRandomGenerator::global()->bounded(quint32(_layouts.size())));
    preview(index, true);
}

bool LayoutPickSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void LayoutPickSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LayoutPickSheet::mousePressEvent(QMouseEvent *event)
{
    // A press on the dimmed area outside the panel dismisses the sheet. Presses inside go on as
    // usual.
    if (!_panel->geometry().contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LayoutPickSheet::paintEvent(QPaintEvent *)
{
    // The backdrop is black at 115 of 255 alpha, dimming the window behind the panel.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 115));
}

} // namespace kestrine
