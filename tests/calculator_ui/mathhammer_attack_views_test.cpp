/*
 * Widget-level tests for the calculator's attack views, each built directly and driven through its
 * buttons or public steps. `MathhammerCountDialog` and `MathhammerFiringOrderSheet` report through
 * an optional answer, where nullopt means nothing was chosen. `MathhammerModelsBar` is checked for
 * its group labels, clamped live counts and wide/narrow layout. `MathhammerUnitPicker` is checked
 * for its sections, point texts and reference row. `WeaponKeywordPrompt` is checked for the
 * keyword text it assembles. `MathhammerWeaponTable` is checked for its count chips, cell pieces,
 * columns and dropped-weapon reasons.
 */
#include "calculator/ui/mathhammer_count_dialog.h"
#include "calculator/ui/mathhammer_firing_order_sheet.h"
#include "calculator/ui/mathhammer_keyword_dialogs.h"
#include "calculator/ui/mathhammer_models_bar.h"
#include "calculator/ui/mathhammer_unit_picker.h"
#include "calculator/ui/mathhammer_weapon_table.h"

#include "support/task_runner.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Builds a model group whose weapons map each key to a weight of 1.0.
MathhammerModelGroup group(const QString &id, const QString &name, int models, const QStringList &weaponKeys)
{
    MathhammerModelGroup g;
    g.id = id;
    g.name = name;
    g.models = models;
    for (const QString &key : weaponKeys)
        g.weapons.insert(key, 1.0);
    return g;
}

// Finds a push button by object name, returning nullptr when absent.
QPushButton *button(QWidget &root, const QString &name)
{
    return root.findChild<QPushButton *>(name);
}

TEST(MathhammerCountDialogTest, StepsStayWithinZeroAndTheMaximumAndTheActionsAnswer)
{
    // Starts at 1 with a maximum of 2, as the steps below show: minus reaches 0 and two pluses
    // reach 2.
    MathhammerCountDialog dialog(1, 3, u"Bolt rifle"_s, u"How many fire"_s, 2);
    dialog.minusButton()->click();
    EXPECT_EQ(dialog.value(), 0);
    EXPECT_FALSE(dialog.minusButton()->isEnabled()) << "minus stops at 0";
    dialog.plusButton()->click();
    dialog.plusButton()->click();
    EXPECT_EQ(dialog.value(), 2);
    EXPECT_FALSE(dialog.plusButton()->isEnabled()) << "plus stops at the maximum";
    EXPECT_EQ(dialog.findChild<QLabel *>(u"countValue"_s)->text(), u"2");

    struct Case
    {
        const char *button;
        std::optional<int> answer;
    };
    // Save answers the current value, Reset answers -1 and Cancel answers nullopt. Each dialog
    // starts at 2 with a maximum of 99.
    for (const Case &c : {Case{"countSave", 2}, Case{"countReset", -1}, Case{"countCancel", std::nullopt}}) {
        MathhammerCountDialog again(2, 3, QString(), u"t"_s, 99);
        button(again, QString::fromLatin1(c.button))->click();
        EXPECT_EQ(again.answer(), c.answer) << c.button;
    }

    // A starting value of 9 above the maximum of 3 disables both steps rather than pulling the
    // value back into range.
    MathhammerCountDialog above(9, 3, QString(), u"Models left"_s, 3);
    EXPECT_FALSE(above.minusButton()->isEnabled());
    EXPECT_FALSE(above.plusButton()->isEnabled()) << "far above the maximum neither step works";
}

TEST(MathhammerModelsBarTest, LabelsNameTheWeaponsThatSetGroupsOfOneNameApart)
{
    // Keys have the form name::range::n. `weaponName` keeps the part before the first "::" and
    // strips the arrow and the " - mode" suffix. A leading dash is kept, as the next line shows.
    const QString rifle = u"Bolt rifle::24\"::2"_s;
    const QString plasma = u"\u27A4 Plasma gun - supercharge::24\"::3"_s;
    EXPECT_EQ(MathhammerModelsBar::weaponName(plasma), u"Plasma gun");
    EXPECT_EQ(MathhammerModelsBar::weaponName(u"- knife::1"_s), u"- knife") << "a dash at the start stays";

    // Groups sharing a name are told apart by the weapon one has and another lacks, so only "b"
    // gains "(Plasma gun)". Scouts with identical weapons keep the plain name.
    const QHash<QString, QString> labels = MathhammerModelsBar::labels(
        {group(u"a"_s, u"Marine"_s, 4, {rifle}), group(u"b"_s, u"Marine"_s, 1, {rifle, plasma}),
         group(u"c"_s, u"Sergeant"_s, 1, {rifle}), group(u"d"_s, u"Scout"_s, 2, {rifle}),
         group(u"e"_s, u"Scout"_s, 2, {rifle})});
    EXPECT_EQ(labels.value(u"a"_s), u"Marine");
    EXPECT_EQ(labels.value(u"b"_s), u"Marine (Plasma gun)");
    EXPECT_EQ(labels.value(u"c"_s), u"Sergeant");
    EXPECT_EQ(labels.value(u"d"_s), u"Scout") << "identical weapons keep the plain name";
    EXPECT_EQ(labels.value(u"e"_s), u"Scout");

    const MathhammerModelGroup five = group(u"g"_s, u"Marine"_s, 5, {});
    // A live count is clamped to 0..models, so 9 becomes 5 and -2 becomes 0. A group with no entry
    // counts all its models.
    EXPECT_EQ(MathhammerModelsBar::live(five, {{u"g"_s, 9}}), 5);
    EXPECT_EQ(MathhammerModelsBar::live(five, {{u"g"_s, -2}}), 0);
    EXPECT_EQ(MathhammerModelsBar::live(five, {}), 5);
}

TEST(MathhammerModelsBarTest, ShowsNothingForOneModelAndTheWideFormFrom520)
{
    MathhammerModelsBarInputs lone;
    lone.groups = {group(u"a"_s, u"Captain"_s, 1, {})};
    MathhammerModelsBar empty(lone);
    // A single model without a pistol choice collapses the bar to zero height.
    EXPECT_EQ(empty.maximumHeight(), 0) << "one model and no pistol choice take no space";

    lone.showPistolChoice = true;
    MathhammerModelsBar pistolsOnly(lone);
    EXPECT_TRUE(pistolsOnly.findChild<QWidget *>(u"pistolChoice"_s));
    EXPECT_FALSE(pistolsOnly.findChild<QWidget *>(u"modelsNarrow"_s));

    MathhammerModelsBarInputs squad;
    squad.groups = {group(u"a"_s, u"Marine"_s, 4, {}), group(u"b"_s, u"Sergeant"_s, 1, {})};
    squad.modelsLeft = {{u"a"_s, 2}};
    std::vector<std::optional<int>> reported;
    squad.onModelsLeftChanged = [&](const MathhammerModelGroup &, std::optional<int> count) { reported.push_back(count); };
    MathhammerModelsBar bar(squad);
    // 520 is the first width at which the wide form shows.
    for (const int width : {519, 520}) {
        bar.resize(width, 80);
        bar.show();
        test::processEvents();
        EXPECT_EQ(bar.findChild<QWidget *>(u"modelsWide"_s)->isVisible(), width >= 520) << width;
    }
    // 2 of 4 Marines plus 1 of 1 Sergeant gives 3/5. The star marks that a count was changed, and
    // only the changed chip carries it.
    EXPECT_EQ(button(bar, u"modelsSummaryChip"_s)->text(), u"Models left: 3/5*");
    QStringList chips;
    for (QPushButton *chip : bar.findChildren<QPushButton *>(u"modelChip"_s))
        chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{u"Marine 2/4*"_s, u"Sergeant 1/1"_s}));
}

TEST(MathhammerFiringOrderSheetTest, AnswersAManualOrderAutomaticOrNothing)
{
    const std::vector<MathhammerFiringOrderEntry> entries{
        {u"Bolt rifle#0"_s, u"Bolt rifle"_s}, {u"Bolt rifle#1"_s, u"Bolt rifle"_s}, {u"Melta#0"_s, u"Melta"_s}};
    struct Case
    {
        const char *name;
        bool manual;
        std::function<void(MathhammerFiringOrderSheet &)> act;
        std::optional<QStringList> answer;
    };
    // Done without a move answers nullopt. Any move, even a row onto its own place, answers the
    // full order of ids. Automatic answers an empty list. Rejecting answers nullopt even after a
    // move.
    const Case cases[] = {
        {"done without a move", false, [](MathhammerFiringOrderSheet &s) { s.doneButton()->click(); }, std::nullopt},
        {"a move, then done", false,
         [](MathhammerFiringOrderSheet &s) {
             s.moveRow(2, 0);
             s.doneButton()->click();
         },
         QStringList{u"Melta#0"_s, u"Bolt rifle#0"_s, u"Bolt rifle#1"_s}},
        {"a move back to the same place counts", false,
         [](MathhammerFiringOrderSheet &s) {
             s.moveRow(1, 1);
             s.doneButton()->click();
         },
         QStringList{u"Bolt rifle#0"_s, u"Bolt rifle#1"_s, u"Melta#0"_s}},
        {"automatic", true, [](MathhammerFiringOrderSheet &s) { s.automaticButton()->click(); }, QStringList{}},
        {"dismissed after a move", true,
         [](MathhammerFiringOrderSheet &s) {
             s.moveRow(0, 2);
             s.reject();
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MathhammerFiringOrderSheet sheet(c.manual, entries);
        EXPECT_EQ(sheet.automaticButton() != nullptr, c.manual) << "Automatic only while the order is manual";
        c.act(sheet);
        EXPECT_EQ(sheet.answer(), c.answer);
    }
    MathhammerFiringOrderSheet numbered(false, entries);
    numbered.moveRow(2, 0);
    // Row text is the weapon label, and `UserRole + 1` holds its 1-based position, which follows
    // the moved order.
    EXPECT_EQ(numbered.list()->item(0)->text(), u"Melta");
    EXPECT_EQ(numbered.list()->item(0)->data(Qt::UserRole + 1).toString(), u"1") << "the numbers follow the order";
}

TEST(MathhammerUnitPickerTest, SectionsPointsAndTheReferenceRow)
{
    const auto unit = [](const QString &id, const QString &name) {
        // An own-list attacker with no weapons, enough for the picker's rows.
        return MathhammerAttacker(std::make_shared<Selection>(id, name, u"e"_s, 1), MathhammerUnitSource::ownList, {}, {});
    };
    // Only unit "a" costs 95 points, so "b" shows no points row.
    const SelectionCost cost = [](const Selection &s) { return s.id == u"a" ? 95 : 0; };
    const auto texts = [](const MathhammerUnitPicker &picker) {
        QStringList all;
        for (QLabel *label : picker.list()->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                all.append(label->text());
        return all;
    };
    // Both sections are empty and the reference row is enabled, so only the search entry is shown.
    MathhammerUnitPicker onlyReference({{u"Your list"_s, {}}, {u"Opponent's list"_s, {}}}, u"Add"_s, true, cost);
    EXPECT_EQ(texts(onlyReference), QStringList{u"Search Reference…"_s}) << "empty sections are left out";

    // With no units and no reference row, the picker shows a message instead.
    MathhammerUnitPicker nothing({{u"Your list"_s, {}}}, u"Add"_s, false, cost);
    EXPECT_EQ(texts(nothing), QStringList{u"No other units with weapons in this list."_s});

    MathhammerUnitPicker picker({{u"Your list"_s, {unit(u"a"_s, u"Captain"_s), unit(u"b"_s, u"Servitor"_s)}}}, u"Add"_s,
                                false, cost);
    EXPECT_EQ(texts(picker), (QStringList{u"Your list"_s, u"Captain"_s, u"95 pts"_s, u"Servitor"_s}))
        << "no points text for 0 points";
    // `chooseUnit` selects by displayed name and reports success, filling `pick()` with that
    // attacker.
    ASSERT_TRUE(picker.chooseUnit(u"Servitor"_s));
    ASSERT_TRUE(picker.pick() && picker.pick()->attacker);
    EXPECT_EQ(picker.pick()->attacker->id(), u"b");
    onlyReference.chooseReference();
    EXPECT_TRUE(onlyReference.pick()->reference);
}

TEST(WeaponKeywordPromptTest, FormatsValuesStagesAndTargetRestrictions)
{
    // Looks a spec up by name in the keyword table. An unknown name records a failure and returns
    // an empty spec.
    const auto specNamed = [](const QString &name) {
        for (const WeaponKeywordSpec &spec : MathhammerKeywords::weaponKeywordTable())
            if (spec.name == name)
                return spec;
        ADD_FAILURE() << name.toStdString();
        return WeaponKeywordSpec{};
    };
    // Selects by displayed text. A missing text gives index -1, which clears the selection.
    const auto pick = [](QComboBox *box, const QString &text) {
        ASSERT_TRUE(box);
        box->setCurrentIndex(box->findText(text));
    };
    struct Case
    {
        QString spec;
        std::function<void(WeaponKeywordPrompt &)> set;
        QString text;
    };
    // Anti combines its target keyword and value. "Only targets with" appends upper-case tags
    // joined by "/", while "All targets except" prefixes "non-". Sustained Hits shows its default
    // 1 when no value is picked. "Hit & Wound" renders as "(Both)", and "x2" as 2. Switching back
    // to Any target drops the tags chosen earlier.
    const Case cases[] = {
        {u"Anti"_s, [&](WeaponKeywordPrompt &p) { pick(p.antiBox(), u"Vehicle"_s); pick(p.valueBox(), u"3+"_s); },
         u"Anti-Vehicle 3+"_s},
        {u"Lethal Hits"_s,
         [&](WeaponKeywordPrompt &p) {
             pick(p.restrictionBox(), u"Only targets with"_s);
             p.toggleTag(u"Infantry"_s);
             p.toggleTag(u"Monster"_s);
         },
         u"Lethal Hits: INFANTRY/MONSTER"_s},
        {u"Sustained Hits"_s,
         [&](WeaponKeywordPrompt &p) {
             pick(p.restrictionBox(), u"All targets except"_s);
             p.toggleTag(u"Character"_s);
         },
         u"Sustained Hits 1: non-CHARACTER"_s},
        {u"Flip to 6"_s, [&](WeaponKeywordPrompt &p) { pick(p.stageBox(), u"Hit & Wound"_s); pick(p.valueBox(), u"x2"_s); },
         u"Flip to 6 (Both) 2"_s},
        {u"Lethal Hits"_s,
         [&](WeaponKeywordPrompt &p) {
             pick(p.restrictionBox(), u"Only targets with"_s);
             p.toggleTag(u"Infantry"_s);
             pick(p.restrictionBox(), u"Any target"_s);
         },
         u"Lethal Hits"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        WeaponKeywordPrompt prompt(specNamed(c.spec));
        c.set(prompt);
        ASSERT_TRUE(prompt.addButton()->isEnabled());
        prompt.addButton()->click();
        EXPECT_EQ(prompt.keyword(), c.text);
    }
    WeaponKeywordPrompt none(specNamed(u"Lethal Hits"_s));
    pick(none.restrictionBox(), u"Only targets with"_s);
    // With a restriction chosen but no tag toggled, the keyword cannot be added.
    EXPECT_FALSE(none.addButton()->isEnabled()) << "a restriction needs a tag";

    QStringList melee;
    // The false argument asks for the melee keyword set, which leaves out ranged-only keywords
    // such as Torrent, Blast and Melta.
    for (const WeaponKeywordSpec &spec : MathhammerKeywords::weaponKeywordsFor(false))
        melee.append(WeaponKeywordsDialog::chipLabel(spec));
    EXPECT_TRUE(melee.contains(u"Lance"_s) && melee.contains(u"Cleave N"_s) && melee.contains(u"Anti-X N+"_s));
    EXPECT_FALSE(melee.contains(u"Torrent"_s) || melee.contains(u"Blast N"_s) || melee.contains(u"Melta N"_s));
}

TEST(MathhammerWeaponTableTest, CountChipsAndCellPieces)
{
    struct Case
    {
        MathhammerCountChip chip;
        QString text;
        bool bold;
    };
    // The text is "xN" when the third value equals the first and "xN/first" otherwise, with a star
    // when the flag is set. Only the plain first case is not bold.
    const Case cases[] = {
        {{3, 3, 3, false}, u"x3"_s, false},
        {{3, 2, 2, false}, u"x2/3"_s, true},
        {{3, 3, 0, true}, u"x0/3*"_s, true},
        {{3, 3, 3, true}, u"x3*"_s, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.chip.text(), c.text);
        EXPECT_EQ(c.chip.bold(), c.bold) << c.text.toStdString();
    }
    // The cell splits before the square marker, and each piece is starred when the flag is true.
    EXPECT_EQ(MathhammerWeaponTable::cellPieces(u"2 \u25A0 D3"_s, true), (QStringList{u"2*"_s, u"\u25A0 D3*"_s}));
    EXPECT_EQ(MathhammerWeaponTable::cellPieces(u"Melee"_s, false), QStringList{u"Melee"_s});

    auto seven = std::make_shared<Profile>();
    for (const QString &name : {u"Range"_s, u"A"_s, u"BS"_s, u"S"_s, u"AP"_s, u"D"_s, u"Type"_s, u"Keywords"_s})
        seven->characteristics.emplace_back(name, QString(), u"1"_s);
    EXPECT_EQ(MathhammerWeaponTable::columnsOf(true, {seven}),
              (QStringList{u"Range"_s, u"A"_s, u"BS"_s, u"S"_s, u"AP"_s, u"D"_s, u"Type"_s}))
        << "a seventh column no header names; Keywords never";

    MathhammerFiring firing;
    firing.replacedBy.insert(u"k"_s, u"Power fist"_s);
    // A replaced weapon is named from `replacedBy`, and a key with no entry gets a generic text.
    // With both flags true, the pistol reason is given instead.
    EXPECT_EQ(MathhammerWeaponTable::droppedReason(false, false, firing, u"k"_s), u"Fighting with Power fist instead");
    EXPECT_EQ(MathhammerWeaponTable::droppedReason(false, false, firing, u"j"_s), u"Fighting with another weapon instead");
    EXPECT_EQ(MathhammerWeaponTable::droppedReason(true, true, firing, u"k"_s), u"Firing pistols instead");
}

} // namespace
} // namespace kestrine
