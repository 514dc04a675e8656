/*
 * Turns raw list text into a flat list of trimmed lines for the walker in the parser. It removes
 * byte-order marks, drops "+" and "&" header lines and lines starting with "http", and breaks up
 * lines that pack several entries together. reflowLine splits at bullet characters and before "Nx
 * " counts, stripNickname removes quoted text, and splitHeaderish separates a detachment note from
 * text that follows it and splits before "Attached Unit". Lines over the matching limit pass
 * through unchanged.
 */
#include "text_import/gw11e_text_parser.h"

#include "foundation/pattern.h"
#include "text_import/list_text_support.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

using detail::listPattern;

// Quotes may be straight or curly in any pairing; for example `Captain "Old Iron" (80 points)`
// becomes "Captain (80 points)" once the quoted run is blanked and spaces are collapsed.
QString stripNickname(const QString &line)
{
    // Quick exit that skips all regex work when no quote character appears.
    if (!line.contains(u'“') && !line.contains(u'”') && !line.contains(u'"'))
        return line;
    static const QRegularExpression quotedRun = listPattern(u"[“”\"][^“”\"]*[“”\"]");
    static const QRegularExpression unclosed = listPattern(u"[“”\"].*$");
    static const QRegularExpression spaces = listPattern(u"\\s+");
    QString out = line;
    out.replace(quotedRun, QStringLiteral(" "));
    const QRegularExpressionMatch m = unclosed.match(out);
    // An unclosed quote blanks everything from it to the end of the line.
    if (m.hasMatch())
        out.replace(m.capturedStart(), m.capturedLength(), QStringLiteral(" "));
    out.replace(spaces, QStringLiteral(" "));
    return trimWhiteSpace(out);
}

// When a detachment-points note is followed by more text, the part up to the note, any text before
// a trailing battle size, and the battle size itself become separate lines, e.g. "Gladius (0
// Detachment Points) My List Strike Force (2000 Points)" gives "Gladius (0 Detachment Points)",
// "My List" and "Strike Force (2000 Points)".
void splitHeaderish(const QString &line, QStringList &out)
{
    static const QRegularExpression detachmentNote = listPattern(
        u"\\(\\s*\\d[\\d.,\u00a0\u202f ]*\\s*(?:Detache?ment Points?|Kontingentspunkte?|"
        u"Points? de D[ée]tachements?|Puntos de Destacamento)\\)",
        true);
    static const QRegularExpression battleSizeAtEnd = listPattern(
        u"^(.*?)\\s*((?:Strike Force|Incursi[oó]n|Onslaught|Combat Patrol|Einsatzverband|"
        u"Kampfpatrouille|Force de Frappe|Patrouille de Combat|Fuerza de Choque|"
        u"Fuerza de Ataque|Patrulla de Combate)\\s*\\([^)]*\\))$",
        true);
    static const QRegularExpression attachedUnit = listPattern(u"(?=Attached Unit)");
    const QRegularExpressionMatch note = detachmentNote.match(line);
    if (note.hasMatch() && !trimWhiteSpace(QStringView(line).mid(note.capturedEnd())).isEmpty()) {
        out.append(trimWhiteSpace(QStringView(line).left(note.capturedEnd())));
        const QString rest = trimWhiteSpace(QStringView(line).mid(note.capturedEnd()));
        const QRegularExpressionMatch size = battleSizeAtEnd.match(rest);
        if (size.hasMatch()) {
            const QString before = detail::trimmedGroup(size, 1);
            if (!before.isEmpty())
                out.append(before);
            out.append(detail::trimmedGroup(size, 2));
        } else if (!rest.isEmpty()) {
            out.append(rest);
        }
        return;
    }
    // The lookahead split keeps "Attached Unit" at the start of its own piece.
    out.append(detail::trimmedPieces(line.split(attachedUnit)));
}

} // namespace

// A line with no bullet, or with only a leading one, is handled whole, and quotes are stripped
// only when no bullet leads; a line left empty by stripping yields one empty string so a blank
// line is kept.
QStringList Gw11eTextParser::reflowLine(const QString &line)
{
    QStringList out;
    const qsizetype bullets = line.count(u'•');
    if (bullets == 0 || (bullets == 1 && line.startsWith(u'•'))) {
        const QString single = line.startsWith(u'•') ? line : stripNickname(line);
        if (single.isEmpty())
            return {QString()};
        splitHeaderish(single, out);
        return out;
    }
    // Splitting before each bullet keeps the bullet on its piece.
    static const QRegularExpression beforeBullet = listPattern(u"(?=•)");
    static const QRegularExpression unitPointsNote =
        listPattern(u"\\(\\s*\\d[\\d.,\u00a0\u202f ]*\\s*(?:points?|punkte|puntos)\\)", true);
    static const QRegularExpression countStart = listPattern(u"^\\d+x\\s");
    static const QRegularExpression countSplit = listPattern(u"\\s+(?=\\d+x\\s)");
    for (const QString &rawPiece : line.split(beforeBullet)) {
        QString piece = trimWhiteSpace(rawPiece);
        if (piece.isEmpty())
            continue;
        const bool bulletPiece = piece.startsWith(u'•');
        if (bulletPiece)
            piece = trimWhiteSpace(QStringView(piece).mid(1));
        piece = stripNickname(piece);
        if (piece.isEmpty())
            continue;
        // Text before the first bullet, and bullet pieces carrying a "(N points)" note without a
        // leading "Nx " count, are unit or header text rather than gear.
        if (!bulletPiece ||
            (unitPointsNote.match(piece).hasMatch() && !countStart.match(piece).hasMatch())) {
            splitHeaderish(piece, out);
            continue;
        }
        // Gear pieces split before each "Nx " count, and only the first part is re-bulleted; "• 1x
        // Bolt pistol 1x Chainsword" yields "• 1x Bolt pistol" and "1x Chainsword", which the
        // walker adds to the group the bullet opened.
        const QStringList parts = detail::trimmedPieces(piece.split(countSplit));
        if (parts.isEmpty())
            continue;
        out.append(QStringLiteral("• ") + parts.front());
        for (qsizetype i = 1; i < parts.size(); ++i)
            out.append(parts[i]);
    }
    return out;
}

QStringList Gw11eTextParser::splitLines(const QString &text)
{
    QString clean = text;
    // Byte-order marks are removed anywhere in the text, not only at its start.
    clean.remove(QChar(0xFEFF));
    QStringList out;
    for (const QString &raw : detail::splitTextLines(clean)) {
        const QString line = trimWhiteSpace(raw);
        // Header lines are dropped here because harvestPlusHeader reads them separately from the
        // raw text.
        if (line.startsWith(u'+') || line.startsWith(u'&') ||
            line.startsWith(QStringLiteral("http")))
            continue;
        // Over-long lines are kept unreflowed, and the walker then reports them as unrecognized.
        if (line.size() > detail::kMaxMatchedLineLength) {
            out.append(line);
            continue;
        }
        for (const QString &piece : reflowLine(line))
            out.append(trimWhiteSpace(piece));
    }
    return out;
}

} // namespace kestrine
