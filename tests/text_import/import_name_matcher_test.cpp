/*
 * Pins ImportNameMatcher's scoring ladder, its key normalization, its bounded edit distance and
 * the candidate searches built on them. score compares the normalized keys of two names and
 * returns one rung: 100 for equal texts, 95 for equal keys, 90 for plural forms, 75 when one key
 * starts the other, 65 when one contains the other, 60 or 61 for close spellings, and 0 otherwise.
 * bestMatch keeps the highest candidate at or above a threshold and flags ties, while allMatches
 * returns every candidate at or above it, best first.
 */
#include "text_import/import_name_matcher.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

struct ScoreCase
{
    const char *a;
    const char *b;
    int score;
};

TEST(ImportNameMatcher, ScoresEachRungOfTheLadder)
{
    // Each pair is scored both ways, so the order of the arguments never changes the result. When
    // the shorter key has ten or more characters, one edit scores 61 and two score 60; shorter
    // keys allow only one edit, at 60, so "Knife" and "Knives" score 0.
    const ScoreCase cases[] = {
        {"", "", 100}, // equal texts, even without a key
        {"!!", "!!", 100},
        {"!!", "??", 0},                            // both keys empty
        {"Overlord", "--", 0},                      // one key empty
        {"Necron Warriors", "necron warriors", 95}, // equal keys, not equal texts
        {"Bolter & Chainsword", "Bolter and Chainsword", 95},
        {"Power Armour", "Power Armor", 95},
        {"C’tan Shard", "C'tan Shard", 95},               // typographic and straight apostrophe
        {"Dimensional Séance", "Dimensional Seance", 95}, // folded accent
        {"Overlord with Translocation Shroud", "Overlord w/ Translocation Shroud", 95},
        {"Immortal", "Immortals", 90}, // plural before prefix
        {"Torch", "Torches", 90},
        {"Knife", "Knives", 0}, // two edits on short keys
        {"Lychguard", "Lychguard Squad", 75},
        {"Warrior", "Necron Warriors", 65},
        {"Lasgun", "Lasgan", 60},          // one edit, short keys
        {"Chaplain", "Chaplian", 0},       // a swap costs two edits
        {"Terminator", "Terminatar", 61},  // long keys: one edit
        {"Sternguard", "Sterngaurd", 60},  // long keys: two edits
        {"Hellblaster", "Helblaster", 61}, // shorter key has exactly 10
        {"Skorpekh Destroyer", "Skorpekh Destroyer Lord Pack", 75},
        {"Canoptek Wraiths", "Tomb Blades", 0},
    };
    for (const ScoreCase &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(ImportNameMatcher::score(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
                  c.score);
        EXPECT_EQ(ImportNameMatcher::score(QString::fromUtf8(c.b), QString::fromUtf8(c.a)),
                  c.score);
    }
}

TEST(ImportNameMatcher, NormalizeKeepsOnlyLettersAndDigits)
{
    // "with" and "w/" both become "w", while "without" stays whole; "armour" becomes "armor".
    EXPECT_EQ(ImportNameMatcher::normalize(QStringLiteral("Sergeant with Power Sword")),
              QStringLiteral("sergeantwpowersword"));
    EXPECT_EQ(ImportNameMatcher::normalize(QStringLiteral("Sergeant w/ Power Sword")),
              QStringLiteral("sergeantwpowersword"));
    EXPECT_EQ(ImportNameMatcher::normalize(QStringLiteral("Fighting without armour")),
              QStringLiteral("fightingwithoutarmor"));
    // ø, æ and ß are not folded and drop out; a letter outside the basic plane too.
    EXPECT_EQ(ImportNameMatcher::normalize(QString::fromUtf8("Grøß Æther 𝔸 2")),
              QStringLiteral("grther2"));
}

TEST(ImportNameMatcher, LevenshteinStopsAtTheLimit)
{
    // The result is -1 when the distance exceeds the limit and the distance otherwise: kitten to
    // sitting is 3, within a limit of 3 but not of 2.
    EXPECT_EQ(ImportNameMatcher::levenshtein(QStringLiteral("abc"), QStringLiteral("abcde"), 1),
              -1);
    EXPECT_EQ(
        ImportNameMatcher::levenshtein(QStringLiteral("kitten"), QStringLiteral("sitting"), 3), 3);
    EXPECT_EQ(
        ImportNameMatcher::levenshtein(QStringLiteral("kitten"), QStringLiteral("sitting"), 2), -1);
    EXPECT_EQ(ImportNameMatcher::levenshtein(QString(), QStringLiteral("a"), 1), 1);
}

QString nameOf(const QString &s)
{
    return s;
}

TEST(ImportNameMatcher, BestMatchBreaksTiesAndFlagsAmbiguity)
{
    const QStringList empty;
    // With no candidates, or none reaching the threshold, there is no result.
    EXPECT_FALSE(ImportNameMatcher::bestMatch(QStringLiteral("Overlord"), empty, nameOf));
    const QStringList far{QStringLiteral("Tomb Blades"), QStringLiteral("Lychguard")};
    EXPECT_FALSE(ImportNameMatcher::bestMatch(QStringLiteral("Overlord"), far, nameOf));

    // Candidates that share a key count as one, so these equal scores are no tie and the first is
    // kept.
    const QStringList sameKey{QStringLiteral("Overlord"), QStringLiteral("OVERLORD!")};
    auto outcome = ImportNameMatcher::bestMatch(QStringLiteral("overlord"), sameKey, nameOf);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->item, QStringLiteral("Overlord"));
    EXPECT_EQ(outcome->score, 95);
    EXPECT_FALSE(outcome->ambiguous);

    // Distinct names with the same best score give the first of them and set ambiguous.
    const QStringList tie{QStringLiteral("Gauss flayer"), QStringLiteral("Gauss reaper")};
    outcome = ImportNameMatcher::bestMatch(QStringLiteral("Gauss"), tie, nameOf);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->item, QStringLiteral("Gauss flayer"));
    EXPECT_EQ(outcome->score, 75);
    EXPECT_TRUE(outcome->ambiguous);

    // A later, better candidate clears the earlier tie.
    const QStringList cleared{QStringLiteral("Gauss flayer"), QStringLiteral("Gauss reaper"),
                              QStringLiteral("Gauss")};
    outcome = ImportNameMatcher::bestMatch(QStringLiteral("gauss"), cleared, nameOf);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->item, QStringLiteral("Gauss"));
    EXPECT_FALSE(outcome->ambiguous);

    // The threshold is inclusive and a higher one drops the near match.
    const QStringList near{QStringLiteral("Lasgan")};
    EXPECT_TRUE(ImportNameMatcher::bestMatch(QStringLiteral("Lasgun"), near, nameOf, 60));
    EXPECT_FALSE(ImportNameMatcher::bestMatch(QStringLiteral("Lasgun"), near, nameOf, 61));
}

TEST(ImportNameMatcher, AllMatchesSortsBestFirstAndKeepsOrderOnTies)
{
    // "Warriors" and "Tomb Blades" score below 65 and are left out. The two candidates scoring 75
    // keep their input order, and no match is marked ambiguous.
    const QStringList candidates{
        QStringLiteral("Necron Warriors"),      QStringLiteral("Necron"),
        QStringLiteral("Necron Warrior"),       QStringLiteral("Warriors"),
        QStringLiteral("Necron Warrior Squad"), QStringLiteral("Tomb Blades")};
    const auto matches =
        ImportNameMatcher::allMatches(QStringLiteral("Necron Warrior"), candidates, nameOf, 65);
    QStringList order;
    for (const auto &m : matches) {
        order << m.item + QStringLiteral("=") + QString::number(m.score);
        EXPECT_FALSE(m.ambiguous);
    }
    EXPECT_EQ(order.join(u',').toStdString(),
              "Necron Warrior=100,Necron Warriors=90,Necron=75,Necron Warrior Squad=75");
}

} // namespace
} // namespace kestrine
