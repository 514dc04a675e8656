/*
 * Tests the tab-separated text summary of a calculation. It covers the whole text against the
 * golden file, the escaping of single cells, the short sections when there is nothing to report,
 * the labels of active modifiers, and the marking of user-added keywords. Models come from the
 * fixtures' started and fixtureCalculation helpers.
 */
#include "summary_fixture.h"

#include "calculator/mathhammer_summary.h"

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::processEvents;
using test::runTask;

using SummaryTextTest = test::SummaryCalculationTest;

TEST_F(SummaryTextTest, TheTextIsTheSpreadsheetFormat)
{
    std::unique_ptr<MathhammerScreenModel> model = fixtureCalculation();
    const QString text = mathhammer_summary::textSummary(*model);
    const QString golden = test::summaryGolden();
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(text.toStdString(), golden.toStdString());

    // Every table line has as many cells as its header.
    qsizetype header = -1;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u"Name\t") || line.startsWith(u"Target\t"))
            header = line.count(u'\t');
        else if (line.isEmpty() || line == u"Damage Results")
            header = line.isEmpty() ? -1 : header;
        else if (header >= 0 && !line.startsWith(u"  ")) {
            EXPECT_EQ(line.count(u'\t'), header) << line.toStdString();
        }
    }
}

TEST_F(SummaryTextTest, NoCellRunsAsAFormulaOrBreaksTheTable)
{
    struct Case
    {
        QString raw;
        QString cell;
        QString name;
    };
    // safeCell only turns tabs and line breaks into spaces, one space each for \r and \n.
    // safeNameCell also puts an apostrophe before a leading =, +, - or @. "\t=x" starts with a
    // space once replaced, so it gets no apostrophe, and an = inside the text is left alone.
    for (const Case &c : {Case{u"Plain"_s, u"Plain"_s, u"Plain"_s}, Case{u"=SUM(A1)"_s, u"=SUM(A1)"_s, u"'=SUM(A1)"_s},
                          Case{u"+1"_s, u"+1"_s, u"'+1"_s}, Case{u"-2"_s, u"-2"_s, u"'-2"_s},
                          Case{u"@cmd"_s, u"@cmd"_s, u"'@cmd"_s}, Case{u"a\tb\nc\r\nd"_s, u"a b c  d"_s, u"a b c  d"_s},
                          Case{u"\t=x"_s, u" =x"_s, u" =x"_s}, Case{u"x=1"_s, u"x=1"_s, u"x=1"_s}}) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(mathhammer_summary::safeCell(c.raw), c.cell);
        EXPECT_EQ(mathhammer_summary::safeNameCell(c.raw), c.name);
    }
}

TEST_F(SummaryTextTest, WithoutWeaponsOfTheTypeOrModifiersTheSectionsStayShort)
{
    MathhammerLaunchArgs args;
    args.selection = squad;
    args.weaponProfiles = {blade};
    args.profileCounts.insert(profileKey(*blade), 5);
    std::unique_ptr<MathhammerScreenModel> model = started(args.toVariant());
    const QStringList lines = mathhammer_summary::textSummary(*model).split(u'\n');
    ASSERT_GE(lines.size(), 8);
    // With only the blade, the ranged section holds just its notice line, and the blank lines and
    // the Damage Results title follow.
    EXPECT_EQ(lines.mid(0, 8), (QStringList{u"Kestrine Mathhammer"_s, u"Tactical Squad"_s, u"Ranged Summary"_s, QString(),
                                            u"No ranged weapons found"_s, QString(), QString(), u"Damage Results"_s}));
    EXPECT_EQ(lines[8], u"Target\tT\tW\tSv\tInvul\tAvg Dmg\tAvg Kills\tTrade") << "standard targets follow";
    EXPECT_TRUE(lines[9].contains(u"\t0.00\t0.00\t")) << "nothing fires";
}

TEST_F(SummaryTextTest, ActiveModifierLabelsFollowTheModeAndTheRules)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    EXPECT_TRUE(mathhammer_summary::activeModifierLabels(*model).isEmpty());
    // Each label below comes from these settings: a damage modifier of -2 shows as Half Damage,
    // and the two single reroll fields make one label ending in x2.
    model->changeModifiers([](MathhammerModifiers &m) {
        m.woundModifier = -1;
        m.woundModifierCondition = u"s_ge_t"_s;
        m.criticalHitOn = 5;
        m.hitRerollLevel = 2;
        m.singleRerollStage = 4;
        m.singleRerollCount = 2;
        m.cover = true;
        m.withinRange = 12;
        m.stationary = true;
        m.charged = true;
        m.indirectFire = 1;
        m.damageModifier = -2;
    });
    EXPECT_EQ(mathhammer_summary::activeModifierLabels(*model),
              (QStringList{u"Wound: -1"_s, u"Wound if S ≥ T"_s, u"Half Damage"_s, u"Hit: Reroll 1s & 2s"_s,
                           u"Critical hit on 5+"_s, u"Cover"_s, u"Within 12\""_s, u"Stationary"_s,
                           u"Single Reroll (Hit or Wound) x2"_s}));
    eleventh = true;
    model->setRanged(false);
    EXPECT_EQ(mathhammer_summary::activeModifierLabels(*model),
              (QStringList{u"Wound: -1"_s, u"Wound if S ≥ T"_s, u"Half Damage"_s, u"Hit: Reroll 1s & 2s"_s,
                           u"Critical hit on 5+"_s, u"Charged"_s, u"Single Reroll (Hit or Wound) x2"_s}))
        << "melee shows no cover, range, stationary or indirect fire";
    model->setRanged(true);
    // Back in ranged mode, the labels include these two, which the first ranged list did not.
    EXPECT_TRUE(mathhammer_summary::activeModifierLabels(*model).contains(u"Moved 3 or less"_s));
    EXPECT_TRUE(mathhammer_summary::activeModifierLabels(*model).contains(u"Indirect (Sighted)"_s));
}

TEST_F(SummaryTextTest, KeywordLinesMarkWhatTheUserAdded)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // HEAVY matches the profile's own Heavy regardless of case and is not repeated; the two new
    // keywords are appended with an asterisk.
    model->setAddedKeywords(profileKey(*rifle), {u"rapid-fire 1"_s, u"HEAVY"_s, u"Lethal Hits"_s});
    EXPECT_EQ(mathhammer_summary::keywordsText(*model, *rifle), u"Assault, Heavy, rapid-fire 1*, Lethal Hits*");
    EXPECT_EQ(mathhammer_summary::characteristicCell(*model, *rifle, u"Type"_s), u"-");
}

} // namespace
} // namespace kestrine
