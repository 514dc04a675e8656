/*
 * Checks the primary and secondary mission reference screens against in-memory mission data served
 * through RecordingProviders, which also records the edition each request asks for. The fixture
 * registers the providers and the layout service, builds the window on tab 1, then navigates by
 * route and waits until the screen's frame has finished loading before reading labels and styled
 * text. primaryData gives three dispositions and three matchups: th and pf mirror each other, th
 * against th is its own mirror, and fd-x has none. Static helpers of both screens are tested
 * directly without a window.
 */
#include "rules_and_missions_provider.h"
#include "layout_pictures.h"

#include "reference/layout_image_service.h"
#include "reference/ui/layout_image_widgets.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_primary_missions_screen.h"
#include "reference/ui/reference_secondary_missions_screen.h"
#include "reference/ui/styled_text_view.h"
#include "shell/route_names.h"
#include "support/log_capture.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

PrimaryMission mission(QString id, QString name)
{
    PrimaryMission m;
    m.id = std::move(id);
    m.name = std::move(name);
    return m;
}

PrimaryMissionData primaryData()
{
    PrimaryMissionData data;
    data.forceDispositions = {{u"fd-th"_s, u"Take and Hold"_s}, {u"fd-pf"_s, u"Purge the Foe"_s}, {u"fd-x"_s, u"Lone"_s}};
    // Each matchup reads as your disposition, the opponent's, then the mission id, as the
    // selection cases below rely on.
    data.matchups = {{u"fd-th"_s, u"fd-pf"_s, u"pm-supply"_s},
                     {u"fd-pf"_s, u"fd-th"_s, u"pm-burden"_s},
                     {u"fd-th"_s, u"fd-th"_s, u"pm-empty"_s}};
    PrimaryMission supply = mission(u"pm-supply"_s, u"Supply Drop"_s);
    // The bold markup is expected to render as plain "Hold the line." in the page text.
    supply.description = u"Hold **the** line."_s;
    MissionObjective objective{u"Hold objectives"_s, u"End of your turn"_s, {}, std::nullopt, false};
    // Two scorings, so exactly one OR separator is expected between them.
    objective.scorings = {{u"One objective"_s, 4, true}, {u"Two objectives"_s, 8, true}};
    supply.objectives = {objective};
    supply.actions = {{u"Raise Banners"_s, u"Shooting phase"_s, u"One unit"_s, QString(), QString(), u"End of turn"_s,
                       u"Gain 2VP"_s}};
    // Burden and Bare carry only an id and a name, which makes the page fall back to the
    // mission-pack text for them.
    data.missions = {{u"pm-supply"_s, supply}, {u"pm-burden"_s, mission(u"pm-burden"_s, u"Burden of Trust"_s)},
                     {u"pm-empty"_s, mission(u"pm-empty"_s, u"Bare Mission"_s)}};
    return data;
}

class MissionPagesTest : public ReferenceFixture
{
protected:
    void SetUp() override
    {
        ReferenceFixture::SetUp();
        missions->primary = primaryData();
        // Tests that change missions later and reload rely on the wrapper sharing this same
        // provider object.
        providers = std::make_shared<RecordingProviders>(missions);
        Services::replace<ReferenceProviders>(providers);
        Services::add<LayoutImageService>(std::make_shared<LayoutImageService>());
    }

    void TearDown() override
    {
        ReferenceFixture::TearDown();
        // The layouts test turns wide mode on; resetting it here keeps it from carrying into later
        // tests.
        setWide(false);
    }

    void openTab(QSize size = kNarrow)
    {
        build(size);
        // Switches to tab index 1 and lets the switch settle before any navigation.
        controller().setIndex(1);
        processEvents();
    }

    template <typename Screen> Screen *open(const QString &route, QVariantMap arguments = {})
    {
        NavigationService::toNamed(route, QVariant(arguments));
        Screen *page = nullptr;
        // Polls until the front screen holds a visible instance whose frame has stopped loading,
        // so data has arrived before anything is read.
        pumpUntil([&] {
            page = front() ? front()->findChild<Screen *>() : nullptr;
            return page && page->isVisible() && !page->frame()->isLoading();
        });
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void; callers assert on the returned pointer.
        EXPECT_NE(page, nullptr);
        return page;
    }

    ReferencePrimaryMissionsScreen *openPrimary(QVariantMap arguments = {})
    {
        return open<ReferencePrimaryMissionsScreen>(routes::referenceMissions, std::move(arguments));
    }

    static QStringList missionNames(QWidget *page)
    {
        // Names come in findChildren order, which the tests read as your side first, then the
        // opponent's.
        QStringList names;
        for (QLabel *label : page->findChildren<QLabel *>(u"missionName"_s))
            names.append(label->text());
        return names;
    }

    static QStringList texts(QWidget *within)
    {
        // Labels give their text and StyledTextView its plain text, so rendered markup is compared
        // without its markers.
        QStringList lines;
        for (QWidget *child : within->findChildren<QWidget *>()) {
            if (auto *label = qobject_cast<QLabel *>(child))
                lines.append(label->text());
            else if (auto *view = qobject_cast<StyledTextView *>(child))
                lines.append(view->plainText());
        }
        return lines;
    }

    std::shared_ptr<RulesAndMissionsProvider> missions = std::make_shared<RulesAndMissionsProvider>();
    std::shared_ptr<RecordingProviders> providers;
};

TEST(PrimaryMissionSelection, ArgumentsPickTheFirstMatchingRule)
{
    const PrimaryMissionData data = primaryData();
    using Selection = std::pair<QString, QString>;
    // Each case is (highlighted mission, yours, opponent's) against the expected (yours,
    // opponent's): a known highlight picks its matchup, e.g. pm-supply gives (fd-th, fd-pf)
    // although fd-pf was passed as yours; otherwise two known ids are kept, and one unknown id or
    // an unknown mission falls back to (fd-th, fd-th).
    const std::pair<ReferencePrimaryMissionsScreen::Arguments, Selection> cases[] = {
        {{QString(), u"fd-pf"_s, u"fd-th"_s}, {u"fd-pf"_s, u"fd-th"_s}},
        {{u"pm-supply"_s, u"fd-pf"_s, u"fd-unknown"_s}, {u"fd-th"_s, u"fd-pf"_s}},
        {{QString(), u"fd-pf"_s, u"fd-unknown"_s}, {u"fd-th"_s, u"fd-th"_s}},
        {{u"pm-burden"_s, QString(), QString()}, {u"fd-pf"_s, u"fd-th"_s}},
        {{u"pm-none"_s, QString(), QString()}, {u"fd-th"_s, u"fd-th"_s}},
    };
    for (const auto &[arguments, expected] : cases)
        EXPECT_EQ(ReferencePrimaryMissionsScreen::initialSelection(data, arguments), expected)
            << arguments.highlightMissionId.toStdString() << " " << arguments.yourDispositionId.toStdString();
    // No dispositions gives a pair of empty strings, and a QVariant that is not a map yields
    // default arguments.
    EXPECT_EQ(ReferencePrimaryMissionsScreen::initialSelection(PrimaryMissionData(), {}), Selection());
    EXPECT_EQ(ReferencePrimaryMissionsScreen::argumentsOf(QVariant(u"pm-supply"_s)).highlightMissionId, QString());
}

TEST_F(MissionPagesTest, BothSidesFollowTheSelectorsAndTheMirroredMatchup)
{
    openTab();
    // Highlighting pm-supply selects th against pf: your side shows Supply Drop, the opponent's
    // side the mirrored pf-against-th mission, Burden of Trust.
    auto *page = openPrimary({{u"highlightMissionId"_s, u"pm-supply"_s}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(providers->editions.last(), u"wh40k-10e"_s) << "the tab's source";
    EXPECT_EQ(missionNames(page), (QStringList{u"Supply Drop"_s, u"Burden of Trust"_s}));
    const QStringList shown = texts(page->frame()->content());
    EXPECT_TRUE(shown.contains(u"YOUR PRIMARY MISSION"_s));
    EXPECT_TRUE(shown.contains(u"Hold the line."_s));
    EXPECT_TRUE(shown.contains(u"When: End of your turn"_s));
    EXPECT_TRUE(shown.contains(u"Effect: Gain 2VP"_s));
    EXPECT_EQ(shown.count(u"OR"_s), 1) << "never above the first scoring";
    EXPECT_TRUE(shown.contains(u"See the mission pack for full details."_s)) << "the opponent's mission is bare";
    shot(u"primary_missions_narrow"_s);

    page->yourSelector()->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt only sends on user interaction, so the
    // signal is emitted by hand for the page to react.
    Q_EMIT page->yourSelector()->activated(2);
    ASSERT_TRUE(pumpUntil([&] { return page->selectedYours() == u"fd-x"_s; }));
    // fd-x has no matchup either way, so both sides show an em dash and the no-mission text.
    EXPECT_EQ(missionNames(page), (QStringList{u"\u2014"_s, u"\u2014"_s}));
    EXPECT_EQ(texts(page->frame()->content()).count(u"No mission defined for this matchup."_s), 2);

    page->select(u"fd-th"_s, u"fd-th"_s);
    EXPECT_EQ(missionNames(page), (QStringList{u"Bare Mission"_s, u"Bare Mission"_s})) << "the mirror matchup";
}

TEST_F(MissionPagesTest, BothDispositionIdsReadTheEleventhEditionWhateverTheTabShows)
{
    openTab();
    // Passing both disposition ids makes the page request the 11e edition although the tab is on
    // 10e.
    auto *page = openPrimary({{u"yourDispositionId"_s, u"fd-pf"_s}, {u"opponentDispositionId"_s, u"fd-th"_s}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(providers->editions.last(), u"wh40k-11e"_s);
    EXPECT_EQ(page->selectedYours(), u"fd-pf"_s);
    EXPECT_EQ(missionNames(page).first(), u"Burden of Trust"_s);
}

TEST_F(MissionPagesTest, TheLayoutsRowShowsOnlyPicturesOnTheDeviceForThePair)
{
    // Letters are listed out of order and C has no picture, so the row is expected to show A then
    // B only.
    installLayouts(dataDir.path(), u"take_and_hold_purge_the_foe"_s, {u"B"_s, u"A"_s, u"C"_s}, {u"A"_s, u"B"_s});
    // The row is checked in the wide layout; TearDown turns wide mode off again.
    setWide(true);
    openTab(kWide);
    auto *page = openPrimary();
    ASSERT_NE(page, nullptr);
    // Your side is Purge the Foe here, yet the row is expected to find the
    // take_and_hold_purge_the_foe pictures.
    page->select(u"fd-pf"_s, u"fd-th"_s);
    ASSERT_TRUE(pumpUntil([&] { return page->layoutsRow() != nullptr; }));
    QStringList letters;
    for (LayoutThumbnail *tile : page->layoutsRow()->findChildren<LayoutThumbnail *>())
        letters.append(tile->layout().letter);
    EXPECT_EQ(letters, (QStringList{u"A"_s, u"B"_s})) << "C has no picture on the device";
    // Thumbnails load asynchronously, so the first picture is awaited before the screenshot.
    ASSERT_TRUE(pumpUntil([&] { return page->layoutsRow()->findChildren<LayoutThumbnail *>()[0]->hasPicture(); }));
    shot(u"primary_missions_wide"_s);

    page->layoutsRow()->findChildren<LayoutThumbnail *>()[1]->tap();
    auto *viewer = waitFor<LayoutFullscreenView>(root.get());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->useButton(), nullptr) << "the missions page chooses nothing";
    // Resolving the viewer directly closes it before the next selection.
    viewer->finish(std::nullopt);

    // Nothing was installed for th against fd-x, so the row is expected to disappear.
    page->select(u"fd-th"_s, u"fd-x"_s);
    processEvents(20);
    EXPECT_EQ(page->layoutsRow(), nullptr) << "no pictures for that pair";
}

TEST_F(MissionPagesTest, EmptyOrFailedMissionDataShowTheirTexts)
{
    // Captures log output so the severe error line can be checked afterwards.
    LogCapture log;
    missions->primary = PrimaryMissionData();
    openTab();
    auto *page = openPrimary();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->frame()->messageText(), u"No primary missions found"_s);

    // failMissions makes the shared provider fail; after reload the page shows the failure text
    // and the same cause is logged as severe.
    missions->failMissions = true;
    page->reload();
    ASSERT_TRUE(pumpUntil([&] { return !page->frame()->errorText().isEmpty(); }));
    EXPECT_EQ(page->frame()->errorText(), u"Failed to load primary missions: missions unreadable"_s);
    EXPECT_TRUE(log.messages(LogLevel::Severe).contains(u"Error loading primary missions: missions unreadable"_s));
}

SecondaryMission secondary(QString id, QString name, bool fixed, QList<SecondaryObjective> objectives = {})
{
    SecondaryMission m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.isFixedSecondary = fixed;
    m.objectives = std::move(objectives);
    return m;
}

// Arguments follow SecondaryScoring's field order: type, criteria, points, optional cap, exclusive
// flag.
SecondaryScoring scoring(QString type, QString criteria, int points, std::optional<int> cap = {}, bool exclusive = false)
{
    return SecondaryScoring{std::move(type), std::move(criteria), points, cap, exclusive};
}

TEST(SecondaryMissionTexts, HeadingsAndBadges)
{
    // Only fixed and tactical get their own headings; anything else, including Custom, falls back
    // to Scoring.
    EXPECT_EQ(ReferenceSecondaryMissionsScreen::modeHeading(u"fixed"_s), u"As a Fixed Mission"_s);
    EXPECT_EQ(ReferenceSecondaryMissionsScreen::modeHeading(u"tactical"_s), u"As a Tactical Mission"_s);
    EXPECT_EQ(ReferenceSecondaryMissionsScreen::modeHeading(u"standard"_s), u"Scoring"_s);
    EXPECT_EQ(ReferenceSecondaryMissionsScreen::modeHeading(u"Custom"_s), u"Scoring"_s);
    EXPECT_EQ(ReferenceSecondaryMissionsScreen::badgeText(scoring(u"fixed"_s, {}, 5, 15)), u"5 VP (max 15)"_s);
    EXPECT_EQ(ReferenceSecondaryMissionsScreen::badgeText(scoring(u"fixed"_s, {}, 5)), u"5 VP"_s);
}

TEST_F(MissionPagesTest, SecondaryGroupsScoringByModeAndTheHighlightedTile)
{
    // Four scorings in three modes, listed tactical first, so the expected body shows the page
    // regrouping them as fixed, tactical, then other, each keeping its listed order.
    SecondaryObjective mixed{u"Assassinate"_s, u"End of turn"_s,
                             {scoring(u"tactical"_s, u"Each character"_s, 3, 6), scoring(u"fixed"_s, u"Warlord"_s, 4),
                              scoring(u"Custom"_s, u"Odd way"_s, 1), scoring(u"fixed"_s, u"Other way"_s, 2, {}, true)}};
    // Both scorings are tactical and the second is exclusive, giving one mode and one OR.
    SecondaryObjective single{u"Hold"_s, QString(), {scoring(u"tactical"_s, u"One"_s, 2), scoring(u"tactical"_s, u"Two"_s, 4, {}, true)}};
    missions->secondary.missions = {secondary(u"sm-fixed"_s, u"Zone Defence"_s, true, {single})};
    // Fourteen filler missions push the highlighted tile far enough down that the scroll area must
    // move to show it.
    for (int i = 0; i < 14; ++i)
        missions->secondary.missions.append(secondary(u"sm-%1"_s.arg(i), u"Deck %1"_s.arg(i), false));
    missions->secondary.missions.append(secondary(u"sm-a"_s, u"Assassination"_s, false, {mixed}));
    openTab();
    auto *page = open<ReferenceSecondaryMissionsScreen>(routes::referenceSecondaryMissions, {{u"highlightMissionId"_s, u"sm-a"_s}});
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return page->highlightedTile() != nullptr; }));
    QStringList headers;
    for (QWidget *header : page->findChildren<QWidget *>(u"missionGroupHeader"_s))
        headers.append(header->findChild<QLabel *>()->text());
    // Groups appear in fixed then tactical order, each header reading its first label.
    EXPECT_EQ(headers, (QStringList{u"FIXED MISSIONS"_s, u"TACTICAL MISSIONS"_s}));

    CollapsibleCard *tile = page->highlightedTile();
    EXPECT_TRUE(tile->isExpanded());
    QStringList body = texts(tile);
    // Labels with no text are dropped before comparing.
    body.removeAll(QString());
    // Tile name, the up-triangle shown on an expanded tile, objective name and timing, then each
    // mode heading upper-cased with its badges and criteria; OR stands before the exclusive Other
    // way scoring.
    const QStringList expected{u"Assassination"_s, u"\u25b4"_s, u"Assassinate"_s, u"When: End of turn"_s,
                               u"AS A FIXED MISSION"_s, u"4 VP"_s, u"Warlord"_s, u"OR"_s, u"2 VP"_s, u"Other way"_s,
                               u"AS A TACTICAL MISSION"_s, u"3 VP (max 6)"_s, u"Each character"_s,
                               u"SCORING"_s, u"1 VP"_s, u"Odd way"_s};
    EXPECT_EQ(body, expected);
    QScrollArea *area = page->frame()->scrollArea();
    ASSERT_TRUE(pumpUntil([&] { return area->verticalScrollBar()->value() > 0; })) << "scrolled to the tile";
    shot(u"secondary_missions_narrow"_s);

    for (CollapsibleCard *other : page->findChildren<CollapsibleCard *>(u"secondaryMissionTile"_s)) {
        // Tiles share one object name, so the missionId property tells them apart.
        if (other->property("missionId") == u"sm-fixed"_s) {
            EXPECT_FALSE(other->isExpanded());
            other->header()->tap();
            QStringList fixedBody = texts(other);
            EXPECT_FALSE(fixedBody.contains(u"AS A TACTICAL MISSION"_s)) << "one type shows no heading";
            // One OR, placed before the exclusive Two scoring.
            EXPECT_EQ(fixedBody.count(u"OR"_s), 1);
        }
        if (other->property("missionId") == u"sm-0"_s) {
            other->header()->tap();
            // sm-0 has no objectives, so its body shows the mission-pack fallback.
            EXPECT_TRUE(texts(other).contains(u"See the mission pack for full details."_s));
        }
    }
}

TEST_F(MissionPagesTest, SecondaryGroupsOnlyWithMissionsAndAnEmptySet)
{
    missions->secondary.missions = {secondary(u"sm-1"_s, u"Only Fixed"_s, true)};
    openTab();
    // An unknown highlight id leaves no tile highlighted.
    auto *page = open<ReferenceSecondaryMissionsScreen>(routes::referenceSecondaryMissions, {{u"highlightMissionId"_s, u"none"_s}});
    ASSERT_NE(page, nullptr);
    // Only the fixed group has missions, so exactly one header is built.
    EXPECT_EQ(page->findChildren<QWidget *>(u"missionGroupHeader"_s).size(), 1);
    EXPECT_EQ(page->highlightedTile(), nullptr);

    missions->secondary.missions.clear();
    // Clearing the shared data and reloading switches the page to its empty message.
    page->reload();
    ASSERT_TRUE(pumpUntil([&] { return !page->frame()->messageText().isEmpty(); }));
    EXPECT_EQ(page->frame()->messageText(), u"No secondary missions found"_s);
}

} // namespace
} // namespace kestrine::test
