/*
 * Checks that sanitizeText strips tags, script and data prefixes, quote, bracket and zero-width
 * characters, trims blanks and cuts to a length, and that only the exact-case "[Homebrew]" suffix
 * earns the short tag.
 */
#include "foundation/text_sanitization_utils.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using TextSanitizationUtils::sanitizeText;

TEST(TextSanitizationUtils, SanitizeText)
{
    EXPECT_EQ(sanitizeText(QStringLiteral("<b>word</b>"), 50), u"word");
    EXPECT_EQ(sanitizeText(QStringLiteral("JavaScript:alert data:x"), 50), u"alert x");
    // With the third argument true a newline survives, while tabs and carriage returns are still
    // dropped.
    EXPECT_EQ(sanitizeText(QStringLiteral("a\nb\tc\r"), 50, true), u"a\nbc");
    EXPECT_EQ(sanitizeText(QStringLiteral("a\nb"), 50), u"ab");
    EXPECT_EQ(sanitizeText(QStringLiteral(" 'q' \"x\"; {y} [z] \\ \u200B"), 50), u"q x y z");
    EXPECT_EQ(sanitizeText(QStringLiteral("  keep  "), 50, false, false), u"  keep  ");
    EXPECT_EQ(sanitizeText(QString(60, QLatin1Char('n')), 50).size(), 50);
    // A cut between the halves of a surrogate pair drops the whole pair.
    EXPECT_EQ(sanitizeText(QStringLiteral("ab\U0001F600"), 3), u"ab");
}

TEST(TextSanitizationUtils, HomebrewNames)
{
    EXPECT_EQ(homebrewListDisplayName(QStringLiteral("L"), QStringLiteral("Orks [Homebrew]")),
              u"L [HB]");
    // The suffix match is case-sensitive.
    EXPECT_EQ(homebrewListDisplayName(QStringLiteral("L"), QStringLiteral("Orks [homebrew]")),
              u"L");
}

} // namespace
} // namespace kestrine
