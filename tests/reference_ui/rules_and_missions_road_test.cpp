/*
 * Walks the reference tab end to end against the real engines reading the 10th-edition fixture
 * cache. The walk covers core rules down two levels, a search hit, Chapter Approved, primary
 * missions with layouts, a full-screen zoom and a random layout pick, and secondary missions.
 * SetUp writes the merged cache into the fixture's data directory, installs three layout images,
 * and registers the engines, search, game pick and layout image services. After each part the
 * single test goes back to the faction list, so the next part starts again from list().
 */
#include "reference_fixture.h"
#include "layout_pictures.h"

#include "reference/layout_image_service.h"
#include "reference/reference_engines.h"
#include "reference/reference_game_pick.h"
#include "reference/reference_search.h"
#include "reference/ui/faction_list_screen.h"
#include "reference/ui/layout_image_widgets.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_chapter_approved_screen.h"
#include "reference/ui/reference_core_rules_screen.h"
#include "reference/ui/reference_primary_missions_screen.h"
#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/reference_secondary_missions_screen.h"
#include "reference/ui/rules_views.h"
#include "support/test_files.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// The 10th-edition cache of the reference fixtures: the rule tables with the sections and missions.
QByteArray tenthEditionCache()
{
    // The data directory macro is joined to the literal at compile time.
    const QString root = QStringLiteral(KESTRINE_TEST_DATA_DIR "/reference/");
    Json tables = parseJson(readFileBytes(root + u"rules_10e/processed_data.json"_s));
    const Json sections = parseJson(readFileBytes(root + u"sections_10e/processed_data.json"_s));
    // Merges the sections file into the rules tables. An array under a key that tables also holds
    // as an array gets its rows appended, and a key tables lacks is copied over. Any other clash
    // keeps the rules value. Example: tables {a:[y]} with sections {a:[x], b:1} gives {a:[y,x],
    // b:1}.
    for (auto entry = sections.begin(); entry != sections.end(); ++entry) {
        if (entry.value().is_array() && tables.contains(entry.key()) && tables[entry.key()].is_array()) {
            for (const Json &row : entry.value())
                tables[entry.key()].push_back(row);
        } else if (!tables.contains(entry.key())) {
            tables[entry.key()] = entry.value();
        }
    }
    return dumpCompactUtf8(tables);
}

class RulesAndMissionsRoad : public ReferenceFixture
{
protected:
    void SetUp() override
    {
        ReferenceFixture::SetUp();
        // The merged cache is written to ostreldata/processed_data.json before the engines are
        // created.
        writeFileBytes(dataDir.filePath(u"ostreldata/processed_data.json"_s), tenthEditionCache());
        // Installs layouts for take_and_hold_purge; later the test expects three thumbnails and
        // drawn ids that begin with take_and_hold_purge_layout_.
        installLayouts(dataDir.path(), u"take_and_hold_purge"_s, {u"A"_s, u"B"_s, u"C"_s}, {u"A"_s, u"B"_s, u"C"_s});
        Services::replace<ReferenceProviders>(std::make_shared<ReferenceEngines>());
        Services::add<ReferenceSearch>(std::make_shared<ReferenceSearch>());
        Services::add<ReferenceGameSelection>(std::make_shared<ReferenceGamePick>());
        Services::add<LayoutImageService>(std::make_shared<LayoutImageService>());
    }

    ReferenceFactionListScreen *list()
    {
        auto *found = waitFor<ReferenceFactionListScreen>(front());
        EXPECT_NE(found, nullptr);
        return found;
    }

    // Unlike the rule pages fixture, this returns null on timeout without an expectation, so
    // callers assert.
    template <typename Screen> Screen *arrive(QWidget *previous = nullptr)
    {
        Screen *page = nullptr;
        pumpUntil([&] {
            page = front() ? front()->findChild<Screen *>() : nullptr;
            return page && page != previous && page->isVisible() && !page->frame()->isLoading();
        });
        return page;
    }

    // Polls because sections load asynchronously; if names repeat, the last match wins, and null
    // comes back on timeout.
    TapRow *sectionCard(QWidget *page, const QString &name)
    {
        TapRow *found = nullptr;
        pumpUntil([&] {
            for (TapRow *card : page->findChildren<TapRow *>(u"ruleSectionCard"_s)) {
                if (card->accessibleName() == name)
                    found = card;
            }
            return found != nullptr;
        });
        return found;
    }

    // Searches from the root window rather than from the page and keeps the last visible viewer.
    LayoutFullscreenView *shownViewer()
    {
        LayoutFullscreenView *found = nullptr;
        pumpUntil([&] {
            for (LayoutFullscreenView *candidate : root->findChildren<LayoutFullscreenView *>()) {
                if (candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }

    void back()
    {
        NavigationService::back();
        settle();
    }

    // Picks the entry as the drop-down's list does.
    static void choose(QComboBox *box, const QString &id)
    {
        // setCurrentIndex alone never emits activated, which Qt emits only for user picks, so the
        // signal is emitted by hand to reach the screen's handler.
        const int index = box->findData(id);
        ASSERT_GE(index, 0) << id.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        processEvents();
    }
};

TEST_F(RulesAndMissionsRoad, CoreRulesChapterApprovedAndBothMissionPages)
{
    build(kNarrow);
    controller().setIndex(1);
    ReferenceFactionListScreen *tab = list();
    ASSERT_NE(tab, nullptr);

    // Core rules: down to a level, open a rule text.
    ASSERT_NE(row(tab, u"Core Rules"_s), nullptr);
    // Each tap below pushes a deeper core rules screen: the root, then Core Concepts, then Dice.
    row(tab, u"Core Rules"_s)->tap();
    auto *rules = arrive<ReferenceCoreRulesScreen>();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->title(), u"Core Rules"_s);
    ASSERT_NE(sectionCard(rules, u"Core Concepts"_s), nullptr);
    shot(u"road_core_rules"_s);
    sectionCard(rules, u"Core Concepts"_s)->tap();
    auto *concepts = arrive<ReferenceCoreRulesScreen>(rules);
    ASSERT_NE(concepts, nullptr);
    sectionCard(concepts, u"Dice"_s)->tap();
    auto *dice = arrive<ReferenceCoreRulesScreen>(concepts);
    ASSERT_NE(dice, nullptr);
    CollapsibleCard *rolling = nullptr;
    for (CollapsibleCard *tile : dice->findChildren<CollapsibleCard *>(u"ruleContainerTile"_s)) {
        if (tile->title() == u"Rolling Dice"_s)
            rolling = tile;
    }
    ASSERT_NE(rolling, nullptr);
    EXPECT_FALSE(rolling->isExpanded());
    rolling->header()->tap();
    EXPECT_TRUE(rolling->isExpanded());
    shot(u"road_core_rules_dice"_s);
    // Three backs leave Dice, then Core Concepts, then the core rules root, and return to the
    // faction list.
    back();
    back();
    back();

    // A search hit opens its rule text, highlighted and scrolled to.
    ReferenceSearchableBody *search = list()->frame()->searchBody();
    search->field()->setFocus();
    QTest::keyClicks(search->field(), u"Rolling"_s);
    // Moves the manual clock 450 ms so that time-based waits inside the search can expire.
    manualClock.advance(std::chrono::milliseconds(450));
    ASSERT_TRUE(pumpUntil([&] { return !search->isSearching() && !search->results().isEmpty(); }));
    ASSERT_NE(row(search->resultsView(), u"Rolling Dice"_s), nullptr);
    row(search->resultsView(), u"Rolling Dice"_s)->tap();
    auto *hit = arrive<ReferenceCoreRulesScreen>();
    ASSERT_NE(hit, nullptr);
    // The search hit opens the page with its result title as highlightContainerTitle.
    EXPECT_EQ(hit->arguments().highlightContainerTitle, u"Rolling Dice"_s);
    ASSERT_NE(hit->highlightedTile(), nullptr);
    EXPECT_TRUE(hit->highlightedTile()->isExpanded());
    shot(u"road_core_rules_hit"_s);
    back();
    // Clears the query before the next part looks up rows on the list.
    search->field()->clear();
    processEvents();

    // Chapter Approved.
    ASSERT_NE(row(list(), u"Chapter Approved"_s), nullptr);
    row(list(), u"Chapter Approved"_s)->tap();
    auto *approved = arrive<ReferenceChapterApprovedScreen>();
    ASSERT_NE(approved, nullptr);
    EXPECT_EQ(approved->title(), u"Chapter Approved"_s);
    ASSERT_NE(sectionCard(approved, u"Mission Sequence"_s), nullptr);
    sectionCard(approved, u"Mission Sequence"_s)->tap();
    auto *sequence = arrive<ReferenceChapterApprovedScreen>(approved);
    ASSERT_NE(sequence, nullptr);
    EXPECT_FALSE(sequence->findChildren<CollapsibleCard *>(u"ruleContainerTile"_s).isEmpty());
    back();
    back();

    // Primary missions: both dispositions, both missions and the layouts.
    ASSERT_NE(row(list(), u"Primary Missions"_s), nullptr);
    row(list(), u"Primary Missions"_s)->tap();
    auto *primary = arrive<ReferencePrimaryMissionsScreen>();
    ASSERT_NE(primary, nullptr);
    // The opponent's disposition is picked first and yours second, and each choice is awaited
    // through its selected value.
    choose(primary->opponentSelector(), u"fd-b"_s);
    ASSERT_TRUE(pumpUntil([&] { return primary->selectedOpponents() == u"fd-b"_s; }));
    choose(primary->yourSelector(), u"fd-a"_s);
    ASSERT_TRUE(pumpUntil([&] { return primary->selectedYours() == u"fd-a"_s; }));
    QStringList names;
    for (QLabel *label : primary->findChildren<QLabel *>(u"missionName"_s))
        names.append(label->text());
    // Two mission names are expected, in this order, once both dispositions are chosen.
    EXPECT_EQ(names, (QStringList{u"Supply Drop"_s, u"Burden of Trust"_s}));
    // The layouts row appears only after the selections have loaded.
    ASSERT_TRUE(pumpUntil([&] { return primary->layoutsRow() != nullptr; }));
    QList<LayoutThumbnail *> thumbnails = primary->layoutsRow()->findChildren<LayoutThumbnail *>();
    ASSERT_EQ(thumbnails.size(), 3);
    // Thumbnail pictures load asynchronously; waiting for the last of them comes before the
    // screenshot.
    ASSERT_TRUE(pumpUntil([&] { return thumbnails[2]->hasPicture(); }));
    // Scrolls to the bottom so the screenshot includes the layouts row.
    primary->frame()->scrollArea()->verticalScrollBar()->setValue(primary->frame()->scrollArea()->verticalScrollBar()->maximum());
    shot(u"road_primary_missions"_s);

    // One layout full screen, zoomed, then closed.
    QTest::mouseClick(thumbnails[1], Qt::LeftButton);
    auto *viewer = shownViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return viewer->zoomView()->hasPicture(); }));
    const QPointF centre(viewer->zoomView()->width() / 2.0, viewer->zoomView()->height() / 2.0);
    // An angle delta of 360 vertical units equals three standard 120-unit notches, and the test
    // expects the scale to pass 1.9 afterwards.
    QWheelEvent wheel(centre, viewer->zoomView()->mapToGlobal(centre), QPoint(), QPoint(0, 360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer->zoomView(), &wheel);
    EXPECT_GT(viewer->zoomView()->scale(), 1.9);
    shot(u"road_layout_fullscreen"_s);
    viewer->closeButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !viewer->isVisible(); }));

    // The pick sheet's random draw, confirmed with "Use Layout".
    QList<LayoutImage> layouts;
    for (LayoutThumbnail *thumbnail : thumbnails)
        layouts.append(thumbnail->layout());
    bool drawnAtRandom = false;
    // StartedTask runs the sheet's coroutine while the test drives the UI; the callback records
    // whether the layout was drawn at random.
    StartedTask<std::optional<QString>> picked(
        LayoutPickSheet::show(primary, layouts, layouts[0].baseImage, [&](bool random) { drawnAtRandom = random; }));
    auto *sheet = waitFor<LayoutPickSheet>(root.get());
    ASSERT_NE(sheet, nullptr);
    shot(u"road_layout_pick_sheet"_s);
    QTest::mouseClick(sheet->drawButton(), Qt::LeftButton);
    viewer = shownViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->useButton(), nullptr);
    shot(u"road_layout_drawn"_s);
    QTest::mouseClick(viewer->useButton(), Qt::LeftButton);
    // Use Layout completes the task, whose value is the picked layout id.
    ASSERT_TRUE(picked.finish());
    const std::optional<QString> drawn = picked.value();
    ASSERT_TRUE(drawn.has_value());
    EXPECT_TRUE(drawn->startsWith(u"take_and_hold_purge_layout_"_s));
    EXPECT_TRUE(drawnAtRandom);
    back();

    // Secondary missions: the fixed and tactical groups and scoring by type.
    ASSERT_NE(row(list(), u"Secondary Missions"_s), nullptr);
    row(list(), u"Secondary Missions"_s)->tap();
    ReferenceSecondaryMissionsScreen *secondary = nullptr;
    // No previous page is passed here, because the list holds no earlier secondary missions page.
    ASSERT_TRUE(pumpUntil([&] {
        secondary = front() ? front()->findChild<ReferenceSecondaryMissionsScreen *>() : nullptr;
        return secondary && !secondary->frame()->isLoading();
    }));
    QStringList headers;
    // Each group header's first label gives its caption, in the order findChildren returns them.
    for (QWidget *header : secondary->findChildren<QWidget *>(u"missionGroupHeader"_s))
        headers.append(header->findChild<QLabel *>()->text());
    EXPECT_EQ(headers, (QStringList{u"FIXED MISSIONS"_s, u"TACTICAL MISSIONS"_s}));
    CollapsibleCard *zone = nullptr;
    for (CollapsibleCard *tile : secondary->findChildren<CollapsibleCard *>(u"secondaryMissionTile"_s)) {
        if (tile->title() == u"Zone Defence"_s)
            zone = tile;
    }
    ASSERT_NE(zone, nullptr);
    // Expanding the tile should show scoring captions for both the fixed and the tactical use.
    zone->header()->tap();
    QStringList captions;
    for (QLabel *label : zone->findChildren<QLabel *>())
        captions.append(label->text());
    EXPECT_TRUE(captions.contains(u"AS A FIXED MISSION"_s));
    EXPECT_TRUE(captions.contains(u"AS A TACTICAL MISSION"_s));
    shot(u"road_secondary_missions"_s);
}

} // namespace
} // namespace kestrine::test
