/*
 * Checks how typed document fields are written to their JSON wire form and read back. It also
 * checks that decoding drops or nulls what it cannot read and throws FormatError on malformed
 * values. Last, it checks how DocumentTimestamp converts to and from dates.
 */
#include "cloud/document_values.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Every supported kind of value (null, text, integer, double, bool, nested map, list and
// timestamp) must encode and then decode to fields equal to the input.
TEST(DocumentValuesTest, EveryTypedValueRoundTrips)
{
    const DocumentFields fields{
        {QStringLiteral("nothing"), nullptr},
        {QStringLiteral("text"), QStringLiteral("hi")},
        {QStringLiteral("count"), qint64(9'007'199'254'740'993)},
        {QStringLiteral("ratio"), 1.5},
        {QStringLiteral("flag"), true},
        {QStringLiteral("map"), DocumentFields{{QStringLiteral("inner"), QStringLiteral("x")}}},
        {QStringLiteral("list"), DocumentList{QStringLiteral("a"), qint64(2), false}},
        {QStringLiteral("when"), DocumentTimestamp{1'700'000'000, 123'000'000}},
    };
    const Json encoded = encodeDocumentFields(fields);
    // Integers travel as decimal text, so 9007199254740993, one past 2^53, keeps its last digit
    // instead of being rounded as a double would round it.
    EXPECT_EQ(encoded["count"], (Json{{"integerValue", "9007199254740993"}}));
    // A timestamp is written as ISO text with a millisecond fraction, so 123'000'000 nanoseconds
    // appear as ".123".
    EXPECT_EQ(encoded["when"], (Json{{"timestampValue", "2023-11-14T22:13:20.123Z"}}));
    EXPECT_EQ(decodeDocumentFields(encoded), fields);
}

// Decoding is lenient. A field it cannot turn into a value is left out, and an element of a list
// it cannot read becomes null.
TEST(DocumentValuesTest, DecodingDropsWhatItCannotRead)
{
    const Json typed = parseJson(QByteArray(R"({
        "emptyMap": {"mapValue": {}},
        "emptyList": {"arrayValue": {}},
        "noValues": {"arrayValue": {"values": []}},
        "place": {"geoPointValue": {"latitude": 1}},
        "mixed": {"arrayValue": {"values": [{"stringValue": "s"}, {"arrayValue": {"values": []}},
                                            {"geoPointValue": {}}]}},
        "whole": {"doubleValue": 3},
        "fine": {"timestampValue": "2024-01-02T03:04:05.123456789Z"}
    })"));
    const DocumentFields decoded = decodeDocumentFields(typed);
    // A mapValue with no "fields" and an arrayValue with no "values" both count as unreadable, so
    // these keys are absent rather than empty.
    EXPECT_EQ(findField(decoded, QStringLiteral("emptyMap")), nullptr);
    EXPECT_EQ(findField(decoded, QStringLiteral("emptyList")), nullptr);
    EXPECT_EQ(findField(decoded, QStringLiteral("place")), nullptr);
    // An explicit empty "values" array is readable and gives an empty list, unlike the missing
    // array above.
    EXPECT_EQ(*findField(decoded, QStringLiteral("noValues")), DocumentValue(DocumentList{}));
    // Inside a list, the empty-map element and the geo point become nulls in place, so the
    // elements keep their positions.
    EXPECT_EQ(*findField(decoded, QStringLiteral("mixed")),
              DocumentValue(DocumentList{QStringLiteral("s"), nullptr, nullptr}));
    // The whole double 3 is read back as an integer, not as a double.
    EXPECT_TRUE(findField(decoded, QStringLiteral("whole"))->is<qint64>());
    // Nanoseconds finer than a millisecond are cut off: 123456789 becomes 123'000'000.
    EXPECT_EQ(findField(decoded, QStringLiteral("fine"))->as<DocumentTimestamp>().nanoseconds, 123'000'000);
}

TEST(DocumentValuesTest, MalformedValuesFail)
{
    // The cases are an integer given as a JSON number instead of text, an integer with non-digits,
    // a timestamp that does not parse, and map fields given as an array. Each must throw
    // FormatError rather than being dropped.
    for (const char *text : {R"({"n": {"integerValue": 42}})", R"({"n": {"integerValue": "4x"}})",
                             R"({"t": {"timestampValue": "yesterday"}})",
                             R"({"m": {"mapValue": {"fields": []}}})"})
        EXPECT_THROW(decodeDocumentFields(parseJson(QByteArray(text))), FormatError) << text;
}

// Inside a list, null and timestamp have no typed form of their own, so each is written as a
// stringValue: null as "null" and a timestamp as its toString text.
TEST(DocumentValuesTest, ListElementsHaveNoNullListOrTimeForm)
{
    const Json encoded = encodeDocumentFields(
        {{QStringLiteral("l"), DocumentList{nullptr, qint64(1), DocumentTimestamp{1, 0}}}});
    EXPECT_EQ(encoded["l"]["arrayValue"]["values"],
              parseJson(QByteArray(R"([{"stringValue":"null"},{"integerValue":"1"},)"
                                   R"json({"stringValue":"Timestamp(seconds: 1, nanoseconds: 0)"}])json")));
}

// fromDate floors to whole milliseconds. For -1000 µs the result is seconds -1 with 999'000'000
// ns. -1 µs floors to -1 ms and gives the same nanoseconds. 1999 µs floors to 1 ms, which is
// 1'000'000 ns.
TEST(DocumentTimestampTest, WholeMillisecondsRoundedTowardsMinusInfinity)
{
    const DocumentTimestamp before = DocumentTimestamp::fromDate(Timestamp::utc(Micros(-1000)));
    EXPECT_EQ(before.seconds, -1);
    EXPECT_EQ(before.nanoseconds, 999'000'000);
    EXPECT_EQ(DocumentTimestamp::fromDate(Timestamp::utc(Micros(-1))).nanoseconds, 999'000'000);
    EXPECT_EQ(DocumentTimestamp::fromDate(Timestamp::utc(Micros(1'999))).nanoseconds, 1'000'000);
    const DocumentTimestamp a{5, 6'000'000};
    EXPECT_EQ(a, (DocumentTimestamp{5, 6'000'000}));
    EXPECT_EQ(qHash(a), qHash(DocumentTimestamp{5, 6'000'000}));
    EXPECT_EQ(a.toString(), QStringLiteral("Timestamp(seconds: 5, nanoseconds: 6000000)"));
    // toDate adds the parts back together: 5 s plus 6'000'000 ns is 5'006'000 µs.
    EXPECT_EQ(a.toDate().sinceEpoch(), Micros(5'006'000));
}

} // namespace
} // namespace kestrine::test
