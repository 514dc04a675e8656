/*
 * Tests the keyword helpers behind the dice maths. They cover reading a keyword's value and its
 * average, per-five-models values, re-roll levels, and hit, wound and auto counts. They also cover
 * target-restricted keywords, the weapon keyword table and its text writer, and stage counting
 * from several threads at once.
 */
#include "dice/mathhammer_keywords.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrine {
namespace {

using K = MathhammerKeywords;

// "Rapid Fire D3" wins over " Rapid Fire 1 " even though the names differ in case and padding, and
// a bare "Melta" has no value to report. The averages work out as D6+2 = 3.5 + 2 = 5.5, and "2+"
// reads as 2. A dice value such as "blast d3" counts as 1. The hit-only re-roll gives level 2 only
// when the hit stage is asked for, while "all Hits and Wounds" gives 3 even when it is not.
TEST(MathhammerKeywordsTest, ValuesAndRerollLevels)
{
    EXPECT_EQ(K::strongestValuedKeyword({QStringLiteral(" Rapid Fire 1 "), QStringLiteral("Rapid Fire D3")},
                  QStringLiteral("rapid fire")),
        QStringLiteral("Rapid Fire D3"));
    EXPECT_FALSE(K::strongestValuedKeyword({QStringLiteral("Melta")}, QStringLiteral("melta")).has_value());
    EXPECT_DOUBLE_EQ(K::averageValue(QStringLiteral("D6+2")), 5.5);
    EXPECT_DOUBLE_EQ(K::averageValue(QStringLiteral("2+")), 2.0);
    EXPECT_EQ(K::perFiveModelsValue({QStringLiteral("Blast"), QStringLiteral("Blast 3")}, QStringLiteral("blast")), 3.0);
    EXPECT_EQ(K::perFiveModelsValue({QStringLiteral("blast d3")}, QStringLiteral("blast")), 1.0);
    EXPECT_FALSE(K::perFiveModelsValue({}, QStringLiteral("blast")).has_value());
    EXPECT_EQ(K::weaponRerollLevel({QStringLiteral("Reroll 1s and 2s to Hit")}, true), 2);
    EXPECT_EQ(K::weaponRerollLevel({QStringLiteral("Reroll 1s and 2s to Hit")}, false), 0);
    EXPECT_EQ(K::weaponRerollLevel({QStringLiteral("Reroll all Hits and Wounds")}, false), 3);
}

// The lambda flattens StageCounts into {hit, wound, autoCount}. The stage comes from the text in
// parentheses and an optional trailing count. "(Both)" with no count gives one of each, and
// "(None)" gives nothing. The keyword must start with the requested name, so "Flip to 6" scores
// zero when "Single Reroll" is asked for. "Hit or Wound" goes to the auto count.
TEST(MathhammerKeywordsTest, StageCounts)
{
    const auto counts = [](const char *keyword, const char *name = "Single Reroll") {
        const StageCounts c = K::stageCounts({QLatin1String(keyword)}, QLatin1String(name));
        return std::vector<int>{c.hit, c.wound, c.autoCount};
    };
    EXPECT_EQ(counts("Single Reroll (Both)"), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(counts("Single Reroll (auto) 3"), (std::vector<int>{0, 0, 3}));
    EXPECT_EQ(counts("Single Reroll (None) 1"), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(counts("Single Reroll(Hit)"), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(counts("Flip to 6 (Hit) 2"), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(counts("Flip to 6 (Hit or Wound) 2", "Flip to 6"), (std::vector<int>{0, 0, 2}));
}

// parse splits at the colon into name, value and a slash-separated tag list, but the "4+" of an
// Anti keyword stays part of the name. resolveTargetRestricted strips the restriction when the
// target matches and drops the keyword otherwise. Matching ignores case, hyphens against spaces, a
// non-breaking space and a trailing period, and "non-" negates a tag. "Lethal Hits:" with nothing
// after the colon is kept word for word against every target. A bare "non-" is kept as "Lethal
// Hits" even against Vehicle.
TEST(MathhammerKeywordsTest, TargetRestrictions)
{
    const auto parsed = QualifiedKeyword::parse(QStringLiteral("Sustained Hits 2: Infantry/Mounted"));
    ASSERT_TRUE(parsed && parsed->filter);
    EXPECT_EQ(parsed->name, QStringLiteral("Sustained Hits"));
    EXPECT_EQ(parsed->value, QStringLiteral("2"));
    EXPECT_EQ(parsed->filter->tags, (QStringList{QStringLiteral("Infantry"), QStringLiteral("Mounted")}));
    const auto anti = QualifiedKeyword::parse(QStringLiteral("Anti-Infantry 4+: Vehicle"));
    EXPECT_EQ(anti->name, QStringLiteral("Anti-Infantry 4+"));

    const QStringList keywords{QStringLiteral("Sustained Hits 1:\u00A0Infantry"), QStringLiteral("Lethal Hits: non-Vehicle."),
        QStringLiteral("Lethal Hits:"), QStringLiteral("Precision: EPIC-HERO")};
    EXPECT_EQ(K::resolveTargetRestricted(keywords, {QStringLiteral("Infantry"), QStringLiteral("Epic Hero")}),
        (QStringList{QStringLiteral("Sustained Hits 1"), QStringLiteral("Lethal Hits"), QStringLiteral("Lethal Hits:"),
            QStringLiteral("Precision")}));
    EXPECT_EQ(K::resolveTargetRestricted(keywords, {QStringLiteral("Vehicle")}), (QStringList{QStringLiteral("Lethal Hits:")}));
    EXPECT_EQ(K::resolveTargetRestricted({QStringLiteral("Lethal Hits: non-")}, {QStringLiteral("Vehicle")}),
        QStringList{QStringLiteral("Lethal Hits")});
}

// Asking for true gives 16 keywords and false gives 13. The spec lambda returns a default
// WeaponKeywordSpec when no name matches. Target tags are written upper-cased and joined by "/",
// but Twin-Linked ignores them. Reroll Hits at level 2 writes the same text that weaponRerollLevel
// reads back as 2.
TEST(MathhammerKeywordsTest, TableAndWriter)
{
    EXPECT_EQ(K::weaponKeywordsFor(false).size(), 13u);
    EXPECT_EQ(K::weaponKeywordsFor(true).size(), 16u);
    const auto spec = [](const char *name) {
        for (const WeaponKeywordSpec &s : K::weaponKeywordTable()) {
            if (s.name == QLatin1String(name))
                return s;
        }
        return WeaponKeywordSpec{};
    };
    EXPECT_EQ(spec("Anti").format(), QStringLiteral("Anti-Infantry 4+"));
    EXPECT_EQ(spec("Lethal Hits").format(std::nullopt, std::nullopt, std::nullopt,
                  {QStringLiteral("Infantry"), QStringLiteral("Beast")}),
        QStringLiteral("Lethal Hits: INFANTRY/BEAST"));
    EXPECT_EQ(spec("Twin-Linked").format(std::nullopt, std::nullopt, std::nullopt, {QStringLiteral("Infantry")}),
        QStringLiteral("Twin-Linked"));
    EXPECT_EQ(spec("Reroll Hits").format(2), QStringLiteral("Reroll 1s and 2s to Hit"));
    EXPECT_EQ(spec("Single Reroll").format(), QStringLiteral("Single Reroll (Hit) 1"));
    EXPECT_EQ(toString(KeywordScope::meleeOnly), QStringLiteral("KeywordScope.meleeOnly"));
}

// Ten threads each call stageCounts 200 times. Each call must give hit = 2, so every sum is 400.
// Every thread writes only its own slot, and all threads are joined before the vector is read.
TEST(MathhammerKeywordsTest, StageCountCacheIsPerThread)
{
    std::vector<int> results(10, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < 10; ++t) {
        workers.emplace_back([t, &results] {
            int sum = 0;
            for (int i = 0; i < 200; ++i)
                sum += K::stageCounts({QStringLiteral("Flip to 6 (Both) 2")}, QStringLiteral("Flip to 6")).hit;
            results[t] = sum;
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(results, std::vector<int>(10, 400));
}

} // namespace
} // namespace kestrine
