/*
 * Tests the army summary builders and two roster PDF helpers. Local helpers build profiles with
 * characteristics in order, marking the modified ones. They also build a unit profile with seven
 * stats plus InSv and ranged weapon profiles, and attach profiles to a Pick-made selection. The
 * tests check unit rows, ability lists, weapon merging and splitting, name disambiguation, the
 * plain-text export, text cleaning, content signatures and core-rule matching.
 */
#include "export_fixture.h"

#include "export/army_summary.h"
#include "export/roster_pdf.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Each characteristic gets an empty second field; the fourth argument is true when its key is in
// modified.
ProfilePtr profile(const QString &name, const QString &type, std::vector<std::pair<QString, QString>> values,
                   QSet<QString> modified = {})
{
    auto p = std::make_shared<Profile>();
    p->name = name;
    p->typeName = type;
    for (const auto &[key, value] : values)
        p->characteristics.emplace_back(key, QString(), value, modified.contains(key));
    return p;
}

// Only W is marked modified, which the expected row shows as 2*. inSv defaults to empty.
ProfilePtr unitProfile(const QString &name, const QString &inSv = {})
{
    return profile(name, QStringLiteral("Unit"),
                   {{QStringLiteral("M"), QStringLiteral("6\"")}, {QStringLiteral("T"), QStringLiteral("4")},
                    {QStringLiteral("Sv"), QStringLiteral("3+")}, {QStringLiteral("InSv"), inSv},
                    {QStringLiteral("W"), QStringLiteral("2")}, {QStringLiteral("Ld"), QStringLiteral("6+")},
                    {QStringLiteral("OC"), QStringLiteral("1")}},
                   {QStringLiteral("W")});
}

ProfilePtr gun(const QString &name, const QString &range, const QString &strength = QStringLiteral("4"))
{
    return profile(name, QStringLiteral("Ranged Weapons"),
                   {{QStringLiteral("Range"), range}, {QStringLiteral("A"), QStringLiteral("2")},
                    {QStringLiteral("BS"), QStringLiteral("3+")}, {QStringLiteral("S"), strength},
                    {QStringLiteral("AP"), QStringLiteral("-1")}, {QStringLiteral("D"), QStringLiteral("1")},
                    {QStringLiteral("Keywords"), QStringLiteral("-")}});
}

// Replaces the selection's profiles and returns the same pointer, so setup fits in one expression.
SelectionPtr with(SelectionPtr selection, ProfileList profiles)
{
    selection->profiles = std::move(profiles);
    return selection;
}

TEST(ArmySummary, UnitRowsCountModelsAndTakeTheInvulnerableSaveFromAbilities)
{
    SelectionPtr squad = Pick{QStringLiteral("Squad"), QStringLiteral("unit")}.make();
    squad->selections = SelectionList{with(Pick{QStringLiteral("Marine"), QStringLiteral("model"), 5}.make(),
                                           {unitProfile(QStringLiteral("Marine"))})};
    squad->profiles = ProfileList{profile(QStringLiteral("Invulnerable Save 4+*"), QStringLiteral("Abilities"), {}),
                                  profile(QStringLiteral("Leader Aura"), QStringLiteral("Abilities"), {}),
                                  profile(QStringLiteral("Leader"), QStringLiteral("Abilities"), {}),
                                  profile(QStringLiteral("Damaged: 1-3 wounds"), QStringLiteral("Abilities"), {}),
                                  profile(QStringLiteral("Oath"), QStringLiteral("Abilities"), {})};
    // The unit row takes its name from the model child and its count: 5 Marines give Marine (x5).
    const UnitSummaryData block = ArmySummary::buildUnitSummaryData({squad});
    ASSERT_EQ(block.unitRows.size(), 1u);
    EXPECT_EQ(block.unitRows.front().name, QStringLiteral("Marine (x5)"));
    // The InSv characteristic is empty, so the fourth value 4+* comes from the Invulnerable Save
    // 4+* ability. W carries a * because it is marked modified.
    EXPECT_EQ(block.unitRows.front().values,
              (QStringList{QStringLiteral("6\""), QStringLiteral("4"), QStringLiteral("3+"), QStringLiteral("4+*"),
                           QStringLiteral("2*"), QStringLiteral("6+"), QStringLiteral("1")}));
    EXPECT_TRUE(block.showProfileColumn);
    QStringList abilities;
    for (const ProfilePtr &ability : block.abilities)
        abilities << ability->name;
    // Leader is dropped while the other four abilities stay, with Oath moved to second place, so
    // both filtering and ordering are checked.
    EXPECT_EQ(abilities, (QStringList{QStringLiteral("Invulnerable Save 4+*"), QStringLiteral("Oath"),
                                      QStringLiteral("Leader Aura"), QStringLiteral("Damaged: 1-3 wounds")}));

    // A unit whose unit profile sits on itself hides the profile column and lists no abilities.
    // Its invulnerable save still fills the fourth value.
    SelectionPtr single = with(Pick{QStringLiteral("Captain"), QStringLiteral("unit")}.make(),
                               {unitProfile(QStringLiteral("Captain")),
                                profile(QStringLiteral("Invulnerable Save 4+"), QStringLiteral("Abilities"), {})});
    const UnitSummaryData alone = ArmySummary::buildUnitSummaryData({single});
    EXPECT_FALSE(alone.showProfileColumn);
    EXPECT_EQ(alone.unitRows.front().values[3], QStringLiteral("4+"));
    EXPECT_TRUE(alone.abilities.empty());
}

TEST(ArmySummary, WeaponRowsMergeEqualWeaponsAndSplitMeleeFromRanged)
{
    SelectionPtr squad = Pick{QStringLiteral("Squad"), QStringLiteral("unit")}.make();
    // Sergeant and Marine each carry a Pistol with identical stats, so the unit's rows merge them
    // as Pistol (x2). The Blade, whose range starts with Melee, stays a separate row.
    SelectionPtr a = with(Pick{QStringLiteral("Sergeant"), QStringLiteral("model")}.make(), {});
    a->selections = SelectionList{with(Pick{QStringLiteral("Pistol")}.make(), {gun(QStringLiteral("Pistol"), QStringLiteral("12\""))})};
    SelectionPtr b = with(Pick{QStringLiteral("Marine"), QStringLiteral("model")}.make(), {});
    b->selections = SelectionList{with(Pick{QStringLiteral("Pistol")}.make(), {gun(QStringLiteral("Pistol"), QStringLiteral("12\""))}),
                                  with(Pick{QStringLiteral("Blade")}.make(), {gun(QStringLiteral("Blade"), QStringLiteral("Melee*"))})};
    squad->selections = SelectionList{a, b};
    const UnitSummaryData block = ArmySummary::buildUnitSummaryData({squad});
    ASSERT_EQ(block.weaponRows.size(), 2u);
    EXPECT_EQ(block.weaponRows[0].name, QStringLiteral("Pistol (x2)"));
    EXPECT_EQ(block.weaponRows[1].name, QStringLiteral("Blade"));

    // Across the army, the pistol lands in ranged and the blade in melee, where the row keeps five
    // values and the keyword - becomes empty.
    const ArmySummaryData army = ArmySummary::buildArmySummaryData({squad});
    ASSERT_EQ(army.ranged.size(), 1u);
    EXPECT_EQ(army.ranged.front().name, QStringLiteral("Pistol"));
    ASSERT_EQ(army.melee.size(), 1u);
    EXPECT_EQ(army.melee.front().values.size(), 5);
    EXPECT_EQ(army.melee.front().keywords, QString());
}

TEST(ArmySummary, EqualNamesOfDifferentWeaponsTakeTheirMainCarrier)
{
    // The two different weapons named Cannon get their carrier's name added, while the two
    // identical Bolters merge into one plain row. The rows come out in name order.
    SelectionPtr first = with(Pick{QStringLiteral("Tank"), QStringLiteral("unit")}.make(), {gun(QStringLiteral("Cannon"), QStringLiteral("48\""))});
    SelectionPtr second = with(Pick{QStringLiteral("Walker"), QStringLiteral("unit")}.make(),
                               {gun(QStringLiteral("Cannon"), QStringLiteral("24\""), QStringLiteral("9"))});
    SelectionPtr third = with(Pick{QStringLiteral("Bike"), QStringLiteral("unit")}.make(), {gun(QStringLiteral("Bolter"), QStringLiteral("24\""))});
    SelectionPtr fourth = with(Pick{QStringLiteral("Jet"), QStringLiteral("unit")}.make(), {gun(QStringLiteral("Bolter"), QStringLiteral("24\""))});
    const ArmySummaryData army = ArmySummary::buildArmySummaryData({first, second, third, fourth});
    QStringList names;
    for (const SummaryRowData &row : army.ranged)
        names << row.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Bolter"), QStringLiteral("Cannon (Tank)"), QStringLiteral("Cannon (Walker)")}));
    // Empty data yields only the title line and the list name, each ending in a newline. With
    // rows, a blank line, the section heading and a tab-separated header follow.
    EXPECT_EQ(ArmySummary::buildArmySummaryText(QStringLiteral("Empty"), ArmySummaryData()),
              QStringLiteral("Kestrine Profiles Summary\nEmpty\n"));
    EXPECT_TRUE(ArmySummary::buildArmySummaryText(QStringLiteral("T"), army)
                    .startsWith(QStringLiteral("Kestrine Profiles Summary\nT\n\nRanged Weapons\nWeapon\tRange\tA\tBS\tS\tAP\tD\tKeywords\n")));
}

TEST(ArmySummary, CleaningAndSignatures)
{
    // Bold and ^^ markers are removed and a square mark becomes a dash. In descriptions the square
    // mark also starts a new line.
    EXPECT_EQ(ArmySummary::cleanSummaryValue(QStringLiteral("**Lethal** ^^hits^^ ■x")), QStringLiteral("Lethal hits -x"));
    EXPECT_EQ(ArmySummary::cleanSummaryDescription(QStringLiteral("A■B")), QStringLiteral("A\n-B"));
    // A Pick with a cost and one child x. clone(false) copies it, so at first the copy differs
    // only by its new name.
    const SelectionPtr one = Pick{QStringLiteral("A"), QStringLiteral("unit"), 1, QStringLiteral("10"), {}, {Pick{QStringLiteral("x")}}}.make();
    SelectionPtr renamed = one->clone(false);
    renamed->name = QStringLiteral("Other name");
    // The signature ignores the name but changes when a child's number changes.
    EXPECT_EQ(ArmySummary::selectionContentSignature(*one), ArmySummary::selectionContentSignature(*renamed));
    renamed->selections->front()->number = 2;
    EXPECT_NE(ArmySummary::selectionContentSignature(*one), ArmySummary::selectionContentSignature(*renamed));
}

TEST(RosterPdfRules, CoreRulesMatchByNameIdOrNameWithAValue)
{
    const QSet<QString> names{QStringLiteral("Deadly Demise")};
    // A name matches a core rule when it is equal or followed by a value such as D3, but not when
    // followed by another word such as Aura. An id in the id set matches whatever the name.
    EXPECT_TRUE(RosterPdf::isCoreRule(QStringLiteral("Deadly Demise D3"), {}, names, {}));
    EXPECT_TRUE(RosterPdf::isCoreRule(QStringLiteral("Deadly Demise"), {}, names, {}));
    EXPECT_FALSE(RosterPdf::isCoreRule(QStringLiteral("Deadly Demise Aura"), {}, names, {}));
    EXPECT_TRUE(RosterPdf::isCoreRule(QStringLiteral("Anything"), QStringLiteral("id-1"), names, {QStringLiteral("id-1")}));
    // Spaces, slashes and backslashes become underscores, and the extension is appended.
    EXPECT_EQ(RosterPdf::fileNameFor(QStringLiteral("My list/a\\b"), QStringLiteral(".pdf")), QStringLiteral("My_list_a_b.pdf"));
}

} // namespace
} // namespace kestrine::test
