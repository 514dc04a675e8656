/*
 * Tests the calculator's results section in two ways. First, table-driven checks of its static
 * layout rules: which header buttons fit, how wide a header button is, and whether value badges
 * fit beside the values. Then live sections built from SectionInputs, which are resized, waited on
 * until layout settles, looked up by object name and saved as screenshots. SectionInputs records
 * the callbacks the section fires, so a triggered menu action or a finished long-press drag is
 * checked through its calls and moves lists.
 */
#include "calculator/ui/mathhammer_results_section.h"

#include "support/screenshot.h"
#include "long_press_drag.h"
#include "wait_until.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

using test::waitUntil;

// Builds a target with fixed stats and the given order id; a custom target also gets isCustom and
// customIndex 0, so the third test target differs from the two standard ones.
Json target(const char *name, const char *orderId, bool custom = false)
{
    Json t = {{"name", name}, {"number", 5}, {"toughness", 4}, {"wounds", 2}, {"save", 3}, {"_orderId", orderId}};
    if (custom) {
        t["isCustom"] = true;
        t["customIndex"] = 0;
    }
    return t;
}

// Three targets, a weapon and every header action; the calls made are recorded.
struct SectionInputs
{
    // The reset, unhide and reorder callbacks capture this, so every section built from these
    // inputs records into this object's lists, and the object must outlive those sections.
    SectionInputs()
    {
        inputs.targets = {target("Troops", "std_troops"), target("Elite Infantry With A Long Name", "std_elite"),
                          target("Walker", "custom_1", true)};
        inputs.hasWeapons = true;
        inputs.breakdownsFor = [](const Json &) {
            WeaponBreakdown row;
            row.name = u"Bolt rifle"_s;
            row.damage = 3.25;
            row.modelsKilled = 1.5;
            return std::vector<WeaponBreakdown>{row};
        };
        // For example, 1.5 models killed gives 0.15 points killed per point.
        inputs.pointsKilledPerPoint = [](double kills, const Json &) -> std::optional<double> { return kills / 10; };
        inputs.canAddTarget = true;
        inputs.onAddCustomTarget = [] {};
        inputs.onAddUnitTarget = [] {};
        inputs.onResetTargets = [this] { calls.append(u"reset"_s); };
        inputs.hasHiddenTargets = true;
        inputs.onUnhideAll = [this] { calls.append(u"unhide"_s); };
        inputs.onHideTarget = [](const Json &) {};
        inputs.onSimulate = [](const Json &) {};
        inputs.onReorder = [this](int from, int to) { moves.emplace_back(from, to); };
    }

    // Gives every target the same pinned result; without one the section builds no badges, as the
    // end of the badge test checks.
    void pin()
    {
        inputs.pinnedResultFor = [](const Json &) {
            return std::optional<MathhammerPinnedResult>(MathhammerPinnedResult{2.0, 2.5, 0.1});
        };
    }

    MathhammerResultsInputs inputs;
    QStringList calls;
    std::vector<std::pair<int, int>> moves;
};

// Lets the pending layouts run before the picture is taken.
void shoot(QWidget &widget, const QString &name)
{
    // Five rounds of events let queued layout requests run before the height is read.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QSize size = widget.size();
    // Grows the widget to the height its width needs (heightForWidth when it has one, else the
    // size hint) so the screenshot holds all content, then the old size is restored so the test
    // goes on at its own width.
    widget.resize(size.width(), widget.hasHeightForWidth() ? widget.heightForWidth(size.width()) : widget.sizeHint().height());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    test::saveScreenshot(widget, name);
    widget.resize(size);
}

// Checks only the child's own hidden flag, not its ancestors'; returns null both when the name is
// missing and when the child is hidden.
QWidget *visibleChild(QWidget &root, const QString &name)
{
    QWidget *child = root.findChild<QWidget *>(name);
    return child && !child->isHidden() ? child : nullptr;
}

TEST(MathhammerResultsHeaderTest, SecondaryButtonsMoveToTheMenuByWidth)
{
    struct Case
    {
        const char *what;
        int available;
        std::vector<int> primary;
        std::optional<int> reset, unhide;
        MathhammerHeaderFit fit;
    };
    // Primary 100 + 64, Reset 70, Unhide 80: all four need 314 + 3 gaps of 8 = 338.
    const Case cases[] = {
        {"everything fits exactly", 338, {100, 64}, 70, 80, {true, true, false, false}},
        {"reset and the menu button fit", 337, {100, 64}, 70, 80, {true, false, false, true}},
        {"reset plus the menu button fit exactly", 306, {100, 64}, 70, 80, {true, false, false, true}},
        {"not even reset fits", 305, {100, 64}, 70, 80, {false, false, true, true}},
        {"reset alone needs no menu button", 250, {100, 64}, 70, std::nullopt, {true, false, false, false}},
        {"reset alone does not fit", 249, {100, 64}, 70, std::nullopt, {false, false, true, false}},
        {"unhide alone does not fit", 259, {100, 64}, std::nullopt, 80, {false, false, false, true}},
        {"no primary buttons count nothing", 158, {}, 70, 80, {true, true, false, false}},
        {"nothing to place", 0, {100}, std::nullopt, std::nullopt, {false, false, false, false}},
    };
    // Gaps come only between buttons that are present: reset alone needs 164 + 70 + 2×8 = 250, and
    // unhide alone needs 164 + 80 + 16 = 260, so 259 fails. With no primary buttons, 70 + 80 + 8 =
    // 158 fits both. The 306 row implies a 48-wide menu button: 164 + 70 + 48 + 3×8 = 306.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MathhammerHeaderFit fit = MathhammerResultsSection::fitSecondary(c.available, c.primary, c.reset, c.unhide);
        EXPECT_EQ(fit.resetButton, c.fit.resetButton);
        EXPECT_EQ(fit.unhideButton, c.fit.unhideButton);
        EXPECT_EQ(fit.resetInMenu, c.fit.resetInMenu);
        EXPECT_EQ(fit.unhideInMenu, c.fit.unhideInMenu);
    }
    // 64 is a floor, both for an empty icon-only label and for a one-letter label, and an icon
    // adds 24 to the same text's width.
    EXPECT_EQ(MathhammerResultsSection::headerButtonWidth(QString(), true), 64) << "the icon-only button";
    EXPECT_EQ(MathhammerResultsSection::headerButtonWidth(u"X"_s, false), 64) << "at least 64";
    EXPECT_EQ(MathhammerResultsSection::headerButtonWidth(u"Add Unit"_s, true),
              MathhammerResultsSection::headerButtonWidth(u"Add Unit"_s, false) + 24);
}

TEST(MathhammerResultsHeaderTest, ANarrowHeaderOffersTheMovedActionsInTargetOptions)
{
    SectionInputs setup;
    MathhammerResultsSection section(setup.inputs);
    section.resize(600, 100);
    section.show();
    // At 600 wide both secondary buttons show and no options menu exists.
    ASSERT_TRUE(waitUntil([&] { return visibleChild(section, u"resetTargets"_s) && visibleChild(section, u"unhideTargets"_s); }));
    EXPECT_FALSE(visibleChild(section, u"targetOptions"_s));
    shoot(section, u"results_header_fits"_s);

    section.resize(150, 100); // held at the cards' minimum width
    // Narrowed, the options button appears and Unhide leaves the header.
    ASSERT_TRUE(waitUntil([&] { return visibleChild(section, u"targetOptions"_s) != nullptr; }));
    EXPECT_FALSE(visibleChild(section, u"unhideTargets"_s));
    auto *options = static_cast<QToolButton *>(visibleChild(section, u"targetOptions"_s));
    // The menu holds both actions with their data ids; whether Reset's item is visible is the
    // opposite of whether its header button is, checked below.
    const QList<QAction *> items = options->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text() + u"="_s + items[0]->data().toString(), u"Reset=reset");
    EXPECT_EQ(items[1]->text() + u"="_s + items[1]->data().toString(), u"Unhide targets=unhide");
    EXPECT_TRUE(items[1]->isVisible());
    EXPECT_NE(items[0]->isVisible(), visibleChild(section, u"resetTargets"_s) != nullptr)
        << "Reset is a button or a menu item, never both";
    shoot(section, u"results_header_menu"_s);
    // Triggering the actions fires onUnhideAll and then onResetTargets, recorded in that order.
    items[1]->trigger();
    items[0]->trigger();
    EXPECT_EQ(setup.calls, (QStringList{u"unhide"_s, u"reset"_s}));

    // Only sections built after this change see it; with adding disallowed, neither add button is
    // created at all, not merely hidden.
    setup.inputs.canAddTarget = false;
    MathhammerResultsSection full(setup.inputs);
    EXPECT_FALSE(full.findChild<QWidget *>(u"addCustomTarget"_s));
    EXPECT_FALSE(full.findChild<QWidget *>(u"addUnitTarget"_s));
}

TEST(MathhammerResultsBadgesTest, BadgesGoBesideTheValuesOnlyWhenTheyFit)
{
    struct Case
    {
        const char *what;
        int available, left;
        std::vector<MathhammerValueLineWidth> right;
        bool beside;
    };
    // Beside needs min(left, W - stacked) + the widest value with its badge and a 6 gap.
    const Case cases[] = {
        {"room to spare", 300, 100, {{80, 40}, {70, 40}}, true},
        {"exactly fits", 226, 100, {{80, 40}}, true},
        {"one unit short", 225, 100, {{80, 40}}, false},
        {"a wide left column", 200, 400, {{80, 40}}, false},
        {"a line without a badge adds no gap", 181, 100, {{80, 0}, {75, 0}}, true},
    };
    // Exactly fits: 100 + 80 + 6 + 40 = 226, so 225 fails. Lines without badges need no gap: 100 +
    // 80 = 180 fits in 181.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MathhammerResultsSection::badgesFitBeside(c.available, c.left, c.right), c.beside);
    }

    SectionInputs setup;
    setup.pin();
    MathhammerResultsSection section(setup.inputs);
    section.resize(900, 100);
    section.show();
    // Looks the titles up afresh on each call instead of keeping one list.
    const auto titles = [&] { return section.findChildren<QWidget *>(u"cardTitle"_s); };
    ASSERT_EQ(titles().size(), 3);
    // badgesBeside is only set once layout has run, hence the wait; the badge box then runs left
    // to right.
    ASSERT_TRUE(waitUntil([&] { return titles()[0]->property("badgesBeside").toBool(); }));
    const auto *box = titles()[0]->findChild<QBoxLayout *>(u"badgeBox"_s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->direction(), QBoxLayout::LeftToRight);
    shoot(section, u"results_cards_badges_beside"_s);

    // At 360 wide the second card's badges move under the values and its box runs top to bottom.
    section.resize(360, 100);
    ASSERT_TRUE(waitUntil([&] { return !titles()[1]->property("badgesBeside").toBool(); }));
    EXPECT_EQ(titles()[1]->findChild<QBoxLayout *>(u"badgeBox"_s)->direction(), QBoxLayout::TopToBottom);
    shoot(section, u"results_cards_badges_under"_s);

    // An empty pinnedResultFor leaves the section with no badge box anywhere.
    setup.inputs.pinnedResultFor = {};
    MathhammerResultsSection unpinned(setup.inputs);
    EXPECT_FALSE(unpinned.findChild<QBoxLayout *>(u"badgeBox"_s)) << "no pinned result, no badges";
}

TEST(MathhammerResultsReorderTest, ALongPressDragsACardOrARowToItsNewPlace)
{
    // Runs the same drags over the card layout and, with wide set, over the table.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "table" : "cards");
        SectionInputs setup;
        setup.inputs.wide = wide;
        const QString name = wide ? u"targetRow"_s : u"targetCard"_s;
        // Each drag on a fresh section, as the screen rebuilds it after every move.
        const auto drag = [&](int from, bool belowLast) {
            MathhammerResultsSection section(setup.inputs);
            section.resize(wide ? 1000 : 560, 900);
            section.show();
            const QList<QWidget *> items = section.findChildren<QWidget *>(name);
            ASSERT_EQ(items.size(), 3);
            // Geometry means nothing until the items are laid out one below another, so the drop
            // point is computed only after that.
            ASSERT_TRUE(waitUntil([&] { return items[2]->geometry().top() > items[0]->geometry().bottom(); }));
            // 4 px below the centre of the last item targets the end, and 2 px below the top of
            // the first targets the start. Geometry is in the shared parent's coordinates, which
            // is why the drag is given that parent.
            const QPoint dropAt = belowLast ? items[2]->geometry().center() + QPoint(0, 4)
                                            : QPoint(items[0]->geometry().center().x(), items[0]->geometry().top() + 2);
            const std::size_t before = setup.moves.size();
            test::longPressDrag(*items[from], *items[0]->parentWidget(), dropAt);
            // Each drag must add exactly one onReorder call.
            ASSERT_TRUE(waitUntil([&] { return setup.moves.size() == before + 1; }));
        };
        // Moving the first of three items to the end reports (0, 3) rather than (0, 2); moving the
        // last to the top reports (2, 0).
        drag(0, true);
        drag(2, false);
        ASSERT_EQ(setup.moves.size(), 2u);
        EXPECT_EQ(setup.moves[0], std::make_pair(0, 3)) << "the new index counts the item in its old place";
        EXPECT_EQ(setup.moves[1], std::make_pair(2, 0));
    }
}

} // namespace
} // namespace kestrine
