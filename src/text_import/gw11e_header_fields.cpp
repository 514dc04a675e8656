/*
 * Collects "+ KEY: value" header lines into an ordered list of key/value pairs, where an "&" line
 * extends the value of the key stored just before it. The recipe fields that the line walk left
 * unset are then filled from those pairs. harvestPlusHeader builds the pairs and harvestedField
 * finds one by substring match on the key. applyHarvestedDefaults uses them to fill detachment,
 * detachment points, disposition, points, factions and battle size, with cleanDispositionLabel
 * trimming labels and notes from a disposition and mapping a few French and German names to
 * English.
 */
#include "text_import/gw11e_text_parser.h"

#include "foundation/pattern.h"
#include "text_import/list_text_support.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

using detail::listPattern;

// Keeps keys unique: a repeated key overwrites the earlier value in place, so the first occurrence
// keeps its position in the order harvestedField scans.
void storeField(ListHeaderFields &fields, const QString &key, const QString &value)
{
    for (auto &field : fields) {
        if (field.first == key) {
            field.second = value;
            return;
        }
    }
    fields.emplace_back(key, value);
}

// The returned pointer points into the vector and lasts only until the next emplace_back may
// reallocate, which is why harvestPlusHeader looks it up afresh for each "&" line.
QString *fieldValue(ListHeaderFields &fields, const QString &key)
{
    for (auto &field : fields)
        if (field.first == key)
            return &field.second;
    return nullptr;
}

} // namespace

ListHeaderFields Gw11eTextParser::harvestPlusHeader(const QString &text)
{
    static const QRegularExpression ampersands = listPattern(u"^&+\\s*");
    static const QRegularExpression pluses = listPattern(u"^\\++\\s*");
    ListHeaderFields fields;
    // Key most recently stored from a "+" line; "&" lines met before any such key are dropped.
    std::optional<QString> lastKey;
    for (const QString &raw : detail::splitTextLines(text)) {
        QString line = trimWhiteSpace(raw);
        // Over-long lines are skipped whole rather than run through the patterns.
        if (line.size() > detail::kMaxMatchedLineLength)
            continue;
        if (line.startsWith(u'&')) {
            // remove() strips the ampersands from line in place; for example "+ FACTION: A"
            // followed by "& B" leaves FACTION as "A, B".
            const QString rest = trimWhiteSpace(line.remove(ampersands));
            QString *value = lastKey ? fieldValue(fields, *lastKey) : nullptr;
            if (value && !rest.isEmpty())
                *value += QStringLiteral(", ") + rest;
        } else if (line.startsWith(u'+')) {
            const QString rest = line.remove(pluses);
            const qsizetype colon = rest.indexOf(u':');
            // A colon at index 0 means an empty key, and -1 means no colon; both lines are
            // ignored.
            if (colon <= 0)
                continue;
            // Keys are upper-cased so that the upper-case needles used by the lookups match
            // however the key was written, e.g. "+ Detachment: Gladius" is stored as DETACHMENT.
            const QString key = trimWhiteSpace(QStringView(rest).left(colon)).toUpper();
            const QString value = trimWhiteSpace(QStringView(rest).mid(colon + 1));
            // An empty value is ignored without updating lastKey, so following "&" lines still
            // extend the earlier key.
            if (value.isEmpty())
                continue;
            storeField(fields, key, value);
            lastKey = key;
        }
    }
    return fields;
}

// Returns the value of the first stored key that contains needle and none of the exclude strings;
// since keys are upper case, needles must be upper case too.
std::optional<QString> Gw11eTextParser::harvestedField(const ListHeaderFields &fields,
                                                       const QString &needle,
                                                       const QStringList &exclude)
{
    for (const auto &[key, value] : fields) {
        if (!key.contains(needle))
            continue;
        const bool excluded = std::any_of(exclude.begin(), exclude.end(),
                                          [&](const QString &e) { return key.contains(e); });
        if (!excluded)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> Gw11eTextParser::harvestedDetachment(const ListHeaderFields &fields)
{
    // Excluding "POINT" stops a key such as "DETACHMENT POINTS" from being read as the detachment
    // name.
    return harvestedField(fields, QStringLiteral("DETACHMENT"), {QStringLiteral("POINT")});
}

// Dots, commas, plain spaces, no-break spaces and narrow no-break spaces all count as separators,
// so "2.000", "2,000" and "2 000" all read as 2000.
qint64 Gw11eTextParser::parsePoints(const QString &text)
{
    static const QRegularExpression separators = listPattern(u"[.,\u00a0\u202f ]");
    return detail::readListInteger(QString(text).remove(separators));
}

// Fills only fields still unset, except factions, which are merged into the existing list.
void Gw11eTextParser::applyHarvestedDefaults(ImportRecipe &recipe, const ListHeaderFields &fields)
{
    static const QRegularExpression detachmentPointsNote =
        listPattern(u"\\((\\d[\\d.,]*)\\s*Detachment Points?\\)", true);
    static const QRegularExpression parenthesised = listPattern(u"\\s*\\([^)]*\\)");
    static const QRegularExpression plus = listPattern(u"\\s*\\+\\s*");
    static const QRegularExpression number = listPattern(u"(\\d[\\d.,]*)");

    if (!recipe.detachment) {
        if (const std::optional<QString> value = harvestedDetachment(fields)) {
            // A "(N Detachment Points)" note inside the detachment value supplies detachmentPoints
            // unless they were already read.
            const QRegularExpressionMatch note = detachmentPointsNote.match(*value);
            if (note.hasMatch() && !recipe.detachmentPoints)
                recipe.detachmentPoints = parsePoints(note.captured(1));
            // Parenthesised notes are dropped and combined detachments split on "+", so "Gladius
            // (0 Detachment Points) + Ironstorm" becomes "Gladius, Ironstorm".
            const QStringList names =
                detail::trimmedPieces(QString(*value).remove(parenthesised).split(plus));
            if (!names.isEmpty())
                recipe.detachment = names.join(QStringLiteral(", "));
        }
    }
    // The substring needle matches keys such as "DISPOSITION" and "FORCE DISPOSITION" alike.
    const std::optional<QString> disposition = harvestedField(fields, QStringLiteral("DISPOS"));
    if (disposition && !recipe.disposition)
        recipe.disposition = cleanDispositionLabel(*disposition);
    if (!recipe.points) {
        // Excluding "DETACHMENT" keeps detachment points out of the total; the first number is
        // taken, so "2,000 pts" gives 2000.
        const std::optional<QString> points =
            harvestedField(fields, QStringLiteral("POINT"), {QStringLiteral("DETACHMENT")});
        const QRegularExpressionMatch m =
            points ? number.match(*points) : QRegularExpressionMatch();
        if (m.hasMatch())
            recipe.points = parsePoints(m.captured(1));
    }
    if (const std::optional<QString> faction = harvestedField(fields, QStringLiteral("FACTION"))) {
        // removeOne followed by append moves a faction already in the list to the end instead of
        // adding it twice.
        for (const QString &piece : detail::trimmedPieces(faction->split(QStringLiteral(" - ")))) {
            recipe.factions.removeOne(piece);
            recipe.factions.append(piece);
        }
    }
    // A battle size is derived from points only when none was read, and only once points are
    // known.
    if (!recipe.battleSize && recipe.points)
        recipe.battleSize = detail::battleSizeForPoints(*recipe.points);
}

QString Gw11eTextParser::cleanDispositionLabel(const QString &label)
{
    static const QRegularExpression lead =
        listPattern(u"^(?:force\\s+(?:de\\s+)?)?dispositions?\\s*:\\s*", true);
    static const QRegularExpression note = listPattern(u"\\s*\\([^)]*\\)\\s*\\.?$");
    static const QRegularExpression stop = listPattern(u"\\.$");
    QString cleaned = trimWhiteSpace(label);
    // Drops a leading "Disposition:", "Force Disposition:" or "Force de disposition:" label
    // regardless of case.
    cleaned.remove(lead);
    // Only the text before the first comma is kept.
    cleaned = trimWhiteSpace(cleaned.section(u',', 0, 0));
    // Trailing parenthesised notes and a final full stop go next, so "Force Disposition: Take and
    // Hold (Tier 2)." ends as "Take and Hold".
    cleaned = trimWhiteSpace(cleaned.remove(note));
    cleaned = trimWhiteSpace(cleaned.remove(stop));
    // The lookup key is lower-cased with the typographic apostrophe made ASCII so both spellings
    // of the French label match; untranslated labels are returned in their written case.
    const QString key = cleaned.toLower().replace(u'’', u'\'');
    if (key == u"lösche den feind aus" || key == u"éliminez l'adversaire")
        return QStringLiteral("Purge the Foe");
    if (key == u"atouts prioritaires")
        return QStringLiteral("Priority Assets");
    if (key == u"prendre et tenir")
        return QStringLiteral("Take and Hold");
    return cleaned;
}

} // namespace kestrine
