/*
 * Table tests for MathhammerListDefaultsBuilder: ranking candidate catalogues by how well they
 * match the faction names, and folding unit names into comparison keys.
 */
#include "calculator/mathhammer_list_defaults_builder.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

TEST(MathhammerListDefaultsBuilder, CandidateCataloguesTable)
{
    struct Case
    {
        const char *name;
        QStringList catalogues;
        QStringList factions;
        QStringList expected;
    };
    // The rows show alias matches, scores adding up across several factions, homebrew catalogues
    // ranked after official ones, library catalogues never offered, and an empty result when no
    // faction is given.
    const std::vector<Case> cases{
        {"alias counts 2", {u"Imperium - Adeptus Custodes"_s, u"Imperium - Space Marines"_s}, {u"Adeptus Astartes"_s},
         {u"Imperium - Space Marines"_s}},
        {"scores add up", {u"Imperium - Space Marines"_s, u"Imperium - Astra Militarum"_s}, {u"Imperium"_s, u"Adeptus Astartes"_s},
         {u"Imperium - Space Marines"_s, u"Imperium - Astra Militarum"_s}},
        {"homebrew after official", {u"Imperium - Space Marines [Homebrew]"_s, u"Imperium - Space Marines"_s}, {u"Imperium"_s},
         {u"Imperium - Space Marines"_s, u"Imperium - Space Marines [Homebrew]"_s}},
        {"libraries never", {u"Imperium - Space Marines LIBRARY"_s, u"Library - Titans"_s}, {u"Space Marines"_s, u"Titans"_s}, {}},
        {"no faction", {u"Imperium - Space Marines"_s}, {}, {}},
        {"daemons alias", {u"Chaos - Chaos Daemons"_s}, {u"Plague Legions"_s}, {u"Chaos - Chaos Daemons"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MathhammerListDefaultsBuilder::candidateCatalogues(c.catalogues, c.factions), c.expected);
    }
}

TEST(MathhammerListDefaultsBuilder, NameKeysFoldGlyphsCaseAndSpacing)
{
    // nameKey trims and lowercases, collapses runs of spaces, maps an en dash to "-" and a curly
    // apostrophe to "'", and removes a Legends tag in any case, leaving a space where the tag
    // split words.
    EXPECT_EQ(MathhammerListDefaultsBuilder::nameKey(u"  Lieutenant\u2013with  Combi\u2019weapon "_s), u"lieutenant-with combi'weapon");
    EXPECT_EQ(MathhammerListDefaultsBuilder::nameKey(u"Land Speeder [Legends]"_s), u"land speeder");
    EXPECT_EQ(MathhammerListDefaultsBuilder::nameKey(u"A[LEGENDS]B"_s), u"a b");
}

} // namespace
} // namespace kestrine
