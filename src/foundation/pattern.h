#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

// Regular expressions written in the common backtracking syntax, compiled with one set of rules:
// \d and \w match ASCII only, \s matches every Unicode white space character (U+00A0, U+202F,
// U+FEFF, U+2028 and U+2029 included), case-insensitive matching uses simple case folding, and
// lengths and positions are UTF-16 code units.
namespace kestrine {

// The white space that \s matches.
[[nodiscard]] bool isWhiteSpace(QChar c);
// The text without white space (as \s matches it) at both ends.
[[nodiscard]] QString trimWhiteSpace(QStringView text);

// Rewrites a pattern into the syntax of QRegularExpression under the rules above: \s and \S become
// explicit classes and \uXXXX becomes \x{XXXX}. A \S inside a character class cannot be rewritten
// and throws std::invalid_argument.
[[nodiscard]] QString translatePattern(QStringView pattern);

// Compiles a translated pattern; an invalid one throws std::invalid_argument with the reason.
// Qt's Unicode-property mode stays off whatever the options say.
[[nodiscard]] QRegularExpression
compilePattern(QStringView pattern,
               QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

} // namespace kestrine
