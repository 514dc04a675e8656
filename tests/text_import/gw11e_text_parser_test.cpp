/*
 * Drives Gw11eTextParser through whole list texts and through its static helpers. Each ParseCase
 * pairs a case name and an input text with the expected one-line summary that test::expectParses
 * compares, or with an "error: ..." line when parsing fails. A summary lists the list fields in a
 * fixed order (name, points, factions, detachment, dp, disposition, size). The units follow,
 * separated by " / ", and then any warnings. HEAD supplies three standard header lines and
 * HEAD_SUMMARY the summary they produce, so cases about units can share both.
 */
#include "recipe_text.h"
#include "text_import/gw11e_text_parser.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::ParseCase;

// Header lines for texts whose header is not the point of the case.
#define HEAD                                                                                       \
    "L (2,000 Points)\nStrike Force (2,000 Points)\nAwakened Dynasty (2 Detachment Points)\n"
// Ends in " / " so a case can append its units straight after it.
#define HEAD_SUMMARY                                                                               \
    "name=L / points=2000 / detachment=Awakened Dynasty / dp=2 / size=Strike Force / "

// A text may open with a section and take its name and detachment from "+ " block lines. Without
// any detachment line before the first section, parsing fails. With no size line, the battle size
// follows the list points: 500 and 1000 give Incursion, 1001 gives Strike Force.
TEST(Gw11eTextParser, ListHeader)
{
    // In "x/y Detachment Points" only the first number becomes dp. A "+ DETACHMENT:" value joins a
    // second detachment after " + " with a comma and drops the points. The disposition label loses
    // its "Force Disposition:" prefix and its "(… only)." tail. Block values only fill fields the
    // body lines leave empty: in "defaults never overwrite", the block's detachment, 1001 points
    // and disposition all lose to HEAD and "Purge the Foe". Without sections, units begin at the
    // first points line after the header lines, so "Ignored (5 Points)" is not a unit.
    const ParseCase cases[] = {
        {"section first, player name from the header block",
         "CHARACTERS\n+ PLAYER NAME: Red Company\n+ DETACHMENT: Awakened Dynasty\n"
         "Overlord (85 Points)",
         "name=Red Company / detachment=Awakened Dynasty / Overlord (85 pts)"},
        {"section first without a detachment", "CHARACTERS\nOverlord (85 Points)",
         "error: No detachment line found before the first section header"},
        {"faction as first line",
         "Necrons\nAwakened Dynasty (2 Detachment Points)\nCHARACTERS\nOverlord (85 Points)",
         "name=Necrons / factions=Necrons / detachment=Awakened Dynasty / dp=2 / "
         "Overlord (85 pts)"},
        {"every header line",
         "Army (2,000 Points)\nSpace Marines\nUltramarines\nStrike Force (2,000 Points)\n"
         "Gladius Task Force (3 Detachment Points)\nPurge the Foe\nignored line\nCHARACTERS\n"
         "Captain (80 Points)",
         "name=Army / points=2000 / factions=Space Marines|Ultramarines / "
         "detachment=Gladius Task Force / dp=3 / disposition=Purge the Foe / "
         "size=Strike Force / Captain (80 pts)"},
        {"detachment prefix and a second number",
         "L (500 Points)\nDetachment: Awakened Dynasty (3/5 Detachment Points)\nCHARACTERS\n"
         "Overlord (85 Points)",
         "name=L / points=500 / detachment=Awakened Dynasty / dp=3 / size=Incursion / "
         "Overlord (85 pts)"},
        {"no sections: first points line after the header",
         "L (2,000 Points)\nIgnored (5 Points)\nAwakened Dynasty (2 Detachment Points)\n"
         "Strike Force (2,000 Points)\nOverlord (85 Points)\nLychguard (85 Points)",
         HEAD_SUMMARY "Overlord (85 pts) / Lychguard (85 pts)"},
        {"header block defaults",
         "+ DETACHMENT: Awakened Dynasty (2 Detachment Points) + Hypercrypt Legion\n"
         "+ FORCE DISPOSITION: Force Disposition: Take and Hold (Incursion only).\n"
         "+ TOTAL ARMY POINTS: 1,000pts\n+ FACTION KEYWORD: Xenos - Necrons\n"
         "Necrons\nCHARACTERS\nOverlord (85 Points)",
         "name=Necrons / points=1000 / factions=Xenos|Necrons / "
         "detachment=Awakened Dynasty, Hypercrypt Legion / dp=2 / disposition=Take and Hold / "
         "size=Incursion / Overlord (85 pts)"},
        {"defaults never overwrite",
         "+ DETACHMENT: Other\n+ TOTAL ARMY POINTS: 1001\n+ DISPOSITION: Take and Hold\n" HEAD
         "Purge the Foe\nCHARACTERS\nOverlord (85 Points)",
         "name=L / points=2000 / detachment=Awakened Dynasty / dp=2 / "
         "disposition=Purge the Foe / size=Strike Force / Overlord (85 pts)"},
        {"battle size from header points above 1000",
         "+ TOTAL ARMY POINTS: 1.001\n+ DETACHMENT: D\nNecrons\nCHARACTERS\nOverlord (85 Points)",
         "name=Necrons / points=1001 / factions=Necrons / detachment=D / size=Strike Force / "
         "Overlord (85 pts)"},
        {"number too large",
         "L (99999999999999999999 Points)\nAwakened Dynasty (2 Detachment Points)\nCHARACTERS\n"
         "Overlord (85 Points)",
         "error: Invalid number: \"99999999999999999999\""},
        {"empty", "\n \n", "error: Empty input"},
        {"no units", HEAD "CHARACTERS\n", "error: No units found in input"},
    };
    test::expectParses(&Gw11eTextParser::parse, cases);
}

TEST(Gw11eTextParser, NumbersAndWordsOfEachLanguage)
{
    const ParseCase cases[] = {
        {"German",
         "L (1.995 Punkte)\nEinsatzverband (2.000 Punkte)\nD (2 Kontingentspunkte)\n"
         "CHARAKTERMODELLE\nOverlord (85 Punkte)",
         "name=L / points=1995 / detachment=D / dp=2 / size=Strike Force / Overlord (85 pts)"},
        {"German combat patrol",
         "L (500 Punkte)\nKampfpatrouille (500 Punkte)\nD (1 Kontingentspunkt)\n"
         "WEITERE DATENBLÄTTER\nOverlord (85 Punkte)",
         "name=L / points=500 / detachment=D / dp=1 / size=Combat Patrol / Overlord (85 pts)"},
        {"French with narrow no-break spaces",
         "L (1\u202f995 Points)\nForce de frappe (2\u202f000 Points)\nD (2 Points de Détachement)\n"
         "Personnages\nOverlord (85 Points)",
         "name=L / points=1995 / detachment=D / dp=2 / size=Strike Force / Overlord (85 pts)"},
        {"French capitals fold caselessly",
         "L (1 995 POINTS)\nPATROUILLE DE COMBAT (500 POINTS)\nD (2 POINTS DE DÉTACHEMENT)\n"
         "UNITÉ 3 ATTACHÉE\nOverlord (85 Points)",
         "name=L / points=1995 / detachment=D / dp=2 / size=Combat Patrol / "
         "Overlord (85 pts, group 1 )"},
        {"Spanish",
         "L (1.000 puntos)\nIncursión (1.000 puntos)\nD (1 Puntos de Destacamento)\n"
         "LÍNEA DE BATALLA\nOverlord (85 puntos)",
         "name=L / points=1000 / detachment=D / dp=1 / size=Incursion / Overlord (85 pts)"},
        {"Spanish capitals fold caselessly",
         "L (2.000 PUNTOS)\nFUERZA DE ATAQUE (2.000 PUNTOS)\nD (2 PUNTOS DE DESTACAMENTO)\n"
         "UNIDAD ADJUNTA 1\nOverlord (85 Puntos)",
         "name=L / points=2000 / detachment=D / dp=2 / size=Strike Force / "
         "Overlord (85 pts, group 1 )"},
        {"Spanish accented capitals fold caselessly",
         "L (1.000 PUNTOS)\nINCURSIÓN (1.000 PUNTOS)\nD (1 PUNTOS DE DESTACAMENTO)\nPERSONAJES\n"
         "Overlord (85 puntos)",
         "name=L / points=1000 / detachment=D / dp=1 / size=Incursion / Overlord (85 pts)"},
        {"dispositions translated",
         "L (500 Points)\nD (1 Detachment Points)\nDisposition : Prendre et Tenir\nCHARACTERS\n"
         "Overlord (85 Points)",
         "name=L / points=500 / detachment=D / dp=1 / disposition=Take and Hold / "
         "size=Incursion / Overlord (85 pts)"},
        {"unknown disposition kept as written",
         "L (500 Points)\nD (1 Detachment Points)\nHold the Line (Strike Force only).\n"
         "CHARACTERS\nOverlord (85 Points)",
         "name=L / points=500 / detachment=D / dp=1 / disposition=Hold the Line / "
         "size=Incursion / Overlord (85 pts)"},
    };
    test::expectParses(&Gw11eTextParser::parse, cases);
}

// Attached Unit headers number their groups by order, not by the numeral, so "IV" still opens
// group 1, and a later plain section closes the group. An "Attached to" line makes the unit before
// it the leader and the next unit its bodyguard, and each such pair takes the next negative group.
// A footer line ends the text only once a unit has been read. Bullets under ERRORS are skipped.
TEST(Gw11eTextParser, UnitsBulletsAndAttachments)
{
    // "5 Intercessors with A and B" yields five models and five of each weapon. A bare weapon list
    // gives one of each, while a "2x" line keeps its text as one item. "(+10 pts)" and "Ammo:" are
    // stripped from the item. Items of one bullet are joined by commas and bullets by semicolons.
    // "- Keywords:" fills K. Bullets like "Deadly Demise 1.", quoted text and unknown attach roles
    // become warnings. A "+ ENHANCEMENT:" line marks the first named bullet as E, while the rest
    // stay gear.
    const ParseCase cases[] = {
        {"attached unit numerals count in order",
         HEAD "Attached Unit IV\nA (1 Points)\nB (1 Points)\nOTHER\nC (1 Points)",
         HEAD_SUMMARY "A (1 pts, group 1 ) / B (1 pts, group 1 ) / C (1 pts)"},
        {"units in an Attached Units section before a block header",
         HEAD "ATTACHED UNITS\nA (1 Points)\nAttached Unit 1\nB (1 Points)",
         HEAD_SUMMARY "A (1 pts) / B (1 pts, group 1 ) / warning: A: Unit inside Attached Units "
                      "without an \"Attached Unit N\" header"},
        {"attached to pairs get negative groups",
         HEAD "CHARACTERS\nCaptain (80 Points)\nAttached to\nIntercessor Squad (80 Points)\n"
              "Lieutenant (65 Points)\nAttached to:\nHellblasters (115 Points)\nLone (1 Points)",
         HEAD_SUMMARY "Captain (80 pts, group -1 leader) / Intercessor Squad (80 pts, group -1 "
                      "bodyguard) / Lieutenant (65 pts, group -2 leader) / Hellblasters (115 pts, "
                      "group -2 bodyguard) / Lone (1 pts)"},
        {"attached to before any unit", HEAD "CHARACTERS\nAttached to\nA (1 Points)",
         HEAD_SUMMARY "A (1 pts) / warning: \"Attached to\" before any unit"},
        {"footer ends the text only after a unit",
         HEAD "CHARACTERS\nExported with App\nA (1 Points)\nExported with App\nB (1 Points)",
         HEAD_SUMMARY "A (1 pts)"},
        {"bullets under ERRORS are ignored",
         HEAD "CHARACTERS\nA (1 Points)\nERRORS\n• Too many units\nB (1 Points)",
         HEAD_SUMMARY "A (1 pts) / B (1 pts)"},
        {"bullet rules in order",
         HEAD
         "CHARACTERS\nCaptain (80 Points)\n• 5 Intercessors with Bolt rifle and Plasma pistol\n"
         "• Bolt rifle, Close combat weapon\n• 2x Bolt rifle, Close combat weapon\n"
         "• 3 Scopes\n• Artificer Armour (+10 pts)\n• Ammo: Hellfire rounds\n"
         "• Deadly Demise 1.\n• 'quoted'\n• Plain gear\n"
         "* Attached as: Sidekick\n- Keywords: Infantry, Imperium",
         HEAD_SUMMARY "Captain (80 pts) K=Infantry,Imperium {5x Intercessors; 5x Bolt rifle, 5x "
                      "Plasma pistol; 1x Bolt rifle, 1x Close combat weapon; 2x Bolt rifle, Close "
                      "combat weapon; 3x Scopes; 1x Artificer Armour; 1x Hellfire rounds; 1x Plain "
                      "gear} / warning: Captain: Unrecognized bullet: \"Deadly Demise 1.\" / "
                      "warning: Captain: Unrecognized bullet: \"'quoted'\" / warning: Captain: "
                      "Unrecognized attach role: \"Sidekick\""},
        {"enhancement named by the header block",
         "+ ENHANCEMENT: Artificer Armour (on Captain) & Relic Shield\n" HEAD
         "CHARACTERS\nCaptain (80 Points)\n• Artificer Armour (+10 pts)\n• Relic Shield [15 "
         "points]",
         HEAD_SUMMARY "Captain (80 pts) E=Artificer Armour {1x Relic Shield}"},
        {"plain count lines join the model's group",
         HEAD "CHARACTERS\nSquad (80 Points)\n• 4x Intercessor\n4x Bolt rifle\n2 Grenades\n"
              "Total: 2,000 points\nIntercessor Squad (80 points) - Attached\nSquad 5 80 points\n"
              "odd line",
         HEAD_SUMMARY "Squad (80 pts) {4x Intercessor, 4x Bolt rifle, 2x Grenades} / "
                      "Intercessor Squad (80 pts) / Squad (580 pts) / warning: Unrecognized line: "
                      "\"odd line\""},
        {"bullet before any unit", HEAD "CHARACTERS\n• Orb\nA (1 Points)",
         HEAD_SUMMARY "A (1 pts) / warning: Bullet before any unit: \"• Orb\""},
        {"warlord from the header block",
         "+ WARLORD: Capt\n" HEAD "CHARACTERS\nCaptain (80 Points)\nLieutenant (65 Points)",
         HEAD_SUMMARY "Captain (80 pts) warlord / Lieutenant (65 pts)"},
        {"an ambiguous header warlord marks nobody",
         "+ WARLORD: Lord\n" HEAD "CHARACTERS\nLord Alpha (80 Points)\nLord Omega (65 Points)",
         HEAD_SUMMARY "Lord Alpha (80 pts) / Lord Omega (65 pts)"},
        {"a bullet warlord wins over the header",
         "+ WARLORD: Lieutenant\n" HEAD "CHARACTERS\nCaptain (80 Points)\n• Warlord\n"
         "Lieutenant (65 Points)",
         HEAD_SUMMARY "Captain (80 pts) warlord / Lieutenant (65 pts)"},
    };
    test::expectParses(&Gw11eTextParser::parse, cases);
}

// A section header is either a line of capitals or a known section name written in any case, in
// any of the four languages. A points line, a header followed by a number, a plain unit name and a
// long line of capitals are not headers.
TEST(Gw11eTextParser, SectionWordsAndRolesOfEachLanguage)
{
    for (const char *line : {"Charaktermodelle", "Weitere Datenblätter", "Autres fiches techniques",
                             "Unités alliées", "Transports assignés", "Línea de batalla",
                             "Otras hojas de datos", "Epic Heroes", "ÉLITE ÑANDÚ"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(Gw11eTextParser::isAllCapsSectionHeader(QString::fromUtf8(line)));
    }
    for (const char *line : {"Overlord (85 Points)", "CHARACTERS 2", "Lychguard",
                             "A LINE OF CAPITALS THAT GOES ON BEYOND FORTY"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(Gw11eTextParser::isAllCapsSectionHeader(QString::fromUtf8(line)));
    }
    for (const char *line :
         {"ATTACHED UNITS", "Angeschlossene Einheiten", "UNITÉS ATTACHÉES", "Unidades Adjuntas"})
        EXPECT_TRUE(Gw11eTextParser::isAttachedUnitsSection(QString::fromUtf8(line))) << line;

    // Roles are read without regard to case or accents, so "Lider" and "Líder" both lead. A
    // trailing word, as in "Support unit", is allowed. An unknown word yields no role.
    const struct
    {
        const char *text;
        std::optional<AttachRole> role;
    } roles[] = {
        {"Leader", AttachRole::leader},
        {"Anführer", AttachRole::leader},
        {"UNTERSTÜTZUNG", AttachRole::support},
        {"Leibwächter", AttachRole::bodyguard},
        {"Meneur", AttachRole::leader},
        {"Appui", AttachRole::support},
        {"Garde du corps", AttachRole::bodyguard},
        {"Líder", AttachRole::leader},
        {"Lider", AttachRole::leader},
        {"Apoyo", AttachRole::support},
        {"Escolta", AttachRole::bodyguard},
        {"Support unit", AttachRole::support},
        {"Bodyguard", AttachRole::bodyguard},
        {"Sidekick", std::nullopt},
    };
    for (const auto &r : roles)
        EXPECT_EQ(Gw11eTextParser::parseAttachRole(QString::fromUtf8(r.text)), r.role) << r.text;
}

// splitLines breaks a line where several lines were run together: after a "(… Points)" part
// followed by more text, before each bullet, and, when a line holds more than one bullet, between
// its count items. A straight-quoted nickname is removed from a unit line. An unclosed typographic
// quote cuts the line there, but quotes inside a bullet stay. A unit line that begins with a
// bullet loses the bullet.
TEST(Gw11eTextParser, LinePreparation)
{
    const struct
    {
        const char *line;
        const char *prepared;
    } cases[] = {
        {"Gladius Task Force (3 Detachment Points) Purge the Foe Strike Force (2,000 Points)",
         "Gladius Task Force (3 Detachment Points)|Purge the Foe|Strike Force (2,000 Points)"},
        {"Gladius Task Force (3 Detachment Points)", "Gladius Task Force (3 Detachment Points)"},
        {"Captain \"Marius\" (80 Points)", "Captain (80 Points)"},
        {"Captain “Marius (80 Points)", "Captain"},
        {"• “Quoted” bullet", "• “Quoted” bullet"},
        {"• Warlord • 1x Bolt pistol", "• Warlord|• 1x Bolt pistol"},
        {"Captain (80 Points) • Warlord", "Captain (80 Points)|• Warlord"},
        {"• Intercessor Squad (80 points) • 5x Intercessor",
         "Intercessor Squad (80 points)|• 5x Intercessor"},
        {"• 1x Sergeant 1x Bolt rifle • 4x Intercessor 4x Bolt rifle",
         "• 1x Sergeant|1x Bolt rifle|• 4x Intercessor|4x Bolt rifle"},
        {"• 1x Sergeant 1x Bolt rifle", "• 1x Sergeant 1x Bolt rifle"},
        {"Attached Unit 1 Captain (80 Points) Attached Unit 2",
         "Attached Unit 1 Captain (80 Points)|Attached Unit 2"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Gw11eTextParser::splitLines(QString::fromUtf8(c.line)).join(u'|').toStdString(),
                  c.prepared);
    }
    // "+ " block lines (even after blanks), "&" continuation lines and link lines are dropped, and
    // so are the leading bytes before "A". Both CRLF and a lone CR end a line.
    EXPECT_EQ(Gw11eTextParser::splitLines(
                  QString::fromUtf8("\xEF\xBB\xBF"
                                    "A\r\n  + FACTION KEYWORD: X\n& more\nhttps://x\rB"))
                  .join(u'|'),
              QStringLiteral("A|B"));
}

// harvestPlusHeader uppercases keys and joins "&" lines to the previous value with ", ". An "&"
// line before any key is lost. Lines made only of plus signs and an empty key are skipped. A line
// without "+" does not end the block.
TEST(Gw11eTextParser, HeaderBlock)
{
    const auto fieldsText = [](const char *text) {
        QStringList out;
        for (const auto &[key, value] : Gw11eTextParser::harvestPlusHeader(QString::fromUtf8(text)))
            out << key + u'=' + value;
        return out.join(u'|').toStdString();
    };
    EXPECT_EQ(fieldsText("& lost\n+ FACTION KEYWORD: Imperium - Adeptus Astartes\n& Ultramarines"),
              "FACTION KEYWORD=Imperium - Adeptus Astartes, Ultramarines");
    // An empty value is not stored and does not take the continuation lines.
    EXPECT_EQ(fieldsText("+++++\n+ : value\n+ Key: a\n+ WARLORD:\n& b\nbody\n+ OTHER: c"),
              "KEY=a, b|OTHER=c");
    // A key set again keeps its first place.
    EXPECT_EQ(fieldsText("+ KEY: a\n+ OTHER: c\n++ key: z"), "KEY=z|OTHER=c");

    const ListHeaderFields fields{
        {QStringLiteral("DETACHMENT POINTS"), QStringLiteral("3")},
        {QStringLiteral("TOTAL ARMY POINTS"), QStringLiteral("1,995")},
        {QStringLiteral("DETACHMENT"), QStringLiteral("Awakened Dynasty")}};
    // harvestedDetachment takes the DETACHMENT key, not DETACHMENT POINTS. harvestedField takes
    // the key that contains "POINT" and none of the excluded words, so here it is TOTAL ARMY
    // POINTS.
    EXPECT_EQ(Gw11eTextParser::harvestedDetachment(fields), QStringLiteral("Awakened Dynasty"));
    EXPECT_EQ(Gw11eTextParser::harvestedField(fields, QStringLiteral("POINT"),
                                              {QStringLiteral("DETACHMENT")}),
              QStringLiteral("1,995"));

    ImportRecipe recipe;
    recipe.factions = QStringList{QStringLiteral("Space Marines"), QStringLiteral("Imperium")};
    // The faction keyword splits at " - ", and the factions end up in the keyword's order even
    // though the recipe held the same names reversed.
    Gw11eTextParser::applyHarvestedDefaults(
        recipe, {{QStringLiteral("FACTION KEYWORD"), QStringLiteral("Imperium - Space Marines")}});
    EXPECT_EQ(recipe.factions.join(u'|'), QStringLiteral("Imperium|Space Marines"));

    // A known French label becomes its English name. After a "Dispositions:" prefix only the first
    // comma-separated entry is kept.
    EXPECT_EQ(Gw11eTextParser::cleanDispositionLabel(QString::fromUtf8("Éliminez l’adversaire")),
              QStringLiteral("Purge the Foe"));
    EXPECT_EQ(Gw11eTextParser::cleanDispositionLabel(QStringLiteral("Dispositions: Fast, Loud")),
              QStringLiteral("Fast"));
}

// A "+ DETACHMENT:" line beside a unit line does not identify the text; a section header such as
// CHARACTERS does.
TEST(Gw11eTextParser, Sniffs)
{
    EXPECT_FALSE(Gw11eTextParser::sniff(QString()));
    EXPECT_FALSE(Gw11eTextParser::sniff(QStringLiteral("+ DETACHMENT: D\nOverlord (85 Points)")));
    EXPECT_TRUE(Gw11eTextParser::sniff(QStringLiteral("+ DETACHMENT: D\nx\nCHARACTERS")));
    // A no-break space before the words, without the registry's clean-up.
    EXPECT_TRUE(Gw11eTextParser::sniff(QString::fromUtf8("L\nD (2\u00a0Detachment Points)")));
    // Only the first 14 non-empty lines are searched for a detachment line.
    QString late;
    // Fourteen "line" lines separated by blanks push the detachment line to the fifteenth
    // non-empty line.
    for (int i = 0; i < 14; ++i)
        late += QStringLiteral("line\n\n");
    EXPECT_FALSE(Gw11eTextParser::sniff(late + QStringLiteral("D (2 Detachment Points)")));
}

} // namespace
} // namespace kestrine
