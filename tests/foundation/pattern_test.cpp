/*
 * Tests for compilePattern and trimWhiteSpace. compilePattern builds a QRegularExpression whose \s
 * and \S cover Unicode white space, while \d and \w stay ASCII. Case-insensitive matching folds
 * non-ASCII letters. trimWhiteSpace trims with the same wide set of space characters.
 */
#include "foundation/pattern.h"

#include <gtest/gtest.h>

using namespace kestrine;

TEST(Pattern, WhiteSpaceClassMatchesUnicodeSpaces)
{
    const QRegularExpression space = compilePattern(u"^\\s+$");
    // On failure the code unit is printed as a number so the failing character is visible.
    for (char16_t c : {u' ', u'\t', u'\n', char16_t(0xA0), char16_t(0x202F), char16_t(0xFEFF),
                       char16_t(0x2028), char16_t(0x2029), char16_t(0x3000)})
        EXPECT_TRUE(space.match(QString(QChar(c))).hasMatch()) << int(c);
    EXPECT_FALSE(space.match(QStringLiteral("a")).hasMatch());

    const QRegularExpression nonSpace = compilePattern(u"^\\S+$");
    EXPECT_TRUE(nonSpace.match(QStringLiteral("ab")).hasMatch());
    EXPECT_FALSE(nonSpace.match(QString(QChar(0xA0))).hasMatch());

    // \s inside a character class is widened as well.
    const QRegularExpression inClass = compilePattern(u"^[\\sx]+$");
    EXPECT_TRUE(
        inClass.match(QStringLiteral("x") + QChar(0x2029) + QStringLiteral("x")).hasMatch());
}

TEST(Pattern, DigitsAndWordCharactersAreAscii)
{
    EXPECT_FALSE(compilePattern(u"^\\d$").match(QString(QChar(0x0663))).hasMatch()); // Arabic 3
    EXPECT_TRUE(compilePattern(u"^\\d$").match(QStringLiteral("7")).hasMatch());
    EXPECT_FALSE(compilePattern(u"^\\w$").match(QString(QChar(0xE9))).hasMatch());
    EXPECT_TRUE(compilePattern(u"^\\w$").match(QStringLiteral("_")).hasMatch());
}

TEST(Pattern, CaseInsensitiveUsesUnicodeFoldingAndEscapesSurvive)
{
    // Other escapes in the pattern are passed through unchanged, and case-insensitive matching
    // covers non-ASCII letters.
    const auto ci =
        compilePattern(u"^stra\\u00dfe ÉCOLE$", QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(ci.match(QStringLiteral("STRAßE école")).hasMatch());
    // An escaped backslash before "s" is a literal backslash and "s".
    EXPECT_TRUE(compilePattern(u"^a\\\\s$").match(QStringLiteral("a\\s")).hasMatch());
    // A "]" first in a class is a member, so the class does not end there.
    EXPECT_TRUE(compilePattern(u"^[]\\s]+$").match(QStringLiteral("] ]")).hasMatch());
    // \S inside a character class and an unbalanced group both throw std::invalid_argument instead
    // of returning a pattern.
    EXPECT_THROW((void)compilePattern(u"[\\S]"), std::invalid_argument);
    EXPECT_THROW((void)compilePattern(u"(unclosed"), std::invalid_argument);
}

TEST(Pattern, TrimWhiteSpace)
{
    // Leading and trailing Unicode spaces are removed, and the inner ASCII space is kept.
    const QString text = QChar(0xFEFF) + QStringLiteral(" a b") + QChar(0xA0) + QChar(0x2028);
    EXPECT_EQ(trimWhiteSpace(text), QStringLiteral("a b"));
    // Text made only of spaces trims to an empty QString.
    EXPECT_EQ(trimWhiteSpace(u"   "), QString());
}
