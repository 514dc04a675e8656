/*
 * Exercises GameSystemParser and CatalogueParser on fixture files and inline XML. formatErrorOf
 * runs the game-system reader and turns a thrown FormatError into its message, so tests can tell
 * the root-element error apart from other XML errors and from success. The tests fix which leading
 * text is accepted before the root, that malformed or deeply nested input raises FormatError in
 * both readers, that association links are resolved in catalogues but not in game systems, and
 * which lists stay absent and which stay empty.
 */
#include "gamedata/catalogue_parser.h"
#include "gamedata/game_system_parser.h"

#include "foundation/errors.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace kestrine {

using namespace Qt::StringLiterals;
using test::gameDataFixture;
using test::readFixture;

namespace {

// Returns the FormatError message, or the marker text no error when parsing succeeds; any other
// exception type passes through to the test.
QString formatErrorOf(const QByteArray &text)
{
    try {
        GameSystemParser::parseGameSystem(QByteArrayView(text));
    } catch (const FormatError &error) {
        return error.message();
    }
    return u"no error"_s;
}

// Exact message for a rejected root. RootCheck compares against this text, so changing the
// reader's wording breaks these tests.
const QString rootError = u"Invalid XML format: Expected <gameSystem> as root element."_s;

} // namespace

TEST(GameSystemParser, ReadsTheFixture)
{
    const auto system = GameSystemParser::parseGameSystem(
        QByteArrayView(readFixture(gameDataFixture("game_system.gst"))));
    EXPECT_EQ(system->id, u"sys-test"_s);
    EXPECT_EQ(system->name, u"Test System"_s);
    EXPECT_EQ(system->type, u"gameSystem"_s);

    // Only the first two cost types carry a default limit, read as doubles; the other four must be
    // absent rather than zero.
    ASSERT_EQ(system->costTypes.size(), 6u);
    EXPECT_EQ(system->costTypes[0]->defaultCostLimit, 2000.0);
    EXPECT_EQ(system->costTypes[1]->defaultCostLimit, 12.5);
    for (size_t i = 2; i < 6; ++i) {
        SCOPED_TRACE(system->costTypes[i]->name.toStdString());
        EXPECT_FALSE(system->costTypes[i]->defaultCostLimit.has_value());
    }

    // The first force entry has one category link, constraints and a modifier, while the second
    // has no category links.
    ASSERT_EQ(system->forceEntries.size(), 2u);
    const ForceEntry &army = *system->forceEntries[0];
    ASSERT_EQ(army.categoryLinks.size(), 1u);
    EXPECT_EQ(army.categoryLinks[0]->targetId, u"c1"_s);
    EXPECT_EQ(army.constraints.at(0)->id, u"k1"_s);
    EXPECT_EQ(army.modifiers.size(), 1u);
    EXPECT_TRUE(system->forceEntries[1]->categoryLinks.empty());

    // Shared profiles and shared rules keep flattened bullets; entry profiles restore them.
    ASSERT_EQ(system->sharedProfiles.size(), 1u);
    EXPECT_EQ(system->sharedProfiles[0]->characteristics.at(0).value, u"Options: - Alpha ■"_s);
    EXPECT_FALSE(system->sharedProfiles[0]->isModified);
    EXPECT_EQ(system->sharedRules.at(0)->description(), u"Options: - Alpha"_s);
    const SelectionEntry &entry = *system->sharedSelectionEntries.at(0);
    EXPECT_EQ(entry.profiles->at(0)->characteristics.at(0).value, u"Options:\n- Alpha ■"_s);
    // Association links of a game system are never resolved.
    EXPECT_FALSE(entry.associations.has_value());
    // An absent sharedSelectionEntryGroups list stays nullopt rather than becoming an empty list.
    EXPECT_FALSE(system->sharedSelectionEntryGroups.has_value());
    // Category entry JSON is compared as text, so the key order id, name, hidden is part of what
    // is checked.
    EXPECT_EQ(system->categoryEntries.at(0)->toJson().dump(),
              R"({"id":"c1","name":"HQ","hidden":false})");
}

TEST(GameSystemParser, RootCheck)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        bool accepted;
    };
    // Only leading blanks, an XML declaration and line breaks may come before the root, and the
    // root name is matched as a prefix, so gameSystemX passes. Comments, doctypes, namespace
    // prefixes, other roots, an unterminated declaration and empty input all give rootError.
    const Case cases[] = {
        {"blanks, declaration, line break", "  <?xml version=\"1.0\"?>\n<gameSystem id=\"a\"/>",
         true},
        {"name only beginning with gameSystem", "<gameSystemX id=\"a\"/>", true},
        {"comment first", "<?xml version=\"1.0\"?><!-- c --><gameSystem/>", false},
        {"doctype first", "<!DOCTYPE gameSystem><gameSystem/>", false},
        {"prefixed root", "<bs:gameSystem xmlns:bs=\"urn:x\"/>", false},
        {"catalogue root", "<catalogue/>", false},
        {"declaration without end", "<?xml <gameSystem/>", false},
        {"empty", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted)
            EXPECT_NO_THROW(GameSystemParser::parseGameSystem(QByteArrayView(c.text)));
        else
            EXPECT_EQ(formatErrorOf(c.text), rootError);
    }
}

TEST(GameSystemParser, MalformedXmlIsAFormatError)
{
    // A tag mismatch after a valid root gives a FormatError whose message differs from the root
    // error.
    const QString message = formatErrorOf("<gameSystem><costTypes></gameSystem>");
    EXPECT_NE(message, rootError);
    EXPECT_NE(message, u"no error"_s);
    // Truncated and empty input also throw FormatError in the catalogue reader.
    EXPECT_THROW(CatalogueParser::parseCatalogue(QByteArrayView("<catalogue")), FormatError);
    EXPECT_THROW(CatalogueParser::parseCatalogue(QByteArrayView("")), FormatError);
}

TEST(GameSystemParser, DeepNestingIsAFormatErrorForBothReaders)
{
    // 5000 entry pairs make 10000 nested levels, and both readers must report this as a
    // FormatError.
    QByteArray deep = "<gameSystem>";
    for (int i = 0; i < 5000; ++i)
        deep += "<selectionEntries><selectionEntry>";
    for (int i = 0; i < 5000; ++i)
        deep += "</selectionEntry></selectionEntries>";
    deep += "</gameSystem>";
    EXPECT_THROW(GameSystemParser::parseGameSystem(QByteArrayView(deep)), FormatError);
    EXPECT_THROW(CatalogueParser::parseCatalogue(QByteArrayView(deep)), FormatError);
}

TEST(GameSystemParser, ForceEntriesAreEqualByIdAndName)
{
    // Equality and hashing look only at id and name. b differs in its third field and has a
    // constraint, yet it is equal to a and hashes the same, so the set holds one element; a
    // different name breaks equality.
    ForceEntry a{u"f"_s, u"Army"_s};
    ForceEntry b{u"f"_s, u"Army"_s, true};
    b.constraints.push_back(std::make_shared<Constraint>());
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ForceEntry>()(a), std::hash<ForceEntry>()(b));
    EXPECT_FALSE(a == (ForceEntry{u"f"_s, u"Other"_s}));
    std::unordered_set<ForceEntry> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}

TEST(CatalogueParser, ResolvesAssociationLinksAtEveryDepth)
{
    const auto catalogue = CatalogueParser::parseCatalogue(
        QByteArrayView(readFixture(gameDataFixture("catalogue.cat"))));
    EXPECT_EQ(catalogue->id, u"cat-test"_s);
    EXPECT_EQ(catalogue->revision, u"7"_s);
    EXPECT_TRUE(catalogue->library);
    EXPECT_EQ(catalogue->catalogueLinks.at(0)->targetId, u"lib"_s);
    EXPECT_TRUE(catalogue->catalogueLinks.at(0)->importRootEntries);
    EXPECT_FALSE(catalogue->homebrewBaseCatalogueId.has_value());

    const SelectionEntry &captain = *catalogue->sharedSelectionEntries.at(0);
    // Its own a1 stays; a2 comes from the later shared association of that id; "missing" is
    // skipped.
    ASSERT_EQ(captain.associations->size(), 2u);
    EXPECT_EQ(captain.associations->at(0)->name, u"Own copy"_s);
    EXPECT_EQ(captain.associations->at(1)->label, u"second"_s);

    // An entry that links the same association twice keeps both slots, and both point to the same
    // shared object.
    const SelectionEntry &twice = *catalogue->sharedSelectionEntries.at(1);
    ASSERT_EQ(twice.associations->size(), 2u);
    EXPECT_EQ(twice.associations->at(0), twice.associations->at(1));

    const EntryLink &link = *catalogue->entryLinks.at(0);
    // Resolution reaches an entry inside a group inside an entry link, but the entry link itself
    // gets no resolved associations.
    const SelectionEntry &deep = *link.selectionEntryGroups.at(0)->selectionEntries.at(0);
    ASSERT_TRUE(deep.associations.has_value());
    EXPECT_TRUE(deep.associations->at(0)->targetsAnyModel());
    EXPECT_FALSE(link.associations.has_value());
}

TEST(CatalogueParser, AbsentAndEmptyDocumentLists)
{
    // The catalogue reader accepts any root name. Empty sharedInfoGroups and
    // sharedSelectionEntryGroups wrappers still read as absent.
    const auto catalogue = CatalogueParser::parseCatalogue(
        QByteArrayView("<anyRoot id=\"x\"><sharedInfoGroups/><sharedSelectionEntryGroups/>"
                       "<selectionEntries><selectionEntry/></selectionEntries>"
                       "<entryLinks><entryLink><associationLinks><associationLink targetId=\"a\"/>"
                       "</associationLinks></entryLink></entryLinks></anyRoot>"));
    EXPECT_EQ(catalogue->id, u"x"_s);
    EXPECT_FALSE(catalogue->sharedSelectionEntryGroups.has_value());
    EXPECT_FALSE(catalogue->sharedInfoGroups.has_value());
    EXPECT_FALSE(catalogue->sharedAssociations.has_value());
    EXPECT_TRUE(catalogue->rules.empty());
    EXPECT_TRUE(catalogue->catalogueLinks.empty());
    EXPECT_TRUE(catalogue->sharedSelectionEntries.empty());
    const EntryLink &link = *catalogue->entryLinks.at(0);
    // The entry link keeps its raw association link but has no resolved associations, as in the
    // fixture.
    EXPECT_EQ(link.associationLinks->size(), 1u);
    EXPECT_FALSE(link.associations.has_value());
}

TEST(CatalogueParser, PublicationJsonKeepsItsKeyOrder)
{
    // Fields are given in order, and the dumped text must list the keys id, name, shortName,
    // publisher, publicationDate in that order.
    const Publication publication{u"i"_s, u"n"_s, u"s"_s, u"p"_s, u"d"_s};
    EXPECT_EQ(publication.toJson().dump(),
              R"({"id":"i","name":"n","shortName":"s","publisher":"p","publicationDate":"d"})");
}

} // namespace kestrine
