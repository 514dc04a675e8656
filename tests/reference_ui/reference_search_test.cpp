/*
 * Drives the reference faction list's search bar in the shell window. It covers typing with the
 * debounce timed on the manual clock, results grouped by kind, opening a hit, recents shown in a
 * focused empty field, and a page in the wide layout's side pane that searches through the list's
 * bar. ReferenceSearchTest adds the search service and a game pick to the fixture's services, then
 * opens the list tab narrow or wide. Wide runs set the layout preference, which TearDown turns off
 * after the base teardown. The last test checks that picking another game fetches factions again
 * and empties the pane's page stack, while a reload of the same game keeps it.
 */
#include "reference_fixture.h"

#include "reference/reference_game_pick.h"
#include "reference/reference_recent_results.h"
#include "reference/reference_search.h"
#include "reference/ui/detachment_detail_screen.h"
#include "reference/ui/faction_list_screen.h"
#include "reference/ui/keyword_chip.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/keyword_chip.h"
#include "uikit/rule_dialog.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

class ReferenceSearchTest : public ReferenceFixture
{
protected:
    void SetUp() override
    {
        // Base setup first, so these services sit beside the fake provider it registered.
        ReferenceFixture::SetUp();
        Services::add<ReferenceSearch>(std::make_shared<ReferenceSearch>());
        Services::add<ReferenceGameSelection>(std::make_shared<ReferenceGamePick>());
    }

    ReferenceSearchableBody *openList()
    {
        // Builds a narrow window, switches to tab 1 and waits until the faction list has entries
        // before handing back its search body.
        build(kNarrow);
        controller().setIndex(1);
        _list = waitFor<ReferenceFactionListScreen>(front());
        EXPECT_NE(_list, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return !_list->factions().isEmpty(); }));
        return _list->frame()->searchBody();
    }

    void type(ReferenceSearchableBody *body, const QString &text)
    {
        // Focus is given first, and keyClicks sends real key events one character at a time, so
        // the bar handles each one as typed input.
        body->field()->setFocus();
        QTest::keyClicks(body->field(), text);
        processEvents();
    }

    QStringList sectionTitlesAndHits(ReferenceSearchableBody *body)
    {
        QStringList lines;
        for (QLabel *label : body->resultsView()->findChildren<QLabel *>()) {
            // Labels whose parent is not a searchHit widget are taken as section headers and
            // prefixed with "# ". Labels with no parent are skipped.
            if (label->parentWidget() && label->parentWidget()->objectName() != u"searchHit"_s)
                lines.append(u"# "_s + label->text());
        }
        return lines;
    }

    // The list on a wide window with its pane beside it; wide layouts are switched off again after.
    ReferenceFactionListScreen *openWideList()
    {
        setWide(true);
        build(kWide);
        controller().setIndex(1);
        auto *list = waitFor<ReferenceFactionListScreen>(front());
        // Returns null instead of asserting, so callers check the result. The wait also requires
        // the split pane to be open.
        if (!list || !pumpUntil([&] { return !list->factions().isEmpty() && list->splitPane()->isSplit(); }))
            return nullptr;
        return list;
    }

    void TearDown() override
    {
        ReferenceFixture::TearDown();
        // The preference goes back to narrow after the base teardown.
        setWide(false);
    }

    ReferenceFactionListScreen *_list = nullptr;
};

TEST_F(ReferenceSearchTest, TypingSearchesAfterTheDebounceAndShowsHitsInSectionsByKind)
{
    ReferenceSearchableBody *body = openList();
    // A single character stays on the content view with no search pending. The second character
    // switches to results and starts the wait.
    type(body, u"S"_s);
    EXPECT_EQ(body->shown(), ReferenceSearchableBody::Shown::content);
    EXPECT_FALSE(body->isSearching());
    type(body, u"t"_s);
    EXPECT_EQ(body->shown(), ReferenceSearchableBody::Shown::results);
    EXPECT_TRUE(body->isSearching());
    // 300 ms, another keystroke, then 300 ms more. That makes 600 ms since t but only 300 since o,
    // so the search is still waiting.
    manualClock.advance(std::chrono::milliseconds(300));
    processEvents();
    type(body, u"o"_s);
    manualClock.advance(std::chrono::milliseconds(300));
    processEvents();
    // Typing on restarted the wait.
    EXPECT_TRUE(body->isSearching());
    // 150 ms more brings the time since o to 450 ms, and the pending search is let run.
    manualClock.advance(std::chrono::milliseconds(150));
    ASSERT_TRUE(pumpUntil([&] { return !body->isSearching(); }));
    ASSERT_FALSE(body->results().isEmpty());
    QStringList names;
    for (const ReferenceSearchResult &result : body->results())
        names.append(result.name);
    // "Sto" matches a stratagem and the fixture's only legends unit, so both sections appear.
    EXPECT_TRUE(names.contains(u"Storm of Fire"_s));
    EXPECT_TRUE(names.contains(u"Land Speeder Storm"_s));
    const QStringList headers = sectionTitlesAndHits(body);
    // The Stratagems header must come above the Legends Units header.
    EXPECT_LT(headers.indexOf(u"# Stratagems"_s), headers.indexOf(u"# Legends Units"_s));
    shot(u"reference_search_narrow"_s);

    // Opening a stratagem hit shows it highlighted on its detachment page, and records it.
    row(body->resultsView(), u"Storm of Fire"_s)->tap();
    auto *page = waitFor<ReferenceDetachmentDetailScreen>(front());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->arguments().highlightStratagemName, u"Storm of Fire"_s);
    ASSERT_TRUE(pumpUntil([&] { return page->stratagems() && page->stratagems()->highlighted(); }));
    // Recents are stored per source, under the reference tab's cache key.
    const QString key = ReferenceSourceResolver::forReferenceTab().cacheKey();
    ASSERT_TRUE(pumpUntil([&] { return !ReferenceRecentResults::read(key).isEmpty(); }));
    EXPECT_EQ(ReferenceRecentResults::read(key).front().name, u"Storm of Fire"_s);
}

TEST_F(ReferenceSearchTest, TheFocusedEmptyFieldShowsTheRecentsAndClearEmptiesThem)
{
    const QString key = ReferenceSourceResolver::forReferenceTab().cacheKey();
    // Two recents are recorded before the list opens: a faction, and a weapon ability matching the
    // fake provider's Assault entry.
    runTask(ReferenceRecentResults::record(key, ReferenceSearchResult{u"Orks"_s, ReferenceItemType::faction, u"Orks"_s, {}}));
    runTask(ReferenceRecentResults::record(
        key, ReferenceSearchResult{u"Assault"_s, ReferenceItemType::weaponAbility, u"Can shoot after advancing."_s, {}}));
    ReferenceSearchableBody *body = openList();
    body->field()->setFocus();
    processEvents();
    ASSERT_EQ(body->shown(), ReferenceSearchableBody::Shown::recents);
    shot(u"reference_recents_narrow"_s);
    ASSERT_NE(row(body->recentsView(), u"Assault"_s), nullptr);
    // A weapon ability opens its dialog.
    row(body->recentsView(), u"Assault"_s)->tap();
    ASSERT_TRUE(pumpUntil([] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (dynamic_cast<RuleDialog *>(widget) && widget->isVisible())
                return true;
        }
        return false;
    }));
    // Every RuleDialog is closed, so none is left over for later focus checks.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = dynamic_cast<RuleDialog *>(widget))
            dialog->close();
    }
    processEvents();
    // The root is made the active window again before focus is given back to the field.
    QApplication::setActiveWindow(root.get());
    body->field()->setFocus();
    processEvents();
    ASSERT_EQ(body->shown(), ReferenceSearchableBody::Shown::recents);
    auto *clear = body->recentsView()->findChild<QToolButton *>(u"clearRecents"_s);
    ASSERT_NE(clear, nullptr);
    clear->click();
    ASSERT_TRUE(pumpUntil([&] { return ReferenceRecentResults::read(key).isEmpty(); }));
    // Once the recents are gone the body falls back to content while the field keeps focus.
    ASSERT_TRUE(pumpUntil([&] { return body->shown() == ReferenceSearchableBody::Shown::content; }));
    EXPECT_TRUE(body->field()->hasFocus());
}

TEST_F(ReferenceSearchTest, APageInTheTabsPaneSearchesInTheListsBar)
{
    ReferenceFactionListScreen *list = openWideList();
    ASSERT_NE(list, nullptr);
    // Opening through the list puts the detachment page in the split pane's companion side.
    list->open(u"/reference-detachment"_s, QVariantMap{{u"detachmentName"_s, u"Gladius Task Force"_s},
                                                       {u"factionName"_s, u"Space Marines"_s}});
    auto *page = waitFor<ReferenceDetachmentDetailScreen>(list->splitPane()->companionSide());
    ASSERT_NE(page, nullptr);
    // The test waits for a keyword chip, which appears only once the page's data has loaded.
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<KeywordChip *>() != nullptr; }));
    EXPECT_TRUE(page->frame()->searchBody()->isHosted());
    EXPECT_FALSE(page->frame()->searchBody()->field()->isVisible());
    page->findChild<KeywordChip *>()->click();
    processEvents();
    // The text Adeptus Astartes comes from the fake provider's getDetachmentUniqueKeywords.
    EXPECT_EQ(list->frame()->searchBody()->field()->text(), u"Adeptus Astartes"_s);
    EXPECT_EQ(list->frame()->searchBody()->shown(), ReferenceSearchableBody::Shown::results);
    shot(u"reference_pane_search_wide"_s);
}

TEST_F(ReferenceSearchTest, PickingAnotherGameReloadsTheListAndClosesThePane)
{
    ReferenceFactionListScreen *list = openWideList();
    ASSERT_NE(list, nullptr);
    row(list, u"Orks"_s)->tap();
    // Tapping a faction on the wide window pushes one page onto the pane's page stack.
    ASSERT_EQ(list->paneController()->stackOf(u"page"_s).size(), 1);
    // The count before the switch lets the wait below tell a new load apart from the first one.
    const int loads = provider->factionLoads;
    // FakeReferenceProviders answers wh40k-11e with the same fake provider, so the factions stay
    // the same and the title changes.
    Services::find<ReferenceGameSelection>().pick(u"wh40k-11e"_s);
    ASSERT_TRUE(pumpUntil([&] { return provider->factionLoads > loads && !list->factions().isEmpty(); }));
    EXPECT_EQ(list->title(), u"Reference 11th"_s);
    EXPECT_TRUE(list->paneController()->stackOf(u"page"_s).isEmpty());
    // A reload of the same game keeps what the pane shows.
    row(list, u"Orks"_s)->tap();
    list->reload();
    ASSERT_TRUE(pumpUntil([&] { return !list->frame()->isLoading(); }));
    EXPECT_EQ(list->paneController()->stackOf(u"page"_s).size(), 1);
}

} // namespace
} // namespace kestrine::test
