/*
 * Checks the registry that joins the text parsers. parseTextFormat tries the formats in a fixed
 * order and returns the first successful parse with its format id, and sniffTextFormat names a
 * format without parsing. The tests cover that order, fall-through when one parser throws
 * FormatError, no-break spaces inside numbers, and hostile or huge input. Such input must give a
 * recipe or nothing, with no other exception escaping.
 */
#include "recipe_text.h"
#include "text_import/gw11e_text_parser.h"
#include "text_import/ks_text_parser.h"
#include "text_import/nr_text_parser.h"
#include "text_import/text_format_registry.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The id of the format that parseTextFormat settles on, or "none", so expectations compare as
// plain strings.
std::string formatOf(const QString &text)
{
    const std::optional<ParsedListText> parsed = parseTextFormat(text);
    return parsed ? parsed->formatId.toStdString() : "none";
}

TEST(TextFormatRegistry, TriesTheFormatsInTheirFixedOrder)
{
    QStringList ids;
    for (const TextImportFormatDef &format : textImportFormats())
        ids << format.id;
    // This order decides which parser wins when several could read the same text.
    EXPECT_EQ(ids.join(u','), QStringLiteral("gw-11e,ks-wtc,nr-tournament,ks-detailed"));

    // Both the official app's parser and the tournament parser read this text.
    const QString both =
        QStringLiteral("+ FACTION KEYWORD: Xenos - Necrons\n+ DETACHMENT: Awakened "
                       "Dynasty\nTomb World (1,000 Points)\nAwakened Dynasty (1 "
                       "Detachment Points)\nCHARACTERS\n1x Overlord (85 pts)");
    // The tournament parser can read this text on its own, yet gw-11e wins because it comes
    // earlier in the order.
    EXPECT_EQ(NrTextParser::parse(both).units.size(), 1u);
    EXPECT_EQ(formatOf(both), "gw-11e");
    EXPECT_EQ(sniffTextFormat(both)->id, QStringLiteral("gw-11e"));
}

TEST(TextFormatRegistry, AFormatErrorFallsThroughToTheNextFormat)
{
    // Sniffs as a WTC text, but its detachment entry stands outside the header block.
    const QString text = QStringLiteral("Tomb World - Necrons - Awakened Dynasty (500 Points)\n\n"
                                        "Characters:\nOverlord (85 pts)\n  • Warlord\n\nNotes:\n"
                                        "++++++++++\nList Name: Tomb World\n++++++++++\n"
                                        "Detachment(s): Awakened Dynasty\n");
    // Sniffing picks ks-wtc, because the rule line and the List Name entry appear further down.
    EXPECT_EQ(sniffTextFormat(text)->id, QStringLiteral("ks-wtc"));
    EXPECT_EQ(test::parseSummary(&KsTextParser::parseWtc, text),
              QStringLiteral("error: Not a Kestrine WTC header"));
    // The ks-wtc parse fails, so the text falls through to ks-detailed, last in the order, which
    // reads the title and the Overlord.
    EXPECT_EQ(formatOf(text), "ks-detailed");

    // Sniffs as the official app's text but has no units: no other format takes it.
    const QString noUnits = QStringLiteral("L\nD (2 Detachment Points)\nCHARACTERS\n");
    EXPECT_EQ(sniffTextFormat(noUnits)->id, QStringLiteral("gw-11e"));
    // A sniff result alone does not promise a parse: gw-11e rejects this text and no later format
    // reads it either.
    EXPECT_EQ(formatOf(noUnits), "none");
}

TEST(TextFormatRegistry, ReadsNoBreakSpacesAsSpaces)
{
    // The points use a space as thousands separator, 1 995. Below, U+00A0 and U+202F replace the
    // spaces, and the result must match the plain parse with points 1995.
    const QString plain = QStringLiteral("Army (1 995 Points)\nAwakened Dynasty (2 Detachment "
                                         "Points)\nCHARACTERS\nOverlord (85 Points)");
    QString noBreak = plain;
    noBreak.replace(QStringLiteral("1 995 Points"), QString::fromUtf8("1\u00a0995\u00a0Points"));
    noBreak.replace(QStringLiteral("2 Detachment"), QString::fromUtf8("2\u202fDetachment"));
    const std::optional<ParsedListText> a = parseTextFormat(plain);
    const std::optional<ParsedListText> b = parseTextFormat(noBreak);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(test::recipeSummary(b->recipe), test::recipeSummary(a->recipe));
    EXPECT_EQ(b->recipe.points, 1995);
}

// Every parser either reads the text, with warnings, or rejects it with its format error; the
// registry gives nothing or a recipe, and nothing else escapes.
TEST(TextFormatRegistry, BadInputNeverCrashes)
{
    QString junk;
    // (i * 7919) % 0xD7FF + 1 keeps every code unit between 1 and 0xD7FF, so the junk has no nul
    // and no surrogate.
    for (int i = 0; i < 4096; ++i)
        junk.append(QChar(char16_t((i * 7919) % 0xD7FF + 1)));
    const QString header = QStringLiteral("L (2,000 Points)\nStrike Force (2,000 Points)\n"
                                          "D (2 Detachment Points)\nCHARACTERS\n");
    // 5000 repeats of a unit line and a bullet line give the 10,000 lines of that case.
    const QString manyLines =
        header + QStringLiteral("Overlord (85 Points)\n• 1x Voidscythe\n").repeated(5000);
    // 3500 repeats of the six characters "(1 pts" plus ") x" give a 21,003-character line with
    // unbalanced parentheses.
    const QString longLine =
        QString(QStringLiteral("(1 pts")).repeated(3500) + QStringLiteral(") x");
    const struct
    {
        const char *name;
        QString text;
    } inputs[] = {
        {"empty", QString()},
        {"white space", QStringLiteral(" \t\r\n\u00a0\u2028\n")},
        {"binary junk", junk},
        {"nul bytes", QString(64, QChar(0))},
        {"10,000 lines", manyLines},
        {"one 20,000 character line", longLine},
        {"long line in every format",
         header + longLine + QStringLiteral("\n+ FACTION KEYWORD: X\n+ DETACHMENT: ") + longLine +
             QStringLiteral("\n1x A (1 pts)\nL - F - D (5 Points)\n++++++++++\nList Name: ") +
             longLine},
        {"marks inside lines",
         header + QString::fromUtf8("Over\uFEFFlord (85 Points)\nLych\u2028guard (85 Points)")},
        {"lone surrogates", header + QString(QChar(0xD800)) + QStringLiteral(" (85 Points)")},
    };
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.name);
        // Each format's own sniff and parse run directly. FormatError is the expected rejection
        // and is swallowed, while any other std::exception fails the test with its message.
        for (const TextImportFormatDef &format : textImportFormats()) {
            SCOPED_TRACE(format.id.toStdString());
            (void)format.sniff(input.text);
            try {
                (void)format.parse(input.text);
            } catch (const FormatError &) {
            } catch (const std::exception &error) {
                ADD_FAILURE() << error.what();
            }
        }
        // The registry functions catch format errors themselves, so neither may throw for any
        // input.
        EXPECT_NO_THROW((void)parseTextFormat(input.text));
        EXPECT_NO_THROW((void)sniffTextFormat(input.text));
    }
    // Empty or blank text yields no parse and no sniffed format.
    EXPECT_EQ(parseTextFormat(QString()), std::nullopt);
    EXPECT_EQ(sniffTextFormat(QString()), nullptr);
    EXPECT_EQ(sniffTextFormat(QStringLiteral(" \n\t")), nullptr);
}

TEST(TextFormatRegistry, LongAndMarkedLinesGiveWarnings)
{
    const QString header = QStringLiteral("L (2,000 Points)\nStrike Force (2,000 Points)\n"
                                          "D (2 Detachment Points)\nCHARACTERS\n");
    // A 1500-character unit name is not read as a unit.
    const QString longLine = QString(1500, u'x') + QStringLiteral(" (85 Points)");
    const std::optional<ParsedListText> parsed =
        parseTextFormat(header + QString::fromUtf8("Over\uFEFFlord (85 Points)\n") + longLine +
                        QString::fromUtf8("\nLych\u2028guard (85 Points)"));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->recipe.units.size(), 2u);
    // The U+FEFF inside the name is dropped, leaving "Overlord".
    EXPECT_EQ(parsed->recipe.units[0].name, QStringLiteral("Overlord"));
    // U+2028 is white space inside a line, not a line break.
    EXPECT_EQ(parsed->recipe.units[1].name, QString::fromUtf8("Lych\u2028guard"));
    // The long line gives the only warning, quoted whole in the message.
    ASSERT_EQ(parsed->recipe.warnings.size(), 1u);
    EXPECT_EQ(parsed->recipe.warnings[0].message,
              QStringLiteral("Unrecognized line: \"") + longLine + u'"');

    const QString manyUnits = header + QStringLiteral("Overlord (85 Points)\n").repeated(10000);
    const std::optional<ParsedListText> many = parseTextFormat(manyUnits);
    ASSERT_TRUE(many);
    // All 10,000 repeated units are kept.
    EXPECT_EQ(many->recipe.units.size(), 10000u);
}

} // namespace
} // namespace kestrine
