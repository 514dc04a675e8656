/*
 * Table-driven and example checks of CatalogTextUtils: glyph normalising, apostrophe and dash
 * folding, and bullet restoring, each compared against an exact expected string.
 */
#include "gamedata/catalog_text_utils.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(CatalogTextUtils, NormalizeGlyphsCases)
{
    struct Case
    {
        const char *name;
        QString input;
        QString expected;
    };
    // The ins cases show that tags match in any case and with blanks inside the brackets, while
    // other tags, and names that only begin with ins, stay as written.
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"emoji black square", QStringLiteral("a\u25FC\uFE0Fb"), QStringLiteral("a\u25A0b")},
        {"white squares", QStringLiteral("\u25AB\u25FD\u25FB\u2B1C"),
         QStringLiteral("\u25E6\u25E6\u25E6\u25E6")},
        {"ins tags any case and blanks", QStringLiteral("<INS>x< / ins >"),
         QStringLiteral("**x**")},
        {"other tags untouched", QStringLiteral("<b>x</b><insert>"),
         QStringLiteral("<b>x</b><insert>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CatalogTextUtils::normalizeGlyphs(c.input), c.expected);
    }
}

TEST(CatalogTextUtils, FoldsApostrophesAndDashes)
{
    EXPECT_EQ(CatalogTextUtils::foldApostrophes(QStringLiteral("\u2018a\u2019b\u02BC")),
              QStringLiteral("'a'b'"));
    // The final character is outside the folded set, showing that foldDashes changes only the
    // listed dash forms.
    EXPECT_EQ(CatalogTextUtils::foldDashes(QStringLiteral("a\u2013b\u2010\u2015\u2212\u2016")),
              QStringLiteral("a-b---\u2016"));
}

TEST(CatalogTextUtils, RestoresFlattenedBullets)
{
    EXPECT_EQ(CatalogTextUtils::restoreFlattenedBullets(
                  QStringLiteral("Choose one: - Fire at will. - Hold position")),
              QStringLiteral("Choose one:\n- Fire at will.\n- Hold position"));
    // Only the last ' - ' breaks. The others either do not follow a colon or full stop, or are
    // followed by a lowercase letter or a digit.
    const QString untouched = QStringLiteral("a - B. - c: - 1 x: - *y");
    EXPECT_EQ(CatalogTextUtils::restoreFlattenedBullets(untouched),
              QStringLiteral("a - B. - c: - 1 x:\n- *y"));
}

} // namespace
} // namespace kestrine
