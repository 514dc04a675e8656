#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace kestrine {

// The three Roboto faces of the exports, loaded from the application's resources; throws
// StateError when one cannot be loaded.
struct PdfFonts
{
    QString regular;
    QString bold;
    QString italic;

    static PdfFonts load();
    [[nodiscard]] QFont font(double size, bool bold = false, bool italic = false) const;
};

// One piece of a PDF that is never split: a line of text, a table row, a space.
class PdfPiece
{
public:
    virtual ~PdfPiece() = default;
    [[nodiscard]] virtual double height(double width) const = 0;
    virtual void paint(QPainter &painter, double x, double y, double width) const = 0;
};

using PdfPiecePtr = std::shared_ptr<const PdfPiece>;

// A run of pieces laid out together. A kept-together block that fits on a page starts on the
// next page rather than being split; a taller one splits between pieces like any other.
struct PdfBlock
{
    std::vector<PdfPiecePtr> pieces;
    bool keepTogether = false;
};

// A table cell's text and size.
struct PdfCell
{
    QString text;
    double size = 6;
    bool bold = false;
};

namespace PdfPieces {

[[nodiscard]] PdfPiecePtr text(QString text, QFont font, double spaceAbove = 0, double spaceBelow = 0);
[[nodiscard]] PdfPiecePtr space(double height);
// A title taking the width left by the details; both aligned at their bottom edges.
[[nodiscard]] PdfPiecePtr titleRow(QString title, QFont titleFont, QString details, QFont detailsFont);
// One bordered row of a table; flexes: one per cell, proportional widths.
[[nodiscard]] PdfPiecePtr tableRow(std::vector<PdfCell> cells, std::vector<double> flexes, const PdfFonts &fonts,
                                   double spaceAbove = 0);

} // namespace PdfPieces

// Lays the blocks over A4 pages with the margins (in points) and returns the PDF.
[[nodiscard]] QByteArray renderPdf(const std::vector<PdfBlock> &blocks, double margin, const QString &title);

} // namespace kestrine
