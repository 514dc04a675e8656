/*
 * Runs KsTextParser's two readers through tables of short texts: the detailed text, with a title
 * split on " - ", and the WTC text, with a header block between plus-sign rules. Each text's
 * one-line recipe summary, or its "error: " message, is compared with the expected string. The
 * tables cover header splitting, battle size from points, bullets, attached groups, line endings
 * and number limits. The sniff test covers which texts each sniffer accepts.
 */
#include "recipe_text.h"
#include "text_import/ks_text_parser.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::ParseCase;

TEST(KsTextParser, DetailedTexts)
{
    // With five title segments the first two form the name, then come faction, disposition and
    // detachment; three give name, faction and detachment; two drop the faction and warn; one is
    // an error. 1000 points gives Incursion and 1001 gives Strike Force. An unindented "Notes:"
    // ends the body, so the later Lychguard is never read. "E:" and a bare "Warlord" bullet mark
    // the unit, but "2x Warlord" stays an item. Nested bullets join their parent's group. In
    // attached blocks, earlier members lead, the last is bodyguard, and a lone member has no role.
    const ParseCase cases[] = {
        {"five title segments",
         "A - B - C - D - E (1,995 Points)\nCharacters:\nOverlord (85 pts)\n",
         "name=A - B / points=1995 / factions=C / detachment=E / disposition=D / "
         "size=Strike Force / Overlord (85 pts)"},
        {"1000 points is an incursion", "L - F - Awakened Dynasty (1000 Points)\nOverlord (85 pts)",
         "name=L / points=1000 / factions=F / detachment=Awakened Dynasty / size=Incursion / "
         "Overlord (85 pts)"},
        {"1001 points is a strike force", "L - F - D (1001 points)\nOverlord (85 PTS)",
         "name=L / points=1001 / factions=F / detachment=D / size=Strike Force / Overlord (85 "
         "pts)"},
        {"two segments warn", "L - Awakened Dynasty (500 Points)\nOverlord (85 pts)",
         "name=L / points=500 / detachment=Awakened Dynasty / size=Incursion / Overlord (85 pts) / "
         "warning: Short header; faction inferred from body"},
        {"one segment", "Tomb World (500 Points)\nOverlord (85 pts)",
         "error: Unrecognized Kestrine header"},
        {"no title", "Overlord (85 pts)\n",
         "error: Not a Kestrine detailed header: \"Overlord (85 pts)\""},
        {"blank text", " \n\t\n", "error: Empty input"},
        {"no units", "L - F - D (500 Points)\nCharacters:\n", "error: No units found in input"},
        {"notes end the body, indented notes do not",
         "L - F - D (500 Points)\nOverlord (85 pts)\n  Notes:\nNotes:\nLychguard (85 pts)",
         "name=L / points=500 / factions=F / detachment=D / size=Incursion / Overlord (85 pts) / "
         "warning: Unrecognized line: \"Notes:\""},
        {"bullets: counts, enhancement, warlord and nesting",
         "L - F - D (500 Points)\nOverlord (85 pts)\n  • 2x Bolt pistol\n    • Scope\n"
         "  • E: Veil of Darkness\n  • Warlord\n  • 2x Warlord\n• Orb",
         "name=L / points=500 / factions=F / detachment=D / size=Incursion / Overlord (85 pts) "
         "warlord E=Veil of Darkness {2x Bolt pistol, 1x Scope; 2x Warlord; 1x Orb}"},
        {"bullet before any unit and a stray line",
         "L - F - D (500 Points)\n  • Orb\nstray words\nOverlord (85 pts)",
         "name=L / points=500 / factions=F / detachment=D / size=Incursion / Overlord (85 pts) / "
         "warning: Bullet before any unit: \"• Orb\" / warning: Unrecognized line: \"stray "
         "words\""},
        {"attached groups of three and of one",
         "L - F - D (500 Points)\nAttached Units:\nA + B + C (3 pts)\n  A (1 pts)\n  B (1 pts)\n"
         "  C (1 pts)\n      • Gun\nD (1 pts)\n  D (1 pts)\n    E (1 pts)\nOther:\nF (1 pts)",
         "name=L / points=500 / factions=F / detachment=D / size=Incursion / "
         "A (1 pts, group 1 leader) / B (1 pts, group 1 leader) / "
         "C (1 pts, group 1 bodyguard) {1x Gun} / D (1 pts, group 2 ) / F (1 pts) / "
         "warning: Unrecognized line: \"E (1 pts)\""},
        {"lone carriage returns", "L - F - D (500 Points)\rOverlord (85 pts)\r  • Orb",
         "name=L / points=500 / factions=F / detachment=D / size=Incursion / Overlord (85 pts) "
         "{1x Orb}"},
        {"byte order marks and thousands",
         "\xEF\xBB\xBFL - F - D (2,000 Points)\nBig\xEF\xBB\xBF (1,234 pts)",
         "name=L / points=2000 / factions=F / detachment=D / size=Strike Force / Big (1234 pts)"},
        {"number too large", "L - F - D (99999999999999999999 Points)\nOverlord (85 pts)",
         "error: Invalid number: \"99999999999999999999\""},
    };
    // Each text goes through parseDetailed. A FormatError becomes an "error: " summary, and
    // mismatches are reported under the case name.
    test::expectParses(&KsTextParser::parseDetailed, cases);
}

TEST(KsTextParser, WtcTexts)
{
    // Text before the first rule is ignored. Keys match case-sensitively, so "list name" is
    // skipped. Empty faction entries are dropped and Player Name leaves no trace. Here "E: Orb"
    // stays an item, and only "Enhancement:" sets the enhancement. A points value that is not a
    // number leaves both points and battle size unset. A Detachment(s) entry outside the block, or
    // rules of nine plus signs, reject the text. An "ATTACHED UNITS:" heading in capitals still
    // starts a group.
    const ParseCase cases[] = {
        {"header keys",
         "ignored: before\n++++++++++\nList Name: Tomb World\nFactions Used: Necrons, , Unaligned "
         "Forces\nArmy Points: 2,000\nDisposition: Purge the Foe\nDetachment(s): Awakened Dynasty\n"
         "Player Name: Elena\nlist name: lower case key\n++++++++++\nOverlord (85 pts)\n"
         "  • E: Orb\n  • Enhancement: Veil",
         "name=Tomb World / points=2000 / factions=Necrons|Unaligned Forces / "
         "detachment=Awakened Dynasty / disposition=Purge the Foe / size=Strike Force / "
         "Overlord (85 pts) E=Veil {1x E: Orb}"},
        {"points not a number",
         "++++++++++\nArmy Points: many\nDetachment(s): D\n++++++++++\nOverlord (85 pts)",
         "detachment=D / Overlord (85 pts)"},
        {"detachment outside the header",
         "++++++++++\nList Name: L\n++++++++++\nDetachment(s): D\nOverlord (85 pts)",
         "error: Not a Kestrine WTC header"},
        {"short rule lines do not count",
         "+++++++++\nDetachment(s): D\n+++++++++\nOverlord (85 pts)",
         "error: Not a Kestrine WTC header"},
        {"no units",
         "++++++++++\nDetachment(s): D\n++++++++++\nCHARACTERS:", "error: No units found in input"},
        {"attached units heading",
         "++++++++++\nDetachment(s): D\n++++++++++\nATTACHED UNITS:\nA + B (2 pts)\n  A (1 pts)\n"
         "  B (1 pts)\nAttached Units:\n",
         "detachment=D / A (1 pts, group 1 leader) / B (1 pts, group 1 bodyguard)"},
    };
    // The same table runner as the detailed texts, here calling parseWtc.
    test::expectParses(&KsTextParser::parseWtc, cases);
}

TEST(KsTextParser, Sniffs)
{
    // sniffDetailed needs a title containing " - ", an unindented heading and a bullet; the
    // leading blank line does not stop it.
    EXPECT_TRUE(KsTextParser::sniffDetailed(
        QStringLiteral("\nL - F - D (500 Points)\nCharacters:\nOverlord (85 pts)\n  • Orb")));
    // No heading outside the indented lines, or no bullet, or no " - " in the title.
    EXPECT_FALSE(KsTextParser::sniffDetailed(
        QStringLiteral("L - F - D (500 Points)\nOverlord (85 pts)\n  • Orb\n  Indented:")));
    EXPECT_FALSE(KsTextParser::sniffDetailed(
        QStringLiteral("L - F - D (500 Points)\nCharacters:\nOverlord (85 pts)")));
    EXPECT_FALSE(
        KsTextParser::sniffDetailed(QStringLiteral("Tomb World (500 Points)\nCharacters:\n• Orb")));
    // sniffWtc needs a rule of ten plus signs; the nine-sign rule below is refused.
    EXPECT_TRUE(
        KsTextParser::sniffWtc(QStringLiteral("++++++++++\nList Name: L\nDetachment(s): D")));
    EXPECT_FALSE(
        KsTextParser::sniffWtc(QStringLiteral("+++++++++\nList Name: L\nDetachment(s): D")));
    // Null text is refused by both sniffers.
    EXPECT_FALSE(KsTextParser::sniffDetailed(QString()));
    EXPECT_FALSE(KsTextParser::sniffWtc(QString()));
}

} // namespace
} // namespace kestrine
