/*
 * Builds the shared pieces of share cards: the word mark, the card width, a PNG capture of a
 * widget, clipboard copies and a compact statistics table. Widgets are created with the caller's
 * parent, so Qt's parent ownership deletes them. captureBoundaryPng renders a widget off screen at
 * twice its size into PNG bytes, which shareOrCopyImage can place on the clipboard. Both copy
 * functions report the result with a snackbar. buildStatBlockTable turns the column weights into
 * integer stretch factors through columnFlexes and fills a grid with headers, rows and optional
 * keyword lines.
 */
#include "export/ui/shareable_export.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "uikit/app_colors.h"

#include <QBuffer>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace kestrine::ShareableExport {

namespace {

QLabel *cell(const QString &text, const QString &style, QWidget *parent)
{
    // Plain text keeps any markup in roster data from being interpreted, and the caller's style
    // sheet supplies colour, size and any row shading.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(2, 2, 2, 2);
    label->setStyleSheet(style);
    return label;
}

void copied(const QString &message)
{
    // The default bar style is used here, while copyFailed sets the error style.
    MessageBar bar;
    bar.title = QStringLiteral("Copied");
    bar.message = message;
    AppSnackbar::present(bar);
}

void copyFailed(const QString &message)
{
    MessageBar bar;
    bar.style = MessageBar::Style::Error;
    bar.title = QStringLiteral("Share Failed");
    bar.message = message;
    AppSnackbar::present(bar);
}

} // namespace

QWidget *buildKestrineLogo(QWidget *parent)
{
    auto *logo = new QLabel(QStringLiteral("KESTRINE"), parent);
    logo->setObjectName(QStringLiteral("kestrineLogo"));
    logo->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(28);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    logo->setFont(font);
    logo->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::accentColor().name()));
    // The shadow effect is parented to the logo and is deleted with it.
    auto *shadow = new QGraphicsDropShadowEffect(logo);
    shadow->setColor(AppColors::shadowColor());
    shadow->setOffset(1, 2);
    shadow->setBlurRadius(4);
    logo->setGraphicsEffect(shadow);
    return logo;
}

int shareCardWidth(int windowWidth)
{
    // For example, a 300-wide window gives 276, and any window 424 or wider gives 400.
    return std::min(windowWidth - 24, 400);
}

ShareCardConstraints shareCardConstraints(const QWidget *context)
{
    // With no context, or a context with no window, the width falls back to 424, which gives a
    // 400-wide card.
    const QWidget *window = context ? context->window() : nullptr;
    const int width = shareCardWidth(window ? window->width() : 424);
    // Minimum and maximum are equal, so applyTo fixes the card's width.
    return {width, width};
}

QByteArray captureBoundaryPng(QWidget *boundary)
{
    try {
        // A hidden or zero-sized widget returns empty bytes, which callers treat as a failed
        // capture.
        if (!boundary || !boundary->isVisible() || boundary->size().isEmpty()) {
            LoggingService::debug([] { return QStringLiteral("captureBoundaryPng: boundary context is null"); });
            return {};
        }
        // A 200×100 widget becomes a 400×200 image. The pixel ratio of 2.0 lets render() paint in
        // logical coordinates while filling every pixel.
        QImage image(boundary->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        // The transparent fill keeps areas the widget does not paint clear in the PNG.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            boundary->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed encode or empty output also returns empty bytes rather than a partial PNG.
        if (!image.save(&buffer, "PNG") || png.isEmpty()) {
            LoggingService::debug([] { return QStringLiteral("captureBoundaryPng: byteData is null"); });
            return {};
        }
        return png;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("captureBoundaryPng failed: ") + errorText(error));
        return {};
    }
}

void shareOrCopyImage(const QByteArray &pngBytes)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Empty bytes, as returned by a failed capture, show the failure bar instead of clearing the
    // clipboard.
    if (!clipboard || pngBytes.isEmpty()) {
        LoggingService::error(QStringLiteral("shareOrCopyImage failed: no clipboard or image"));
        copyFailed(QStringLiteral("Failed to share or copy the image."));
        return;
    }
    // QClipboard::setMimeData takes ownership of the data, so it is allocated with new and never
    // deleted here.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pngBytes);
    clipboard->setMimeData(data);
    copied(QStringLiteral("Image copied to clipboard"));
}

void shareOrCopyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        LoggingService::error(QStringLiteral("shareOrCopyText failed: no clipboard"));
        copyFailed(QStringLiteral("Failed to share or copy the text."));
        return;
    }
    // The text is copied as UTF-8 under text/plain, and an empty text is copied like any other.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), text.toUtf8());
    clipboard->setMimeData(data);
    copied(QStringLiteral("Text copied to clipboard"));
}

std::vector<int> columnFlexes(const std::vector<double> &weights)
{
    std::vector<int> out;
    for (double weight : weights)
        out.push_back(int(std::lround(weight * 10)));
    return out;
}

QWidget *buildStatBlockTable(const std::vector<double> &weights, const QString &accentColour, const QStringList &headers,
                             const std::vector<StatBlockRow> &rows, QWidget *parent)
{
    auto *table = new QWidget(parent);
    table->setObjectName(QStringLiteral("statBlockTable"));
    // With zero margins and spacing, the cells' own 2-pixel margins provide all the padding.
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const std::vector<int> flex = columnFlexes(weights);
    // Only the weights set stretch; a header or cell beyond the weights still gets a grid column,
    // but with no stretch.
    for (std::size_t i = 0; i < flex.size(); ++i)
        grid->setColumnStretch(int(i), flex[i]);
    const QString headerStyle = QStringLiteral("color: %1; font-size: 11px; font-weight: 700;").arg(accentColour);
    for (int i = 0; i < headers.size(); ++i)
        grid->addWidget(cell(headers[i], headerStyle, table), 0, i);
    const QString bodyStyle = QStringLiteral("color: %1; font-size: 10px;").arg(AppColors::primaryText().name());
    QColor shade = AppColors::primaryText();
    shade.setAlphaF(0.04);
    // Grid row 0 holds the headers. Line advances separately from r because a keyword line adds a
    // grid row.
    int line = 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The second, fourth and later even-numbered rows are shaded with the primary text colour
        // at 4% alpha.
        const bool shaded = r % 2 == 1;
        const QString background = shaded ? QStringLiteral(" background: %1;").arg(shade.name(QColor::HexArgb)) : QString();
        for (int i = 0; i < rows[r].cells.size(); ++i)
            grid->addWidget(cell(rows[r].cells[i], bodyStyle + background, table), line, i);
        ++line;
        if (!rows[r].keywords.isEmpty()) {
            auto *keywords = cell(rows[r].keywords,
                                  QStringLiteral("color: %1; font-size: 8px;%2")
                                      .arg(AppColors::secondaryText().name(), background),
                                  table);
            // The keyword line carries its row's background, so a shaded row stays shaded across
            // both lines.
            keywords->setContentsMargins(2, 0, 0, 3);
            // The keyword line spans one column per weight, so 5 weights give a span of 5.
            grid->addWidget(keywords, line, 0, 1, int(flex.size()));
            ++line;
        }
    }
    return table;
}

} // namespace kestrine::ShareableExport

namespace kestrine {

void ShareCardConstraints::applyTo(QWidget *card) const
{
    // Equal minimum and maximum values fix the width and leave the height free.
    card->setMinimumWidth(minWidth);
    card->setMaximumWidth(maxWidth);
}

} // namespace kestrine
