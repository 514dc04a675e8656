#pragma once

#include "reference/ui/styled_text_view.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace kestrine {

// A paragraph, or one bullet item.
struct MarkupBlock
{
    bool bullet = false;
    QString text;

    friend bool operator==(const MarkupBlock &, const MarkupBlock &) = default;
};

// Longer rules and description text with the inline markup and "* " bullet lines: one styled
// text without bullets, otherwise a column of paragraphs and bullet rows.
class MarkupText final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBulletGap = 3;
    static constexpr int kBlockGap = 6;
    static constexpr int kLeadingGap = 4;

    MarkupText(const QString &text, TextLook look, QList<StyledRun> leading = {}, QWidget *parent = nullptr);

    [[nodiscard]] static bool hasBullets(const QString &text);
    [[nodiscard]] static QList<MarkupBlock> blocksOf(const QString &text);

    // The gap above each shown line, block or bullet row, in order (the first is 0).
    [[nodiscard]] const QList<int> &gaps() const { return _gaps; }
    // All text shown, lines joined by "\n" (bullets as "•").
    [[nodiscard]] QString plainText() const;

private:
    void addLine(QWidget *line, int gap);

    QList<int> _gaps;
    QList<QWidget *> _lines;
};

} // namespace kestrine
