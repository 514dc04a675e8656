/*
 * Checks how reference routes become pane entries and how the subfaction host presenter builds its
 * tiles, rules section and page links. referencePaneEntry is driven with good and malformed
 * argument shapes to see when it yields a prompt instead of a routed page. ReferencePageTable's
 * page keys are checked for text form and for independence from argument order. SubfactionHostTest
 * builds army lists by hand from Selection and Force objects for the quorvane profile and runs the
 * presenter on them directly, with no shell window, holding a ScopedServices member for each test.
 */
#include "reference_fixture.h"

#include "reference/ui/reference_pane.h"
#include "reference/ui/reference_search_scope.h"
#include "reference/ui/subfaction_host_views.h"
#include "shell/route_names.h"
#include "uikit/datasheet_follow.h"
#include "uikit/split_pane.h"

#include "gamedata/army_list.h"
#include "gamedata/profile.h"
#include "gamedata/selection.h"

#include <QLabel>
#include <QVariantMap>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using ReferencePaneTest = ReferenceFixture;

TEST_F(ReferencePaneTest, ArgumentsWithoutAPageGiveThePrompt)
{
    struct Case
    {
        QString route;
        QVariant arguments;
    };
    // Each case lacks a usable page. They cover no arguments, a map without factionName, a
    // factionName of the wrong type, a detachment map without detachmentName, and a route outside
    // the table given a bare string.
    for (const Case &c : {Case{routes::referenceFaction, QString()},
                          Case{routes::referenceFaction, QVariantMap{{u"highlightUpgradeName"_s, u"x"_s}}},
                          Case{routes::referenceFaction, QVariantMap{{u"factionName"_s, 3}}},
                          Case{routes::referenceDetachment, QVariantMap{{u"factionName"_s, u"Orks"_s}}},
                          Case{u"/elsewhere"_s, u"Orks"_s}}) {
        SCOPED_TRACE(c.route.toStdString());
        PaneEntryPtr entry = referencePaneEntry(c.route, c.arguments);
        ASSERT_NE(entry, nullptr);
        // A prompt entry carries no route, which is what separates these cases from real pages.
        EXPECT_FALSE(entry->route().has_value());
        // The builder is given no parent, so the unique_ptr owns the widget and deletes it at the
        // end of each pass.
        std::unique_ptr<QWidget> view(entry->builder()(nullptr));
        EXPECT_NE(dynamic_cast<PanePrompt *>(view.get()), nullptr);
    }
    // A page is embedded and keyed by its arguments; only a pane with a link hosts its searches.
    PaneEntryPtr faction = referencePaneEntry(routes::referenceFaction, u"Orks"_s);
    EXPECT_EQ(faction->route(), routes::referenceFaction);
    std::unique_ptr<QWidget> view(faction->builder()(nullptr));
    // A bare string argument is keyed as the route, a colon, then the string itself.
    EXPECT_EQ(view->property("pageKey").toString(), u"/reference-faction:Orks"_s);
    EXPECT_EQ(ReferenceSearchScope::maybeOf(view.get()), nullptr);
    PaneEntryPtr linked = referencePaneEntry(routes::referenceFaction, u"Orks"_s, std::make_shared<ReferenceSearchLink>());
    // Only this entry, given a ReferenceSearchLink, yields a view with a search scope.
    std::unique_ptr<QWidget> linkedView(linked->builder()(nullptr));
    ReferenceSearchScope *scope = ReferenceSearchScope::maybeOf(linkedView.get());
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->isHost());
}

TEST_F(ReferencePaneTest, PageKeysIgnoreTheOrderOfTheArguments)
{
    QVariantMap one;
    one.insert(u"detachmentName"_s, u"Gladius"_s);
    one.insert(u"factionName"_s, u"Space Marines"_s);
    QVariantMap two;
    two.insert(u"factionName"_s, u"Space Marines"_s);
    two.insert(u"detachmentName"_s, u"Gladius"_s);
    // Map arguments become key=value pairs joined by & in key order. Here detachmentName sorts
    // before factionName, so one and two give the same key despite their insertion order.
    EXPECT_EQ(ReferencePageTable::pageKey(routes::referenceDetachment, one),
              u"/reference-detachment:detachmentName=Gladius&factionName=Space Marines"_s);
    EXPECT_EQ(ReferencePageTable::pageKey(routes::referenceDetachment, one),
              ReferencePageTable::pageKey(routes::referenceDetachment, two));
    // A unit argument is keyed by its id alone, here u7, not by its name.
    EXPECT_EQ(ReferencePageTable::pageKey(routes::referenceUnit, QVariant::fromValue(unit(u"u7"_s, u"Captain"_s))),
              u"/reference-unit:u7"_s);
    // An empty QVariant is described as the text null.
    EXPECT_EQ(ReferencePageTable::describe(QVariant()), u"null"_s);
}

TEST_F(ReferencePaneTest, TheEditorsDatasheetPaneClaimsTheSevenRoutes)
{
    const PaneClaims claims = datasheetPaneClaims();
    // The count pins the claims to exactly seven. The loop then requires every table route among
    // them, each opening in the datasheet tab with replace unset.
    EXPECT_EQ(claims.size(), 7);
    for (const QString &route : ReferencePageTable::routes()) {
        SCOPED_TRACE(route.toStdString());
        ASSERT_TRUE(claims.contains(route));
        EXPECT_EQ(claims.value(route).tab, kDatasheetTab);
        EXPECT_FALSE(claims.value(route).replace);
    }
}

class SubfactionHostTest : public ::testing::Test
{
protected:
    // The node's id and entry id are the name with -id and -entry appended. withProfile adds one
    // profile named after the node plus " Rule", with a Description characteristic whose text has
    // bold markup.
    static SelectionPtr selection(const QString &name, QList<SelectionPtr> children = {}, bool withProfile = false)
    {
        auto node = std::make_shared<Selection>(name + u"-id"_s, name, name + u"-entry"_s, 1);
        if (!children.isEmpty())
            node->selections = SelectionList(children.begin(), children.end());
        if (withProfile) {
            auto profile = std::make_shared<Profile>();
            profile->name = name + u" Rule"_s;
            profile->characteristics.emplace_back(u"Description"_s, QString(), u"Does **things**."_s);
            node->profiles = ProfileList{profile};
        }
        return node;
    }

    // Wraps the top-level selections in one force whose catalogue name also becomes the list's
    // catalogue, Free Cities unless given.
    static ArmyListPtr list(const QString &systemId, QList<SelectionPtr> top, const QString &catalogue = u"Free Cities"_s)
    {
        auto force = std::make_shared<Force>();
        force->catalogueName = catalogue;
        force->selections = SelectionList(top.begin(), top.end());
        ArmyList::Fields fields;
        fields.gameSystemId = systemId;
        fields.catalogue = catalogue;
        fields.forces = {force};
        return std::make_shared<ArmyList>(std::move(fields));
    }

    ScopedServices services;
    // Resolved from the system id quorvane. The tests assert it is not the 40k profile and has a
    // host name before relying on it.
    GameProfile profile = GameProfiles::forSystemId(u"quorvane"_s);
};

TEST_F(SubfactionHostTest, TilesNameTheFactionAndTheChosenSubfactions)
{
    // Both checks must hold, or the host built below would not be found under this profile.
    ASSERT_FALSE(profile.isWh40k());
    ASSERT_FALSE(profile.subfactionHostName.isEmpty());
    SubfactionHostPresenter presenter;
    struct Case
    {
        QList<SelectionPtr> children;
        QString line;
        QString route;
        QString detachment;
    };
    // The empty host shows None chosen and links to the faction page with no detachment. With two
    // children their names are joined by a middle dot, and the first child, Iron Pact, becomes the
    // detachmentName.
    const QList<Case> cases{
        {{}, u"None chosen"_s, routes::referenceFaction, {}},
        {{selection(u"Iron Pact"_s), selection(u"Sky Host"_s)}, u"Iron Pact · Sky Host"_s, routes::referenceDetachment,
         u"Iron Pact"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        SelectionPtr host = selection(profile.subfactionHostName, c.children);
        ArmyListPtr army = list(profile.id, {host});
        int opened = 0;
        std::unique_ptr<QWidget> tiles(presenter.build(army, host, profile, [&] { ++opened; }, nullptr));
        QList<TapRow *> rows = tiles->findChildren<TapRow *>();
        // Two tiles come back, and the test reads only the second one's labels.
        ASSERT_EQ(rows.size(), 2);
        QStringList texts;
        for (QLabel *label : rows[1]->findChildren<QLabel *>())
            texts.append(label->text());
        EXPECT_TRUE(texts.contains(c.line));
        // Tapping the second tile must call the open callback exactly once.
        rows[1]->tap();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(presenter.partFor(*host, profile), SubfactionHostPart::subfaction);
        const auto page = SubfactionHostPresenter::referencePage(*army, *host, profile);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->first, c.route);
        EXPECT_EQ(page->second.toMap().value(u"detachmentName"_s).toString(), c.detachment);
        // factionName comes from the force's catalogue, Free Cities by list()'s default.
        EXPECT_EQ(page->second.toMap().value(u"factionName"_s).toString(), u"Free Cities"_s);
    }
    // A 40k roster never has a host.
    SelectionPtr named = selection(profile.subfactionHostName);
    // Even a node bearing the host's name is turned down under the 40k profile, and hostOf finds
    // nothing in a wh40k-10e list.
    EXPECT_FALSE(SubfactionHostTiles::appliesTo(*named, GameProfiles::wh40k10e()));
    EXPECT_EQ(SubfactionHostPresenter::hostOf(*list(u"wh40k-10e"_s, {named})), nullptr);
}

TEST_F(SubfactionHostTest, TheRulesSectionShowsOnlyPartsWithProfiles)
{
    // A host with no children yields a null section rather than an empty widget.
    EXPECT_EQ(SubfactionHostPresenter::rulesSection(*list(profile.id, {selection(profile.subfactionHostName)})), nullptr);
    // Only Iron Pact is built with a profile, so one card titled with the subfaction term, a colon
    // and the child's name is expected.
    SelectionPtr host = selection(profile.subfactionHostName, {selection(u"Iron Pact"_s, {}, true)});
    std::unique_ptr<QWidget> section(SubfactionHostPresenter::rulesSection(*list(profile.id, {host})));
    ASSERT_NE(section, nullptr);
    QStringList titles;
    for (CollapsibleCard *card : section->findChildren<CollapsibleCard *>(u"subfactionRules"_s))
        titles.append(card->title());
    EXPECT_EQ(titles, QStringList{profile.subfactionTerm + u": Iron Pact"_s});
    // The first force's host wins.
    SelectionPtr first = selection(profile.subfactionHostName);
    ArmyListPtr two = list(profile.id, {first});
    auto second = std::make_shared<Force>();
    // The second force holds its own host with the same name. The check compares pointers, so the
    // two hosts are told apart.
    second->selections = SelectionList{selection(profile.subfactionHostName)};
    two->appendForce(second);
    EXPECT_EQ(SubfactionHostPresenter::hostOf(*two), first);
}

} // namespace
} // namespace kestrine::test
