/*
 * Tests the text codecs that pack named notes and named counters into single roster attributes.
 * Notes have a current form, a "__V2__" marker followed by a JSON object, and older line-based
 * "name::text" forms. decodeNotes falls back to the older forms whenever the JSON part is
 * unusable. Counters only use "name::value" lines. Each test either pairs encode with decode or
 * feeds odd input to decode, fixing what is kept, what is dropped and when std::nullopt comes
 * back.
 */
#include "gamedata/roster_attribute_codecs.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(RosterNotes, CurrentFormRoundTripsLineBreaksQuotesAndAmpersands)
{
    const NamedNotes notes{{QStringLiteral("Plan"), QStringLiteral("Line 1\n\"Q\" & <b>")},
                           {QStringLiteral("B"), QStringLiteral("  x  ")}};
    const QString encoded = encodeNotes(notes);
    // JSON escaping handles the newline and the quotes, while & and < stay literal because this
    // string is not XML yet.
    EXPECT_EQ(encoded, QStringLiteral(R"(__V2__{"Plan":"Line 1\n\"Q\" & <b>","B":"  x  "})"));
    EXPECT_EQ(decodeNotes(encoded), notes);
}

TEST(RosterNotes, OlderForms)
{
    // An empty string means no notes at all, not an empty map.
    EXPECT_EQ(decodeNotes(QString()), std::nullopt);
    // Text with no "::" line becomes a single note named "General Notes".
    EXPECT_EQ(decodeNotes(QStringLiteral("just text")),
              (NamedNotes{{QStringLiteral("General Notes"), QStringLiteral("just text")}}));
    // The second line continues the first note; leading blanks after "::" stay.
    EXPECT_EQ(decodeNotes(QStringLiteral("dropped\n A :: one\ntwo\nB::three")),
              (NamedNotes{{QStringLiteral("A"), QStringLiteral(" one\ntwo")},
                          {QStringLiteral("B"), QStringLiteral("three")}}));
    // A repeated name keeps the value of its last line.
    EXPECT_EQ(decodeNotes(QStringLiteral("A::1\nA::2")),
              (NamedNotes{{QStringLiteral("A"), QStringLiteral("2")}}));
}

TEST(RosterNotes, BrokenCurrentFormFallsBackToOlderForms)
{
    // A marker followed by invalid JSON is read as plain older-form text, marker included.
    EXPECT_EQ(decodeNotes(QStringLiteral("__V2__{broken")),
              (NamedNotes{{QStringLiteral("General Notes"), QStringLiteral("__V2__{broken")}}));
    // An array is not an object, so decoding falls back; the marker line has no "::" and is
    // dropped, and only "X::y" survives.
    EXPECT_EQ(decodeNotes(QStringLiteral("__V2__[1]\nX::y")),
              (NamedNotes{{QStringLiteral("X"), QStringLiteral("y")}}));
    // Inside a valid object, non-string values are skipped and only string members become notes.
    EXPECT_EQ(decodeNotes(QStringLiteral(R"(__V2__{"a":1,"b":"t"})")),
              (NamedNotes{{QStringLiteral("b"), QStringLiteral("t")}}));
    // An object with no members decodes to std::nullopt rather than an empty map.
    EXPECT_EQ(decodeNotes(QStringLiteral("__V2__{}")), std::nullopt);
}

TEST(RosterCounters, EncodeAndDecode)
{
    const NamedCounters counters{{QStringLiteral("CP"), 3}, {QStringLiteral("VP"), -2}};
    // Encoding joins "name::value" pairs with newlines, keeping their order and the minus sign.
    EXPECT_EQ(encodeCounters(counters), QStringLiteral("CP::3\nVP::-2"));
    EXPECT_EQ(decodeCounters(QStringLiteral("CP::3\nVP::-2")), counters);
    // A name holding "::" splits into three parts; a non-integer value is dropped.
    EXPECT_EQ(decodeCounters(QStringLiteral("a::b::1\n x :: 4 \nY::z")),
              (NamedCounters{{QStringLiteral("x"), 4}}));
    // Input without a single valid line gives std::nullopt, the same as the empty string.
    EXPECT_EQ(decodeCounters(QStringLiteral("bad")), std::nullopt);
    EXPECT_EQ(decodeCounters(QString()), std::nullopt);
}

} // namespace
} // namespace kestrine
