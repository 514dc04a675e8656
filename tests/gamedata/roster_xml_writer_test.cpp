/*
 * Tests RosterXmlWriter, which appends XML to a caller-owned QString. startElement opens a tag,
 * and attributes are added to the tag just opened. endElement closes with "/>" when nothing was
 * written inside and on its own indented line otherwise. Text is written inline, keeping its
 * newlines. Indentation is two spaces per level. The two static escape helpers differ in what they
 * escape.
 */
#include "gamedata/roster_xml_writer.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(RosterXmlWriter, LayoutSelfClosingAndInlineText)
{
    QString out;
    RosterXmlWriter w(out);
    w.declaration();
    w.startElement(QLatin1StringView("a"));
    w.attribute(QLatin1StringView("x"), QStringLiteral("1"));
    w.startElement(QLatin1StringView("empty"));
    w.endElement();
    w.startElement(QLatin1StringView("t"));
    w.text(QStringLiteral("line 1\n  line 2"));
    w.endElement();
    w.startElement(QLatin1StringView("b"));
    w.startElement(QLatin1StringView("c"));
    w.endElement();
    w.endElement();
    w.endElement();
    EXPECT_EQ(out, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<a x=\"1\">\n"
                                  "  <empty/>\n"
                                  "  <t>line 1\n  line 2</t>\n"
                                  "  <b>\n"
                                  "    <c/>\n"
                                  "  </b>\n"
                                  "</a>"));
}

TEST(RosterXmlWriter, Escaping)
{
    QString attr;
    RosterXmlWriter::appendEscapedAttribute(attr, QStringLiteral("\"&<>'\n\r\t\x01\x7f"));
    // Attribute escaping turns ", &, < and every control character, newline, CR and tab included,
    // into entities or hex references; > and ' stay literal.
    EXPECT_EQ(attr, QStringLiteral("&quot;&amp;&lt;>'&#xA;&#xD;&#x9;&#x1;&#x7F;"));
    QString text;
    RosterXmlWriter::appendEscapedText(text, QStringLiteral("\"&<>\n\r\t\x1b"));
    // Text escaping keeps ", >, newline, CR and tab literal and only escapes &, < and other
    // control characters.
    EXPECT_EQ(text, QStringLiteral("\"&amp;&lt;>\n\r\t&#x1B;"));
}

} // namespace
} // namespace kestrine
