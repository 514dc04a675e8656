/*
 * Renders the overlay pages of a test server in headless Chromium and checks the resulting DOM.
 * Each test starts OverlayServerFixture, reads overlay_state.json and installs it as the overlay's
 * state provider through FixedState, whose state a test may replace before rendering. dom()
 * fetches a page and strips the per-element colour styles, keeping the raw text in lastRawDom for
 * checks on those styles. panel() cuts one side's markup out of a page. setSettings edits a copy
 * of the current settings and waits for the update. Every test is skipped when Chromium is not
 * installed.
 */
#include "headless_chromium.h"
#include "overlay_test_server.h"

#include "viewer/overlay/overlay_state_source.h"

#include "support/test_files.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::HeadlessChromium;
using test::runTask;

// Returns the same Json on every call. Tests assign state directly to change what the pages show.
class FixedState final : public OverlayStateSource
{
public:
    explicit FixedState(Json state)
        : state(std::move(state))
    {
    }
    Json overlayState() override { return state; }
    Json state;
};

// A running server whose provider gives the state in tests/data/overlay.
class OverlayBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chromium = HeadlessChromium::find();
        if (!chromium)
            GTEST_SKIP() << "Chromium is not installed";
        // Started only after the Chromium check, so a skipped test never starts the server.
        server.start();
        const QByteArray fixture =
            test::readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/overlay/overlay_state.json"));
        // An empty read leaves nothing to render, so the test stops here.
        ASSERT_FALSE(fixture.isEmpty());
        state = std::make_shared<FixedState>(parseJson(fixture));
        server.overlay->setStateProvider(state);
    }

    // The rendered DOM without the colour variables the script puts on every element.
    QString dom(const QString &path, const QString &host = QStringLiteral("127.0.0.1"))
    {
        lastRawDom = chromium->dumpDom(server.url(path, host));
        // Matches only style attributes that begin with --bg-color; other inline styles stay in
        // place.
        static const QRegularExpression colours(QStringLiteral(" style=\"--bg-color: [^\"]*\""));
        // Removes from a copy, so lastRawDom keeps the styles.
        return QString(lastRawDom).remove(colours);
    }

    void setSettings(const std::function<void(OverlaySettings &)> &change)
    {
        // Starts from the current settings so fields the change leaves alone keep their values.
        OverlaySettings settings = server.overlay->settings();
        change(settings);
        runTask(server.overlay->updateSettings(settings));
    }

    std::optional<HeadlessChromium> chromium;
    test::OverlayServerFixture server;
    std::shared_ptr<FixedState> state;
    QString lastRawDom;
};

// Returns the text from a panel's id attribute up to the next id attribute, or up to the page
// script when no other id follows. For example, playerPanel ends where id="opponentPanel" begins.
// Returns empty when the id is absent.
QString panel(const QString &dom, const QString &id)
{
    const qsizetype start = dom.indexOf(QStringLiteral("id=\"%1\"").arg(id));
    if (start < 0)
        return {};
    // Starting at start + 4 skips past this panel's own id=" so the search finds the next one.
    const qsizetype other = dom.indexOf(QStringLiteral("id=\""), start + 4);
    const qsizetype script = dom.indexOf(QStringLiteral("<script>"), start);
    return dom.mid(start, (other > 0 ? other : script) - start);
}

TEST_F(OverlayBrowserTest, CombinedPageShowsBothListsFromEitherLoopbackName)
{
    // Both loopback names must serve the same page; each pass is traced under its host name.
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        const QString page = dom(QStringLiteral("/overlay.html"), host);
        const QString player = panel(page, QStringLiteral("playerPanel"));
        const QString opponent = panel(page, QStringLiteral("opponentPanel"));
        ASSERT_FALSE(player.isEmpty()) << page.left(500).toStdString();
        // The colour styles are checked on the raw DOM, since dom() strips them.
        EXPECT_TRUE(lastRawDom.contains(QStringLiteral(
            "<div class=\"unit-name\" style=\"--bg-color: rgba(0, 0, 0, 0.95); --text-color: #FFFFFF;\">")));

        // The list name is text only: no element came of it and its script never ran.
        EXPECT_TRUE(page.contains(QStringLiteral("<title>Kestrine Overlay</title>")));
        // The fixture's list name contains markup. It must appear escaped inside list-title, with
        // no img element built from it.
        EXPECT_TRUE(player.contains(QStringLiteral(
            "<div class=\"list-title\">\"&gt;&lt;img src=x onerror=\"document.title='pwned'\"&gt;"
            "&lt;script&gt;document.title='pwned'&lt;/script&gt;</div>")));
        EXPECT_FALSE(page.contains(QStringLiteral("<img src=\"x\"")));
        // A single script element means the script tag in the list name never became an element.
        EXPECT_EQ(page.count(QStringLiteral("<script")), 1);
        EXPECT_TRUE(player.contains(QStringLiteral("Gladius Task Force  \u2022  Ironstorm")));
        EXPECT_TRUE(player.contains(QStringLiteral("alt=\"Kestrine\"")));
        EXPECT_TRUE(player.contains(QStringLiteral("/logo-overlay.png?v=")
                                    + server.overlay->serverStartTime()));

        // Sections in their order.
        const QStringList order{QStringLiteral(">Army Rules<"), QStringLiteral(">Detachment Rules<"),
                                QStringLiteral(">Stratagems<"), QStringLiteral(">Units<"),
                                QStringLiteral("Killed Units")};
        // Each section title must be found after the one before it. A missing title gives -1,
        // which fails the check.
        qsizetype last = -1;
        for (const QString &title : order) {
            const qsizetype at = player.indexOf(title);
            EXPECT_GT(at, last) << title.toStdString();
            last = at;
        }
        // Two detachments with rules: one heading each.
        EXPECT_TRUE(player.contains(QStringLiteral("<div class=\"detachment-name\">Gladius Task Force</div>")));
        EXPECT_TRUE(player.contains(QStringLiteral("<div class=\"detachment-name\">Ironstorm</div>")));
        // On the combined page the square mark in this rule becomes a double line break. The rules
        // section page keeps the mark, as a later test checks.
        EXPECT_TRUE(player.contains(QStringLiteral("Select one unit. <br><br> Re-roll hits. <br><br><strong>5+:</strong> extra.")));
        EXPECT_TRUE(player.contains(QStringLiteral("<em>Devastator</em> then Tactical.")));
        EXPECT_TRUE(player.contains(QStringLiteral("<span class=\"stratagem-cp\">1 CP</span>")));
        EXPECT_TRUE(player.contains(QStringLiteral("Secondary Effect (+1 CP):")));
        EXPECT_FALSE(player.contains(QStringLiteral("Restrictions:")));

        // The expanded unit: tables, the one skill column, counts, notes, counters and chips.
        EXPECT_TRUE(player.contains(QStringLiteral("<div class=\"unit-card expanded\"><div class=\"unit-name\">Intercessor Squad + Captain (6)</div>")));
        // One BS/WS column serves both ranged and melee rows.
        EXPECT_TRUE(player.contains(QStringLiteral("<th>A</th><th class=\"bs-ws-column\">BS/WS</th><th>S</th>")));
        EXPECT_TRUE(player.contains(QStringLiteral("<strong>Close combat weapon</strong></td><td>Melee</td><td>3</td><td class=\"bs-ws-column\">3+</td>")));
        EXPECT_TRUE(player.contains(QStringLiteral("<strong>Bolt rifle (x5)</strong><span class=\"profile-keywords\"><span class=\"keyword-tag\">Assault</span><span class=\"keyword-tag\">Heavy</span></span>")));
        EXPECT_TRUE(player.contains(QStringLiteral("Intercessor (x5)")));
        EXPECT_TRUE(player.contains(QStringLiteral("Once per battle: a <strong class=\"rt-upper\">Stratagem</strong> costs 0CP. <span class=\"rt-upper\">Infantry</span> only.")));
        EXPECT_TRUE(player.contains(QStringLiteral("<div class=\"profile-type-header\">Wargear</div>")));
        EXPECT_FALSE(player.contains(QStringLiteral("<div class=\"profile-type-header\">Abilities</div>")));
        // Notes text is escaped: <, > and & become entities.
        EXPECT_TRUE(player.contains(QStringLiteral("<div class=\"notes-text\">Deploy &lt;left&gt; &amp; \"hide\"</div>")));
        EXPECT_TRUE(player.contains(QStringLiteral("<div class=\"counter-item\">Wounds: 3</div>")));
        EXPECT_TRUE(player.contains(QStringLiteral("<span class=\"ability-chip\">Oath of Moment</span>")));
        EXPECT_TRUE(player.contains(QStringLiteral("<span class=\"keyword-group-label\">Captain</span><span class=\"keyword-chip\">Character</span>")));

        // The collapsed unit lists its used items, skipping blank ones; its name is text.
        EXPECT_TRUE(player.contains(QStringLiteral("&lt;b&gt;Terminator&lt;/b&gt; Squad (5)")));
        EXPECT_TRUE(player.contains(QStringLiteral("<div class=\"used-item\">\u2022 Cyclone missile launcher (used)</div><div class=\"used-item\">\u2022 Teleport Homer (used)</div>")));
        // The count makes sure blank used items produce no empty bullets.
        EXPECT_EQ(player.count(QStringLiteral("class=\"used-item\"")), 2);
        EXPECT_TRUE(player.contains(QStringLiteral("<div class=\"unit-card killed\"><div class=\"unit-name\">Redemptor Dreadnought</div>")));

        // One detachment with rules: no heading.
        EXPECT_TRUE(opponent.contains(QStringLiteral("Necron Dynasty")));
        EXPECT_TRUE(opponent.contains(QStringLiteral("Command Protocols")));
        EXPECT_FALSE(opponent.contains(QStringLiteral("Awakened Dynasty")));
        EXPECT_FALSE(opponent.contains(QStringLiteral(">Army Rules<")));
        EXPECT_FALSE(opponent.contains(QStringLiteral("Killed Units")));
    }
}

TEST_F(OverlayBrowserTest, ShowFlagsApplyToTheCombinedPageOnly)
{
    setSettings([](OverlaySettings &s) {
        s.showKilledUnits = false;
        s.showTitle = false;
        s.showStratagems = false;
    });
    const QString combined = panel(dom(QStringLiteral("/overlay.html")), QStringLiteral("playerPanel"));
    EXPECT_FALSE(combined.contains(QStringLiteral("Killed Units")));
    EXPECT_FALSE(combined.contains(QStringLiteral("list-title")));
    EXPECT_FALSE(combined.contains(QStringLiteral(">Stratagems<")));
    EXPECT_TRUE(combined.contains(QStringLiteral(">Army Rules<")));

    // The units section page still lists killed units even though showKilledUnits is off, and it
    // carries no rules.
    const QString units = dom(QStringLiteral("/overlay-units.html"));
    EXPECT_TRUE(units.contains(QStringLiteral("Killed Units")));
    EXPECT_TRUE(units.contains(QStringLiteral("Intercessor Squad + Captain (6)")));
    EXPECT_FALSE(units.contains(QStringLiteral(">Army Rules<")));
    // The title page still shows the list title with showTitle off.
    const QString title = dom(QStringLiteral("/overlay-title.html"));
    EXPECT_TRUE(title.contains(QStringLiteral("class=\"list-title\"")));
}

TEST_F(OverlayBrowserTest, SectionPagesShowTheirPartOfTheirSide)
{
    // side=player1 selects the player's side, and the page title adds the section name after a
    // dash.
    const QString rules = dom(QStringLiteral("/overlay-rules.html?side=player1"));
    EXPECT_TRUE(rules.contains(QStringLiteral("<title>Kestrine Overlay - rules</title>")));
    EXPECT_TRUE(rules.contains(QStringLiteral(">Army Rules<")));
    EXPECT_TRUE(rules.contains(QStringLiteral(">Stratagems<")));
    EXPECT_FALSE(rules.contains(QStringLiteral(">Units<")));
    // Section pages keep the square mark as it is.
    EXPECT_TRUE(rules.contains(QStringLiteral("Select one unit. \u25A0 Re-roll hits.")));

    const QString opponentTitle = dom(QStringLiteral("/overlay-title.html?side=player2"));
    EXPECT_TRUE(panel(opponentTitle, QStringLiteral("opponentPanel")).contains(QStringLiteral("Necron Dynasty")));

    // An unknown section name renders an empty opponent panel rather than failing.
    const QString unknown = dom(QStringLiteral("/overlay-scores.html?side=player2"));
    EXPECT_TRUE(unknown.contains(QStringLiteral("class=\"list-panel opponent-list\" id=\"opponentPanel\"></div>")));

    // A hostile section name and side stay text, and the page script still runs.
    const QString hostile = dom(QStringLiteral(
        "/overlay-%3C%2Ftitle%3E%3Cscript%3Edocument.title%3D1%3C%2Fscript%3E.html?side=%27%3C%2Fscript%3E%3Cb%3E"));
    // The percent-encoded section name shows up decoded in the title, but only as escaped text.
    EXPECT_TRUE(hostile.contains(QStringLiteral(
        "<title>Kestrine Overlay - &lt;/title&gt;&lt;script&gt;document.title=1&lt;/script&gt;</title>")));
    EXPECT_EQ(hostile.count(QStringLiteral("<script")), 1);
    EXPECT_FALSE(hostile.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(hostile.contains(QStringLiteral("id=\"opponentPanel\"></div>")));
}

TEST_F(OverlayBrowserTest, NoListsShowTheEmptyStates)
{
    // emptyState replaces the fixture state, so neither side has a list.
    state->state = OverlayService::emptyState();
    const QString combined = dom(QStringLiteral("/overlay.html"));
    EXPECT_TRUE(combined.contains(QStringLiteral("<div class=\"empty-state\">No player list loaded</div>")));
    EXPECT_TRUE(combined.contains(QStringLiteral("<div class=\"empty-state\">No opponent list loaded</div>")));
    // Section pages show an empty panel rather than the empty-state message.
    const QString section = dom(QStringLiteral("/overlay-units.html"));
    EXPECT_TRUE(section.contains(QStringLiteral("id=\"playerPanel\"></div>")));
}

TEST_F(OverlayBrowserTest, Screenshots)
{
    // Screenshots are written only when KESTRINE_SCREENSHOTS names an output directory.
    const QString dir = qEnvironmentVariable("KESTRINE_SCREENSHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "KESTRINE_SCREENSHOTS is not set";
    for (const OverlayResolution resolution : {OverlayResolution::res1080p, OverlayResolution::res4k}) {
        setSettings([resolution](OverlaySettings &s) { s.resolution = resolution; });
        // 4K doubles every window size: 1920x1080 becomes 3840x2160, and the 800x960 units page
        // becomes 1600x1920.
        const int scale = resolution == OverlayResolution::res4k ? 2 : 1;
        const QString suffix = resolution == OverlayResolution::res4k ? QStringLiteral("4k") : QStringLiteral("1080p");
        EXPECT_TRUE(chromium->screenshot(server.url(QStringLiteral("/overlay.html")),
                                         dir + QStringLiteral("/overlay_combined_") + suffix + QStringLiteral(".png"),
                                         1920 * scale, 1080 * scale));
        const struct
        {
            const char *section;
            int width;
            int height;
        } sections[] = {{"title", 600, 180}, {"rules", 800, 600}, {"units", 800, 960}};
        for (const auto &s : sections) {
            const QString name = QLatin1String(s.section);
            // Each section is captured at its own size, scaled for the resolution, as
            // overlay_<section>_<suffix>.png.
            EXPECT_TRUE(chromium->screenshot(
                server.url(QStringLiteral("/overlay-%1.html?side=player").arg(name)),
                dir + QStringLiteral("/overlay_%1_%2.png").arg(name, suffix), s.width * scale,
                s.height * scale));
        }
    }
}

} // namespace
} // namespace kestrine
