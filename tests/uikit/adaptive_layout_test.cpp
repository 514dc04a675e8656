/*
 * Exercises the adaptive layout widgets: readable-width centring, a responsive card grid, a
 * side-column layout, two-column datasheets, right-click menus on tiles and the datasheet follower
 * of a split pane. The static helpers insetsFor and columnsFor are checked with worked widths
 * before the real widgets are resized and shown. settle() lets posted layout passes finish before
 * any geometry is read. The fixture gives every test a fresh in-memory preference store and a
 * loaded wide-layout preference. Tests that switch that preference off rely on the destructor to
 * switch it back on.
 */
#include "uikit/adaptive_layout.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "support/task_runner.h"
#include "uikit/datasheet_follow.h"
#include "uikit/layout_utils.h"
#include "uikit/split_pane_controller.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

namespace kestrine {

namespace {

class AdaptiveLayoutTest : public ::testing::Test
{
protected:
    // Registers the store first, then runs the wide-layout load to completion so the layouts start
    // from a known setting.
    AdaptiveLayoutTest()
    {
        Services::add(store);
        test::runTask(WideLayoutPreference::load());
    }
    // The preference is changed through static calls, so it outlives the fixture. Restoring it to
    // on keeps a test that turned it off from narrowing the next test.
    ~AdaptiveLayoutTest() override { test::runTask(WideLayoutPreference::set(true)); }

    // Declared before store, so it is constructed first and destroyed last.
    ScopedServices services;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::memory();
};

// Fixed heights make stacked offsets predictable: with the default 50, the third row of a grid
// starts at y = 100.
QLabel *card(int i, int height = 50)
{
    auto *label = new QLabel(QStringLiteral("Card %1").arg(i));
    label->setFixedHeight(height);
    return label;
}

// Lets the posted layout requests run, nested layouts included.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// The x position of each widget relative to the ancestor.
int xIn(const QWidget *widget, const QWidget *ancestor)
{
    return widget->mapTo(ancestor, QPoint(0, 0)).x();
}

} // namespace

// insetsFor centres the maximum width inside the available one and adds the base margins. (1000 −
// 760) / 2 = 120 per side, and adding 16 gives 136. At 700, below the maximum, only the base
// margins remain, and an infinite width yields no insets.
TEST_F(AdaptiveLayoutTest, ReadableWidthCentresWithinItsMaximum)
{
    EXPECT_EQ(ReadableWidth::insetsFor(1000, 760), QMarginsF(120, 0, 120, 0));
    EXPECT_EQ(ReadableWidth::insetsFor(700, 760, QMarginsF(16, 8, 16, 8)), QMarginsF(16, 8, 16, 8));
    EXPECT_EQ(ReadableWidth::insetsFor(1000, 760, QMarginsF(16, 8, 16, 8)),
              QMarginsF(136, 8, 136, 8));
    EXPECT_EQ(ReadableWidth::insetsFor(std::numeric_limits<double>::infinity(), 760), QMarginsF());

    auto *child = new QLabel(QStringLiteral("Text"));
    ReadableWidth readable(child, 760);
    readable.resize(1000, 300);
    readable.show();
    EXPECT_EQ(child->geometry(), QRect(120, 0, 760, 300));

    QMarginsF seen;
    // With a handler installed, the widget reports its insets instead of applying them. (1200 −
    // 760) / 2 = 220, plus the base 8, gives 228, and the child spans the full width.
    readable.setInsetsHandler([&](const QMarginsF &insets) { seen = insets; }, QMarginsF(8, 0, 8, 0));
    readable.resize(1200, 300);
    EXPECT_EQ(seen, QMarginsF(228, 0, 228, 0));
    EXPECT_EQ(child->geometry(), QRect(0, 0, 1200, 300)) << "the child pads itself";

    test::runTask(WideLayoutPreference::set(false));
    EXPECT_EQ(ReadableWidth::insetsFor(1000, 760), QMarginsF());
}

// columnsFor counts how many minimum-width tiles fit, capped by maxColumns and never fewer than
// one. 1000 / 380 gives 2, and 1200 / 380 gives 3 unless the cap is 2. A width of 300 cannot hold
// one tile yet still gives 1, as do infinite and NaN widths.
TEST_F(AdaptiveLayoutTest, ResponsiveGridDealsCardsIntoColumns)
{
    struct Case
    {
        double width, minTile;
        int maxColumns, expected;
    };
    const Case cases[] = {{1000, 380, 6, 2}, {1200, 380, 3, 3}, {1200, 380, 2, 2},
                          {300, 380, 6, 1}, {std::numeric_limits<double>::infinity(), 380, 6, 1},
                          {std::nan(""), 380, 6, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(ResponsiveGrid::columnsFor(c.width, c.minTile, c.maxColumns), c.expected)
            << c.width;
    EXPECT_EQ(ResponsiveGrid::columnsFor(780, 380, 6, 20), 2) << "(780 + 20) / (380 + 20)";

    QList<QWidget *> cards;
    for (int i = 0; i < 5; ++i)
        cards << card(i + 1);
    // Five cards in two 500-wide columns are dealt left, then right. Cards 1, 3 and 5 sit at x =
    // 0, cards 2 and 4 at x = 500, and card 5 starts a third row at y = 100. Three 50-high rows
    // give heightForWidth 150.
    ResponsiveGrid grid(cards, 380);
    grid.resize(1000, 400);
    grid.show();
    EXPECT_EQ(grid.columns(), 2);
    for (int i : {0, 2, 4})
        EXPECT_EQ(cards[i]->x(), 0) << "card " << i + 1;
    for (int i : {1, 3})
        EXPECT_EQ(cards[i]->x(), 500) << "card " << i + 1;
    EXPECT_EQ(cards[4]->y(), 100);
    EXPECT_EQ(cards[0]->width(), 500);
    EXPECT_EQ(grid.heightForWidth(1000), 150);

    // With the wide layout off, even 1200 gets one column, so card 2 drops below card 1 at full
    // width.
    test::runTask(WideLayoutPreference::set(false));
    grid.resize(1200, 400);
    EXPECT_EQ(grid.columns(), 1);
    EXPECT_EQ(cards[1]->geometry(), QRect(0, 50, 1200, 50));
}

// A wide layout centres the side and content as one block. 380 + 760 = 1140, and (1500 − 1140) / 2
// = 180 is the margin, which puts the side at x = 180 and the content right after it at 560. At
// 1000 the margin clamps to 0 and the content starts at 380. At 800 the layout stacks: top
// padding, side, gap, then content.
TEST_F(AdaptiveLayoutTest, SideColumnLayoutCentresBothColumnsOnWideWindows)
{
    auto *side = card(0, 200);
    auto *content = card(1);
    SideColumnLayout layout({.side = side,
                             .children = {content},
                             .sideWidth = 380,
                             .contentWidth = 760,
                             .topPadding = 20,
                             .gap = 28,
                             .bottomPadding = 40});
    layout.resize(1500, 700);
    layout.show();
    settle();
    ASSERT_TRUE(layout.isWide());
    EXPECT_DOUBLE_EQ(layout.margin(), 180);
    EXPECT_EQ(xIn(side, &layout), 180);
    EXPECT_EQ(side->width(), 380);
    EXPECT_EQ(xIn(content, &layout), 560);
    EXPECT_EQ(content->width(), 760);
    EXPECT_EQ(side->mapTo(&layout, QPoint()).y(), 20);

    layout.resize(1000, 700);
    settle();
    EXPECT_DOUBLE_EQ(layout.margin(), 0);
    EXPECT_EQ(xIn(content, &layout), 380);

    layout.resize(800, 700);
    settle();
    ASSERT_FALSE(layout.isWide());
    EXPECT_EQ(side->mapTo(&layout, QPoint()).y(), 20);
    EXPECT_EQ(content->mapTo(&layout, QPoint()).y(), 20 + 200 + 28) << "side, gap, content";
}

// At 1600 the columns share 1280 − 32 = 1248 pixels at roughly five to four. (1600 − 1280) / 2 =
// 160, plus the 16 padding, puts the left column at x = 176.
TEST_F(AdaptiveLayoutTest, DatasheetColumnsSplitFivetoFourWithinTheReadableWidth)
{
    auto *left = card(0);
    auto *right = card(1);
    DatasheetColumns columns({left}, {right}, QMarginsF(16, 16, 16, 16), 16);
    columns.resize(870, 600);
    columns.show();
    settle();
    EXPECT_FALSE(columns.isTwoColumns()) << "below 900 the window is not wide";

    columns.resize(1600, 600);
    settle();
    ASSERT_TRUE(columns.isTwoColumns());
    EXPECT_EQ(xIn(left, &columns), 176);
    const int total = xIn(right, &columns) + right->width() - xIn(left, &columns);
    EXPECT_EQ(total, 1280 - 32);
    EXPECT_NEAR(left->width() / double(right->width()), 5.0 / 4.0, 0.02);

    // With an empty right list there is nothing to split, so the layout stays single-column even
    // when wide.
    DatasheetColumns onlyLeft({card(2)}, {}, {}, 0);
    onlyLeft.resize(1600, 600);
    onlyLeft.show();
    EXPECT_FALSE(onlyLeft.isTwoColumns());
}

// A right click on the tile, landing on its label rather than a button, should open the menu of
// the descendant button that has one. The button without a menu is passed over.
TEST(SecondaryTapMenu, ARightClickOpensTheItemsOwnMenu)
{
    QWidget tile;
    auto *layout = new QVBoxLayout(&tile);
    layout->addWidget(new QLabel(QStringLiteral("My list"), &tile));
    auto *inner = new QWidget(&tile);
    auto *innerLayout = new QVBoxLayout(inner);
    auto *plain = new QToolButton(inner);
    innerLayout->addWidget(plain);
    auto *menuButton = new QToolButton(inner);
    QMenu menu;
    menu.addAction(QStringLiteral("Rename"));
    menuButton->setMenu(&menu);
    innerLayout->addWidget(menuButton);
    layout->addWidget(inner);
    SecondaryTapMenu::install(&tile);
    tile.show();

    bool opened = false;
    // Closes the menu from the event loop once it starts to show, so sending the event returns
    // without anyone dismissing it.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] {
        opened = true;
        QTimer::singleShot(0, &menu, [&] { menu.close(); });
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), tile.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&tile, &event);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(event.isAccepted());

    QWidget bare;
    new QLabel(QStringLiteral("No menu"), &bare);
    // openMenuIn reports false when no descendant carries a menu.
    EXPECT_FALSE(SecondaryTapMenu::openMenuIn(&bare));
}

namespace {

// Stands in for the reference pages. For whatever tab it is asked about, it claims two routes,
// each building a bare label and marked to replace.
struct FakeReference final : ReferencePaneEntries
{
    PaneClaims referencePaneClaims(const QString &tab) const override
    {
        PaneClaims claims;
        for (const char *route : {"/reference-unit", "/reference-faction"})
            claims.insert(QString::fromLatin1(route),
                          {tab, [](const QVariant &) { return entry(); }, true});
        return claims;
    }
    PaneEntryPtr referencePaneEntry(const QString &, const QVariant &) const override
    {
        return entry();
    }
    static PaneEntryPtr entry()
    {
        return std::make_shared<PaneEntry>([](QWidget *parent) { return new QLabel(parent); });
    }
};

} // namespace

TEST_F(AdaptiveLayoutTest, DatasheetFollowForgetsTheUnitWhenItsPagesClose)
{
    EXPECT_TRUE(datasheetPaneClaims().isEmpty()) << "no reference pages registered";
    Services::add<ReferencePaneEntries>(std::make_shared<FakeReference>());
    // The datasheet claims take the fake's routes, but retab them to "datasheet" and clear
    // replace, even though the fake set it.
    const PaneClaims claims = datasheetPaneClaims();
    ASSERT_EQ(claims.size(), 2);
    EXPECT_EQ(claims.value(QStringLiteral("/reference-unit")).tab, QStringLiteral("datasheet"));
    EXPECT_FALSE(claims.value(QStringLiteral("/reference-unit")).replace) << "entries stack";
    const PaneTab tab = datasheetPaneTab(true);
    EXPECT_EQ(tab.label, QStringLiteral("Datasheet"));
    EXPECT_TRUE(tab.keepAlive);

    SplitPaneController split(QStringLiteral("unit"), QStringLiteral("edit_roster"));
    split.attach(nullptr, true, {QStringLiteral("unit"), QStringLiteral("datasheet")}, true);
    // The follower also watches the unit tab, so popping only the datasheet tab leaves its
    // selection in place.
    DatasheetFollow follow(&split, {QStringLiteral("unit")});
    // Passing false shows the selection without bringing the datasheet tab forward.
    follow.show(QVariant(), QStringLiteral("sel-1"), false);
    EXPECT_EQ(follow.shown().value(), QStringLiteral("sel-1"));
    EXPECT_TRUE(follow.isOpen());
    EXPECT_FALSE(follow.inView()) << "not brought to the front";

    split.open(QStringLiteral("unit"), FakeReference::entry(), false, false);
    split.pop(QStringLiteral("datasheet"));
    EXPECT_EQ(follow.shown().value(), QStringLiteral("sel-1")) << "the unit tab still has it";
    split.pop(QStringLiteral("unit"));
    EXPECT_EQ(follow.shown().value(), std::nullopt);

    follow.show(QVariant(), QStringLiteral("sel-2"));
    EXPECT_TRUE(follow.inView());
    // After re-attaching with false flags, markShown leaves the shown selection unchanged and the
    // follower reports itself closed.
    split.attach(nullptr, false, {QStringLiteral("datasheet")}, false);
    follow.markShown(QStringLiteral("sel-3"));
    EXPECT_EQ(follow.shown().value(), QStringLiteral("sel-2")) << "not while inactive";
    EXPECT_FALSE(follow.isOpen());
}

} // namespace kestrine
