/*
 * Splits text into paragraphs and "* " bullet items and lays each out as a StyledTextView in a
 * vertical column. Any leading runs are prefixed to the first block. The space between blocks
 * depends on the kinds of the two neighbouring blocks. Text with no bullet lines becomes a single
 * view. plainText rebuilds the text from the views, one line per block.
 */
#include "reference/ui/markup_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QRegularExpression &bulletLine()
{
    // Optional indentation, an asterisk, then at least one space; the rest is captured. "  * item"
    // matches with "item", while "*bold*" does not, since no space follows the asterisk.
    static const QRegularExpression pattern(QStringLiteral("^\\s*\\*\\s+(.*)$"));
    return pattern;
}

QString trimLineBreaks(QString text)
{
    // Only newline characters are stripped, so indentation and other whitespace stay.
    while (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

bool MarkupText::hasBullets(const QString &text)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (bulletLine().match(line).hasMatch())
            return true;
    }
    return false;
}

QList<MarkupBlock> MarkupText::blocksOf(const QString &text)
{
    QList<MarkupBlock> blocks;
    QStringList pending;
    auto flush = [&] {
        const QString paragraph = trimLineBreaks(pending.join(QLatin1Char('\n')));
        // Paragraphs of only whitespace are dropped, so blank lines between bullets add no blocks.
        if (!paragraph.trimmed().isEmpty())
            blocks.append({false, paragraph});
        pending.clear();
    };
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = bulletLine().match(line);
        if (match.hasMatch()) {
            flush();
            blocks.append({true, match.captured(1).trimmed()});
        } else {
            pending.append(line);
        }
    }
    flush();
    return blocks;
}

MarkupText::MarkupText(const QString &text, TextLook look, QList<StyledRun> leading, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Lines take the full width: a line held at its size hint keeps the width it first wrapped at.
    column->setAlignment(Qt::AlignTop);
    if (!hasBullets(text)) {
        addLine(new StyledTextView(leading + TextUtils::parseRichText(text), look, this), 0);
        return;
    }
    const QList<MarkupBlock> blocks = blocksOf(text);
    QList<StyledRun> prefix = leading;
    // When the text opens with a bullet, the leading runs get a line of their own above the list
    // instead of joining the first item.
    if (!leading.isEmpty() && !blocks.isEmpty() && blocks.front().bullet) {
        addLine(new StyledTextView(leading, look, this), 0);
        prefix.clear();
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MarkupBlock &block = blocks[i];
        int gap = 0;
        // Two bullets in a row get kBulletGap and any other pair of neighbours gets kBlockGap. The
        // first block gets kLeadingGap only when a leading line was added before it.
        if (i > 0)
            gap = block.bullet && blocks[i - 1].bullet ? kBulletGap : kBlockGap;
        else if (!_lines.isEmpty())
            gap = kLeadingGap;
        const QList<StyledRun> runs = (i == 0 ? prefix : QList<StyledRun>{}) + TextUtils::parseRichText(block.text);
        if (!block.bullet) {
            addLine(new StyledTextView(runs, look, this), gap);
            continue;
        }
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 0, 0, 0);
        rowLayout->setSpacing(0);
        // The bullet sits in a fixed 14px column and the item text takes the rest, so wrapped
        // lines stay indented under the text.
        auto *bullet = new StyledTextView({{QStringLiteral("•"), std::nullopt}}, look, row);
        bullet->setFixedWidth(14);
        rowLayout->addWidget(bullet, 0, Qt::AlignTop);
        rowLayout->addWidget(new StyledTextView(runs, look, row), 1, Qt::AlignTop);
        addLine(row, gap);
    }
}

void MarkupText::addLine(QWidget *line, int gap)
{
    // The constructor always installs a QVBoxLayout, which makes the cast hold.
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (gap > 0)
        column->addSpacing(gap);
    column->addWidget(line);
    _gaps.append(gap);
    _lines.append(line);
}

QString MarkupText::plainText() const
{
    QStringList lines;
    for (QWidget *line : _lines) {
        QStringList parts;
        // A bullet row's views are its direct children, so its line reads "•", a space, then the
        // item text. A standalone view adds its own text below.
        for (auto *view : line->findChildren<StyledTextView *>(Qt::FindDirectChildrenOnly))
            parts.append(view->plainText());
        if (auto *view = qobject_cast<StyledTextView *>(line))
            parts.append(view->plainText());
        lines.append(parts.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace kestrine
