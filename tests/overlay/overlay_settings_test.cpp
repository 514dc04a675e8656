/*
 * Checks how OverlaySettings is written to and read from JSON, and how it guards the strings that
 * end up in CSS. The tests fix the exact key order and number spelling of the written defaults.
 * They check that the reader accepts partial objects, alternate resolution names and whole
 * numbers, and that any mistyped value or non-object document fails the whole read with
 * FormatError. The last two tests check that copyWith keeps the fields it is not given, and that
 * withSafeCssValues swaps unsafe font or colour strings for the defaults with one warning per
 * replaced field.
 */
#include "viewer/overlay/overlay_settings.h"

#include "foundation/errors.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(OverlaySettingsTest, DefaultsWriteEveryKeyInOrder)
{
    // The compact dump is compared as one string, so both the key order and the 1.0 spelling of
    // whole doubles are fixed; adding, renaming or reordering a field breaks this test.
    EXPECT_EQ(dumpCompact(OverlaySettings().toJson()).toStdString(),
              std::string(R"j({"useSeparateSources":false,"resolution":"1080p","scaleFactor":1.0,)j"
                          R"j("player1BackgroundColor":"rgba(0, 0, 0, 0.95)","player1TextColor":"#FFFFFF",)j"
                          R"j("player2BackgroundColor":"rgba(0, 0, 0, 0.95)","player2TextColor":"#FFFFFF",)j"
                          R"j("fontFamily":"Roboto","baseFontSize":1.0,"showTitle":true,"showStratagems":true,)j"
                          R"j("showRules":true,"showAliveUnits":true,"showKilledUnits":true})j"));
}

TEST(OverlaySettingsTest, ReadsPartialAndNumericShapes)
{
    // The enum-style name res4k is read as well as the written form 4k, which is checked below;
    // every other key keeps its default, so equality with a default object that has only the
    // resolution set proves nothing else changed.
    const OverlaySettings res4k = OverlaySettings::fromJson(parseJson(QByteArray(R"({"resolution":"res4k"})")));
    OverlaySettings expected;
    expected.resolution = OverlayResolution::res4k;
    EXPECT_EQ(res4k, expected);
    EXPECT_EQ(res4k.toJson()["resolution"], "4k");
    // scaleFactor is computed from the resolution: 4k gives 2.0, while the unknown value below
    // falls back to 1080p and gives 1.0.
    EXPECT_EQ(res4k.toJson()["scaleFactor"], 2.0);

    const OverlaySettings whole = OverlaySettings::fromJson(parseJson(QByteArray(R"({"baseFontSize":2})")));
    EXPECT_EQ(whole.baseFontSize, 2.0);
    // An integer 2 in the input is stored as a double and written back as 2.0, not 2.
    EXPECT_EQ(dumpCompact(whole.toJson()["baseFontSize"]), QStringLiteral("2.0"));

    // The served scale factor is derived, never read back; an unknown resolution is 1080p.
    const OverlaySettings other = OverlaySettings::fromJson(
        parseJson(QByteArray(R"({"resolution":"8k","scaleFactor":3.0,"showKilledUnits":false})")));
    EXPECT_EQ(other.resolution, OverlayResolution::res1080p);
    // The 3.0 given in the input has no effect, because scaleFactor() follows resolution, which
    // fell back to 1080p for 8k.
    EXPECT_EQ(other.scaleFactor(), 1.0);
    // Other keys in the same object are still read even though the resolution value was unknown.
    EXPECT_FALSE(other.showKilledUnits);
    EXPECT_EQ(OverlaySettings::fromJson(parseJson(QByteArray(R"({"resolution":"4k"})"))).resolution,
              OverlayResolution::res4k);
}

TEST(OverlaySettingsTest, WrongTypeFailsTheWholeRead)
{
    // Each input has one wrong-typed value, a null, or a non-object root, and each one must throw
    // rather than yield partly defaulted settings.
    for (const char *text : {R"({"showTitle":"yes"})", R"({"baseFontSize":"2"})",
                             R"({"resolution":4})", R"({"fontFamily":null})", R"([1])", R"("x")"}) {
        EXPECT_THROW(static_cast<void>(OverlaySettings::fromJson(parseJson(QByteArray(text)))),
                     FormatError)
            << text;
    }
}

TEST(OverlaySettingsTest, CopyWithKeepsTheShowFlags)
{
    OverlaySettings hidden;
    hidden.showRules = false;
    // Only the named fields change; every field left out keeps the source's value, including the
    // show flags and colours.
    const OverlaySettings copy = hidden.copyWith(
        {.resolution = OverlayResolution::res4k, .fontFamily = QStringLiteral("Teko")});
    EXPECT_EQ(copy.resolution, OverlayResolution::res4k);
    EXPECT_EQ(copy.fontFamily, QStringLiteral("Teko"));
    EXPECT_FALSE(copy.showRules);
    EXPECT_EQ(copy.player1TextColor, hidden.player1TextColor);
}

TEST(OverlaySettingsTest, ValuesThatCouldEndTheirCssValueFallBackWithAWarning)
{
    const OverlaySettings defaults;
    const struct
    {
        QString value;
        bool safe;
    } cases[] = {
        {QStringLiteral("Open Sans"), true},
        {QStringLiteral("rgba(10, 20, 30, 0.5)"), true},
        {QStringLiteral("Roboto'; }</style><script>"), false},
        {QStringLiteral("red;background:url(x)"), false},
        {QStringLiteral("a\"b"), false},
        {QStringLiteral("a\\62"), false},
        {QStringLiteral("a{b"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a>b"), false},
    };
    // The font and the colour field get the same value, so an unsafe value must produce two
    // warnings, one per replaced field.
    for (const auto &c : cases) {
        OverlaySettings settings;
        settings.fontFamily = c.value;
        settings.player2TextColor = c.value;
        // A fresh capture for each case makes the warning count cover only this case's
        // withSafeCssValues call.
        test::LogCapture log;
        const OverlaySettings safe = settings.withSafeCssValues();
        EXPECT_EQ(safe.fontFamily, c.safe ? c.value : defaults.fontFamily) << c.value.toStdString();
        EXPECT_EQ(safe.player2TextColor, c.safe ? c.value : defaults.player2TextColor);
        EXPECT_EQ(log.messages(LogLevel::Warning).size(), c.safe ? 0 : 2);
    }
}

} // namespace
} // namespace kestrine
