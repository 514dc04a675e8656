/*
 * Paints a blurred drop shadow for a rounded card without blurring at the card's size.
 * renderNinePatch draws the smallest rounded rectangle that still has whole corners, blurs its
 * alpha with a separable Gaussian, and tints it with the shadow colour. ninePatch keeps one such
 * picture per look in a static cache. CardShadow::paint then stretches the picture's one-pixel
 * middle row and column to the card's size and draws only the eight outer pieces.
 */
#include "editor/ui/selection_card_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrine {
namespace {

// How far the blur reaches beyond the shape: the blur radius taken as twice the kernel's sigma.
int reach(int blur)
{
    // Negative blurs count as none. For example, a blur of 6 reaches 12 pixels and a blur of 0
    // reaches 0.
    return std::max(0, blur) * 2;
}

std::vector<float> gaussianKernel(int blur)
{
    // The kernel spans reach(blur) samples on each side of the centre, so it has 2 * half + 1
    // taps.
    const int half = reach(blur);
    // The usual mapping of a blur radius to a Gaussian's sigma.
    const double sigma = blur * 0.57735 + 0.5;
    std::vector<float> kernel(std::size_t(2 * half + 1));
    double sum = 0;
    for (int i = -half; i <= half; ++i) {
        // The weights are normalised below, so the Gaussian's constant factor is left out.
        const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[std::size_t(i + half)] = float(weight);
        sum += weight;
    }
    // Dividing by the sum makes the taps add up to 1, so a fully covered area stays at alpha 1.
    // With blur 0 there is a single tap of 1, which leaves the mask unchanged.
    for (float &weight : kernel)
        weight = float(weight / sum);
    return kernel;
}

// Blurs the alpha of a square coverage mask in place, one pass per axis.
void blurAlpha(std::vector<float> &alpha, int side, int blur)
{
    const std::vector<float> kernel = gaussianKernel(blur);
    const int half = int(kernel.size() / 2);
    std::vector<float> pass(alpha.size());
    // Axis 0 blurs along rows and axis 1 along columns. Two 1-D passes give the same result as one
    // 2-D Gaussian at far less cost.
    for (int axis = 0; axis < 2; ++axis) {
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                float sum = 0;
                for (int k = -half; k <= half; ++k) {
                    const int sx = axis == 0 ? x + k : x;
                    const int sy = axis == 0 ? y : y + k;
                    // Samples outside the square count as transparent, so the edges of the mask
                    // fade towards zero.
                    if (sx >= 0 && sx < side && sy >= 0 && sy < side)
                        sum += alpha[std::size_t(sy * side + sx)] * kernel[std::size_t(k + half)];
                }
                pass[std::size_t(y * side + x)] = sum;
            }
        }
        // After the swap, alpha holds this pass's result and is the input to the next pass. The
        // old buffer is reused as scratch space because every entry of it is overwritten.
        alpha.swap(pass);
    }
}

// The shadow of a card of the smallest size that still has its whole corners, blurred, with a
// one-pixel middle that stretches.
QPixmap renderNinePatch(const CardShadow &shadow)
{
    // For example, radius 8 and blur 4 give a reach of 8, a border of 16 and a side of 33. Pixel
    // column and row 16 are the middle that paint stretches.
    const int border = shadow.radius + reach(shadow.blur);
    const int side = 2 * border + 1;
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // The shape is inset by the blur's reach, so the blur can spread into that margin without
        // being cut off by the image edge.
        const int inset = reach(shadow.blur);
        painter.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), shadow.radius,
                                shadow.radius);
    }
    std::vector<float> alpha(std::size_t(side * side));
    for (int y = 0; y < side; ++y) {
        // The brush is black on a transparent image, so each pixel's alpha is its antialiased
        // coverage.
        const auto *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < side; ++x)
            alpha[std::size_t(y * side + x)] = float(qAlpha(line[x])) / 255.0f;
    }
    blurAlpha(alpha, side, shadow.blur);
    QImage result(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Rounding in the float sums can push coverage slightly past 1; clamping keeps the
            // alpha in range.
            const float coverage = std::clamp(alpha[std::size_t(y * side + x)], 0.0f, 1.0f);
            // The result is non-premultiplied ARGB32, so the colour channels stay constant and
            // only the alpha carries the scaled coverage.
            line[x] = qRgba(shadow.color.red(), shadow.color.green(), shadow.color.blue(),
                            int(std::lround(coverage * shadow.color.alpha())));
        }
    }
    return QPixmap::fromImage(result);
}

const QPixmap &ninePatch(const CardShadow &shadow)
{
    struct Rendered
    {
        QRgb color;
        int offsetY;
        int blur;
        int radius;
        QPixmap pixmap;
    };
    // A handful of looks at most: one per card style and theme.
    static std::vector<Rendered> cache;
    // Looks are told apart by colour, including its alpha, and by offset, blur and radius. The
    // cache is never trimmed, so each new combination adds one picture for the life of the
    // process.
    const QRgb color = shadow.color.rgba();
    for (const Rendered &rendered : cache) {
        if (rendered.color == color && rendered.offsetY == shadow.offsetY && rendered.blur == shadow.blur
            && rendered.radius == shadow.radius)
            return rendered.pixmap;
    }
    cache.push_back({color, shadow.offsetY, shadow.blur, shadow.radius, renderNinePatch(shadow)});
    return cache.back().pixmap;
}

} // namespace

void CardShadow::paint(QPainter &painter, const QRectF &card) const
{
    // A fully transparent colour would draw nothing, so the rendering and drawing are skipped.
    if (color.alpha() == 0)
        return;
    const int spread = reach(blur);
    const int border = radius + spread;
    // The shadow sits under the card, shifted down by offsetY and grown by the blur's reach on
    // every side. For a 100×50 card with radius 8 and blur 4, the target is 116×66, the border is
    // 16 and the middle is 84×34.
    const QRect target =
        card.toAlignedRect().translated(0, offsetY).adjusted(-spread, -spread, spread, spread);
    const QPixmap &patch = ninePatch(*this);
    const int middleWidth = target.width() - 2 * border;
    const int middleHeight = target.height() - 2 * border;
    // A target smaller than two borders has no room for whole corners, so no shadow is drawn.
    if (middleWidth < 0 || middleHeight < 0)
        return;
    const int left = target.left();
    const int top = target.top();
    const int right = left + border + middleWidth;
    const int bottom = top + border + middleHeight;
    // The far corners and edges start just past the single stretchable pixel at index border.
    const int far = border + 1;
    // The eight pieces around the middle, which the card covers.
    painter.drawPixmap(QRect(left, top, border, border), patch, QRect(0, 0, border, border));
    painter.drawPixmap(QRect(left + border, top, middleWidth, border), patch, QRect(border, 0, 1, border));
    painter.drawPixmap(QRect(right, top, border, border), patch, QRect(far, 0, border, border));
    painter.drawPixmap(QRect(left, top + border, border, middleHeight), patch, QRect(0, border, border, 1));
    painter.drawPixmap(QRect(right, top + border, border, middleHeight), patch, QRect(far, border, border, 1));
    painter.drawPixmap(QRect(left, bottom, border, border), patch, QRect(0, far, border, border));
    painter.drawPixmap(QRect(left + border, bottom, middleWidth, border), patch, QRect(border, far, 1, border));
    painter.drawPixmap(QRect(right, bottom, border, border), patch, QRect(far, far, border, border));
}

} // namespace kestrine
