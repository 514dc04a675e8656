#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace kestrine {
struct ImportRecipe;
}

// Small helpers that every list-text parser shares.
namespace kestrine::detail {

// Appends a parse-stage warning to the recipe.
void addParseWarning(ImportRecipe &recipe, QString message,
                     std::optional<QString> unit = std::nullopt);
// The text split at "\r\n", a lone "\r" or a lone "\n".
[[nodiscard]] QStringList splitTextLines(const QString &text);
// The decimal integer written in text; a text that is no integer, or one too large for 64 bits,
// throws FormatError.
[[nodiscard]] qint64 readListInteger(QStringView text);
// A number written with "," between its thousands; see readListInteger.
[[nodiscard]] qint64 readCommaNumber(QStringView text);
// "Incursion" up to 1000 points, "Strike Force" above.
[[nodiscard]] QString battleSizeForPoints(qint64 points);
// The pieces trimmed, empty ones dropped.
[[nodiscard]] QStringList trimmedPieces(const QStringList &pieces);
// The text between straight double quotation marks.
[[nodiscard]] QString quotedText(const QString &text);
// The text of a matched group, trimmed as the parsers trim.
[[nodiscard]] QString trimmedGroup(const QRegularExpressionMatch &match, int group);
// The match of pattern on line, or no match for a line longer than kMaxMatchedLineLength.
[[nodiscard]] QRegularExpressionMatch matchLine(const QRegularExpression &pattern,
                                                const QString &line);
// The pattern of these parsers compiled once per call site; caseless or not.
[[nodiscard]] QRegularExpression listPattern(QStringView source, bool caseless = false);

// Lines longer than this are never matched against a pattern; the parsers report them as lines
// they could not place.
inline constexpr qsizetype kMaxMatchedLineLength = 1000;

} // namespace kestrine::detail
