/*
 * Checks the import name tokenizer with tables of inputs and expected results: which words
 * survive, when two words count as the same, subset matching, and matching that allows words of
 * the unit name. Each row runs under SCOPED_TRACE so a failing row names its input.
 */
#include "text_import/convergence_name_tokens.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using T = ConvergenceNameTokens;

TEST(ConvergenceNameTokens, CutsWordsOfTwoOrMoreLettersOrDigits)
{
    const struct
    {
        const char *text;
        const char *tokens;
    } cases[] = {
        {"Bolt-gun", "bolt gun"},
        {"BOLT GUN", "bolt gun"},
        {"Overlord with Translocation Shroud", "overlord translocation shroud"},
        {"Overlord w/ Shroud WITH orb", "overlord shroud orb"},
        {"Fighting without", "fighting without"},
        {"Grüßen", "gr en"}, // non-ASCII letters split, a one-letter remainder is lost
        {"2 Guns, 10 shots, 2x blades", "guns 10 shots 2x blades"},
        {"a / - with & W", ""},
        {"Gauss flayer gauss FLAYER", "gauss flayer gauss flayer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // orderedTokens lowercases and keeps order and repeats, but drops single characters and
        // the word "with" in any case; "without" is kept. tokens() below collapses the repeats.
        EXPECT_EQ(T::orderedTokens(QString::fromUtf8(c.text)).join(u' ').toStdString(), c.tokens);
    }
    EXPECT_EQ(T::tokens(QStringLiteral("Gauss flayer gauss FLAYER")).join(u' '),
              QStringLiteral("gauss flayer"));
}

TEST(ConvergenceNameTokens, SameWordAllowsOneEnding)
{
    const struct
    {
        const char *a;
        const char *b;
        bool equal;
    } cases[] = {
        {"gun", "guns", true},  {"torches", "torch", true}, {"boy", "boyz", true},
        {"gun", "gun", true},   {"knife", "knives", false}, {"gun", "gunss", false},
        {"gun", "gunes", true}, {"guns", "gunz", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(T::tokenEq(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.equal);
        // Checked both ways because the relation must not depend on argument order.
        EXPECT_EQ(T::tokenEq(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.equal);
    }
}

TEST(ConvergenceNameTokens, SubsetIgnoresOrderRepeatsAndPlurals)
{
    EXPECT_TRUE(T::tokenSubset(QStringLiteral("Gauss Flayers"), QStringLiteral("flayer, gauss")));
    EXPECT_TRUE(T::tokenSubset(QStringLiteral("orb orb"), QStringLiteral("Resurrection orb")));
    EXPECT_TRUE(T::tokenSubset(QStringLiteral("Warscythe"), QStringLiteral("Warscythe")));
    EXPECT_FALSE(T::tokenSubset(QStringLiteral("Resurrection orb"), QStringLiteral("orb")));
    // A name left with no tokens is not a subset, even of itself.
    EXPECT_FALSE(T::tokenSubset(QStringLiteral("w/ a"), QStringLiteral("w/ a")));
    EXPECT_FALSE(T::tokenSubset(QStringLiteral("orb"), QStringLiteral("- a -")));
}

TEST(ConvergenceNameTokens, DecoratedMatchAllowsOnlyWordsOfTheUnitName)
{
    const QStringList squad = T::tokens(QStringLiteral("Assault Squad"));
    // The words of "Assault Squad" count as decorations. A match needs one shared plain word, and
    // every extra word must be a decoration; "Assault Marines" matches through "marine".
    const struct
    {
        const char *imported;
        const char *entry;
        bool match;
    } cases[] = {
        {"Assault Sergeant", "Sergeant", true},
        {"Sergeant", "Squad Sergeant", true},
        {"Assault Squad", "Sergeant", false},       // shares no plain word
        {"Assault Squad", "Squad Sergeant", false}, // the only shared word is a decoration
        {"Sergeant with Plasma pistol", "Sergeant", false},
        {"Assault Marines", "Assault Marine", true},
        {"with", "Sergeant", false},
        {"Sergeant", "w/", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.imported) + " / " + c.entry);
        EXPECT_EQ(T::decoratedTokenMatch(QString::fromUtf8(c.imported), QString::fromUtf8(c.entry),
                                         squad),
                  c.match);
    }
    // Without decorations both names must have the same words.
    EXPECT_TRUE(T::decoratedTokenMatch(QStringLiteral("Gauss Flayers"),
                                       QStringLiteral("flayer gauss"), {}));
    // "array" is an extra word and there are no decorations, so the names do not match.
    EXPECT_FALSE(T::decoratedTokenMatch(QStringLiteral("Gauss flayer"),
                                        QStringLiteral("Gauss flayer array"), {}));
}

} // namespace
} // namespace kestrine
