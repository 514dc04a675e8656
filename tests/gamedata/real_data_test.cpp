/*
 * Checks the parsers against the real game-data files in the shared data directory rather than
 * small hand-written fixtures. Tenth-edition XML files go straight through CatalogueParser and
 * GameSystemParser as bytes. Eleventh-edition JSON files take a second route: they are first
 * turned into an xml::Document by JsonToXmlConverter, and its root then goes to the element-level
 * parse methods. The exact counts and ids tie the tests to one snapshot of the data, so changing
 * the shared files means changing these numbers too.
 */
#include "gamedata/catalogue_parser.h"
#include "gamedata/game_system_parser.h"
#include "gamedata/json_to_xml_converter.h"

#include "test_files.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrine {

using namespace Qt::StringLiterals;
using test::readFixture;

namespace {

// Joins the compile-time data directory macro and the relative name with a slash and nothing more,
// so spaces and commas in file names pass through unchanged.
QString sharedData(const QString &relative)
{
    return QStringLiteral(KESTRINE_SHARED_DATA_DIR "/") + relative;
}

// Does a linear search by exact name and returns the first match or nullptr, so callers must check
// before dereferencing. If the data held a duplicate name, only its first occurrence would be
// found.
Shared<SelectionEntry> findEntry(const SharedList<SelectionEntry> &entries, const QString &name)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto &entry) { return entry->name == name; });
    return found == entries.end() ? nullptr : *found;
}

// Follows the same two steps as the eleventh-edition test: JSON text to Json, then to an XML
// document, then parses the document's root element. Only the parsed catalogue leaves this call.
std::shared_ptr<Catalogue> readJsonCatalogue(const QString &path)
{
    const xml::Document document = JsonToXmlConverter::toElement(parseJson(readFixture(path)));
    return CatalogueParser::parseCatalogueElement(document.root());
}

} // namespace

TEST(RealGameData, EveryTenthEditionFileParses)
{
    const QDir dir(sharedData(u"wh40k-10e"_s));
    const QStringList catalogues = dir.entryList({u"*.cat"_s}, QDir::Files, QDir::Name);
    // The fixed count of seven fails both when a file goes missing and when one is added; sorting
    // by name keeps the order of the traced output stable.
    ASSERT_EQ(catalogues.size(), 7);
    for (const QString &name : catalogues) {
        // Tags each failure with the file name, since every catalogue runs through the same loop
        // body.
        SCOPED_TRACE(name.toStdString());
        const auto catalogue =
            CatalogueParser::parseCatalogue(QByteArrayView(readFixture(dir.filePath(name))));
        // Only structural sanity is checked per file, an id and at least one shared selection
        // entry; exact values are checked by the single-catalogue test below.
        EXPECT_FALSE(catalogue->id.isEmpty());
        EXPECT_FALSE(catalogue->sharedSelectionEntries.empty());
    }
}

TEST(RealGameData, TenthEditionGameSystem)
{
    const auto system = GameSystemParser::parseGameSystem(
        QByteArrayView(readFixture(sharedData(u"wh40k-10e/Warhammer 40,000.gst"_s))));
    EXPECT_EQ(system->id, u"sys-352e-adc2-7639-d6a9"_s);
    EXPECT_EQ(system->name, u"Warhammer 40,000 10th Edition"_s);
    // Asserts the size before indexing [0], so an empty list stops the test instead of reading out
    // of range.
    ASSERT_EQ(system->costTypes.size(), 6u);
    EXPECT_EQ(system->costTypes[0]->id, u"51b2-306e-1021-d207"_s);
    EXPECT_EQ(system->costTypes[0]->name, u"pts"_s);
    EXPECT_FALSE(system->costTypes[0]->defaultCostLimit.has_value());
    ASSERT_EQ(system->forceEntries.size(), 3u);
    EXPECT_EQ(system->forceEntries[0]->name, u"Army Roster"_s);
    EXPECT_EQ(system->categoryEntries.size(), 114u);
    EXPECT_EQ(system->sharedSelectionEntries.size(), 16u);
    // Unlike the plain sharedSelectionEntries container, the groups are reached through ->.
    EXPECT_EQ(system->sharedSelectionEntryGroups->size(), 12u);
    EXPECT_EQ(system->sharedRules.size(), 33u);
    EXPECT_EQ(system->sharedProfiles.size(), 10u);
}

TEST(RealGameData, SpaceMarinesIntercessorSquad)
{
    const auto catalogue = CatalogueParser::parseCatalogue(
        QByteArrayView(readFixture(sharedData(u"wh40k-10e/Imperium - Space Marines.cat"_s))));
    EXPECT_EQ(catalogue->id, u"e0af-67df-9d63-8fb7"_s);
    EXPECT_EQ(catalogue->name, u"Imperium - Adeptus Astartes - Space Marines"_s);
    EXPECT_EQ(catalogue->revision, u"213"_s);
    EXPECT_FALSE(catalogue->library);
    EXPECT_EQ(catalogue->sharedSelectionEntries.size(), 276u);
    EXPECT_EQ(catalogue->sharedSelectionEntryGroups->size(), 33u);
    EXPECT_EQ(catalogue->entryLinks.size(), 161u);
    EXPECT_EQ(catalogue->catalogueLinks.size(), 4u);
    EXPECT_EQ(catalogue->categoryEntries.size(), 143u);
    // has_value being false means the catalogue carries no such block at all, which is not the
    // same as an empty one.
    EXPECT_FALSE(catalogue->sharedAssociations.has_value());

    const auto squad = findEntry(catalogue->sharedSelectionEntries, u"Intercessor Squad"_s);
    // Stops before the null result from findEntry could be dereferenced below.
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->id, u"8da0-4570-c3c-819f"_s);
    EXPECT_EQ(squad->type, u"unit"_s);
    // costs and categoryLinks are reached through ->, so size asserts guard the at() calls that
    // follow.
    ASSERT_EQ(squad->costs->size(), 1u);
    EXPECT_EQ(squad->costs->at(0)->typeId, u"51b2-306e-1021-d207"_s);
    EXPECT_EQ(squad->costs->at(0)->value, u"80"_s);
    ASSERT_EQ(squad->categoryLinks->size(), 7u);
    // Indexes 1 and 6 only work if the parser keeps the links in document order.
    EXPECT_EQ(squad->categoryLinks->at(1)->name, u"Battleline"_s);
    EXPECT_TRUE(squad->categoryLinks->at(1)->primary);
    EXPECT_EQ(squad->categoryLinks->at(6)->name, u"Faction: Adeptus Astartes"_s);
    EXPECT_EQ(squad->profiles->at(0)->name, u"Objective Secured"_s);
}

TEST(RealGameData, EleventhEditionJsonFiles)
{
    const Json systemJson =
        parseJson(readFixture(sharedData(u"wh40k-11e/Warhammer 40,000.json"_s)));
    // The converted document's root goes to the same element parser as the XML path, so both
    // formats share one parsing route after conversion.
    const xml::Document systemDocument = JsonToXmlConverter::toElement(systemJson);
    const auto system = GameSystemParser::parseGameSystemElement(systemDocument.root());
    EXPECT_EQ(system->id, u"sys-352e-adc2-7639-d610"_s);
    EXPECT_EQ(system->costTypes.size(), 8u);
    EXPECT_EQ(system->forceEntries.size(), 3u);
    EXPECT_EQ(system->categoryEntries.size(), 133u);
    EXPECT_EQ(system->sharedRules.size(), 36u);

    const auto necrons = readJsonCatalogue(sharedData(u"wh40k-11e/Necrons.json"_s));
    EXPECT_EQ(necrons->id, u"b654-a18a-ea1-3bf2"_s);
    EXPECT_EQ(necrons->name, u"Xenos - Necrons"_s);
    EXPECT_EQ(necrons->revision, u"8"_s);
    EXPECT_EQ(necrons->sharedSelectionEntries.size(), 84u);
    EXPECT_EQ(necrons->entryLinks.size(), 70u);
    // sharedInfoGroups is checked only on the JSON side.
    EXPECT_EQ(necrons->sharedInfoGroups->size(), 1u);
    const auto warriors = findEntry(necrons->sharedSelectionEntries, u"Necron Warriors"_s);
    ASSERT_NE(warriors, nullptr);
    EXPECT_EQ(warriors->id, u"58e9-5212-f5a6-c12d"_s);
    EXPECT_EQ(warriors->costs->at(0)->name, u"pts"_s);
    EXPECT_EQ(warriors->costs->at(0)->value, u"80"_s);
    // Collecting the names and comparing the whole list checks membership and order of the
    // category links in one assertion.
    QStringList categories;
    for (const auto &link : *warriors->categoryLinks)
        categories.append(link->name);
    EXPECT_EQ(categories, (QStringList{u"Faction: Necrons"_s, u"Infantry"_s, u"Battleline"_s,
                                       u"Necron Warriors"_s}));

    const auto unaligned = readJsonCatalogue(sharedData(u"wh40k-11e/Unaligned Forces.json"_s));
    // The library flag is read as true from JSON, the opposite of the false case checked for the
    // tenth-edition catalogue.
    EXPECT_TRUE(unaligned->library);
    EXPECT_EQ(unaligned->sharedSelectionEntries.size(), 36u);
}

} // namespace kestrine
