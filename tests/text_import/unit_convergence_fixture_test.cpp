/*
 * Runs recipe imports against the real game system plus a small hand-written catalogue, which the
 * fixture copies in to cover unit shapes the real catalogues lack. Each case imports one unit
 * whose lines form a single item group. It then compares the printed selection tree of the built
 * unit, and the warnings that mention the unit, with the expected ones; points-check warnings are
 * ignored.
 */
#include "import_fixture.h"

#include <QFile>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// The real game system beside a small hand-written catalogue of units.
class UnitConvergenceFixture : public ImportFixture
{
protected:
    // installed stays false if the base fixture failed or the copy fails (QFile::copy also fails
    // when the target exists), and every test asserts it first.
    UnitConvergenceFixture()
    {
        installed = installed
                    && QFile::copy(QStringLiteral(KESTRINE_TEST_DATA_DIR "/text_import/convergence_testers.cat"),
                                   data.filePath(u"BSData/wh40k-11e_main/Convergence Testers.cat"_s));
    }

    // Builds a recipe for the test catalogue holding one unit, whose lines are the given item
    // groups, and runs it to completion.
    ImportResult importUnit(const QString &name, std::vector<ItemGroupRecipe> groups)
    {
        ImportRecipe recipe;
        recipe.factions = QStringList{u"Convergence Testers"_s};
        // The unit claims 0 points; the tests drop the points-check warnings, so this claim is
        // never compared.
        recipe.units.emplace_back(name, 0);
        recipe.units.back().itemGroups = std::move(groups);
        return runTask(service.importRecipe(recipe));
    }
};

TEST_F(UnitConvergenceFixture, UnitsTheRealDataDoesNotReachConvergeAndFinish)
{
    ASSERT_TRUE(installed);
    const struct
    {
        const char *label;
        QString unit;
        std::vector<ItemRecipe> lines;
        QString tree;
        QStringList warnings;
    } cases[] = {
        {"a wargear line moves into the bundle that offers it",
         u"Support Squad"_s,
         {ItemRecipe(u"Trooper"_s, 5), ItemRecipe(u"Lascannon"_s, 1)},
         u"Support Squad x1\n  Trooper x5\n    Lasgun x5\n  Weapons Team x1\n    Lascannon x1\n    Crewman x2"_s,
         {}},
        {"variants are allocated again without a name-baked count that contradicts the weapons",
         u"Fire Team"_s,
         {ItemRecipe(u"Fire Team"_s, 5), ItemRecipe(u"Rifle"_s, 3), ItemRecipe(u"Cannon"_s, 2),
          ItemRecipe(u"Plasma Gunner"_s, 1)},
         u"Fire Team x1\n  Warrior w/ rifle x3\n    Rifle x3\n  Gunner w/ plasma cannon x2\n    Cannon x2"_s,
         {u"Fire Team: Option \"Plasma Gunner\" not found"_s}},
        {"an option whose name counts two items is taken half as often",
         u"Scout Squad"_s,
         {ItemRecipe(u"Krak grenade"_s, 4)},
         u"Scout Squad x1\n  Two krak grenades x2"_s,
         {}},
        {"an armored hull is read as the wheels",
         u"Goliath Truck"_s,
         {ItemRecipe(u"Armored hull"_s, 1)},
         u"Goliath Truck x1\n  Goliath Wheels x1"_s,
         {}},
        {"options that require each other still finish",
         u"Loop Unit"_s,
         {ItemRecipe(u"Loop A"_s, 1)},
         u"Loop Unit x1\n  Loop A x1\n    Loop B x1"_s,
         {u"Constraint: Loop Unit > Loop A > Loop B > Loop A: requires min of 1, but has 0"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const ImportResult result = importUnit(c.unit, {ItemGroupRecipe(c.lines)});
        // The built unit is taken as the last selection of the first force, which is where the
        // single recipe unit ends up.
        const SelectionPtr unit = result.list->forces().front()->selections.back();
        EXPECT_EQ(treeOf(*unit), c.tree) << treeOf(*unit).toStdString();
        QStringList warnings;
        for (const QString &warning : warningTexts(result)) {
            // Only warnings naming the unit count, minus the "Built at" points checks, so
            // unrelated list-level warnings do not disturb the comparison.
            if (warning.contains(c.unit) && !warning.contains(u"Built at"_s))
                warnings << warning;
        }
        EXPECT_EQ(warnings, c.warnings) << warnings.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace kestrine::test
