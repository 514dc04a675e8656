/*
 * Checks the overlay page builders as pure string functions: cssNumber formatting, cssVariables
 * scaling, sectionPage sizing and panel choice, escaping of request-supplied text, and the empty
 * start of combinedPage. Each test fills an OverlaySettings, calls one builder and probes the
 * returned text with contains or count instead of comparing whole pages. Because only fragments
 * are asserted, unrelated template edits leave these tests alone, but any change to a probed
 * fragment's exact spacing or newlines breaks them.
 */
#include "viewer/overlay/overlay_pages.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace overlay_pages;

TEST(OverlayPagesTest, NumbersAreShortestWithPointZeroOnWholeValues)
{
    // Whole values keep a trailing ".0", and fractions use the shortest round-trip form: 0.1 * 3
    // gives "0.30000000000000004", not a rounded "0.3".
    const std::pair<double, const char *> cases[] = {
        {28.0, "28.0"}, {2.0, "2.0"}, {15.4, "15.4"}, {0.1 * 3, "0.30000000000000004"},
        {1.25, "1.25"}, {0.0, "0.0"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(cssNumber(value), QLatin1String(text)) << value;
}

TEST(OverlayPagesTest, CssVariablesScaleByFontSizeAndResolution)
{
    OverlaySettings settings;
    // With res4k the scale factor is 2.0, and with a base of 1.5 every font size is multiplied by
    // 3: the title, 28.0px at defaults (see the combined page test), becomes 84.0px.
    settings.resolution = OverlayResolution::res4k;
    settings.baseFontSize = 1.5;
    settings.fontFamily = QStringLiteral("Open Sans");
    settings.player2TextColor = QStringLiteral("#00FF00");
    const QString css = cssVariables(settings);
    for (const char *line :
         {"--font-family: 'Open Sans', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif;",
          "--font-size-base: 1.5;", "--scale-factor: 2.0;", "--font-size-title: 84.0px;",
          "--font-size-unit-expanded: 66.0px;", "--font-size-used-item: 39.0px;",
          "--font-size-keyword-tag: 33.0px;", "--spacing-xxl: 80.0px;",
          "--border-radius-sm: 6.0px;"}) {
        EXPECT_TRUE(css.contains(QLatin1String(line))) << line;
    }
    // Counting the prefix pins the number of font-size variables, so adding or removing one
    // changes this number.
    EXPECT_EQ(css.count(QStringLiteral("--font-size-")), 24); // base and 23 sizes
    // The player 2 text colour lands in the .opponent-list block, which ties player 2 to the
    // opponent panel.
    EXPECT_TRUE(css.contains(QStringLiteral(
        ".opponent-list {\n  --bg-color: rgba(0, 0, 0, 0.95);\n  --text-color: #00FF00;\n}")));
}

// Returns the text between the first occurrence of before and the next after that follows it, or
// an empty string if before is absent. If after is absent, the negative length makes mid return
// everything to the end.
QString between(const QString &page, const QString &before, const QString &after)
{
    const qsizetype start = page.indexOf(before);
    if (start < 0)
        return {};
    const qsizetype from = start + before.size();
    return page.mid(from, page.indexOf(after, from) - from);
}

TEST(OverlayPagesTest, SectionPagesTakeSizeAndPanelFromSectionAndSide)
{
    // "player" and "player1" select playerPanel, while "opponent" and "player2" select
    // opponentPanel. Width and height depend on the section and double at 4k: a title is 600x180
    // at 1080p and 1200x360 at 4k.
    const struct
    {
        QString section;
        QString side;
        OverlayResolution resolution;
        const char *width;
        const char *height;
        const char *panelId;
    } cases[] = {
        {QStringLiteral("title"), QStringLiteral("player"), OverlayResolution::res1080p, "600", "180", "playerPanel"},
        {QStringLiteral("title"), QStringLiteral("player1"), OverlayResolution::res4k, "1200", "360", "playerPanel"},
        {QStringLiteral("rules"), QStringLiteral("opponent"), OverlayResolution::res1080p, "800", "600", "opponentPanel"},
        {QStringLiteral("units"), QStringLiteral("player"), OverlayResolution::res4k, "1600", "1920", "playerPanel"},
        {QStringLiteral("scores"), QStringLiteral("player2"), OverlayResolution::res1080p, "800", "600", "opponentPanel"},
    };
    for (const auto &c : cases) {
        OverlaySettings settings;
        settings.resolution = c.resolution;
        // The port and logo version given here must show up in the page, and no template token
        // containing PLACEHOLDER may be left unreplaced.
        const QString page = sectionPage(settings, 9000, QStringLiteral("17"), c.section, c.side);
        // Reads the viewport meta content "width=W, height=H".
        EXPECT_EQ(between(page, QStringLiteral("content=\"width="), QStringLiteral(",")), QLatin1String(c.width));
        EXPECT_EQ(between(page, QStringLiteral("height="), QStringLiteral("\"")), QLatin1String(c.height));
        EXPECT_TRUE(page.contains(QStringLiteral(".section-container {\n  width: %1px;\n  height: %2px;")
                                      .arg(QLatin1String(c.width), QLatin1String(c.height))));
        EXPECT_TRUE(page.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(c.panelId))));
        EXPECT_TRUE(page.contains(QStringLiteral("<title>Kestrine Overlay - ") + c.section + QStringLiteral("</title>")));
        EXPECT_TRUE(page.contains(QStringLiteral("'http://localhost:9000'")));
        EXPECT_TRUE(page.contains(QStringLiteral("const LOGO_VERSION = '17';")));
        EXPECT_FALSE(page.contains(QStringLiteral("PLACEHOLDER")));
    }
}

TEST(OverlayPagesTest, RequestTextsReachThePageOnlyEscaped)
{
    // The input closes the title, opens a script, mixes both quote kinds, adds a backslash and a
    // newline, and ends with a token that looks like a template placeholder. This checks that
    // request text is neither left raw nor expanded again.
    const QString hostile = QStringLiteral("</title><script>alert('x\")</script>\\\n&PORT_PLACEHOLDER");
    const QString page = sectionPage(OverlaySettings(), 8080, QString(), hostile, hostile);
    // The HTML context turns < > ' " & into entities and passes the backslash and newline through
    // unchanged.
    EXPECT_TRUE(page.contains(
        QStringLiteral("<title>Kestrine Overlay - &lt;/title&gt;&lt;script&gt;alert(&#39;x&quot;)"
                       "&lt;/script&gt;\\\n&amp;PORT_PLACEHOLDER</title>")));
    // The script-string context writes < > & as \x3C \x3E \x26, puts a backslash before each quote
    // and backslash, and writes the newline as \n.
    const QString script = QStringLiteral(
        "\\x3C/title\\x3E\\x3Cscript\\x3Ealert(\\'x\\\")\\x3C/script\\x3E\\\\\\n\\x26PORT_PLACEHOLDER");
    EXPECT_TRUE(page.contains(QStringLiteral("const SECTION = '") + script + QStringLiteral("';")));
    EXPECT_TRUE(page.contains(QStringLiteral("const SIDE = '") + script + QStringLiteral("';")));
    // The page's own script tag is the only one, so the injected tag was never emitted raw.
    EXPECT_EQ(page.count(QStringLiteral("<script>")), 1);
    // With an empty logo version the page uses '1'.
    EXPECT_TRUE(page.contains(QStringLiteral("const LOGO_VERSION = '1';")));
    EXPECT_EQ(escapeScriptString(QString(QChar(0x2028)) + QChar(0x2029) + QLatin1Char('\r')),
              QStringLiteral("\\u2028\\u2029\\r"));
}

TEST(OverlayPagesTest, CombinedPageStartsWithBothEmptyStates)
{
    // With default settings both panels start with their empty-state message, and the title size
    // is the unscaled 28.0px.
    const QString page = combinedPage(OverlaySettings(), 8123, QStringLiteral("99"));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Kestrine Overlay</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "class=\"list-panel player-list\" id=\"playerPanel\"><div class=\"empty-state\">No player list loaded")));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "class=\"list-panel opponent-list\" id=\"opponentPanel\"><div class=\"empty-state\">No opponent list loaded")));
    EXPECT_TRUE(page.contains(QStringLiteral("--font-size-title: 28.0px;")));
    EXPECT_FALSE(page.contains(QStringLiteral("PLACEHOLDER")));
}

} // namespace
} // namespace kestrine
