/*
 * Further CatalogTextUtils checks: filled and hollow square glyphs are unified, the U+FE0F
 * variation selector is dropped, ins tags become double asterisks, and flattened ' - ' bullets are
 * split onto new lines only where the context allows.
 */
#include "gamedata/catalog_text_utils.h"

#include <gtest/gtest.h>

namespace kestrine {

using namespace Qt::StringLiterals;

TEST(CatalogTextUtils, NormalizesGlyphsAndInsTags)
{
    EXPECT_EQ(CatalogTextUtils::normalizeGlyphs(QString()), QString());
    EXPECT_EQ(CatalogTextUtils::normalizeGlyphs(u"▪a◾b◼c⬛d"_s), u"■a■b■c■d"_s);
    EXPECT_EQ(CatalogTextUtils::normalizeGlyphs(u"▫◽◻⬜"_s), u"◦◦◦◦"_s);
    EXPECT_EQ(CatalogTextUtils::normalizeGlyphs(u"⚔\uFE0F x"_s), u"⚔ x"_s);
    // Each opening or closing ins tag becomes ** on its own, even when unpaired, while <insert> is
    // left alone.
    EXPECT_EQ(CatalogTextUtils::normalizeGlyphs(u"<ins>new</INS> < / Ins > <insert>"_s),
              u"**new** ** <insert>"_s);
}

TEST(CatalogTextUtils, RestoresFlattenedBulletsOnly)
{
    EXPECT_EQ(CatalogTextUtils::restoreFlattenedBullets(u"Pick one: - Alpha. - *Beta - gamma"_s),
              u"Pick one:\n- Alpha.\n- *Beta - gamma"_s);
    EXPECT_EQ(CatalogTextUtils::restoreFlattenedBullets(u"a: - b"_s), u"a: - b"_s);
    EXPECT_EQ(CatalogTextUtils::restoreFlattenedBullets(u"x. - [A] y: - ^z + - +w"_s),
              u"x.\n- [A] y:\n- ^z + - +w"_s);
}

} // namespace kestrine
