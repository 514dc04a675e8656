/*
 * Checks the static helpers that locate a detachment's catalogue, and TextImport11eService's
 * choice of a catalogue and a force entry. partsOf turns a detachment line into candidate names.
 * matchedParts keeps the candidates that appear as a name in XML or JSON text. catalogueIdOf,
 * libraryOwnerOf and linksTo connect catalogue files, libraries and factions. Each case table runs
 * in a loop that streams its input, so a failure names the case it came from.
 */
#include "text_import/detachment_catalogue_scan.h"
#include "text_import/text_import_11e_service.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Each line yields itself first, then its pieces split at "and" or a comma, in that order. A piece
// that repeats an earlier one without regard to case is dropped, so only the lowercase "awakened
// dynasty" piece stays. "Ab" yields nothing and "Ab, Cd" keeps only the whole line, so very short
// pieces are left out while the longer whole line survives.
TEST(DetachmentCatalogueScan, PartsOfALineTakeTheWholeLineItsPiecesAndTheirJoinedRuns)
{
    const struct
    {
        QString line;
        QStringList parts;
    } cases[] = {
        {u"Awakened Dynasty"_s, {u"Awakened Dynasty"_s}},
        {u"Gladius Task Force and Ironstorm"_s, {u"Gladius Task Force and Ironstorm"_s, u"Gladius Task Force"_s, u"Ironstorm"_s}},
        {u"Awakened Dynasty, Hypercrypt Legion"_s,
         {u"Awakened Dynasty, Hypercrypt Legion"_s, u"Awakened Dynasty"_s, u"Hypercrypt Legion"_s}},
        {u"awakened dynasty, Awakened Dynasty"_s, {u"awakened dynasty, Awakened Dynasty"_s, u"awakened dynasty"_s}},
        {u"Ab"_s, {}},
        {u"Ab, Cd"_s, {u"Ab, Cd"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetachmentCatalogueScan::partsOf(c.line), c.parts) << c.line.toStdString();
}

// The XML holds a straight apostrophe and the query a typographic one, yet they match, and results
// keep the query's own spelling. A candidate must equal the whole name value: "Dynasty" alone does
// not match "Awakened Dynasty", and case does not matter.
TEST(DetachmentCatalogueScan, NamesAreFoundAsXmlAttributesAndJsonKeysWithEitherApostrophe)
{
    const QString xml = u"<selectionEntry type=\"upgrade\" name=\"Szarekh's Chosen\" id=\"a\"/>"_s;
    const QString json = u"{\"name\": \"Awakened Dynasty\", \"type\": \"upgrade\"}"_s;
    EXPECT_EQ(DetachmentCatalogueScan::matchedParts(xml, {u"Szarekh\u2019s Chosen"_s, u"Awakened Dynasty"_s}),
              QStringList{u"Szarekh\u2019s Chosen"_s});
    EXPECT_EQ(DetachmentCatalogueScan::matchedParts(json, {u"awakened dynasty"_s, u"Dynasty"_s}),
              QStringList{u"awakened dynasty"_s});
    // A regular-expression character in a name stays literal.
    EXPECT_TRUE(DetachmentCatalogueScan::matchedParts(json, {u"Awakened.Dynasty"_s}).isEmpty());
}

TEST(DetachmentCatalogueScan, TheCatalogueIdComesFromTheHeadAndLibrariesBelongToTheirFaction)
{
    // Both an XML id attribute and the id inside a JSON catalogue object are read.
    EXPECT_EQ(DetachmentCatalogueScan::catalogueIdOf(u"<catalogue id=\"cat-1\" name=\"N\">"_s), u"cat-1"_s);
    EXPECT_EQ(DetachmentCatalogueScan::catalogueIdOf(u"{\"catalogue\": {\"id\": \"cat-2\", \"x\": 1}}"_s), u"cat-2"_s);
    // The id is searched for only near the start of the text: after 5000 blanks the same attribute
    // is not found.
    EXPECT_EQ(DetachmentCatalogueScan::catalogueIdOf(QString(5000, u' ') + u" id=\"late\""_s), std::nullopt);

    const QSet<QString> factions{u"Necrons"_s, u"Imperium - Space Marines"_s};
    // "Library" may stand before or after the faction name. Only factions in the given set can own
    // a library, so "Titans" gets no owner.
    EXPECT_EQ(DetachmentCatalogueScan::libraryOwnerOf(u"Library - Necrons"_s, factions), u"Necrons"_s);
    EXPECT_EQ(DetachmentCatalogueScan::libraryOwnerOf(u"Imperium - Space Marines - Library"_s, factions),
              u"Imperium - Space Marines"_s);
    EXPECT_EQ(DetachmentCatalogueScan::libraryOwnerOf(u"Library - Titans"_s, factions), std::nullopt);

    EXPECT_TRUE(DetachmentCatalogueScan::linksTo(u"<catalogueLink targetId=\"cat-1\"/>"_s, u"cat-1"_s));
    // The targetId attribute must be written with its exact case to count as a link.
    EXPECT_FALSE(DetachmentCatalogueScan::linksTo(u"<catalogueLink targetid=\"cat-1\"/>"_s, u"cat-1"_s));
}

// Hints are compared with case and accents folded, so "NÉCRONS" picks "Necrons" rather than its
// library. A hint with no relation to any name yields nothing. "Unaligned Forces" is never chosen,
// even though it is in the list.
TEST(CatalogueChoice, HintsNameACatalogueByScoreThenBySharedWords)
{
    const QStringList names{u"Library - Necrons"_s, u"Necrons"_s, u"Imperium - Space Marines"_s, u"Chaos - Chaos Daemons"_s,
                            u"Unaligned Forces"_s};
    const struct
    {
        QStringList hints;
        std::optional<QString> catalogue;
    } cases[] = {
        {{u"N\u00c9CRONS"_s}, u"Necrons"_s},
        {{u"Legiones Daemonica"_s}, u"Chaos - Chaos Daemons"_s},
        {{u"Adeptus Astartes Space Marines Gladius"_s}, u"Imperium - Space Marines"_s},
        // The last hint decides first.
        {{u"Necrons"_s, u"Space Marines"_s}, u"Imperium - Space Marines"_s},
        {{u"Awakened Dynasty"_s}, std::nullopt},
        {{u"Unaligned Forces"_s}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextImport11eService::resolveCatalogueName(c.hints, names), c.catalogue)
            << c.hints.join(u'|').toStdString();
    // Words are lowercased and split at anything but letters. The one-letter "t" and the number
    // "2" leave no token.
    EXPECT_EQ(TextImport11eService::tokenListOf(u"Xenos - T'au Empire 2"_s),
              (QStringList{u"xenos"_s, u"au"_s, u"empire"_s}));
}

// An entry named "Army Roster" wins wherever it stands. Otherwise the first entry that is not a
// "Boarding" one is taken, and if all are, the first entry. An empty list throws.
TEST(CatalogueChoice, ForceEntriesPreferTheArmyRosterThenAnythingButBoarding)
{
    const auto entry = [](const QString &name) {
        auto force = std::make_shared<ForceEntry>();
        force->name = name;
        return Shared<ForceEntry>(force);
    };
    EXPECT_EQ(TextImport11eService::resolveForceEntry({entry(u"Boarding"_s), entry(u"Army Roster"_s)})->name,
              u"Army Roster"_s);
    EXPECT_EQ(TextImport11eService::resolveForceEntry({entry(u"Boarding Action"_s), entry(u"Crusade"_s)})->name,
              u"Crusade"_s);
    EXPECT_EQ(TextImport11eService::resolveForceEntry({entry(u"Boarding A"_s), entry(u"Boarding B"_s)})->name,
              u"Boarding A"_s);
    EXPECT_THROW((void)TextImport11eService::resolveForceEntry({}), std::exception);
    // Only the part after the " - " is kept, trimmed; a name without a dash is just trimmed.
    EXPECT_EQ(TextImport11eService::factionPartOf(u"Xenos - Necrons "_s), u"Necrons"_s);
    EXPECT_EQ(TextImport11eService::factionPartOf(u" Necrons"_s), u"Necrons"_s);
}

} // namespace
} // namespace kestrine
