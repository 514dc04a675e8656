#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace kestrine {

// One row of a share card's statistics table: the label first, then the values.
struct StatBlockRow
{
    QStringList cells;
    QString keywords;
};

// The size constraints of a share card: a fixed width (minimum and maximum equal), a free height.
struct ShareCardConstraints
{
    int minWidth = 0;
    int maxWidth = 0;

    void applyTo(QWidget *card) const;
};

// The parts every share card uses: the word mark, the card width, the capture as PNG, the copies
// to the clipboard with their confirmations, and the compact statistics table. Nothing here
// throws: a capture that fails gives empty bytes, a failed copy shows its message bar.
namespace ShareableExport {

[[nodiscard]] QWidget *buildKestrineLogo(QWidget *parent = nullptr);
// The window's width minus 24, at most 400.
[[nodiscard]] int shareCardWidth(int windowWidth);
// The card constraints for the window of the context (424 units wide without one).
[[nodiscard]] ShareCardConstraints shareCardConstraints(const QWidget *context);
// The widget rendered at pixel ratio 2.0 as PNG; empty when it is not on screen or nothing results.
[[nodiscard]] QByteArray captureBoundaryPng(QWidget *boundary);
void shareOrCopyImage(const QByteArray &pngBytes);
void shareOrCopyText(const QString &text);
// Flex of each column: weight × 10, rounded half away from zero.
[[nodiscard]] std::vector<int> columnFlexes(const std::vector<double> &weights);
[[nodiscard]] QWidget *buildStatBlockTable(const std::vector<double> &weights, const QString &accentColour,
                                           const QStringList &headers, const std::vector<StatBlockRow> &rows,
                                           QWidget *parent = nullptr);

} // namespace ShareableExport

} // namespace kestrine
