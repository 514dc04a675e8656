/*
 * Tests that JsonToXmlConverter turns parsed JSON catalogues and game systems into XML trees that
 * the existing XML parsers read unchanged. The helpers print a converted tree in pugi's raw format
 * so whole trees can be compared as strings, and they capture the FormatError message of a failed
 * conversion. The converter keeps a per-thread set of keys it could not map. Tests that read that
 * set do their conversions on their own std::thread. RootDetection checks which JSON roots are
 * accepted, and DeepNestingIsAFormatError checks that too-deep input fails with FormatError rather
 * than converting.
 */
#include "gamedata/catalogue_parser.h"
#include "gamedata/game_system_parser.h"
#include "gamedata/json_to_xml_converter.h"

#include "foundation/errors.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace kestrine {

using namespace Qt::StringLiterals;
using test::gameDataFixture;
using test::readFixture;

namespace {

std::string xmlOf(const xml::Document &document)
{
    std::ostringstream out;
    // format_raw writes no indentation or newlines, so the expected tree in
    // BothRootFormsGiveTheSameTree can be one unbroken run of tags.
    document.root().print(out, "", pugi::format_raw);
    return out.str();
}

Json fixtureJson(const char *name)
{
    return parseJson(readFixture(gameDataFixture(name)));
}

// This is the exact message that every rejected root in RootDetection must produce. Comparing the
// full text proves the root-shape check threw, not some other FormatError.
const QString rootError =
    u"JSON catalog root not recognized: expected a \"parentKey\" of \"catalogue\"/\"gameSystem\", or a single \"catalogue\"/\"gameSystem\" wrapper key"_s;

// Returns the FormatError message, or "no error" when conversion succeeds, so an unexpected
// success shows as a readable string mismatch. Exceptions of other types propagate and fail the
// test.
QString conversionError(const Json &root)
{
    try {
        JsonToXmlConverter::toElement(root);
    } catch (const FormatError &error) {
        return error.message();
    }
    return u"no error"_s;
}

} // namespace

TEST(JsonToXmlConverter, BothRootFormsGiveTheSameTree)
{
    std::string parentKeyed;
    std::string wrapped;
    // Run on a fresh thread so the report set starts empty.
    std::thread([&] {
        parentKeyed =
            xmlOf(JsonToXmlConverter::toElement(fixtureJson("catalogue_parent_key.json")));
        wrapped = xmlOf(JsonToXmlConverter::toElement(fixtureJson("catalogue_wrapped.json")));
        // Both fixtures report the same two keys, yet each appears only once, in first-seen order.
        EXPECT_EQ(JsonToXmlConverter::unmappedKeys(), (QStringList{u"keywords"_s, u"entities"_s}));
    }).join();
    EXPECT_EQ(parentKeyed, wrapped);
    // Scalars become attributes in source order, and comment, description and characteristic
    // strings become element text. List keys become a container of singular elements, and the
    // unmapped keywords and entities lists are still written, with an empty list giving
    // <entities/>.
    EXPECT_EQ(
        parentKeyed,
        R"(<catalogue id="json-cat" name="Json Faction" revision="4" library="false" weight="1.0">)"
        R"(<comment>written by hand</comment><sharedSelectionEntries>)"
        R"(<selectionEntry id="j1" name="Warriors" type="unit" hidden="false">)"
        R"(<costs><cost name="pts" typeId="51b2-306e-1021-d207" value="80"/></costs>)"
        R"(<categoryLinks><categoryLink targetId="c1" id="cl1" primary="true" name="Battleline"/></categoryLinks>)"
        R"(<rules><rule id="r1" name="Reanimate"><description>Rise: - Again</description></rule></rules>)"
        R"(<profiles><profile name="P"><characteristics><characteristic name="M" typeId="m">5"</characteristic></characteristics></profile></profiles>)"
        R"(<keywords><keyword>Infantry</keyword><keyword>Necron</keyword></keywords>)"
        R"(<entities/>)"
        R"(</selectionEntry></sharedSelectionEntries></catalogue>)");
}

TEST(JsonToXmlConverter, ConvertedTreeReadsLikeXml)
{
    const xml::Document document =
        JsonToXmlConverter::toElement(fixtureJson("catalogue_parent_key.json"));
    const auto catalogue = CatalogueParser::parseCatalogueElement(document.root());
    EXPECT_EQ(catalogue->revision, u"4"_s);
    const SelectionEntry &warriors = *catalogue->sharedSelectionEntries.at(0);
    EXPECT_EQ(warriors.costs->at(0)->value, u"80"_s);
    EXPECT_TRUE(warriors.categoryLinks->at(0)->primary);
    // The converted XML holds "Rise: - Again"; reading the rule yields a line break before the
    // dash.
    EXPECT_EQ(warriors.rules->at(0)->description(), u"Rise:\n- Again"_s);
    // The inch mark survives as a literal quote character in the characteristic text.
    EXPECT_EQ(warriors.profiles->at(0)->characteristics.at(0).value, u"5\""_s);
}

TEST(JsonToXmlConverter, RootDetection)
{
    struct Case
    {
        const char *name;
        const char *json;
        const char *rootName;
    };
    // A blank parentKey is ignored so a lone wrapper wins, and a non-blank parentKey names the
    // root whatever its value. A wrapper must hold an object and be the only member. Every other
    // shape, including a top-level array, is rejected with rootError.
    const Case cases[] = {
        {"blank parentKey beside a wrapper", R"({"parentKey":"  ","gameSystem":{"id":"g"}})",
         "gameSystem"},
        {"single gameSystem", R"({"gameSystem":{"id":"g"}})", "gameSystem"},
        {"any parentKey name", R"({"parentKey":"roster","id":"r"})", "roster"},
        {"wrapper holding a list", R"({"gameSystem":[]})", nullptr},
        {"two members", R"({"catalogue":{},"gameSystem":{}})", nullptr},
        {"other single member", R"({"roster":{}})", nullptr},
        {"not an object", R"([1,2])", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json root = parseJson(QByteArray(c.json));
        if (c.rootName) {
            EXPECT_STREQ(JsonToXmlConverter::toElement(root).root().name(), c.rootName);
        } else {
            EXPECT_EQ(conversionError(root), rootError);
        }
    }
    // A non-string parentKey also throws FormatError, but its message is not compared with
    // rootError.
    EXPECT_THROW(JsonToXmlConverter::toElement(parseJson(QByteArray(R"({"parentKey":3})"))),
                 FormatError);
}

TEST(JsonToXmlConverter, NaiveSingularsAndReportingOnce)
{
    std::thread([] {
        const Json root = parseJson(QByteArray(
            R"({"catalogue":{"abilities":[{"a":1}],"s":["x"],"widgets":[],"more":{"widgets":[]}}})"));
        const std::string text = xmlOf(JsonToXmlConverter::toElement(root));
        // "abilities" singularises to "ability"; "s" has nothing left to strip, so its items keep
        // the name "s".
        EXPECT_NE(text.find("<abilities><ability a=\"1\"/></abilities>"), std::string::npos);
        EXPECT_NE(text.find("<s><s>x</s></s>"), std::string::npos);
        // Converting the same root a second time must add no duplicates to the unmapped set.
        JsonToXmlConverter::toElement(root);
        // reportUnmapped merges into the same set: "widgets" is already present, so only "gadgets"
        // is appended.
        JsonToXmlConverter::reportUnmapped({u"widgets"_s, u"gadgets"_s});
        // Only list-valued keys are reported; "more", which holds an object, is absent, and the
        // nested "widgets" adds nothing new.
        EXPECT_EQ(JsonToXmlConverter::unmappedKeys(),
                  (QStringList{u"abilities"_s, u"s"_s, u"widgets"_s, u"gadgets"_s}));
    }).join();
}

TEST(JsonToXmlConverter, DeepNestingIsAFormatError)
{
    // Builds a gameSystem wrapper around levels nested "c" objects; for example, levels 2 gives
    // {"gameSystem":{"c":{"c":{}}}}.
    auto nested = [](int levels) {
        std::string text = R"({"gameSystem":)";
        for (int i = 0; i < levels; ++i)
            text += R"({"c":)";
        text += "{}";
        text += std::string(levels + 1, '}');
        return parseJson(QByteArray::fromStdString(text));
    };
    // The depth limit lies between 500 and 600 nested objects. Input at 100000 levels must still
    // end in FormatError.
    EXPECT_NO_THROW(JsonToXmlConverter::toElement(nested(500)));
    EXPECT_THROW(JsonToXmlConverter::toElement(nested(600)), FormatError);
    EXPECT_THROW(JsonToXmlConverter::toElement(nested(100000)), FormatError);
    // Lists nest too.
    std::string lists = R"({"gameSystem":{"rules":)";
    // Each step opens both a list and an object, so 400 steps nest about 800 levels deep, past the
    // limit although only 400 objects are nested.
    for (int i = 0; i < 400; ++i)
        lists += R"([{"rules":)";
    lists += "[]";
    for (int i = 0; i < 400; ++i)
        lists += "}]";
    lists += "}}";
    EXPECT_THROW(JsonToXmlConverter::toElement(parseJson(QByteArray::fromStdString(lists))),
                 FormatError);
}

TEST(JsonToXmlConverter, GameSystemFromJson)
{
    const Json root = parseJson(QByteArray(
        R"({"gameSystem":{"id":"g","name":"N","costTypes":[{"id":"pts","name":"pts","defaultCostLimit":-1.0}]}})"));
    const xml::Document document = JsonToXmlConverter::toElement(root);
    const auto system = GameSystemParser::parseGameSystemElement(document.root());
    EXPECT_EQ(system->id, u"g"_s);
    ASSERT_EQ(system->costTypes.size(), 1u);
    // A defaultCostLimit of -1.0 read through the converted tree leaves the parsed cost type with
    // no limit at all.
    EXPECT_FALSE(system->costTypes[0]->defaultCostLimit.has_value());
}

} // namespace kestrine
