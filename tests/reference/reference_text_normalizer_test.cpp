/*
 * Table-driven tests of the reference text helpers: cleanReferenceText turns stored markup and
 * escapes into display text, optionally keeping bold as "**" markers. The detachment-name keys
 * fold spelling variants into one key. referenceWeaponProfileName appends a hunter keyword, and
 * normalizeDiacritics folds only the letters in its own table.
 */
#include "reference/reference_text_normalizer.h"

#include <QList>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

struct CleanCase
{
    const char *name;
    std::optional<QString> text;
    bool keepBold;
    QString expected;
};

TEST(CleanReferenceText, Cases)
{
    // "&amp;lt;" ends as "<", so entities are decoded until none remain. A closing paragraph
    // before a list leaves a blank line, and list items become bullets. With keepBold, "<b>" and
    // "<ins>" become "**" markers.
    const QList<CleanCase> cases{
        {"none", std::nullopt, false, u""_s},
        {"entity order", u"&amp;lt;"_s, false, u"<"_s},
        {"html blocks and list items",
         u"<p>Line one<br/>Line two</p><ul><li>A</li><li>B</li></ul>"_s, false,
         u"Line one\nLine two\n\n\u2022 A\n\u2022 B"_s},
        {"bold removed", u"**Bold** and <b>tag</b>"_s, false, u"Bold and tag"_s},
        {"bold kept", u"**Bold** and <b>tag</b>"_s, true, u"**Bold** and **tag**"_s},
        {"escaped breaks and tab", u"a\\nb\\r\\nc\\td and/nor"_s, false, u"a\nb\nc d and\nor"_s},
        {"hex escape after blank removed, after letter kept", u"x \\x41 y\\x42"_s, false, u"x  y\\x42"_s},
        {"three breaks become two, trailing breaks dropped", u"a\n\n\n\nb\n\n"_s, false, u"a\n\nb"_s},
        {"glyphs", u"\u25AA Item\uFE0F &#x20;<ins>new</ins>"_s, true, u"\u25A0 Item  **new**"_s},
    };
    for (const CleanCase &c : cases)
        EXPECT_EQ(cleanReferenceText(c.text, c.keepBold), c.expected) << c.name;
}

TEST(NormalizeDetachmentName, KeysMatchVariantsOfOneName)
{
    // Keys are lowercase with blanks, dashes and "’s" removed, and a final "s" is dropped per
    // word. A parenthesised part moves to the front, and comma-separated parts are sorted, so both
    // orders of "Alpha, Zeta" share one key.
    const QList<std::pair<QString, QString>> cases{
        {u"Raven Strike Force"_s, u"ravenstrikeforce"_s},
        {u"Blades of the Hunters"_s, u"bladeofthehunter"_s},
        {u"Iron Conclave (Ash Wardens)"_s, u"ashwardenironconclave"_s},
        {u"Warden\u2019s Shield"_s, u"wardenshield"_s},
        {u"Kill Team \u2013 Ashfall"_s, u"killteamashfall"_s},
        {u"Zeta, Alpha"_s, u"alphazeta"_s},
        {u"Alpha, Zeta"_s, u"alphazeta"_s},
        {u"a s Arms"_s, u"asarm"_s},
        {u"Wolves"_s, u"wolve"_s},
    };
    for (const auto &[name, key] : cases)
        EXPECT_EQ(normalizeDetachmentName(name), key) << name.toStdString();
    EXPECT_EQ(normalizeDetachmentName(std::nullopt), u""_s);
    // The comma-ignoring variant keeps the written order, so the two orders give different keys.
    EXPECT_EQ(normalizeDetachmentNameIgnoringCommas(u"Zeta, Alpha"_s), u"zetaalpha"_s);
    EXPECT_EQ(normalizeDetachmentNameIgnoringCommas(u"Alpha, Zeta"_s), u"alphazeta"_s);
    EXPECT_EQ(normalizeDetachmentNameIgnoringCommas(std::nullopt), u""_s);
}

TEST(ReferenceWeaponProfileName, HunterKeyword)
{
    // The keyword is appended in parentheses unless it is "NULL" or empty; with no name the
    // keyword alone is returned.
    EXPECT_EQ(referenceWeaponProfileName(Json{{"name", "Bolt rifle"}, {"hunterProfileKeyword", "Hunter"}}),
              u"Bolt rifle (Hunter)"_s);
    EXPECT_EQ(referenceWeaponProfileName(Json{{"name", "Bolt rifle"}, {"hunterProfileKeyword", "NULL"}}),
              u"Bolt rifle"_s);
    EXPECT_EQ(referenceWeaponProfileName(Json{{"name", "Bolt rifle"}, {"hunterProfileKeyword", ""}}), u"Bolt rifle"_s);
    EXPECT_EQ(referenceWeaponProfileName(Json{{"hunterProfileKeyword", "Hunter"}}), u"Hunter"_s);
}

TEST(NormalizeDiacritics, FoldsOnlyItsTable)
{
    // É, é and Ñ fold to plain letters, while ŷ is not in the table and a combining accent is left
    // in place.
    EXPECT_EQ(normalizeDiacritics(u"Ér\u00e9 \u0177 \u00d1"_s), u"Ere \u0177 N"_s);
    EXPECT_EQ(normalizeDiacritics(u"e\u0301"_s), u"e\u0301"_s) << "combining accents stay";
}

} // namespace
} // namespace kestrine::test
