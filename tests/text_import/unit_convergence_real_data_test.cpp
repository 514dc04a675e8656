/*
 * Imports single units written in two export formats against the real catalogue data, and checks
 * the selection tree each unit is built into and the warnings it raises. Two helpers wrap a unit
 * block in a minimal list whose header gives the faction, battle size and detachment, so each text
 * is recognized as its format. Each case compares the tree of the last selection in the first
 * force. It also compares the warnings prefixed with that unit's name, leaving out the points
 * check.
 */
#include "import_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using UnitConvergenceRealData = ImportFixture;

// Wraps the unit text in an app-export header (list name with a 500 point total, faction, battle
// size, detachment, a section title) and the app's footer, so the import detects this format.
QString officialAppList(const QString &units)
{
    return u"Test (500 Points)\n\nNecrons\nStrike Force (2,000 Points)\nAwakened Dynasty (2 Detachment Points)\n\n"
           "OTHER DATASHEETS\n\n"_s
           + units + u"\n\nExported with the army app\n"_s;
}

// Wraps the unit text in the plus-bordered tournament header, which states faction keyword,
// detachment, a 500 point total and one unit, followed by that format's footer line.
QString tournamentList(const QString &units)
{
    return u"+++++++++++++++++++++++++++++++++++++++++++++++\n+ FACTION KEYWORD: Xenos - Necrons\n"
           "+ DETACHMENT: Awakened Dynasty (2 Detachment Points)\n+ TOTAL ARMY POINTS: 500pts\n+\n"
           "+ NUMBER OF UNITS: 1\n+++++++++++++++++++++++++++++++++++++++++++++++\n\n"_s
           + units + u"\n\nCreated with newrecruit.eu\n"_s;
}

TEST_F(UnitConvergenceRealData, UnitsTakeTheModelsVariantsAndWargearTheirLinesState)
{
    ASSERT_TRUE(installed);
    const struct
    {
        const char *label;
        QString text;
        QString tree;
        // The unit's warnings beside its points check.
        QStringList warnings;
    } cases[] = {
        {"warriors split over two model lines",
         officialAppList(u"Necron Warriors (90 Points)\n• 7x Necron Warrior\n  7x Gauss flayer\n"
                         "• 3x Necron Warrior\n  3x Gauss reaper"_s),
         u"Necron Warriors x1\n  Warrior w/ gauss reaper x3\n    Gauss reaper x3\n    Close combat weapon x3\n"
         "  Warrior w/ gauss flayer x7\n    Gauss flayer x7\n    Close combat weapon x7"_s,
         {}},
        {"one warrior line allocated over the variants by its weapons",
         officialAppList(u"Necron Warriors (90 Points)\n• 10x Necron Warrior\n  6x Gauss flayer\n  4x Gauss reaper"_s),
         u"Necron Warriors x1\n  Warrior w/ gauss reaper x4\n    Gauss reaper x4\n    Close combat weapon x4\n"
         "  Warrior w/ gauss flayer x6\n    Gauss flayer x6\n    Close combat weapon x6"_s,
         {}},
        {"a composite option in each model's weapon group",
         officialAppList(u"Lychguard (85 Points)\n• 5x Lychguard\n  5x Hyperphase sword\n  5x Dispersion shield"_s),
         u"Lychguard x1\n  Lychguard x5\n    Hyperphase sword and dispersion shield x5\n      Hyperphase sword x5\n"
         "      Dispersion shield x5"_s,
         {}},
        {"destroyers grown beside the linked plasmacyte",
         officialAppList(u"Skorpekh Destroyers (90 Points)\n• 4x Skorpekh Destroyer\n  4x Skorpekh hyperphase weapons\n"
                         "• 1x Plasmacyte"_s),
         u"Skorpekh Destroyers x1\n  Skorpekh Destroyer x4\n    Skorpekh hyperphase weapons x4\n  Plasmacyte x1"_s,
         {}},
        {"a character's wargear choices and enhancement",
         officialAppList(u"Overlord (85 Points)\n• 1x Voidscythe\n• 1x Resurrection orb\n• Enhancements: Veil of Darkness"_s),
         u"Overlord x1\n  Resurrection orb x1\n  Voidscythe x1\n  Veil of Darkness x1"_s,
         {}},
        {"a vehicle",
         officialAppList(u"Doomsday Ark (200 Points)\n• 1x Doomsday cannon\n• 2x Gauss flayer array\n• 1x Armoured bulk"_s),
         u"Doomsday Ark x1\n  Doomsday cannon x1\n  Gauss flayer array x2\n  Armoured bulk x1"_s,
         {}},
        {"a model line that names the unit",
         officialAppList(u"Necron Warriors (90 Points)\n• 10x Necron Warriors\n  10x Gauss reaper"_s),
         u"Necron Warriors x1\n  Warrior w/ gauss reaper x10\n    Gauss reaper x10\n    Close combat weapon x10"_s,
         {}},
        {"model lines by base name and loadout, and by the unit's words",
         officialAppList(u"Canoptek Wraiths (110 Points)\n• 2x Wraith with coils and particle caster\n  2x Whip coils\n"
                         "  2x Particle caster\n• 1x Canoptek Wraith\n  1x Vicious claws\n  1x Transdimensional beamer"_s),
         u"Canoptek Wraiths x1\n  Wraith w/ coils and particle caster x2\n    Particle caster x2\n    Whip coils x2\n"
         "  Wraith w/ claws and beamer x1\n    Vicious claws x1\n    Transdimensional beamer x1"_s,
         {}},
        {"a tournament line standing for every model of one variant",
         tournamentList(u"5x Lychguard (85 pts): 5 with Hyperphase sword and dispersion shield"_s),
         u"Lychguard x1\n  Lychguard x5\n    Hyperphase sword and dispersion shield x5\n      Hyperphase sword x5\n"
         "      Dispersion shield x5"_s,
         {}},
        {"a leader named by a rank title before its wargear",
         officialAppList(u"The Silent King (400 Points)\n• 1x Phaeron\n  1x Sceptre of Eternal Glory\n  1x Staff of Stars\n"
                         "  1x Weapons of the Final Triarch\n• 2x Triarchal Menhir\n  2x Annihilator beam\n  2x Armoured bulk"_s),
         u"The Silent King x1\n  Triarchal Menhir x2\n    Annihilator beam x2\n    Armoured bulk x2\n  Szarekh x1\n"
         "    Sceptre of Eternal Glory x1\n    Staff of Stars x1\n    Weapons of the Final Triarch x1\n  Warlord x1"_s,
         {}},
        {"wargear the data does not offer is told",
         officialAppList(u"Skorpekh Destroyers (90 Points)\n• 3x Skorpekh Destroyer\n  3x Hyperphase threshers"_s),
         u"Skorpekh Destroyers x1\n  Skorpekh Destroyer x3\n    Skorpekh hyperphase weapons x3\n  Plasmacyte x1"_s,
         {u"Skorpekh Destroyers: Option \"Hyperphase threshers\" not found"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case goes through the full text import, including format detection.
        const ImportResult result = import(c.text);
        const ForcePtr force = result.list->forces().front();
        const SelectionPtr unit = force->selections.back();
        EXPECT_EQ(treeOf(*unit), c.tree) << treeOf(*unit).toStdString();
        QStringList warnings;
        for (const QString &warning : warningTexts(result)) {
            // Only warnings prefixed with this unit's name count, minus the points checks, so
            // warnings from the wrapper header do not enter.
            if (warning.startsWith(unit->name + u": "_s) && !warning.contains(u"Built at"_s))
                warnings << warning;
        }
        EXPECT_EQ(warnings, c.warnings) << warnings.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace kestrine::test
