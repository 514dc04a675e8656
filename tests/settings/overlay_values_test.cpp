/*
 * Checks the overlay_values helpers as pure functions. It covers colour parsing from hex and
 * rgb/rgba text with an opaque-white fallback, and writing colours back in rgba form so they read
 * back the same. It also covers port validation and the page sizes for each overlay resolution.
 * Logging is checked only for a malformed opacity.
 */
#include "settings/overlay_values.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace overlay_values;

TEST(OverlayValues, ParseColorForms)
{
    // Rejected forms fall back to opaque white: the named colour, a space right after the
    // parenthesis, and the upper-case RGB prefix. A channel of 256 does not fail and yields 0.
    // Opacity 0.95 gives 0.95 × 255 = 242.25, rounded to 242 (0xF2), and 0.5 gives 127.5, rounded
    // to 128.
    struct Case
    {
        const char *text;
        QRgb expected;
    } cases[] = {
        {"#FFFFFF", 0xFFFFFFFF},
        {"#80FF0000", 0x80FF0000},
        {"#00ff7f", 0xFF00FF7F},
        {"#FFF", 0xFFFFFFFF},
        {"red", 0xFFFFFFFF},
        {"rgba(0, 0, 0, 0.95)", 0xF2000000},
        {"rgba(10,20,30,0.5)", qRgba(10, 20, 30, 128)},
        {"rgba( 10, 20, 30, 0.5)", 0xFFFFFFFF},
        {"rgb(1, 2, 3)", qRgba(1, 2, 3, 255)},
        {"rgb(256, 2, 3)", qRgba(0, 2, 3, 255)},
        {"RGB(1, 2, 3)", 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseColor(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(OverlayValues, UnreadableOpacityIsWhiteAndLogged)
{
    test::LogCapture capture;
    // A second dot in the opacity is a read error: the result is white and exactly one Severe line
    // quotes the input.
    EXPECT_EQ(parseColor(QStringLiteral("rgba(1, 2, 3, 0.5.5)")), 0xFFFFFFFFu);
    const QStringList errors = capture.messages(LogLevel::Severe);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error parsing color: rgba(1, 2, 3, 0.5.5) - ")));
}

TEST(OverlayValues, ColorsAreWrittenInTheRgbaForm)
{
    // Alpha is written with two decimals: 0xF2 is 242, and 242 / 255 ≈ 0.949 prints as 0.95; 128 /
    // 255 ≈ 0.502 prints as 0.50.
    EXPECT_EQ(colorToRgbaString(0xFFFF0000), QStringLiteral("rgba(255, 0, 0, 1.00)"));
    EXPECT_EQ(colorToRgbaString(0xF2000000), QStringLiteral("rgba(0, 0, 0, 0.95)"));
    EXPECT_EQ(colorToRgbaString(qRgba(1, 2, 3, 128)), QStringLiteral("rgba(1, 2, 3, 0.50)"));
    // What is written reads back as the same colour.
    EXPECT_EQ(parseColor(colorToRgbaString(qRgba(9, 8, 7, 128))), qRgba(9, 8, 7, 128));
}

TEST(OverlayValues, PortCheck)
{
    // Valid ports run from 1024 to 65535 inclusive. Surrounding spaces are trimmed, and letters, a
    // sign, empty text and values too large for int all give nullopt.
    struct Case
    {
        const char *text;
        std::optional<int> expected;
    } cases[] = {
        {"1023", std::nullopt}, {"65536", std::nullopt}, {"1024", 1024},       {"65535", 65535},
        {" 8081 ", 8081},       {"80a", std::nullopt},   {"", std::nullopt},    {"-2000", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsePort(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(OverlayValues, PageSizesFollowTheResolution)
{
    // 4k sizes are double the 1080p ones, for example units go from 800x960 to 1600x1920.
    EXPECT_EQ(canvasSize(OverlayResolution::res1080p).text(), QStringLiteral("1920x1080"));
    EXPECT_EQ(canvasSize(OverlayResolution::res4k).text(), QStringLiteral("3840x2160"));
    EXPECT_EQ(titleSize(OverlayResolution::res4k).text(), QStringLiteral("1200x360"));
    EXPECT_EQ(rulesSize(OverlayResolution::res4k).text(), QStringLiteral("1600x1200"));
    EXPECT_EQ(unitsSize(OverlayResolution::res4k).text(), QStringLiteral("1600x1920"));
    EXPECT_EQ(unitsSize(OverlayResolution::res1080p).text(), QStringLiteral("800x960"));
    EXPECT_EQ(fontFamilies().size(), 9);
}

} // namespace
} // namespace kestrine
