/*
 * Widget tests for the catalogue reference views. Each test builds a widget from test data, often
 * with services scoped to the test, and reads back the texts of its labels, MarkupText widgets and
 * child widgets. The tests cover section cards, profile lists and their icons, option tiles,
 * plain-text display of markup, chips, units grouped by category, term description dialogs, the
 * faction page's highlighted upgrade and the generic profile grid.
 */
#include "reference/ui/catalogue_reference_widgets.h"
#include "reference/ui/faction_detail_screen.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/game_term_description.h"
#include "reference/ui/generic_profile_list.h"
#include "reference/ui/keyword_chip.h"
#include "reference/ui/markup_text.h"
#include "reference/ui/qv_reference_look.h"
#include "reference/ui/weapon_table.h"

#include "push_recording_navigator.h"
#include "reference/catalogue_fixture.h"

#include "foundation/services.h"
#include "reference/catalogue_reference_provider.h"
#include "reference/reference_game_pick.h"
#include "foundation/preference_store.h"
#include "reference/reference_search_result.h"
#include "shell/route_names.h"
#include "support/started_task.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Label texts in findChildren order, which covers labels at every depth.
QStringList labelTexts(const QWidget &widget)
{
    QStringList texts;
    for (QLabel *label : widget.findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// One profile JSON whose single characteristic, Description, holds the given text.
Json profileJson(const QString &name, const QString &description)
{
    Json characteristics = Json::array();
    characteristics.push_back({{"name", "Description"}, {"value", description.toStdString()}});
    return Json{{"name", name.toStdString()}, {"typeName", "Relic"}, {"characteristics", characteristics}};
}

TEST(ReferenceSectionCardTest, ChildrenOrTheEmptyTextBelowTheTitle)
{
    struct Case
    {
        const char *name;
        bool withChild;
        std::optional<QString> emptyText;
        QStringList body;
    };
    // The empty text shows only when the card has no children; a child replaces it.
    const QList<Case> cases{
        {"no children, no empty text", false, std::nullopt, {}},
        {"no children, an empty text", false, u"Nothing here"_s, {u"Nothing here"_s}},
        {"a child wins over the empty text", true, u"Nothing here"_s, {u"Child"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QWidget *> children;
        if (c.withChild)
            children.append(new QLabel(u"Child"_s));
        // The card is given the child labels created here.
        ReferenceSectionCard card(u"Upgrades"_s, children, true, c.emptyText);
        QStringList body;
        for (QLabel *label : card.findChildren<QLabel *>()) {
            // Leaves out the header's labels so that only the body's text is compared.
            if (!card.header()->isAncestorOf(label))
                body.append(label->text());
        }
        EXPECT_EQ(card.title(), u"Upgrades"_s);
        EXPECT_EQ(body, c.body);
    }
}

TEST(ReferenceProfilesTest, NothingWithoutProfileMapsAndNoHeadingForTheOwner)
{
    // An empty array, an array with no objects, a plain string and null each give no profiles and
    // no child widgets.
    for (const Json &none : {Json::array(), Json::array({1, "text"}), Json("not a list"), Json()}) {
        ReferenceProfiles profiles(none);
        EXPECT_EQ(profiles.profileCount(), 0);
        EXPECT_TRUE(profiles.findChildren<QWidget *>().isEmpty()) << none.dump();
    }
    const Json two = Json::array({profileJson(u"Ember Blade"_s, u"Burns."_s), profileJson(u"Glow"_s, u"Shines."_s)});
    // The second argument names the owner; the profile with that name gets no heading, while other
    // profiles keep theirs.
    ReferenceProfiles owned(two, u"Ember Blade"_s);
    EXPECT_EQ(owned.profileCount(), 2);
    EXPECT_FALSE(labelTexts(owned).contains(u"Ember Blade"_s)) << "the owner's profile has no heading";
    EXPECT_TRUE(labelTexts(owned).contains(u"Glow"_s));
    ReferenceProfiles other(two, u"Something else"_s);
    EXPECT_TRUE(labelTexts(other).contains(u"Ember Blade"_s));
}

// A look whose icon factory ignores the argument and turns a stat name into a label "icon-" plus
// that name.
class IconLook final : public QvReferenceLook
{
public:
    StatIconFor statIcons(const QString &) const override
    {
        return [](const QString &name) -> QWidget * { return new QLabel(u"icon-"_s + name); };
    }
};

TEST(ReferenceProfilesTest, TheRegisteredLookGivesTheCellsTheirIcons)
{
    Json stats = Json::array();
    stats.push_back({{"name", "M"}, {"value", "5"}});
    stats.push_back({{"name", "W"}, {"value", "4"}});
    const Json profiles = Json::array({Json{{"name", "Warden Captain"}, {"typeName", "Unit"}, {"characteristics", stats}}});
    // Keeps the services registered in this test out of the other tests.
    ScopedServices services;
    {
        // Before any look is registered, the grid has no icons. The extra scope removes this
        // widget before the look is added.
        ReferenceProfiles plain(profiles);
        ASSERT_NE(plain.findChild<ProfileCellGrid *>(), nullptr);
        EXPECT_FALSE(plain.findChild<ProfileCellGrid *>()->hasIcons());
    }
    // Only widgets built after the look is registered get its icons.
    Services::add<QvReferenceLook>(std::make_shared<IconLook>());
    ReferenceProfiles styled(profiles);
    ASSERT_NE(styled.findChild<ProfileCellGrid *>(), nullptr);
    EXPECT_TRUE(styled.findChild<ProfileCellGrid *>()->hasIcons());
    EXPECT_TRUE(labelTexts(styled).contains(u"icon-W"_s));
}

TEST(CatalogueOptionTileTest, UpgradeTilesTakeTheirTagRestrictionAndProfiles)
{
    const ReferenceTerms terms{GameProfiles::quorvane()};
    struct Case
    {
        const char *name;
        std::optional<int> cost;
        Json profiles;
        bool onSubfactionPage;
        bool highlighted;
        QStringList labels;
        bool expandable;
    };
    const Json profiles = Json::array({profileJson(u"Ward"_s, u"Turns a blow."_s)});
    // A cost of 0 still shows "0 pts" and only a missing cost shows no tag. On a subfaction page
    // the unit restriction replaces the restriction text. Only a tile with profiles can expand,
    // and its arrow shows ▾ when closed and ▴ when open.
    const QList<Case> cases{
        {"a cost of 0 still tags", 0, Json(), false, false, {u"Ward Sigil"_s, u"0 pts"_s, u"Heroes only"_s}, false},
        {"no cost, no tag", std::nullopt, Json("not a list"), false, false, {u"Ward Sigil"_s, u"Heroes only"_s}, false},
        {"a subfaction page shows the unit restriction", 10, profiles, true, false,
         {u"Ward Sigil"_s, u"10 pts"_s, u"Warden Captain"_s, u"▾"_s}, true},
        {"highlighted opens", 10, profiles, false, true, {u"Ward Sigil"_s, u"10 pts"_s, u"Heroes only"_s, u"▴"_s}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Enhancement upgrade;
        upgrade.id = u"se-sigil"_s;
        upgrade.name = u"Ward Sigil"_s;
        upgrade.basePointsCost = c.cost;
        upgrade.data = Json{{"restriction", "Heroes only"}, {"unitRestriction", "Warden Captain"}};
        // A null Json leaves the profiles key out entirely.
        if (!c.profiles.is_null())
            upgrade.data["profiles"] = c.profiles;
        // A highlighted tile starts open.
        std::unique_ptr<CatalogueOptionTile> tile(CatalogueOptionTile::upgrade(upgrade, terms, c.highlighted, c.onSubfactionPage));
        EXPECT_EQ(tile->entryId(), u"se-sigil"_s);
        EXPECT_EQ(tile->isExpandable(), c.expandable);
        EXPECT_EQ(tile->isExpanded(), c.highlighted);
        EXPECT_EQ(tile->isHighlighted(), c.highlighted);
        QStringList shown;
        for (QLabel *label : tile->findChildren<QLabel *>()) {
            // Skips labels inside the profiles widget and keeps only the tile's own labels.
            if (!tile->findChild<ReferenceProfiles *>() || !tile->findChild<ReferenceProfiles *>()->isAncestorOf(label))
                shown.append(label->text());
        }
        EXPECT_EQ(shown, c.labels);
        if (c.expandable) {
            // A tap on the header toggles the open state.
            tile->header()->tap();
            EXPECT_NE(tile->isExpanded(), c.highlighted);
        }
    }
}

TEST(CatalogueViewsTest, MarkupAndImageTagsShowAsWritten)
{
    // Text with bold markup and an image tag. Every view must show it exactly as written.
    const QString tagged = u"<b>Sigil</b><img src=\"file:///tmp/x.png\">"_s;
    CatalogueOptionTile::Inputs inputs;
    inputs.name = tagged;
    inputs.tag = u"<i>5</i>"_s;
    inputs.restriction = u"<a href=\"x\">Heroes</a>"_s;
    inputs.profiles = Json::array({profileJson(u"Ward"_s, tagged)});
    // The tile starts open, so its profile text is built and can be read.
    inputs.initiallyExpanded = true;
    CatalogueOptionTile tile(inputs);
    ReferenceProse prose(tagged, true, QMargins());
    QStringList shown;
    for (const QWidget *view : {static_cast<const QWidget *>(&tile), static_cast<const QWidget *>(&prose)}) {
        for (QLabel *label : view->findChildren<QLabel *>()) {
            // Every label uses plain text format, so markup is neither rendered nor loaded.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            shown.append(label->text());
        }
        for (MarkupText *text : view->findChildren<MarkupText *>())
            shown.append(text->plainText());
    }
    EXPECT_TRUE(shown.contains(tagged));
    EXPECT_TRUE(shown.contains(u"<i>5</i>"_s));
    EXPECT_TRUE(shown.contains(u"<a href=\"x\">Heroes</a>"_s));
    // The tagged text occurs three times: as the tile name, as the profile text and as the prose.
    EXPECT_EQ(shown.count(tagged), 3) << "name, profile text and prose";
}

TEST(ReferenceChipTest, OnlyAChipWithATapHandlerTakesTaps)
{
    int taps = 0;
    ReferenceChip tappable(u"Hero"_s, [&] { ++taps; });
    ReferenceChip still(u"Troop"_s);
    tappable.show();
    still.show();
    // A click on the chip without a handler does nothing, so the count rises only once.
    QTest::mouseClick(&tappable, Qt::LeftButton);
    QTest::mouseClick(&still, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // The chip without a handler also takes no focus.
    EXPECT_EQ(still.focusPolicy(), Qt::NoFocus);
}

TEST(CatalogueUnitsByTypeTest, UnitsGoToTheirCategoriesInOrderAndOpenTheirPage)
{
    ScopedServices services;
    PushRecordingNavigator navigator;
    const ReferenceTerms terms{GameProfiles::quorvane()};
    // The points come as an integer, a text, a fraction, and a missing key. Keywords mix a text
    // with a number. The Beast category appears nowhere in the category list passed to the view.
    const QList<Unit> units{
        Unit{u"se-guard"_s, u"Warden Guard"_s, Json{{"category", "Troop"}, {"points", 110}, {"keywords", Json::array({"Infantry", 3})}}},
        Unit{u"se-captain"_s, u"Warden Captain"_s, Json{{"category", "Hero"}, {"points", "90"}}},
        Unit{u"se-hound"_s, u"Ash Hound"_s, Json{{"category", ""}, {"points", 12.5}}},
        Unit{u"se-lost"_s, u"Stray"_s, Json{{"category", "Beast"}}},
    };
    // One section per given category in the given order. The empty category is titled "Units". A
    // section with no units is still shown, and the Beast unit is left out.
    CatalogueUnitsByType view({u"Hero"_s, u"Troop"_s, QString(), u"Monster"_s}, units, terms);
    QStringList shown;
    for (ReferenceSectionCard *section : view.sections()) {
        QStringList rows;
        for (TapRow *row : section->findChildren<TapRow *>(u"catalogueUnitRow"_s))
            rows.append(labelTexts(*row).join(u"|"_s));
        shown.append(section->title() + u": "_s + rows.join(u"; "_s));
    }
    // A text or fractional points value gets no tag; keywords that are no texts show as written.
    EXPECT_EQ(shown, (QStringList{u"Hero: Warden Captain|›"_s, u"Troop: Warden Guard|110 pts|Infantry, 3|›"_s,
                                  u"Units: Ash Hound|›"_s, u"Monster: "_s}));
    // Taps the one row of the Troop section.
    view.sections()[1]->findChild<TapRow *>(u"catalogueUnitRow"_s)->tap();
    ASSERT_EQ(navigator.pushes.size(), 1u);
    EXPECT_EQ(navigator.pushes.front().first, routes::referenceUnit);
    // The push carries the tapped unit in the route argument.
    EXPECT_EQ(navigator.pushes.front().second.value<Unit>().id, u"se-guard"_s);

    // With no units there is a single "Units" section with the empty text, whatever categories are
    // given.
    CatalogueUnitsByType empty({u"Hero"_s}, {}, terms);
    ASSERT_EQ(empty.sections().size(), 1);
    EXPECT_EQ(empty.sections()[0]->title(), u"Units"_s);
    EXPECT_TRUE(labelTexts(*empty.sections()[0]).contains(u"No units found"_s));
}

// Collects the visible term dialogs among the top-level widgets, which is where
// GameTermDescription::show leaves its dialog.
QList<TermDescriptionDialog *> openDialogs()
{
    QList<TermDescriptionDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<TermDescriptionDialog *>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    return dialogs;
}

TEST(GameTermDescriptionTest, OnlyACatalogueReferenceDescribesTerms)
{
    ScopedServices services;
    TempDataDir data;
    installCatalogueSystem(data);
    // Without this factory, no catalogue system could describe a term.
    Services::add<CatalogueReferenceProviderFactory>(std::make_shared<CatalogueReferenceProviders>());
    QWidget window;
    window.show();
    struct Case
    {
        QString system;
        QString term;
        bool shown;
        QString title;
        QString text;
    };
    // A non-catalogue system describes nothing. The term is trimmed and trailing asterisks are
    // dropped before matching. "hold-fast" finds "Hold Fast", so case and the hyphen do not
    // matter. An unknown or empty term shows nothing.
    const QList<Case> cases{
        {u"wh40k-10e"_s, u"Fly"_s, false, {}, {}},
        {u"quorvane"_s, u" Fly** "_s, true, u"Fly"_s, u"6\n\nIgnores terrain."_s},
        {u"quorvane"_s, u"hold-fast"_s, true, u"Hold Fast"_s, u"Never moves back."_s},
        {u"quorvane"_s, u"Nothing Like It"_s, false, {}, {}},
        {u"quorvane"_s, QString(), false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.system + u"/"_s + c.term).toStdString());
        const bool shown = runTask(GameTermDescription::show(&window, c.term, EditionReferenceSource::forSystemId(c.system)));
        EXPECT_EQ(shown, c.shown);
        const QList<TermDescriptionDialog *> dialogs = openDialogs();
        // A shown term opens exactly one dialog.
        ASSERT_EQ(dialogs.size(), c.shown ? 1 : 0);
        if (!c.shown)
            continue;
        EXPECT_EQ(dialogs[0]->findChild<QLabel *>(u"termTitle"_s)->text(), c.title);
        EXPECT_EQ(dialogs[0]->findChild<MarkupText *>(u"termText"_s)->plainText(), c.text);
        // Deleting the dialog keeps it out of the count for the next case.
        delete dialogs[0];
    }
}

TEST(CatalogueFactionPageTest, AHighlightedUpgradeIsMarkedAndItsCardOpens)
{
    ScopedServices services;
    TempDataDir data;
    installCatalogueSystem(data);
    // Keeps preferences in memory so that none are read from disk or written to it.
    Services::add<PreferenceStore>(PreferenceStore::memory());
    Services::add<CatalogueReferenceProviderFactory>(std::make_shared<CatalogueReferenceProviders>());
    auto pick = std::make_shared<ReferenceGamePick>();
    Services::add<ReferenceGameSelection>(pick);
    // Picks the quorvane system for the reference pages.
    pick->restore(Json("quorvane"));
    struct Case
    {
        QString highlight;
        bool cardOpen;
        QString marked;
    };
    // With no highlight the upgrades card stays closed. A known upgrade opens the card and marks
    // its tile. An unknown name still opens the card but marks nothing.
    for (const Case &c : {Case{QString(), false, {}}, Case{u"Ash Fang"_s, true, u"Ash Fang"_s},
                          Case{u"Nothing Like It"_s, true, {}}}) {
        SCOPED_TRACE(c.highlight.toStdString());
        ReferenceFactionDetailScreen page(u"Wardens"_s, c.highlight, true);
        // The page loads asynchronously, so events are pumped until its frame stops loading.
        ASSERT_TRUE(pumpUntil([&] { return !page.frame()->isLoading(); }));
        auto *card = page.findChild<ReferenceSectionCard *>(u"upgradesCard"_s);
        ASSERT_NE(card, nullptr);
        QStringList tiles;
        for (CatalogueOptionTile *tile : card->findChildren<CatalogueOptionTile *>())
            tiles.append(tile->name());
        // Both upgrades show on this page, including the one belonging to a subfaction.
        EXPECT_EQ(tiles, (QStringList{u"Ward Sigil"_s, u"Ash Fang"_s})) << "upgrades of a subfaction stay on its page";
        EXPECT_EQ(card->isExpanded(), c.cardOpen);
        auto *marked = qobject_cast<CatalogueOptionTile *>(page.highlightedUpgrade());
        EXPECT_EQ(marked ? marked->name() : QString(), c.marked);
        if (marked) {
            EXPECT_TRUE(marked->isHighlighted());
        }
    }
}

TEST(GenericProfileListTest, IconsOnlyWhenEveryCellHasOneAndTermTipsWrapTextCellsAndChips)
{
    // A profile with three stats and a keyword list.
    auto profile = std::make_shared<Profile>();
    profile->name = u"Warden"_s;
    for (const char *name : {"M", "W", "Sv"})
        profile->characteristics.emplace_back(QString::fromLatin1(name), QString(), u"5"_s);
    profile->characteristics.emplace_back(u"Keywords"_s, QString(), u"Hero, Fly"_s);
    struct Case
    {
        const char *name;
        QStringList withIcons;
        bool iconGrid;
        QStringList tips;
    };
    // The grid uses icons only when every stat cell has one. In an icon grid only the two keyword
    // chips get a term tip, each with no value ("-"). In a text grid every stat cell is also
    // wrapped, with its value.
    const QList<Case> cases{
        {"every cell has an icon", {u"M"_s, u"W"_s, u"Sv"_s}, true, {u"Hero|-"_s, u"Fly|-"_s}},
        {"one cell without an icon", {u"M"_s, u"W"_s}, false,
         {u"M|5"_s, u"W|5"_s, u"Sv|5"_s, u"Hero|-"_s, u"Fly|-"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tips;
        GenericProfileList::Options options;
        options.onKeywordTap = [](const QString &) {};
        options.nameSuffix = [](const Profile &) { return u" (x2)"_s; };
        options.statIconFor = [&c](const QString &name) -> QWidget * {
            return c.withIcons.contains(name) ? new QLabel(u"icon-"_s + name) : nullptr;
        };
        // Records each wrapped term and its value, and puts the child inside a wrapper named
        // "termTip" so the test can find it.
        options.termTipFor = [&tips](const QString &term, const std::optional<QString> &value, QWidget *child) {
            tips.append(term + u"|"_s + value.value_or(u"-"_s));
            auto *wrapper = new QWidget;
            wrapper->setObjectName(u"termTip"_s);
            auto *layout = new QVBoxLayout(wrapper);
            layout->addWidget(child);
            return wrapper;
        };
        GenericProfileList list(ProfileList{profile}, options);
        auto *grid = list.findChild<ProfileCellGrid *>();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->hasIcons(), c.iconGrid);
        EXPECT_EQ(labelTexts(*grid).contains(u"icon-M"_s), c.iconGrid);
        EXPECT_EQ(labelTexts(*grid).contains(u"M"_s), !c.iconGrid) << "a text grid names its cells";
        EXPECT_EQ(tips, c.tips);
        // The name suffix is appended to the profile name.
        EXPECT_TRUE(labelTexts(list).contains(u"Warden (x2)"_s));
        // Each keyword chip sits directly inside a term tip wrapper.
        for (KeywordChip *chip : list.findChildren<KeywordChip *>())
            EXPECT_EQ(chip->parentWidget()->objectName(), u"termTip"_s);
    }
    // Icon grids take up to 16 columns, text grids 12.
    EXPECT_EQ(profileGridColumns(1000, 40, true), 16);
    // The same arguments, with only the icon flag changed, give 12 columns for a text grid.
    EXPECT_EQ(profileGridColumns(1000, 40, false), 12);
}

} // namespace
} // namespace kestrine::test
