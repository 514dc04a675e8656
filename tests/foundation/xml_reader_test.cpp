/*
 * Tests the xml helpers over pugixml: integer parsing, attribute readers with fallbacks, collected
 * inner text, namespace lookup, and the limits of parse, where bad or blank text and over-deep
 * nesting raise FormatError and declared entities are not expanded.
 */
#include "foundation/errors.h"
#include "foundation/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrine {

TEST(XmlReader, IntegerRule)
{
    struct Case
    {
        const char *text;
        std::optional<int> expected;
    };
    // Blanks, a sign and a 0x prefix are accepted, even a minus with 0x; fractions, empty text,
    // trailing letters, a doubled sign and values beyond int give nullopt.
    const Case cases[] = {
        {"12", 12},
        {" 7 ", 7},
        {"+3", 3},
        {"-4", -4},
        {"0x1F", 31},
        {"-0x10", -16},
        {"1.0", std::nullopt},
        {"", std::nullopt},
        {"two", std::nullopt},
        {"5a", std::nullopt},
        {"--5", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xml::parseInteger(c.text), c.expected);
    }
}

TEST(XmlReader, AttributesFlagsAndText)
{
    // The leading byte order mark is skipped. Only the exact text "true" makes a flag true; an
    // integer attribute is trimmed before parsing and falls back to the given default when missing
    // or not an integer.
    const xml::Document document = xml::parse(QByteArrayView(
        "\xEF\xBB\xBF<root a=\"x\" f1=\"true\" f2=\"True\" f3=\"1\" n=\" 9 \" bad=\"9.5\">"
        "one<![CDATA[ two ]]><child>three</child>&amp;&#65;</root>"));
    const pugi::xml_node root = document.root();
    EXPECT_EQ(xml::text(root, "a"), QStringLiteral("x"));
    EXPECT_EQ(xml::text(root, "missing"), QString());
    EXPECT_FALSE(xml::optionalText(root, "missing").has_value());
    EXPECT_TRUE(xml::flag(root, "f1"));
    EXPECT_FALSE(xml::flag(root, "f2"));
    EXPECT_FALSE(xml::flag(root, "f3"));
    EXPECT_FALSE(xml::flag(root, "missing"));
    EXPECT_EQ(xml::integer(root, "n"), 9);
    EXPECT_EQ(xml::integer(root, "bad", 4), 4);
    EXPECT_EQ(xml::integer(root, "missing", 1), 1);
    // Inner text joins plain text, CDATA and child text in order, with references decoded.
    EXPECT_EQ(xml::innerText(root), QStringLiteral("one two three&A"));
}

TEST(XmlReader, KeepsABlankOnlyText)
{
    const xml::Document document = xml::parse(QByteArrayView("<r><c> </c></r>"));
    // A blank-only text node is kept rather than dropped or trimmed.
    EXPECT_EQ(xml::innerText(document.root().child("c")), QStringLiteral(" "));
}

TEST(XmlReader, NamespaceOfDefaultAndPrefixedRoots)
{
    EXPECT_EQ(xml::namespaceUri(xml::parse(QByteArrayView("<a xmlns=\"urn:x\"/>")).root()),
              QStringLiteral("urn:x"));
    EXPECT_EQ(xml::namespaceUri(xml::parse(QByteArrayView("<p:a xmlns:p=\"urn:p\"/>")).root()),
              QStringLiteral("urn:p"));
    EXPECT_EQ(xml::namespaceUri(xml::parse(QByteArrayView("<a/>")).root()), QString());
}

TEST(XmlReader, MalformedOrEmptyTextIsAFormatError)
{
    EXPECT_THROW(xml::parse(QByteArrayView("<a><b></a>")), FormatError);
    EXPECT_THROW(xml::parse(QByteArrayView("   ")), FormatError);
}

TEST(XmlReader, DoesNotExpandDeclaredEntities)
{
    const xml::Document document = xml::parse(
        QByteArrayView("<!DOCTYPE r [<!ENTITY big \"expanded\">]><r a=\"&big;\">&big;</r>"));
    EXPECT_FALSE(xml::innerText(document.root()).contains(QStringLiteral("expanded")));
    EXPECT_FALSE(xml::text(document.root(), "a").contains(QStringLiteral("expanded")));
}

TEST(XmlReader, BoundsNestingDepth)
{
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<e>";
        text += "x";
        for (int i = 0; i < levels; ++i)
            text += "</e>";
        return text;
    };
    // 512 levels are allowed, 513 raise FormatError, and very deep input fails the same way.
    EXPECT_NO_THROW(xml::parse(QByteArrayView(nested(512))));
    EXPECT_THROW(xml::parse(QByteArrayView(nested(513))), FormatError);
    EXPECT_THROW(xml::parse(QByteArrayView(nested(200000))), FormatError);
}

} // namespace kestrine
