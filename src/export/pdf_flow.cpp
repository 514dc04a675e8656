/*
 * Lays out a flowing PDF from pieces that each report their height for a given width and paint
 * themselves at a given position. renderPdf measures every piece of a block at the page's
 * paintable width, then walks the pieces top down and starts a new page when the next piece would
 * cross the bottom. A block marked keepTogether that fits on one page, but not in what is left of
 * the current one, moves whole to the next page. Fonts come from bundled resources through
 * PdfFonts::load, and PdfFonts::font builds sized faces from the loaded families. The layout calls
 * height before paint, and each piece derives the same geometry from the width in both calls.
 */
#include "export/pdf_flow.h"

#include "foundation/errors.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <numeric>

// The resource initialiser must be called outside any namespace.
static void initExportFonts()
{
    // Registers the export_fonts resource bundle so that the ":/assets/fonts/" paths opened in
    // PdfFonts::load resolve.
    Q_INIT_RESOURCE(export_fonts);
}

namespace kestrine {

namespace {

// Points: the writer paints at 72 dots per inch, one dot per point.
constexpr int kResolution = 72;
// Gap in points between a table cell's border and its text: the text box is narrowed by twice
// kCellPadX, and the row grows by twice kCellPadY.
constexpr double kCellPadX = 2;
constexpr double kCellPadY = 1;

// Adds the font file to the application font database and returns its first family name. A
// negative id (the file did not load) or an empty family list throws StateError, and the message
// drops the leading ":/" of the resource path.
QString loadFamily(const QString &resource)
{
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw StateError(QStringLiteral("Unable to load font asset: ") + resource.mid(2));
    return families.first();
}

// Measures word-wrapped text within a box 1e6 points tall, so the box never limits the height and
// the result is the full wrapped height at that width.
QRectF textBounds(const QFont &font, const QString &text, double width)
{
    const QFontMetricsF metrics(font);
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
}

// Wrapped text with fixed space above and below. Its height is above + wrapped height + below; the
// space below only moves the next piece down and is never painted.
class TextPiece final : public PdfPiece
{
public:
    TextPiece(QString text, QFont font, double above, double below)
        : _text(std::move(text)), _font(std::move(font)), _above(above), _below(below)
    {
    }
    double height(double width) const override
    {
        return _above + textBounds(_font, _text, width).height() + _below;
    }
    void paint(QPainter &painter, double x, double y, double width) const override
    {
        painter.setFont(_font);
        // The box is drawn 1e6 tall so that the text is never clipped; where the next piece starts
        // comes only from height().
        painter.drawText(QRectF(x, y + _above, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _text);
    }

private:
    QString _text;
    QFont _font;
    double _above;
    double _below;
};

// A vertical gap whose height does not depend on the width. It still counts in page breaking like
// any other piece, so it can push a new page.
class SpacePiece final : public PdfPiece
{
public:
    explicit SpacePiece(double h) : _h(h) {}
    double height(double) const override { return _h; }
    void paint(QPainter &, double, double, double) const override {}

private:
    double _h;
};

// A title on the left that wraps within the width the details leave free, and a single unwrapped
// line of details on the right.
class TitleRowPiece final : public PdfPiece
{
public:
    TitleRowPiece(QString title, QFont titleFont, QString details, QFont detailsFont)
        : _title(std::move(title)), _titleFont(std::move(titleFont)), _details(std::move(details)),
          _detailsFont(std::move(detailsFont))
    {
    }
    // The natural advance of the details plus a 4-point gap. When the details are empty this is 0,
    // so the title gets the whole width.
    double detailsWidth() const
    {
        return _details.isEmpty() ? 0 : QFontMetricsF(_detailsFont).horizontalAdvance(_details) + 4;
    }
    double height(double width) const override
    {
        const double titleHeight = textBounds(_titleFont, _title, width - detailsWidth()).height();
        // The taller of the wrapped title and one line of the details font. The details line
        // height counts even when the details are empty.
        return std::max(titleHeight, QFontMetricsF(_detailsFont).height());
    }
    void paint(QPainter &painter, double x, double y, double width) const override
    {
        // Recomputed here so that the title and the details share one box and their bottom edges
        // line up.
        const double h = height(width);
        const double detailsW = detailsWidth();
        painter.setFont(_titleFont);
        painter.drawText(QRectF(x, y, width - detailsW, h), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, _title);
        if (!_details.isEmpty()) {
            painter.setFont(_detailsFont);
            painter.drawText(QRectF(x + width - detailsW, y, detailsW, h), Qt::AlignRight | Qt::AlignBottom, _details);
        }
    }

private:
    QString _title;
    QFont _titleFont;
    QString _details;
    QFont _detailsFont;
};

// A bordered table row. Each cell is given its share of the width from its flex, and the row is as
// tall as its tallest wrapped cell text.
class TableRowPiece final : public PdfPiece
{
public:
    TableRowPiece(std::vector<PdfCell> cells, std::vector<double> flexes, PdfFonts fonts, double above)
        : _cells(std::move(cells)), _flexes(std::move(flexes)), _fonts(std::move(fonts)), _above(above)
    {
    }
    // Splits the width in proportion to the flexes: width 500 with flexes {1, 3, 1} gives total 5
    // and widths 100, 300, 100. A zero total gives zero widths.
    std::vector<double> widths(double width) const
    {
        const double total = std::accumulate(_flexes.begin(), _flexes.end(), 0.0);
        std::vector<double> out;
        for (double flex : _flexes)
            out.push_back(total > 0 ? width * flex / total : 0);
        return out;
    }
    double rowHeight(double width) const
    {
        const std::vector<double> w = widths(width);
        double h = 0;
        // Stops at the shorter of cells and widths, so any cell without a flex, or flex without a
        // cell, is ignored.
        for (std::size_t i = 0; i < _cells.size() && i < w.size(); ++i) {
            const QFont font = _fonts.font(_cells[i].size, _cells[i].bold);
            // The text width is held to at least 1 so that very narrow cells are never measured
            // with zero or negative width. A tallest text of 14 gives a row of 16 with the
            // padding.
            h = std::max(h, textBounds(font, _cells[i].text, std::max(1.0, w[i] - 2 * kCellPadX)).height());
        }
        return h + 2 * kCellPadY;
    }
    // The space above lies outside the border; only rowHeight is boxed.
    double height(double width) const override { return _above + rowHeight(width); }
    void paint(QPainter &painter, double x, double y, double width) const override
    {
        const std::vector<double> w = widths(width);
        const double h = rowHeight(width);
        const double top = y + _above;
        QPen pen(Qt::black);
        pen.setWidthF(1);
        painter.setPen(pen);
        double left = x;
        for (std::size_t i = 0; i < _cells.size() && i < w.size(); ++i) {
            // Each cell's rectangle spans the full row height, so every cell in the row draws the
            // same height and neighbouring borders overlap on their shared edge.
            painter.drawRect(QRectF(left, top, w[i], h));
            painter.setFont(_fonts.font(_cells[i].size, _cells[i].bold));
            // The text is drawn in the padded interior and centred vertically, so shorter cells
            // sit in the middle of the row.
            painter.drawText(QRectF(left + kCellPadX, top + kCellPadY, w[i] - 2 * kCellPadX, h - 2 * kCellPadY),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, _cells[i].text);
            left += w[i];
        }
    }

private:
    std::vector<PdfCell> _cells;
    std::vector<double> _flexes;
    PdfFonts _fonts;
    double _above;
};

} // namespace

// Loads all three families in turn; the first that fails throws StateError from loadFamily, so the
// caller gets either every family or none.
PdfFonts PdfFonts::load()
{
    initExportFonts();
    PdfFonts fonts;
    fonts.regular = loadFamily(QStringLiteral(":/assets/fonts/Roboto-Regular.ttf"));
    fonts.bold = loadFamily(QStringLiteral(":/assets/fonts/Roboto-Bold.ttf"));
    fonts.italic = loadFamily(QStringLiteral(":/assets/fonts/Roboto-Italic.ttf"));
    return fonts;
}

QFont PdfFonts::font(double size, bool isBold, bool isItalic) const
{
    // Bold takes precedence over italic when choosing the family, so bold together with italic
    // uses the bold family with the italic flag set.
    QFont font(isBold ? bold : (isItalic ? italic : regular));
    font.setPointSizeF(size);
    font.setBold(isBold);
    font.setItalic(isItalic);
    font.setKerning(true);
    return font;
}

namespace PdfPieces {

PdfPiecePtr text(QString text, QFont font, double spaceAbove, double spaceBelow)
{
    return std::make_shared<TextPiece>(std::move(text), std::move(font), spaceAbove, spaceBelow);
}

PdfPiecePtr space(double height)
{
    return std::make_shared<SpacePiece>(height);
}

PdfPiecePtr titleRow(QString title, QFont titleFont, QString details, QFont detailsFont)
{
    return std::make_shared<TitleRowPiece>(std::move(title), std::move(titleFont), std::move(details),
                                           std::move(detailsFont));
}

// The fonts are copied into the piece, so the piece keeps its fonts after the caller's PdfFonts is
// gone.
PdfPiecePtr tableRow(std::vector<PdfCell> cells, std::vector<double> flexes, const PdfFonts &fonts, double spaceAbove)
{
    return std::make_shared<TableRowPiece>(std::move(cells), std::move(flexes), fonts, spaceAbove);
}

} // namespace PdfPieces

QByteArray renderPdf(const std::vector<PdfBlock> &blocks, double margin, const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The writer streams into bytes through this buffer, which must be open for writing before the
    // writer is made.
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Kestrine"));
    // At 72 dots per inch one device unit is one point, matching the margin, the font sizes and
    // every piece height.
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&writer))
        throw IoError(QStringLiteral("Could not start the PDF"));
    painter.setPen(Qt::black);
    // The printable area in points: A4 less the margin on each side, about 515 wide and 762 tall
    // for a margin of 40. The painter's origin is this area's top-left, so y counts from the top
    // margin.
    const QRect area = writer.pageLayout().paintRectPixels(kResolution);
    const double width = area.width();
    const double bottom = area.height();
    double y = 0;
    const auto newPage = [&] {
        writer.newPage();
        y = 0;
    };
    for (const PdfBlock &block : blocks) {
        std::vector<double> heights;
        double total = 0;
        for (const PdfPiecePtr &piece : block.pieces) {
            heights.push_back(piece->height(width));
            total += heights.back();
        }
        // Moves the whole block only if it fits on one page, overflows the rest of this page, and
        // this page is not empty. With bottom 762 and y 700, a total of 100 moves the block; a
        // total of 900 does not and splits between pieces.
        if (block.keepTogether && total <= bottom && y + total > bottom && y > 0)
            newPage();
        for (std::size_t i = 0; i < block.pieces.size(); ++i) {
            // The y > 0 check means a piece taller than a page is painted on a fresh page and runs
            // past the bottom rather than opening page after page.
            if (y + heights[i] > bottom && y > 0)
                newPage();
            block.pieces[i]->paint(painter, 0, y, width);
            y += heights[i];
        }
    }
    // Ending the painter finishes the PDF into bytes; the array is complete only after this.
    painter.end();
    return bytes;
}

} // namespace kestrine
