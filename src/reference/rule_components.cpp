/*
 * Turns the component rows of a rule text into one marked-up description. Rows are first ordered
 * by their display order, then each component is rendered to a piece according to its type, and
 * the pieces are joined with runs of blank lines folded. buildDescriptionFromComponents keeps the
 * order it is given, so rows are sorted before they are rendered. Every cell goes through
 * cleanReferenceText by way of cleanedColumn.
 */
#include "reference/rule_components.h"

#include "foundation/errors.h"
#include "reference/reference_tables.h"
#include "reference/reference_text_normalizer.h"

#include <algorithm>

namespace kestrine::RuleComponents {

namespace {

// A row without the column gives whatever valueOf returns for an absent key; the sort treats that
// as null, that is, as no value.
const Json &displayOrderOf(const Json *row)
{
    return ReferenceTables::valueOf(*row, "displayOrder");
}

} // namespace

void sortByDisplayOrder(Rows &rows)
{
    // A sort must compare every valued row with another valued row, so the rows fail exactly when
    // two carry a value and one of the values is not a number.
    qsizetype valued = 0;
    bool unreadable = false;
    // Example: orders 3, null and "x" give two valued rows, one of them unreadable, so the call
    // throws. A lone "x" among nulls is valued 1 and passes, and the numeric sort then treats it
    // as none.
    for (const Json *row : rows) {
        const Json &order = displayOrderOf(row);
        if (order.is_null())
            continue;
        ++valued;
        unreadable = unreadable || !order.is_number();
    }
    // The check finishes before sorting begins, so a failing call leaves the rows in their
    // original order.
    if (valued > 1 && unreadable)
        throw FormatError(QStringLiteral("A display order is not a number"));
    sortByNumericDisplayOrder(rows);
}

void sortByNumericDisplayOrder(Rows &rows)
{
    // stable_sort keeps table order among rows whose keys compare equal, including every row that
    // has no number.
    std::stable_sort(rows.begin(), rows.end(), [](const Json *left, const Json *right) {
        const Json &a = displayOrderOf(left);
        const Json &b = displayOrderOf(right);
        // A number sorts before a non-number, and two non-numbers are equivalent. Example: orders
        // 2, null, 1 end as 1, 2, null.
        if (!a.is_number() || !b.is_number())
            return a.is_number() && !b.is_number();
        return jsonToDouble(a) < jsonToDouble(b);
    });
}

QString cleanedColumn(const Json &row, const char *column)
{
    return cleanReferenceText(ReferenceTables::textOf(row, column));
}

// When all three columns are empty the piece is empty, and joinPieces then drops it.
QString accordionPiece(const Json &component)
{
    const QString title = cleanedColumn(component, "title");
    const QString subtitle = cleanedColumn(component, "subtitle");
    const QString text = cleanedColumn(component, "textContent");
    QString piece;
    if (!title.isEmpty())
        piece += u"**"_qs + title + u"**\n"_qs;
    if (!subtitle.isEmpty())
        piece += u'_' + subtitle + u"_\n"_qs;
    if (!text.isEmpty())
        piece += text + u'\n';
    return piece;
}

QString joinPieces(const QStringList &pieces)
{
    // Empty pieces are removed before joining, so they add no extra line breaks.
    QStringList kept;
    for (const QString &piece : pieces) {
        if (!piece.isEmpty())
            kept.append(piece);
    }
    QString text = kept.join(u'\n');
    QString folded;
    folded.reserve(text.size());
    qsizetype run = 0;
    for (const QChar c : text) {
        // run counts consecutive line breaks, and only the first two of each run are kept.
        // Example: "x\n\n" and "\ny" join to "x\n\n\n\ny"; that run of four becomes two, giving
        // "x\n\ny".
        run = c == u'\n' ? run + 1 : 0;
        if (run <= 2)
            folded.append(c);
    }
    // Most pieces end in a line break, so the last piece would otherwise leave trailing breaks.
    while (folded.endsWith(u'\n'))
        folded.chop(1);
    return folded;
}

QString buildDescriptionFromComponents(const Rows &components)
{
    QStringList pieces;
    for (const Json *component : components) {
        // A row with no "type" gets the empty type and falls through to the textContent branch.
        const QString type = ReferenceTables::textOf(*component, "type").value_or(QString());
        if (type == u"header") {
            // A header gets no trailing line break, so the next piece follows it on the following
            // line rather than after a blank line.
            pieces.append(u"**"_qs + cleanedColumn(*component, "textContent") + u"**"_qs);
        } else if (type == u"accordion") {
            pieces.append(accordionPiece(*component));
        } else if (type == u"triggerEffectAccordion") {
            const QString title = cleanedColumn(*component, "title");
            const QString trigger = cleanedColumn(*component, "trigger");
            const QString effect = cleanedColumn(*component, "effect");
            QString piece;
            if (!title.isEmpty())
                piece += u"**"_qs + title + u"**\n"_qs;
            if (!trigger.isEmpty())
                piece += u"**Trigger:** "_qs + trigger + u'\n';
            if (!effect.isEmpty())
                piece += u"**Effect:** "_qs + effect + u'\n';
            pieces.append(piece);
        } else if (type == u"image") {
            // For images only the alt text is kept.
            pieces.append(cleanedColumn(*component, "altText") + u'\n');
        } else {
            // Any unrecognised type is rendered as plain textContent.
            pieces.append(cleanedColumn(*component, "textContent") + u'\n');
        }
    }
    return joinPieces(pieces);
}

} // namespace kestrine::RuleComponents
