/*
 * Checks the Json helpers: parsing that keeps member order and tells 10 from 10.0, compact and
 * indented dumps, QString conversion of non-ASCII text, FormatError versus an empty optional for
 * bad input, and integer reads.
 */
#include "foundation/errors.h"
#include "foundation/json.h"

#include <gtest/gtest.h>

namespace kestrine {

TEST(Json, KeepsMemberOrderAndTellsIntegersFromReals)
{
    const Json value = parseJson(QByteArray(R"({"b":10,"a":10.0,"c":[1.5,"x"]})"));
    EXPECT_EQ(dumpCompact(value), QStringLiteral(R"({"b":10,"a":10.0,"c":[1.5,"x"]})"));
    EXPECT_EQ(dumpIndented(Json{{"k", 1}}), QStringLiteral("{\n  \"k\": 1\n}"));
}

TEST(Json, ConvertsQStrings)
{
    Json value;
    value["name"] = QStringLiteral("Æsir ☃");
    EXPECT_EQ(value["name"].get<QString>(), QStringLiteral("Æsir ☃"));
}

TEST(Json, MalformedTextIsAFormatError)
{
    EXPECT_THROW(parseJson(QByteArray("{\"a\":")), FormatError);
    EXPECT_FALSE(tryParseJson(QByteArray("nope")).has_value());
}

TEST(Json, IntegerReadsTruncateAndClamp)
{
    // Reals truncate toward zero (7.9 to 7, -7.9 to -7), values above the int64 range clamp to its
    // maximum, and a string gives the fallback argument 9.
    EXPECT_EQ(jsonToInt64(Json(7.9)), 7);
    EXPECT_EQ(jsonToInt64(Json(-7.9)), -7);
    EXPECT_EQ(jsonToInt64(Json(1e300)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(jsonToInt64(Json(18446744073709551615ull)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(jsonToInt64(Json("3"), 9), 9);
}

} // namespace kestrine
