/*
 * Checks that a default ImportRecipe holds no header fields, units or warnings, and fixes the text
 * forms of unit, item group and warning recipes and of the stage and role enums, which the parser
 * test summaries are built from.
 */
#include "text_import/import_recipe.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(ImportRecipe, StartsEmpty)
{
    const ImportRecipe recipe;
    EXPECT_TRUE(recipe.listName.isEmpty());
    EXPECT_TRUE(recipe.factions.isEmpty() && recipe.units.empty() && recipe.warnings.empty());
    EXPECT_FALSE(recipe.points || recipe.detachment || recipe.detachmentPoints ||
                 recipe.disposition || recipe.battleSize);
}

TEST(ImportRecipe, TextForms)
{
    EXPECT_EQ(UnitRecipe(QStringLiteral("Overlord"), 85).text(),
              QStringLiteral("Overlord (85 pts)"));
    // A group number adds ", group N " and then the role text, so with no role the text ends in a
    // space before the closing parenthesis.
    EXPECT_EQ(UnitRecipe(QStringLiteral("Lychguard %1"), 85, 2).text(),
              QStringLiteral("Lychguard %1 (85 pts, group 2 )"));
    EXPECT_EQ(UnitRecipe(QStringLiteral("Overlord"), 85, -1, AttachRole::leader).text(),
              QStringLiteral("Overlord (85 pts, group -1 leader)"));
    const ItemGroupRecipe group(
        {ItemRecipe(QStringLiteral("Bolt pistol"), 2), ItemRecipe(QStringLiteral("Orb"), 1)});
    EXPECT_EQ(group.text(), QStringLiteral("2x Bolt pistol, 1x Orb"));
    EXPECT_EQ(ImportWarning(ImportStage::unit, QStringLiteral("No match"),
                            QStringLiteral("Intercessor Squad"))
                  .text(),
              QStringLiteral("Intercessor Squad: No match"));
    // With no subject the warning text is the bare message, without the "subject: " prefix.
    EXPECT_EQ(ImportWarning(ImportStage::parse, QStringLiteral("No match")).text(),
              QStringLiteral("No match"));
    EXPECT_EQ(importStageText(ImportStage::finalize), QStringLiteral("ImportStage.finalize"));
    EXPECT_EQ(attachRoleText(AttachRole::bodyguard), QStringLiteral("AttachRole.bodyguard"));
}

} // namespace
} // namespace kestrine
