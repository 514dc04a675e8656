/*
 * Drives the core rules and Chapter Approved pages through the navigation service against an
 * in-memory provider and checks what each page shows. SetUp fills the shared
 * RulesAndMissionsProvider with a two-level section tree, sixteen rule texts under movement, one
 * Chapter Approved level and two stratagems. It then installs that provider behind
 * RecordingProviders, so every edition gets the same data. Each fixture test calls openTab first,
 * then uses open or arrive to wait until the next page is visible and has finished loading. The
 * test keeps its rules pointer, so it can flip flags such as failRules between loads.
 */
#include "rules_and_missions_provider.h"

#include "reference/ui/reference_chapter_approved_screen.h"
#include "reference/ui/reference_core_rules_screen.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_pane.h"
#include "reference/ui/rules_views.h"
#include "reference/ui/styled_text_view.h"
#include "shell/route_names.h"
#include "support/log_capture.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

class RulePagesTest : public ReferenceFixture
{
protected:
    void SetUp() override
    {
        ReferenceFixture::SetUp();
        // The empty-string key holds the top-level sections, matching the provider's lookup when
        // no parent id is given; movement has one child level of its own.
        rules->coreSections = {
            {QString(), {{u"movement"_s, u"Movement"_s, 1}, {u"shooting"_s, u"Shooting"_s, 2}}},
            {u"movement"_s, {{u"advance"_s, u"Advance Moves"_s, 1}}},
        };
        QList<RuleContainer> texts;
        // Fourteen texts c0 to c13 with bold markup become tiles 0 to 13; the two entries appended
        // below make the 16 tiles the root test expects.
        for (int i = 0; i < 14; ++i)
            texts.append({u"c%1"_s.arg(i), u"Rule %1"_s.arg(i), std::nullopt, u"Text of **rule** %1."_s.arg(i)});
        // The name is padded and ends with a symbol, and the text is empty; the root test expects
        // the tile title "Empty Rule" and no body.
        texts.append({u"c-empty"_s, u"  Empty Rule\u25a0"_s, std::nullopt, QString()});
        // Shares the name of c12, so highlighting "Rule 12" opens two tiles, and c12, the first
        // one, is the scroll target.
        texts.append({u"c-again"_s, u"Rule 12"_s, std::nullopt, u"A second text under the same name."_s});
        // The ca-1 list reuses the container id c1, which lets the Chapter Approved test check
        // that its storage key differs from a core rules key with the same id.
        rules->containers = {{u"movement"_s, texts}, {u"ca-1"_s, {{u"c1"_s, u"Muster"_s, std::nullopt, u"Pick."_s}}}};
        rules->approvedSections = {{QString(), {{u"ca-1"_s, u"Mission Sequence"_s, 0}}}};
        rules->stratagems = {stratagem(u"g1"_s, u"Command Re-roll"_s, u"eitherplayer"_s, {}),
                             stratagem(u"g2"_s, u"Insane Bravery"_s, u"eitherplayer"_s, {})};
        // The provider reads its hashes on every call, so later changes made through rules still
        // reach pages loaded afterwards.
        Services::replace<ReferenceProviders>(std::make_shared<RecordingProviders>(rules));
    }

    void openTab()
    {
        build(kNarrow);
        // Switches the shell controller to index 1 and lets pending events run before any route is
        // pushed.
        controller().setIndex(1);
        processEvents();
    }

    // The page of that type in front once it replaced previous and loaded.
    template <typename Screen> Screen *arrive(QWidget *previous = nullptr)
    {
        Screen *page = nullptr;
        // The result of pumpUntil is ignored, so on timeout the last page found is returned, which
        // may be null, and the expectation below reports it.
        pumpUntil([&] {
            page = front() ? front()->findChild<Screen *>() : nullptr;
            // Comparing with previous matters when a page of the same type is pushed, because the
            // old instance can still be in front until the transition ends.
            return page && page != previous && page->isVisible() && !page->frame()->isLoading();
        });
        EXPECT_NE(page, nullptr);
        return page;
    }

    // The arguments travel as a QVariantMap inside a QVariant; passing previous lets a second open
    // of the same screen type wait for the new instance.
    template <typename Screen> Screen *open(const QString &route, QVariantMap arguments = {}, QWidget *previous = nullptr)
    {
        NavigationService::toNamed(route, QVariant(arguments));
        return arrive<Screen>(previous);
    }

    static QStringList sectionCards(QWidget *page)
    {
        QStringList names;
        // Names come from the cards' accessible names, in the order findChildren returns them, and
        // tests compare that order with the provider's.
        for (TapRow *card : page->findChildren<TapRow *>(u"ruleSectionCard"_s))
            names.append(card->accessibleName());
        return names;
    }

    std::shared_ptr<RulesAndMissionsProvider> rules = std::make_shared<RulesAndMissionsProvider>();
};

TEST_F(RulePagesTest, TheRootShowsTopSectionsThenTheSharedStratagemsAndALevelItsRuleTexts)
{
    openTab();
    auto *root40k = open<ReferenceCoreRulesScreen>(routes::referenceCoreRules);
    ASSERT_NE(root40k, nullptr);
    EXPECT_EQ(root40k->title(), u"Core Rules"_s);
    EXPECT_EQ(sectionCards(root40k), (QStringList{u"Movement"_s, u"Shooting"_s}));
    ASSERT_NE(root40k->stratagems(), nullptr);
    // At the root the page shows only section cards and stratagems, with no rule text tiles.
    EXPECT_TRUE(root40k->findChildren<CollapsibleCard *>(u"ruleContainerTile"_s).isEmpty());
    shot(u"core_rules_root"_s);

    // Taps the first card, Movement, which pushes another core rules screen for that section.
    root40k->findChild<TapRow *>(u"ruleSectionCard"_s)->tap();
    auto *level = arrive<ReferenceCoreRulesScreen>(root40k);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(*level->arguments().sectionId, u"movement"_s);
    EXPECT_EQ(level->title(), u"Movement"_s);
    EXPECT_EQ(sectionCards(level), (QStringList{u"Advance Moves"_s}));
    EXPECT_EQ(level->stratagems(), nullptr);
    const QList<CollapsibleCard *> tiles = level->findChildren<CollapsibleCard *>(u"ruleContainerTile"_s);
    // The count is 16: the fourteen c tiles plus c-empty and c-again.
    ASSERT_EQ(tiles.size(), 16);
    EXPECT_EQ(tiles[14]->title(), u"Empty Rule"_s) << "names are cleaned";
    EXPECT_EQ(tiles[14]->findChild<QWidget *>(u"ruleContainerText"_s), nullptr) << "no body without text";
    // The tile's storageKey is built from the container id, c0 here.
    EXPECT_EQ(tiles[0]->property("storageKey").toString(), u"rule_container_c0"_s);
    EXPECT_FALSE(tiles[0]->isExpanded());
    tiles[0]->header()->tap();
    EXPECT_TRUE(tiles[0]->isExpanded());
    // The first StyledTextView found in the tile reads "Rule 0", which is the tile's name and not
    // its body text.
    EXPECT_EQ(tiles[0]->findChild<StyledTextView *>()->plainText(), u"Rule 0"_s);
}

TEST_F(RulePagesTest, AHighlightedTitleOpensAndScrollsToTheFirstTileOfThatName)
{
    openTab();
    auto *page = open<ReferenceCoreRulesScreen>(routes::referenceCoreRules,
                                                {{u"sectionId"_s, u"movement"_s}, {u"sectionName"_s, u"Movement"_s},
                                                 {u"highlightContainerTitle"_s, u"Rule 12"_s}});
    ASSERT_NE(page, nullptr);
    CollapsibleCard *tile = page->highlightedTile();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->property("storageKey").toString(), u"rule_container_c12"_s);
    int expanded = 0;
    for (CollapsibleCard *each : page->findChildren<CollapsibleCard *>(u"ruleContainerTile"_s))
        expanded += each->isExpanded() ? 1 : 0;
    EXPECT_EQ(expanded, 2) << "both tiles of the name open; the first is the scroll target";
    QScrollArea *area = page->frame()->scrollArea();
    // The target tile should come to rest about a tenth of the viewport height below the top,
    // within 2 pixels, or the bar should sit at its maximum when the content is too short to
    // scroll that far. Requiring a value above 0 means an unscrolled page never passes.
    ASSERT_TRUE(pumpUntil([&] {
        const int top = tile->mapTo(area->viewport(), QPoint()).y();
        return area->verticalScrollBar()->value() > 0
               && (std::abs(top - area->viewport()->height() / 10) <= 2
                   || area->verticalScrollBar()->value() == area->verticalScrollBar()->maximum());
    }));
    shot(u"core_rules_highlight"_s);

    // The page is passed as previous because the new page has the same screen type; no sectionName
    // is given this time.
    auto *unmatched = open<ReferenceCoreRulesScreen>(routes::referenceCoreRules,
                                                     {{u"sectionId"_s, u"movement"_s}, {u"highlightContainerTitle"_s, u"Nothing"_s}},
                                                     page);
    ASSERT_NE(unmatched, nullptr);
    EXPECT_EQ(unmatched->highlightedTile(), nullptr);
    // Twenty rounds of events give any deferred scroll the chance to run before the test checks
    // that the bar stayed at 0.
    processEvents(20);
    EXPECT_EQ(unmatched->frame()->scrollArea()->verticalScrollBar()->value(), 0);
}

TEST_F(RulePagesTest, AStratagemHitOpensTheRootWithItsStratagemHighlighted)
{
    openTab();
    // With no sectionId this opens the root, the only level that shows stratagems.
    auto *page = open<ReferenceCoreRulesScreen>(routes::referenceCoreRules,
                                                {{u"highlightStratagemName"_s, u"Insane Bravery"_s}});
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->stratagems(), nullptr);
    ASSERT_NE(page->stratagems()->highlighted(), nullptr);
    EXPECT_EQ(page->stratagems()->highlighted()->title(), u"Insane Bravery"_s);
}

TEST_F(RulePagesTest, AFailedLoadShowsItsMessageAndRetryLoadsAgain)
{
    LogCapture log;
    // While this is set, getCoreRuleSections throws before it reads any data.
    rules->failRules = true;
    openTab();
    auto *page = open<ReferenceCoreRulesScreen>(routes::referenceCoreRules);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->frame()->errorText(), u"Failed to load core rules data"_s);
    // The logged line joins the screen's own prefix with the exception text the provider threw.
    EXPECT_TRUE(log.messages(LogLevel::Severe).contains(u"Error loading core rules data: rules unreadable"_s));
    rules->failRules = false;
    // The first push button in the frame is taken as the retry button.
    page->frame()->findChild<QPushButton *>()->click();
    // Retry must clear the error and finish a fresh load now that failRules is off.
    ASSERT_TRUE(pumpUntil([&] { return page->frame()->errorText().isEmpty() && !page->frame()->isLoading(); }));
    EXPECT_EQ(sectionCards(page), (QStringList{u"Movement"_s, u"Shooting"_s}));
}

TEST(CoreRulesCombat, AQuorvaneRootGainsCombatAfterMovement)
{
    // Flattens each section to id:name:order so that a whole list compares in one expectation.
    const auto ids = [](const QList<RuleSection> &sections) {
        QStringList list;
        for (const RuleSection &section : sections)
            list.append(section.id + u':' + section.name + u':' + QString::number(section.displayOrder));
        return list;
    };
    const QList<RuleSection> withMovement{{u"deploy"_s, u"Deploy"_s, 0}, {u"movement"_s, u"Movement"_s, 1},
                                          {u"shooting"_s, u"Shooting"_s, 2}};
    const QList<RuleSection> without{{u"deploy"_s, u"Deploy"_s, 0}};
    const QList<RuleSection> hasCombat{{u"combat"_s, u"Fighting"_s, 4}};
    struct Case
    {
        QList<RuleSection> sections;
        bool root;
        bool quorvane;
        QStringList expected;
    };
    // The first case gains combat:Combat with order 2 after movement at order 1, ahead of
    // shooting, which also has order 2. Without movement, combat gets order 0 and sorts before
    // deploy. An existing combat section stays as it is. A non-root list or a game other than
    // Quorvane comes back unchanged.
    const Case cases[] = {
        {withMovement, true, true, {u"deploy:Deploy:0"_s, u"movement:Movement:1"_s, u"combat:Combat:2"_s, u"shooting:Shooting:2"_s}},
        {without, true, true, {u"combat:Combat:0"_s, u"deploy:Deploy:0"_s}},
        {hasCombat, true, true, {u"combat:Fighting:4"_s}},
        {withMovement, false, true, ids(withMovement)},
        {withMovement, true, false, ids(withMovement)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(ReferenceCoreRulesScreen::withCombat(c.sections, c.root, c.quorvane)), c.expected);
}

TEST_F(RulePagesTest, ChapterApprovedLevelsAndTheirEmbeddedTitle)
{
    openTab();
    // embedded builds a page for use inside a pane and returns its title and page; QVariant(7) is
    // passed through as the page argument.
    std::optional<ReferencePageRecord> embedded = ReferencePageTable::embedded(routes::referenceChapterApproved, QVariant(7));
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->title, u"Chapter Approved"_s);
    auto *pane = qobject_cast<ReferenceChapterApprovedScreen *>(embedded->page);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->frame()->isEmbedded());
    EXPECT_EQ(pane->findChild<QWidget *>(u"pageTitle"_s), nullptr) << "the pane shows the title";
    // The test owns the returned pages and deletes them before it navigates.
    delete embedded->page;
    std::optional<ReferencePageRecord> coreEmbedded = ReferencePageTable::embedded(routes::referenceCoreRules, QVariant());
    ASSERT_TRUE(coreEmbedded);
    EXPECT_EQ(coreEmbedded->title, u"Core Rules"_s);
    delete coreEmbedded->page;

    // After the embedded checks, the same screen type is reached through normal navigation.
    auto *top = open<ReferenceChapterApprovedScreen>(routes::referenceChapterApproved);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(sectionCards(top), (QStringList{u"Mission Sequence"_s}));
    top->findChild<TapRow *>(u"ruleSectionCard"_s)->tap();
    auto *level = arrive<ReferenceChapterApprovedScreen>(top);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->title(), u"Mission Sequence"_s);
    const QList<CollapsibleCard *> tiles = level->findChildren<CollapsibleCard *>(u"ruleContainerTile"_s);
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0]->property("storageKey").toString(), u"ca_rule_container_c1"_s)
        << "apart from the core rules key of the same id";
}

} // namespace
} // namespace kestrine::test
