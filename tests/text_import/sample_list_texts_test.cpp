/*
 * Reads each sample list file from the test data directory and parses it through the format
 * registry. It compares the chosen format id, the multi-line recipeText output and the joined
 * warnings with the strings in kSamples, and the sniffer must name the same format. The samples
 * cover gw-11e exports in four languages, a New Recruit tournament text, and both Kestrine texts.
 */
#include "recipe_text.h"
#include "text_import/text_format_registry.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// One fixture with its expected format id, recipe text and warnings. An empty warnings string
// means the parse must raise none.
struct SampleCase
{
    const char *file;
    const char *formatId;
    // Compared as whole text with recipeText, so unset fields read "-" and the space after "list:"
    // in the tournament sample is part of the match.
    const char *recipe;
    // Warnings are joined one per line, each in warning.text() form, with the unit name prefixed
    // where the warning has one.
    const char *warnings;
};

// Each sample as a user would paste it, with what the import must read from it.
const SampleCase kSamples[] = {
    {"gw_english.txt", "gw-11e",
     R"(list: Szarekh's Chosen
points: 1995
factions: Necrons
detachment: Awakened Dynasty
detachment points: 2
disposition: Purge the Foe
battle size: Strike Force
Overlord (85 pts) warlord E=Veil of Darkness
  1x Tachyon arrow
  1x Voidscythe
Technomancer (80 pts)
  1x Staff of light
  1x Canoptek cloak
Necron Warriors (90 pts) K=Infantry,Battleline,Necrons
  10x Necron Warrior, 10x Gauss flayer
Skorpekh Destroyers (90 pts)
  2x Skorpekh Destroyer, 2x Hyperphase threshers
  1x Skorpekh Destroyer, 1x Hyperphase reap-blade
Royal Warden (50 pts, group 1 )
  1x Relic gauss blaster
Immortals (150 pts, group 1 )
  10x Immortal, 10x Gauss blaster)",
     R"(Skorpekh Destroyers: Unrecognized bullet: "Deadly Demise 1.")"},
    {"gw_german.txt", "gw-11e",
     R"(list: Szarekhs Auserwählte
points: 2000
factions: Necrons
detachment: Awakened Dynasty
detachment points: 2
disposition: Purge the Foe
battle size: Strike Force
Overlord (85 pts) warlord E=Veil of Darkness
  1x Voidscythe
Lychguard (85 pts)
  5x Lychguard, 5x Warscythe
Royal Warden (50 pts, group 1 leader)
Necron Warriors (90 pts, group 1 bodyguard)
  10x Necron Warrior)",
     ""},
    {"gw_french.txt", "gw-11e",
     R"(list: Les Élus de Szarekh
points: 1995
factions: Nécrons
detachment: Awakened Dynasty
detachment points: 2
disposition: Purge the Foe
battle size: Strike Force
Overlord (85 pts) warlord E=Veil of Darkness
Royal Warden (50 pts, group 1 leader)
Immortals (150 pts, group 1 bodyguard)
  10x Immortal, 10x Gauss blaster)",
     ""},
    {"gw_spanish.txt", "gw-11e",
     R"(list: Dinastía de Szarekh
points: 2000
factions: Xenos | Necrons
detachment: Awakened Dynasty
detachment points: 2
disposition: -
battle size: Strike Force
Overlord (85 pts) warlord
  1x Voidscythe
Royal Warden (65 pts, group -1 leader) E=Nether-realm Casket
  1x Relic gauss blaster, 1x Resurrection orb
Necron Warriors (90 pts, group -1 bodyguard)
  10x Necron Warriors
  10x Gauss reaper, 10x Gauss flayer)",
     ""},
    {"nr_tournament.txt", "nr-tournament",
     R"(list: 
points: 1995
factions: Xenos | Necrons
detachment: Awakened Dynasty
detachment points: -
disposition: Purge the Foe
battle size: Strike Force
Overlord (85 pts, group -1 leader) warlord E=Veil of Darkness
  1x Tachyon arrow, 1x Voidscythe
Royal Warden (65 pts, group -3 leader) E=Nether-realm Casket
  1x Relic gauss blaster
Technomancer (80 pts, group -2 support)
  1x Staff of light, 1x Canoptek cloak
Necron Warriors (90 pts, group -3 bodyguard)
  10x Necron Warriors
  [10] 10x Gauss flayer
Necron Warriors (90 pts, group -2 bodyguard)
  9x Necron Warrior
  9x Gauss reaper
  1x Necron Warrior
  1x Gauss reaper, 1x Resurrection orb
Lychguard (85 pts, group -1 bodyguard)
  5x Lychguard
  5x Warscythe
Skorpekh Lord (90 pts, group 1 leader)
  1x Enmitic annihilator, 1x Flensing claw, 1x Hyperphase harvester
Skorpekh Destroyers (90 pts, group 1 bodyguard)
  3x Skorpekh Destroyer
  [2] 2x Hyperphase threshers, 1x Hyperphase reap-blade)",
     R"(Unrecognized line: "Stratagems are not part of this list")"},
    {"ks_detailed.txt", "ks-detailed",
     R"(list: Szarekh's Chosen
points: 1995
factions: Necrons
detachment: Awakened Dynasty
detachment points: -
disposition: Purge the Foe
battle size: Strike Force
Overlord (85 pts) warlord E=Veil of Darkness
  1x Tachyon arrow
  1x Voidscythe
Necron Warriors (90 pts)
  10x Necron Warrior, 10x Gauss flayer
Royal Warden (65 pts, group 1 leader)
  1x Relic gauss blaster
Immortals (150 pts, group 1 bodyguard)
  5x Immortal, 5x Gauss blaster)",
     R"~(Unrecognized line: "Lychguard (85 pts)")~"},
    {"ks_wtc.txt", "ks-wtc",
     R"(list: Szarekh's Chosen
points: 1995
factions: Necrons | Unaligned Forces
detachment: Awakened Dynasty
detachment points: -
disposition: Purge the Foe
battle size: Strike Force
Overlord (85 pts) warlord E=Veil of Darkness
  1x Voidscythe
Royal Warden (65 pts, group 1 leader)
  1x E: Relic gauss blaster
Technomancer (80 pts, group 1 leader)
Necron Warriors (90 pts, group 1 bodyguard)
  10x Necron Warrior
Skorpekh Lord (90 pts, group 2 ))",
     ""},
};

TEST(SampleListTexts, ParseToTheExpectedRecipeAndWarnings)
{
    // ASSERT failures return from the whole test, so a missing file or failed parse stops the
    // samples that follow it.
    for (const SampleCase &sample : kSamples) {
        SCOPED_TRACE(sample.file);
        const QString text = test::listTextFixture(QString::fromUtf8(sample.file));
        // listTextFixture returns an empty string when the file cannot be opened, so this catches
        // a missing fixture before it shows up as a parse mismatch.
        ASSERT_FALSE(text.isEmpty());
        // The registry tries formats in order and returns the first successful parse, so formatId
        // shows which parser won, not only that one did.
        const std::optional<ParsedListText> parsed = parseTextFormat(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->formatId.toStdString(), sample.formatId);
        EXPECT_EQ(test::recipeText(parsed->recipe).toStdString(), sample.recipe);
        EXPECT_EQ(test::warningsText(parsed->recipe).toStdString(), sample.warnings);
        // Sniffing picks a format without parsing, so it is checked separately, and both paths
        // must agree on each sample.
        const TextImportFormatDef *sniffed = sniffTextFormat(text);
        ASSERT_NE(sniffed, nullptr);
        EXPECT_EQ(sniffed->id.toStdString(), sample.formatId);
    }
}

} // namespace
} // namespace kestrine
