/*
 * Tests the text helpers: parseRichText turns inline markers into styled runs, cleanTextForDisplay
 * drops characters that cannot be shown, sanitizeText is driven by a SanitizeOptions value, and
 * homebrew catalogue names get a short tag. Small helpers build the expected runs and let gtest
 * print them.
 */
#include "foundation/homebrew_names.h"
#include "foundation/text_sanitization_utils.h"
#include "foundation/text_utils.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

StyledRun plain(const char16_t *text)
{
    return {QString::fromUtf16(text), std::nullopt};
}
StyledRun styled(const char16_t *text, RunStyle style)
{
    return {QString::fromUtf16(text), style};
}

} // namespace

namespace kestrine {
// Prints a run as its quoted text and style number, with -1 for no style, so failed list
// comparisons are readable.
void PrintTo(const StyledRun &run, std::ostream *os)
{
    *os << '"' << run.text.toStdString() << "\":" << (run.style ? int(*run.style) : -1);
}
} // namespace kestrine

TEST(ParseRichText, PlainAndEmpty)
{
    EXPECT_TRUE(TextUtils::parseRichText(QString()).isEmpty());
    EXPECT_EQ(TextUtils::parseRichText(QStringLiteral("just text")),
              QList<StyledRun>{plain(u"just text")});
}

TEST(ParseRichText, Alternatives)
{
    struct Case
    {
        const char16_t *input;
        QList<StyledRun> runs;
    };
    // Double carets upper-case their text and double stars make it bold, in either nesting and
    // even when the pairs overlap; carets alone give the empty style; carets in square brackets
    // keep the case, become bold and lose a stray closing bracket; a roll like "4+:" is bolded
    // after an inserted blank-line run; a lone "**" stays literal; only the first underscore pair
    // makes italics.
    const Case cases[] = {
        {u"a **^^word^^** b", {plain(u"a "), styled(u"WORD", RunStyle::bold), plain(u" b")}},
        {u"^^**word**^^", {styled(u"WORD", RunStyle::bold)}},
        {u"**^^word**^^", {styled(u"WORD", RunStyle::bold)}},
        {u"^^word^^", {styled(u"WORD", RunStyle::empty)}},
        {u"[^^Word^^]", {styled(u"Word", RunStyle::bold)}},
        {u"[^^Word^^]]", {styled(u"Word", RunStyle::bold)}},
        {u"**Bold**", {styled(u"Bold", RunStyle::bold)}},
        {u"Hit on 4+: then",
         {plain(u"Hit on "), plain(u"\n\n"), styled(u"4+:", RunStyle::bold), plain(u" then")}},
        {u"a ** b", {plain(u"a ** b")}},
        {u"_a_b_", {styled(u"a", RunStyle::italic), plain(u"b_")}},
        {u"**x**y**z**", {styled(u"x", RunStyle::bold), plain(u"y"), styled(u"z", RunStyle::bold)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextUtils::parseRichText(QString::fromUtf16(c.input)), c.runs)
            << QString::fromUtf16(c.input).toStdString();
}

TEST(CleanTextForDisplay, RemovesUnshowableAndBreaksBullets)
{
    // Expected: the outer blanks, the degree sign, the no-break space and the emoji vanish; 0x25A0
    // and " â " each turn into a line break; é, the en dash and the minus sign stay.
    const QString input = QStringLiteral("  Deg") + QChar(0xB0) + QChar(0xA0) +
                          QStringLiteral("x") + QChar(0x25A0) + QStringLiteral("é–") +
                          QString::fromUtf16(u"\U0001F600") + QStringLiteral("y \u00E2 z") +
                          QChar(0x2212) + QStringLiteral(" ");
    EXPECT_EQ(TextUtils::cleanTextForDisplay(input),
              QStringLiteral("Degx\né–y\nz") + QChar(0x2212));
}

TEST(SanitizeText, Steps)
{
    using O = SanitizeOptions;
    struct Case
    {
        QString input;
        int max;
        O options;
        QString expected;
    };
    // The options are newline keeping, then trimming, as the {true, true} and {false, false} rows
    // show. Scheme prefixes match in any case, an apostrophe goes but parentheses stay, an
    // unclosed tag is left alone, and an emoji that would end past the limit is dropped whole,
    // leaving 49 characters.
    const Case cases[] = {
        {QStringLiteral("<b>word</b>"), 50, {}, QStringLiteral("word")},
        {QStringLiteral("JavaScript:alert(1) DATA:x"), 50, {}, QStringLiteral("alert(1) x")},
        {QStringLiteral("it's \"a\"; {b} [c] d\\e"), 50, {}, QStringLiteral("its a b c de")},
        {QStringLiteral("a\nb\tc\rd"), 50, {true, true}, QStringLiteral("a\nbcd")},
        {QStringLiteral("a\nb"), 50, {}, QStringLiteral("ab")},
        {QStringLiteral("  a") + QChar(0x200B) + QChar(0xFEFF) + QStringLiteral("b  "),
         50,
         {},
         QStringLiteral("ab")},
        {QStringLiteral("  a  "), 50, {false, false}, QStringLiteral("  a  ")},
        {QString(60, u'x'), 50, {}, QString(50, u'x')},
        {QString(49, u'x') + QString::fromUtf16(u"\U0001F600"), 50, {}, QString(49, u'x')},
        {QStringLiteral("<unclosed"), 50, {}, QStringLiteral("<unclosed")},
        // A removal that brings pieces together is not looked at again by the same step.
        {QStringLiteral("javajavascript:script:"), 50, {}, QStringLiteral("javascript:")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextSanitizationUtils::sanitizeText(c.input, c.max, c.options), c.expected)
            << c.input.toStdString();
}

TEST(HomebrewNames, DisplayName)
{
    EXPECT_TRUE(isHomebrewCatalogueName(QStringLiteral("Orks [Homebrew]")));
    EXPECT_EQ(homebrewListDisplayName(QStringLiteral("L"), QStringLiteral("Orks [Homebrew]")),
              QStringLiteral("L [HB]"));
    EXPECT_EQ(homebrewListDisplayName(QStringLiteral("L"), QStringLiteral("Orks [homebrew]")),
              QStringLiteral("L"));
}
