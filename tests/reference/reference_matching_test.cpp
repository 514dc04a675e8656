/*
 * Tests how ReferenceService matches roster units and detachment names to reference datasheets.
 * MatchingTest registers an in-memory preference store, a ScriptedEngines whose byEdition map each
 * test fills with an edition's provider, a game pick, and a controller on the 10th edition.
 * matchedId runs findMatchingUnit and reduces the result to its id. Two tests run real rosters
 * against processed tables, one drives a scripted provider through the name rules, one checks the
 * faction-name helpers, and the last covers a catalogue-derived system matched by entry id.
 */
#include "reference/catalogue_reference_provider.h"
#include "reference/reference_game_pick.h"
#include "reference/reference_matching.h"

#include "foundation/preference_store.h"
#include "gamedata/roster_xml.h"
#include "rules/engine/path_segments.h"

#include "catalogue_fixture.h"
#include "controller_fixture.h"
#include "reference_units_fixture.h"
#include "scripted_provider.h"
#include "support/real_game_data.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// A roster unit as the editor hands it over: name, catalogue, entry id and the list's libraries.
struct RosterUnit
{
    QString name;
    QString entryId;
};

class MatchingTest : public ::testing::Test
{
protected:
    MatchingTest()
    {
        Services::add<PreferenceStore>(PreferenceStore::memory());
        Services::add<ReferenceProviders>(engines);
        Services::add<ReferenceGameSelection>(pick);
        app = registerController(u"wh40k-10e"_s);
    }

    // The entry id and libraries default to empty, for tests that match by name and catalogue
    // alone.
    std::optional<QString> matchedId(const QString &name, const QString &catalogue, const QString &entryId = {},
                                     const QStringList &libraries = {})
    {
        const std::optional<Unit> unit = runTask(matcher.findMatchingUnit(name, catalogue, entryId, libraries));
        return unit ? std::optional(unit->id) : std::nullopt;
    }

    ScopedServices services;
    std::shared_ptr<ScriptedEngines> engines = std::make_shared<ScriptedEngines>();
    std::shared_ptr<ReferenceGamePick> pick = std::make_shared<ReferenceGamePick>();
    std::shared_ptr<AppController> app;
    ReferenceService matcher;
};

TEST_F(MatchingTest, EveryUnitOfARealSpaceMarinesRosterFindsItsDatasheetOrNone)
{
    // A 10th-edition service loaded straight from tables rather than from a cache file.
    auto tenth = std::make_shared<StratagemService>();
    tenth->setCachedData(referenceTables(u"matching_10e/processed_data.json"_s));
    engines->byEdition.insert(u"wh40k-10e"_s, tenth);
    const ArmyList roster = ArmyListParser::parseArmyList(
        QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/rules/space_marines_2000.ros"))));
    QStringList libraries;
    // Library names come from the real faction's loaded catalogue, the same names the editor would
    // pass.
    for (const Shared<Catalogue> &library : loadRealFaction(u"wh40k-10e"_s, u"Imperium - Space Marines.cat"_s).libraries)
        libraries.append(library->name);
    ASSERT_FALSE(libraries.isEmpty());

    const QHash<QString, std::optional<QString>> expected{
        {u"Captain"_s, u"ds-cap"_s},                       // exact, the current one before the legends one
        {u"Lieutenant"_s, u"ds-lt"_s},
        {u"Chaplain"_s, u"ds-chap"_s},
        {u"Librarian"_s, u"ds-lib"_s},                     // exact in a faction outside the list's
        {u"Intercessor Squad"_s, u"ds-int"_s},
        {u"Assault Intercessor Squad"_s, u"ds-assault"_s},
        {u"Hellblaster Squad"_s, u"ds-hell"_s},            // shorter partial, kept as the last fallback
        {u"Terminator Squad"_s, u"ds-term"_s},             // exact in a library faction
        {u"Redemptor Dreadnought"_s, u"ds-redemptor"_s},
        {u"Ballistus Dreadnought"_s, u"ds-ballistus"_s},   // the only exact match is a legends one
        {u"Predator Destructor"_s, std::nullopt},
        {u"Gladiator Lancer"_s, u"ds-lancer"_s},           // partial in a faction outside the list's
        {u"Heavy Intercessor Squad"_s, u"ds-heavy"_s},     // dashes read as blanks
        {u"Eradicator Squad"_s, u"ds-erad"_s},             // full-length partial in a library faction
    };
    int units = 0;
    for (const ForcePtr &force : roster.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            // Only unit and model selections are matched; other selections are skipped and not
            // counted.
            if (selection->type != u"unit" && selection->type != u"model")
                continue;
            ++units;
            ASSERT_TRUE(expected.contains(selection->name)) << selection->name.toStdString();
            // The roster's entry id is a path, and only its last segment is passed to the matcher.
            const QString entryId = pathLastSegment(selection->entryId).toString();
            EXPECT_EQ(matchedId(selection->name, roster.catalogue, entryId, libraries), expected.value(selection->name))
                << selection->name.toStdString();
        }
    }
    // Units are counted across all forces, so every unit selection of the roster was checked.
    EXPECT_EQ(units, 15);

    // Detachment names match exactly, across a plural difference, and with a comma-separated part
    // moved into parentheses; an unrelated name gives none.
    EXPECT_EQ(runTask(matcher.findMatchingDetachmentName(u"Gladius Task Force"_s)), u"Gladius Task Force"_s);
    EXPECT_EQ(runTask(matcher.findMatchingDetachmentName(u"Ironstorm Spearheads"_s)), u"Ironstorm Spearhead"_s);
    EXPECT_EQ(runTask(matcher.findMatchingDetachmentName(u"Purgation Force, Ordo Hereticus"_s)),
              u"Ordo Hereticus (Purgation Force)"_s);
    EXPECT_EQ(runTask(matcher.findMatchingDetachmentName(u"Firestorm Assault Force"_s)), std::nullopt);
}

TEST_F(MatchingTest, EveryUnitOfARealNecronsRosterFindsItsDatasheetOrNone)
{
    // An 11th-edition branch as the active system sends look-ups to the 11th-edition provider
    // registered under the released id.
    app->activeGameSystemId.setValue(u"wh40k-11e_main"_s);
    auto eleventh = std::make_shared<Dump40kReferenceService>();
    eleventh->setCachedData(referenceTables(u"matching_11e/processed_data.json"_s));
    engines->byEdition.insert(u"wh40k-11e"_s, eleventh);
    // The units of a real Necrons list, with their entries in the real catalogue.
    const Json catalogue = parseJson(readFileBytes(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-11e/Necrons.json")))
                               .at("catalogue");
    // Libraries are the catalogue's link names. Each unit's entry id is the target of the entry
    // link with the same name.
    QStringList libraries;
    for (const Json &link : catalogue.at("catalogueLinks"))
        libraries.append(jsonString(link, "name"));
    const QString catalogueName = jsonString(catalogue, "name");
    const QList<std::pair<QString, std::optional<QString>>> expected{
        {u"Overlord"_s, u"100"_s},
        {u"Technomancer"_s, u"101"_s},            // only a legends datasheet
        {u"Necron Warriors"_s, u"102"_s},         // shorter partial
        {u"Skorpekh Destroyers"_s, u"104"_s},     // the partial with the smaller difference
        {u"Royal Warden"_s, u"105"_s},            // exact in the library's faction
        {u"Immortals"_s, std::nullopt},
    };
    for (const auto &[name, id] : expected) {
        QString entryId;
        for (const Json &link : catalogue.at("entryLinks")) {
            if (jsonString(link, "name") == name)
                entryId = jsonString(link, "targetId");
        }
        // Each listed unit must exist in the real catalogue, otherwise the match would run without
        // an id.
        ASSERT_FALSE(entryId.isEmpty()) << name.toStdString();
        EXPECT_EQ(matchedId(name, catalogueName, entryId, libraries), id) << name.toStdString();
    }
    // The look-up name differs from the stored one only in case and in a trailing plural letter.
    EXPECT_EQ(runTask(matcher.findMatchingDetachmentName(u"hypercrypt legions"_s)), u"Hypercrypt Legion"_s);
}

TEST_F(MatchingTest, NamesPassesAndLegendsWishes)
{
    // Each unit is paired with its factions; a true third argument to scriptedUnit marks a legends
    // unit.
    auto provider = std::make_shared<ScriptedProvider>();
    engines->byEdition.insert(u"wh40k-10e"_s, provider);
    const QStringList sm{u"Space Marines"_s};
    provider->factions = {u"Space Marines"_s, u"Grey Knights"_s};
    provider->units = {
        {scriptedUnit(u"cap"_s, u"Captain"_s), sm},
        {scriptedUnit(u"cap-l"_s, u"Captain"_s, true), sm},
        {scriptedUnit(u"int"_s, u"Intercessors"_s), sm},
        {scriptedUnit(u"blade"_s, u"Lords Blade Guard"_s), sm},
        {scriptedUnit(u"sentinel"_s, u"Armored Sentinels"_s), sm},
        {scriptedUnit(u"hell"_s, u"Hellblaster"_s), sm},
        {scriptedUnit(u"hell-squad"_s, u"Hellblasters Squad"_s), sm},
        {scriptedUnit(u"pal"_s, u"Paladin Squadx"_s), {u"Grey Knights"_s}},
        {scriptedUnit(u"pal-l"_s, u"Paladin Squady"_s, true), {u"Grey Knights"_s}},
    };
    struct Case
    {
        const char *name;
        QString unit;
        std::optional<QString> id;
    };
    // Worked tie-breaks: for Hellblasters, Hellblaster is one character shorter and Hellblasters
    // Squad six longer, so hell wins. For Paladin Squad, both Paladin units are one character
    // longer, so the legends wish or the earlier unit settles it.
    const QList<Case> cases{
        {"plain name prefers the current unit", u"Captain"_s, u"cap"_s},
        {"the legends mark prefers the legends unit", u"Captain [Legends]"_s, u"cap-l"_s},
        {"faction before the name", u"Space Marines - Intercessors"_s, u"int"_s},
        {"faction after the name", u"Intercessors Space Marines"_s, u"int"_s},
        {"apostrophes, dashes and glyphs", u"Lord\u2019s Blade\u2013Guard"_s, u"blade"_s},
        {"British spellings", u"Armoured Sentinels"_s, u"sentinel"_s},
        {"no partial when neither contains the other", u"Intercessor Squad"_s, std::nullopt},
        {"the smallest difference", u"Hellblasters"_s, u"hell"_s},
        {"equal differences: the legends wish decides", u"Paladin Squad [Legends]"_s, u"pal-l"_s},
        {"equal differences: the earlier unit", u"Paladin Squad"_s, u"pal"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchedId(c.unit, u"Imperium - Space Marines"_s), c.id) << c.name;

    provider->detachmentList = {u"Gladius Task Force"_s, u"Lords of Dread"_s};
    // Dashes and a missing plural letter still match, while a name made only of blanks and
    // punctuation matches nothing.
    EXPECT_EQ(runTask(matcher.findMatchingDetachmentName(u"gladius-task force"_s)), u"Gladius Task Force"_s);
    EXPECT_EQ(runTask(matcher.findMatchingDetachmentName(u"Lord of Dread"_s)), u"Lords of Dread"_s);
    EXPECT_EQ(runTask(matcher.findMatchingDetachmentName(u" - . "_s)), std::nullopt);
}

TEST(ReferenceMatchingNames, FactionsOfCatalogueAndLibraryNames)
{
    // Catalogue names split on the dashes and come back last part first. A bare Library gives
    // none, and an empty name gives one empty faction.
    EXPECT_EQ(ReferenceService::extractCatalogFactions(u"Imperium - Adeptus Astartes - Space Wolves"_s),
              QStringList({u"Space Wolves"_s, u"Adeptus Astartes"_s, u"Imperium"_s}));
    EXPECT_TRUE(ReferenceService::extractCatalogFactions(u"Library"_s).isEmpty());
    EXPECT_EQ(ReferenceService::extractCatalogFactions(QString()), QStringList{QString()});
    // Library names lose the word Library and its separator, and each yields its parts last first;
    // an empty name adds nothing.
    EXPECT_EQ(ReferenceService::extractLibraryFactions({u"Imperium - Astra Militarum Library"_s, u"Library - Titans"_s,
                                                        u"Chaos Library"_s, u""_s}),
              QStringList({u"Astra Militarum"_s, u"Imperium"_s, u"Titans"_s, u"Chaos"_s}));
    // A name equal to the faction, in any case, strips to empty, while a faction inside a longer
    // name is left in place.
    EXPECT_EQ(ReferenceService::stripFactionFromUnitName(u"Space Marines"_s, u"space marines"_s), u""_s);
    EXPECT_EQ(ReferenceService::stripFactionFromUnitName(u"Elite Space Marines Squad"_s, u"Space Marines"_s),
              u"Elite Space Marines Squad"_s);
}

TEST_F(MatchingTest, EveryLookUpMakesTheReferenceTabFollowTheActiveSystem)
{
    engines->byEdition.insert(u"wh40k-10e"_s, std::make_shared<ScriptedProvider>());
    // Each unit or detachment look-up resets the pick to empty, so the reference tab follows the
    // active system again.
    pick->pick(u"quorvane"_s);
    EXPECT_FALSE(runTask(matcher.findMatchingUnit(u"Nobody"_s, u"Nowhere"_s, QString(), {})));
    EXPECT_EQ(pick->picked().value(), u""_s);
    pick->pick(u"quorvane"_s);
    runTask(matcher.findMatchingDetachmentName(u"Nothing"_s));
    EXPECT_EQ(pick->picked().value(), u""_s);
}

TEST_F(MatchingTest, ACatalogueDerivedRosterMatchesByEntryId)
{
    ReferenceDataDir data;
    installCatalogueSystem(data.dir);
    // Catalogue-derived providers come from this factory, which reads the catalogue system
    // installed in the data directory.
    Services::add<CatalogueReferenceProviderFactory>(std::make_shared<CatalogueReferenceProviders>());
    // The active system is the catalogue-derived one, so look-ups go to its provider.
    app->activeGameSystemId.setValue(u"quorvane"_s);
    EXPECT_EQ(matchedId(u"Renamed in the roster"_s, u"Raiders"_s, u"se-captain"_s), u"se-captain"_s);
    // The same name in two factions: the id decides, in the list's faction first.
    EXPECT_EQ(matchedId(u"Warden Captain"_s, u"Raiders"_s, u"se-turncoat"_s), u"se-turncoat"_s);
    EXPECT_EQ(matchedId(u"Warden Captain"_s, u"Raiders"_s), u"se-turncoat"_s) << "by name without an id";
    // An entry id that names no unit falls back to matching by name.
    EXPECT_EQ(matchedId(u"Raider Skiff"_s, u"Wardens"_s, u"se-unknown"_s), u"se-skiff"_s) << "names after a missed id";
}

} // namespace
} // namespace kestrine::test
