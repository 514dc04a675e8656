/*
 * Unit tests for single reference widgets and helpers, built directly without the shell. Most
 * tests are table-driven, with SCOPED_TRACE naming the failing case. Each one checks the widget's
 * visible output, such as block lists, label texts, chip texts and card titles. The keyword chip
 * test uses ScopedServices and a PushRecordingNavigator to capture the route pushes that chip taps
 * make.
 */
#include "reference/ui/game_filter_row.h"
#include "reference/ui/generic_profile_list.h"
#include "reference/ui/keyword_chip.h"
#include "reference/ui/markup_text.h"
#include "reference/ui/mission_rich_text.h"
#include "reference/ui/reference_search_scope.h"
#include "reference/ui/rules_views.h"
#include "reference/ui/weapon_table.h"

#include "reference_fixture.h"
#include "push_recording_navigator.h"

#include "foundation/text_utils.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVariantMap>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Each MarkupBlock pairs a bullet flag with its text, and each gap is the space before a block. In
// the first case, plain "Intro" gets 0, the first bullet 6, the bullet after a bullet 3, and plain
// text after a bullet 6. With a leading run the gap list gains an entry: "* first" gives 0 for the
// run and 4 for its bullet.
TEST(MarkupTextTest, BlocksAndGapsFollowTheBulletLines)
{
    struct Case
    {
        QString text;
        QList<MarkupBlock> blocks;
        QList<int> gaps;
        bool leading = false;
    };
    const QList<Case> cases{
        {u"Intro\n* one\n* two\nOutro"_s,
         {{false, u"Intro"_s}, {true, u"one"_s}, {true, u"two"_s}, {false, u"Outro"_s}},
         {0, 6, 3, 6}},
        {u"  *   spaced item  \n*tight\n**bold**"_s, {{true, u"spaced item"_s}, {false, u"*tight\n**bold**"_s}}, {0, 6}},
        {u"* \n\n  \n* b"_s, {{true, QString()}, {true, u"b"_s}}, {0, 3}},
        // A leading run before a list stands on its own line.
        {u"* first"_s, {{true, u"first"_s}}, {0, 4}, true},
        {u"Plain\n* item"_s, {{false, u"Plain"_s}, {true, u"item"_s}}, {0, 6}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MarkupText::blocksOf(c.text), c.blocks);
        const QList<StyledRun> leading =
            c.leading ? QList<StyledRun>{{u"Effect: "_s, RunStyle::bold}} : QList<StyledRun>{};
        MarkupText view(c.text, TextLook{14}, leading);
        EXPECT_EQ(view.gaps(), c.gaps);
    }
    EXPECT_FALSE(MarkupText::hasBullets(u"*tight\n**x**"_s));
}

// HTML and image tags must come through as literal text in MarkupText, StyledTextView and
// plainLabel; the label is checked for Qt::PlainText.
TEST(MarkupTextTest, MarkupAndImageTagsAreShownAsWritten)
{
    const QString hostile = u"<b>bold</b> <img src=\"file:///etc/passwd\"> <a href=\"x\">link</a>"_s;
    MarkupText markup(hostile, TextLook{14});
    EXPECT_EQ(markup.plainText(), hostile);
    StyledTextView styled(TextUtils::parseRichText(u"**Hit** "_s + hostile), TextLook{14});
    EXPECT_EQ(styled.plainText(), u"Hit "_s + hostile);
    QLabel *label = plainLabel(hostile, TextLook{});
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete label;
}

TEST(MissionRichTextTest, MissionTextsStraightenQuotesAndStartTiersOnNewLines)
{
    // Curly single and double quotes become straight quotes in a single unstyled run.
    EXPECT_EQ(MissionRichText::parsedSpans(u"\u2018Hold\u2019 \u201Cit\u201D"_s),
              (QList<StyledRun>{{u"'Hold' \"it\""_s, std::nullopt}}));
    QString joined;
    bool boldTier = false;
    for (const StyledRun &run : MissionRichText::parsedSpans(u"Score 2+: 5VP"_s)) {
        joined += run.text;
        boldTier = boldTier || (run.text.contains(u"2+:"_s) && run.style == RunStyle::bold);
    }
    // A tier such as "2+:" is preceded by a blank line, and at least one bold run contains it.
    EXPECT_EQ(joined, u"Score \n\n2+: 5VP"_s);
    EXPECT_TRUE(boldTier);
    // MarkupText keeps curly quotes.
    MarkupText markup(u"\u2018Hold\u2019"_s, TextLook{});
    EXPECT_EQ(markup.plainText(), u"\u2018Hold\u2019"_s);
}

TEST(ProfileGridTest, ColumnsAdaptToTheWidth)
{
    struct Case
    {
        double width;
        int cells;
        bool icons;
        int columns;
    };
    // Cases read as width, cell count, icon flag and expected columns. 300 px fits 5 of 7 cells
    // and 20 px still gives one column. At 5000 px, 200 cells give 12 columns, or 16 with icons,
    // while 40 cells give 40.
    for (const Case c : {Case{360, 6, false, 6}, Case{380, 7, false, 7}, Case{300, 7, false, 5},
                         Case{5000, 200, false, 12}, Case{5000, 200, true, 16}, Case{5000, 40, false, 40}, Case{20, 3, false, 1}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(profileGridColumns(c.width, c.cells, c.icons), c.columns);
    }
}

TEST(WeaponTableTest, ProfilesSplitIntoRangedAndMelee)
{
    const Json weapons = Json::parse(R"([
        {"name": "Storm Bolter", "profiles": [{"range": "24\"", "attacks": 2}]},
        {"name": "Axe", "profiles": [{"name": "strike", "range": "12\"", "type": "MELEE"},
                                     {"name": "throw", "range": "6\"", "type": "Assault"}, 7]},
        {"name": "Empty", "profiles": []}])");
    ReferenceWeaponTable table(QList<Json>(weapons.begin(), weapons.end()));
    // Both Axe profiles carry a type: the Assault one is listed before the MELEE one. The bare 7
    // and the empty "Empty" entry add no names. Storm Bolter's unnamed profile uses the weapon's
    // name alone.
    EXPECT_EQ(table.profileNames(), (QStringList{u"Storm Bolter"_s, u"Axe - throw"_s, u"Axe - strike"_s}));
    // A weapon with no profiles key leaves the table empty.
    ReferenceWeaponTable none(QList<Json>{Json::parse(R"({"name": "Nothing"})")});
    EXPECT_TRUE(none.isEmpty());
}

// Collects card titles in the widget's card order.
QStringList cardTitles(const StratagemsWidget &widget)
{
    QStringList titles;
    for (CollapsibleCard *card : widget.cards())
        titles.append(card->title());
    return titles;
}

// Turn keys are matched regardless of case, so "YourTurn" gets the your-turn colour. An empty or
// unknown key gives no colour.
TEST(StratagemViewsTest, OrderAndTurnColoursReadTheKeyInAnyCase)
{
    struct Case
    {
        QString key;
        std::optional<QColor> colour;
    };
    for (const Case &c : {Case{u"eitherplayer"_s, AppColors::eitherPlayerStratagem()},
                          Case{u"YourTurn"_s, AppColors::yourTurnStratagem()},
                          Case{u"opponentsTurn"_s, AppColors::opponentTurnStratagem()},
                          Case{QString(), std::nullopt}, Case{u"other"_s, std::nullopt}}) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(stratagemTurnColor(stratagem(u"id"_s, u"name"_s, c.key, {})), c.colour);
    }
    // The expected titles fix the card order for the five stratagems in the FactionTablesProvider
    // data.
    StratagemsWidget widget(FactionTablesProvider().stratagems, &TextUtils::cleanTextForDisplay);
    EXPECT_EQ(cardTitles(widget), (QStringList{u"Adaptive Strategy"_s, u"Honour the Chapter"_s, u"Storm of Fire"_s,
                                  u"Armour of Contempt"_s, u"Rapid Advance"_s}));
}

TEST(StratagemViewsTest, ThePhaseFilterKeepsAnyPhaseStratagemsAndDeselectingShowsAll)
{
    StratagemsWidget widget(FactionTablesProvider().stratagems, &TextUtils::cleanTextForDisplay);
    // Only these three phase keys get chips from the fixture's stratagems.
    ASSERT_EQ(widget.filter()->keys(),
              (QStringList{u"movementPhase"_s, u"shootingPhase"_s, u"fightPhase"_s}));
    auto *shooting = qobject_cast<QToolButton *>(widget.filter()->chipFor(u"shootingPhase"_s));
    ASSERT_NE(shooting, nullptr);
    shooting->click();
    EXPECT_EQ(cardTitles(widget), (QStringList{u"Adaptive Strategy"_s, u"Storm of Fire"_s, u"Armour of Contempt"_s}));
    // A second click deselects the chip, and all five cards return.
    shooting->click();
    EXPECT_EQ(cardTitles(widget).size(), 5);

    // Neither stratagem yields a phase chip, so the filter has no keys and takes no space.
    StratagemPhaseFilter single({stratagem(u"a"_s, u"A"_s, {}, {u"fightPhase"_s}),
                                 stratagem(u"b"_s, u"B"_s, {}, {})},
                                {}, {});
    EXPECT_TRUE(single.keys().isEmpty());
    EXPECT_EQ(single.size(), QSize(0, 0));
}

TEST(StratagemViewsTest, SecondaryEffectLabelsAndHighlightByCleanedName)
{
    Stratagem cheap = stratagem(u"a"_s, u"Cheap"_s, {}, {});
    cheap.secondaryEffect = u"More"_s;
    Stratagem costly = stratagem(u"b"_s, u"Costly■"_s, {}, {});
    costly.secondaryEffect = u"Even more"_s;
    costly.secondaryEffectAdditionalCpCost = 2;
    // The highlight is passed as the raw name with its ■ mark, and no card is highlighted for it.
    StratagemsWidget widget({cheap, costly}, &TextUtils::cleanTextForDisplay, u"Costly■"_s);
    EXPECT_EQ(widget.highlighted(), nullptr);
    QStringList lines;
    for (auto *view : widget.findChildren<StyledTextView *>()) {
        if (view->plainText().startsWith(u"Secondary"_s))
            lines.append(view->plainText());
    }
    // The "(+N CP)" part appears only where secondaryEffectAdditionalCpCost is set.
    EXPECT_EQ(lines, (QStringList{u"Secondary Effect: More"_s, u"Secondary Effect (+2 CP): Even more"_s}));
}

TEST(RulesViewsTest, DetachmentRulesWithOnlyKeywordsShowTheChips)
{
    // Rules that have no entries but do have keywords still show keyword chips.
    RulesCardWidget *widget = detachmentRulesWidget({}, {u"Infantry"_s}, u"Orks"_s, u"Detachment Rules"_s);
    EXPECT_TRUE(widget->entries().isEmpty());
    EXPECT_NE(widget->findChild<KeywordChip *>(), nullptr);
    delete widget;
}

TEST(KeywordChipTest, ATapSearchesInTheScopeOrOpensTheReferenceSearch)
{
    ScopedServices services;
    PushRecordingNavigator navigator;
    QWidget page;
    QStringList searched;
    // The scope is parented to page. A chip inside page that carries a faction reports
    // "query|faction" through the scope's callback.
    new ReferenceSearchScope(&page, [&](const QString &query, const QString &faction) {
        searched.append(query + u"|"_s + faction);
    }, false);
    auto *scoped = new KeywordChip(u"Infantry"_s, u"Orks"_s, {}, &page);
    scoped->click();
    EXPECT_EQ(searched, QStringList{u"Infantry|Orks"_s});

    bool tapped = false;
    // A chip given its own tap callback calls that instead, and the scope's search count stays at
    // 1.
    auto *own = new KeywordChip(u"Vehicle"_s, {}, [&] { tapped = true; }, &page);
    own->click();
    EXPECT_TRUE(tapped);
    EXPECT_EQ(searched.size(), 1);

    struct Case
    {
        QString faction;
        QVariantMap arguments;
    };
    // A chip outside any scope pushes routes::reference with initialQuery, and adds
    // priorityFaction only when a faction is set.
    for (const Case &c : {Case{QString(), {{u"initialQuery"_s, u"Fly"_s}}},
                          Case{u"Orks"_s, {{u"initialQuery"_s, u"Fly"_s}, {u"priorityFaction"_s, u"Orks"_s}}}}) {
        navigator.pushes.clear();
        KeywordChip loose(u"Fly"_s, c.faction);
        loose.click();
        ASSERT_EQ(navigator.pushes.size(), 1u);
        EXPECT_EQ(navigator.pushes.front().first, routes::reference);
        EXPECT_EQ(navigator.pushes.front().second.toMap(), c.arguments);
    }
}

TEST(GameFilterRowTest, PillsReportTheirKeyAndTheSelectedOneTakesNoTaps)
{
    const QList<GameProfile> games{GameProfiles::wh40k10e(), GameProfiles::forSystemId(u"aos"_s)};
    struct Case
    {
        QString selected;
        int tapped;
        QStringList reported;
    };
    // Cases read as selected key, index of the tapped pill and expected reports. Pill 0 is All
    // games and reports an empty key unless nothing is selected. Tapping the selected game reports
    // nothing. An unknown selection such as "nothing" still lets All games report.
    for (const Case &c : {Case{QString(), 0, {}}, Case{QString(), 1, {u"wh40k"_s}},
                          Case{u"wh40k"_s, 0, {QString()}}, Case{u"wh40k"_s, 1, {}},
                          Case{u"nothing"_s, 0, {QString()}}}) {
        SCOPED_TRACE(c.selected.toStdString() + std::to_string(c.tapped));
        QStringList reported;
        GameFilterRow row(games, c.selected, [&](const QString &key) { reported.append(key); });
        // The row shows All games followed by one pill per profile, so two games give three pills.
        ASSERT_EQ(row.pills().size(), 3);
        EXPECT_EQ(row.pills()[0]->text(), u"All games"_s);
        EXPECT_EQ(row.pills()[1]->text(), u"Warhammer 40,000"_s);
        row.pills()[c.tapped]->click();
        EXPECT_EQ(reported, c.reported);
    }
}

} // namespace
} // namespace kestrine::test

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Range's 14-character value becomes a grid cell, while Notes' 15-character value becomes "Notes:
// value" text. The "-" value is dropped. Echo's value, the profile name after trimming, is shown
// nowhere. Keywords are split on commas with empty tokens dropped, and the modified token's chip
// shows a star.
TEST(GenericProfileListTest, ShortValuesBecomeCellsAndLongOnesText)
{
    auto profile = std::make_shared<Profile>();
    profile->name = u"Bolt Rifle"_s;
    profile->characteristics.emplace_back(u"Range"_s, QString(), u"fourteen chars"_s);
    profile->characteristics.emplace_back(u"Notes"_s, QString(), u"fifteen chars.."_s);
    profile->characteristics.emplace_back(u"Blank"_s, QString(), u"-"_s);
    profile->characteristics.emplace_back(u"Name again"_s, QString(), u"Bolt Rifle plus"_s);
    profile->characteristics.emplace_back(u"Echo"_s, QString(), u" Bolt Rifle\n"_s);
    Characteristic keywords(u"Keywords"_s, QString(), u"Infantry, , Grenades"_s);
    keywords.markTokenModified(u"Grenades"_s);
    profile->characteristics.push_back(keywords);
    QStringList tapped;
    GenericProfileList::Options options;
    options.onKeywordTap = [&](const QString &keyword) { tapped.append(keyword); };
    GenericProfileList list(ProfileList{profile}, options);

    auto *grid = list.findChild<ProfileCellGrid *>();
    ASSERT_NE(grid, nullptr);
    QStringList cells;
    for (QLabel *label : grid->findChildren<QLabel *>())
        cells.append(label->text());
    // The blank cell goes because a real long text exists.
    EXPECT_EQ(cells, (QStringList{u"Range"_s, u"fourteen chars"_s}));
    QStringList texts;
    for (auto *markup : list.findChildren<MarkupText *>())
        texts.append(markup->plainText());
    EXPECT_EQ(texts, (QStringList{u"Notes: fifteen chars.."_s, u"Name again: Bolt Rifle plus"_s}));
    QStringList chips;
    for (auto *chip : list.findChildren<KeywordChip *>())
        chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{u"Infantry"_s, u"Grenades*"_s}));
    list.findChildren<KeywordChip *>().back()->click();
    // Tapping the starred chip reports the bare keyword, without its star.
    EXPECT_EQ(tapped, QStringList{u"Grenades"_s});
}

} // namespace
} // namespace kestrine::test
