/*
 * Runs NrTextParser::parse over a table of New Recruit tournament texts and compares each one-line
 * summary, or its "error: " message, with the expected string. It then checks which texts the
 * sniffer accepts. HEAD and HEAD_SUMMARY give most cases the same faction and detachment lines and
 * their summary, so each case shows only what it adds.
 */
#include "recipe_text.h"
#include "text_import/nr_text_parser.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The faction keyword line is split on " - " into two factions, as HEAD_SUMMARY shows.
#define HEAD "+ FACTION KEYWORD: Imperium - Adeptus Astartes\n+ DETACHMENT: Gladius Task Force\n"
#define HEAD_SUMMARY "factions=Imperium|Adeptus Astartes / detachment=Gladius Task Force / "

TEST(NrTextParser, Texts)
{
    // Reference prefixes like "Char1: " are dropped. A "Warlord" token marks the unit and other
    // tokens become gear. A counted unit line keeps its own group only until bullets follow.
    // Uncounted gear under "5x Intercessor:" takes 5 and "2x" keeps 2, giving 7. "2 with" gives
    // two of each token, hence [2] 4x. Warlords match by reference first, else by the name before
    // a dash, ignoring case. Link lines make negative groups, -1 then -2, and "Attached to" finds
    // partners further down. Links to units inside an Attached Unit block are dropped without a
    // warning.
    const test::ParseCase cases[] = {
        {"unit line with reference, warlord token and gear",
         HEAD "Char1: 1x Captain (80 pts): Warlord, Relic Shield, Heavy bolt pistol",
         HEAD_SUMMARY "Captain (80 pts) warlord {1x Relic Shield, 1x Heavy bolt pistol}"},
        {"count group stays without bullets", HEAD "10x Cultist Mob (50 pts)",
         HEAD_SUMMARY "Cultist Mob (50 pts) {10x Cultist Mob}"},
        {"count group gives way to bullets",
         HEAD "10x Cultist Mob (50 pts)\n• 9x Cultist: Autopistol\n• 1x Cultist Champion",
         HEAD_SUMMARY "Cultist Mob (50 pts) {9x Cultist; 9x Autopistol; 1x Cultist Champion}"},
        {"gear after a counted unit line",
         HEAD "3x Unit (90 pts): Bolt rifle\n3x Other (90 pts): 3 with Bolt rifle",
         HEAD_SUMMARY "Unit (90 pts) {3x Unit; 1x Bolt rifle} / Other (90 pts) {3x Other; "
                      "[3] 3x Bolt rifle}"},
        {"gear tokens merge by name",
         HEAD "5x Squad (90 pts)\n• 5x Intercessor: Bolt rifle, 2x Bolt rifle\n"
              "2 with Plasma gun, Plasma gun",
         HEAD_SUMMARY "Squad (90 pts) {5x Intercessor; 7x Bolt rifle; [2] 4x Plasma gun}"},
        {"header fields",
         "+ FACTION KEYWORD: Xenos -  - Necrons\n+ DETACHMENT: A (1 Detachment Point), B (x) ,\n"
         "+ FORCE DISPOSITION: Purge the Foe\n+ TOTAL ARMY POINTS: 1,000 pts\n"
         "+ Faction Keyword: Read\n1x Overlord (85 pts)",
         "points=1000 / factions=Xenos|Necrons|Read / detachment=A, B / disposition=Purge the Foe "
         "/ "
         "size=Incursion / Overlord (85 pts)"},
        {"1001 points", HEAD "+ TOTAL ARMY POINTS: 1001\n1x A (1 pts)",
         "points=1001 / " HEAD_SUMMARY "size=Strike Force / A (1 pts)"},
        {"warlord by reference beats the name",
         HEAD "+ WARLORD: Char2: Captain\n1x Captain (80 pts)\nChar2: 1x Captain (90 pts)",
         HEAD_SUMMARY "Captain (80 pts) / Captain (90 pts) warlord"},
        {"warlord by name before a dash",
         HEAD "+ WARLORD: Captain - Chapter Master\nChar1: 1x Lieutenant (65 pts)\n"
              "1x CAPTAIN (80 pts)\n1x Captain (80 pts)",
         HEAD_SUMMARY "Lieutenant (65 pts) / CAPTAIN (80 pts) warlord / Captain (80 pts)"},
        {"enhancements and unmatched targets",
         HEAD "+ ENHANCEMENT: Artificer Armour (on Char1: Captain), The Imperium's Sword (on "
              "Char2: Lieutenant), Loose\n& Relic (on Char9: Nobody)\n"
              "Char1: 1x Captain (80 pts)\nEnhancement: Own Relic (+15 pts)\n"
              "Char2: 1x Lieutenant (65 pts)",
         HEAD_SUMMARY "Captain (80 pts) E=Own Relic / Lieutenant (65 pts) E=The Imperium's Sword / "
                      "warning: Enhancement target \"Char9: Nobody\" not found among units"},
        {"warlord not found", HEAD "+ WARLORD: Char5: Ghost\n1x A (1 pts)",
         HEAD_SUMMARY "A (1 pts) / warning: Warlord \"Char5: Ghost\" not found among units"},
        {"attached unit block",
         HEAD "Attached Unit 2\nChar3: 1x Lieutenant (65 pts)\n1x Intercessor Squad (80 pts)\n"
              "1x Free (1 pts)",
         HEAD_SUMMARY "Lieutenant (65 pts, group 2 leader) / Intercessor Squad (80 pts, group 2 "
                      "bodyguard) / Free (1 pts)"},
        {"link lines",
         HEAD "1x Intercessor Squad (80 pts)\n1x Intercessor Squad (80 pts)\n"
              "Char1: 1x Captain (80 pts)\nLeading Intercessor Squad [2]\n"
              "Char2: 1x Apothecary (50 pts)\nSupporting Intercessor Squad [2]\n"
              "1x Hellblasters (115 pts)\nAttached to Lieutenant\nChar3: 1x Lieutenant (65 pts)\n"
              "1x Aggressors (100 pts)\nAttached to Captain",
         HEAD_SUMMARY
         "Intercessor Squad (80 pts) / Intercessor Squad (80 pts, group -1 bodyguard) / "
         "Captain (80 pts, group -1 leader) / Apothecary (50 pts, group -1 support) / "
         "Hellblasters (115 pts, group -2 bodyguard) / Lieutenant (65 pts, group -2 "
         "leader) / Aggressors (100 pts, group -1 bodyguard)"},
        {"links that find no partner or touch a block",
         HEAD "Char1: 1x Captain (80 pts)\nLeading Ghosts\nLeading Captain [3]\n"
              "Attached Unit 1\nChar2: 1x Lieutenant (65 pts)\n1x Squad (80 pts)\n"
              "1x Other (1 pts)\nLeading Squad",
         HEAD_SUMMARY "Captain (80 pts) / Lieutenant (65 pts, group 1 leader) / Squad (80 pts, "
                      "group 1 bodyguard) / Other (1 pts) / warning: Captain: Attachment partner "
                      "\"Ghosts\" not found among units / warning: Captain: Attachment partner "
                      "\"Captain\" not found among units"},
        {"lines before any unit and stray lines",
         HEAD "Leading Intercessor Squad\n• 1x Loose\n1 of 3\n+++\nCreated with newrecruit.eu\n"
              "1x A (1 pts)\n• not a model\nwho knows",
         HEAD_SUMMARY "A (1 pts) / warning: Unrecognized line: \"Leading Intercessor Squad\" / "
                      "warning: Bullet before any unit: \"• 1x Loose\" / warning: A: Unrecognized "
                      "bullet: \"not a model\" / warning: Unrecognized line: \"who knows\""},
        {"no faction keyword", "+ DETACHMENT: D\n1x A (1 pts)",
         "error: Not a New Recruit tournament header"},
        {"no units", HEAD "nothing here", "error: No units found in input"},
        {"count too large", HEAD "99999999999999999999x A (1 pts)",
         "error: Invalid number: \"99999999999999999999\""},
    };
    // Each case runs through NrTextParser::parse, with FormatError turned into an "error: "
    // summary.
    test::expectParses(&NrTextParser::parse, cases);
}

TEST(NrTextParser, SniffNeedsBothExactHeaderKeys)
{
    // Leading spaces and a lone carriage return between the two keys still count.
    EXPECT_TRUE(NrTextParser::sniff(QStringLiteral("  + FACTION KEYWORD: X\r+ DETACHMENT: D")));
    // A faction keyword line alone is not enough; the DETACHMENT key must also appear.
    EXPECT_FALSE(
        NrTextParser::sniff(QStringLiteral("+ FACTION KEYWORD: Imperium - Adeptus Astartes")));
    // The sniffer matches the keys case-sensitively, unlike parse, which reads "Faction Keyword"
    // in the header fields case.
    EXPECT_FALSE(NrTextParser::sniff(QStringLiteral("+ Faction Keyword: X\n+ DETACHMENT: D")));
    EXPECT_FALSE(NrTextParser::sniff(QString()));
}

} // namespace
} // namespace kestrine
