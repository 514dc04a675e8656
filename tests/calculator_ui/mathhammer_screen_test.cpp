/*
 * Tests the calculator screen end to end on a real Intercessor Squad opened from the list builder,
 * then unit-tests the delta badge, stepper, range and breakdown text helpers. The fixture
 * registers preferences and in-memory secure storage, turns the wide layout on, opens the
 * calculator through a recording navigator and keeps the pushed arguments. open builds a screen
 * from those arguments and waits until the model is loaded and a results section shows. Each
 * change rebuilds the results section, so tests hold a QPointer to the old one and wait for its
 * deletion before reading new values. Persistence is checked by destroying a screen and opening
 * another from the same arguments.
 */
#include "calculator/mathhammer_pin.h"
#include "calculator/mathhammer_unit_sources.h"
#include "calculator/ui/mathhammer_delta_badge.h"
#include "calculator/ui/mathhammer_modifiers_panel.h"
#include "calculator/ui/mathhammer_results_section.h"
#include "calculator/ui/mathhammer_screen.h"
#include "calculator/ui/mathhammer_weapon_breakdown.h"
#include "calculator/ui/monte_carlo_view.h"

#include "long_press_drag.h"
#include "push_recording_navigator.h"
#include "wait_until.h"
#include "space_marines_fixture.h"

#include "foundation/app_snackbar.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "support/memory_secure_store.h"
#include "support/screenshot.h"
#include "uikit/app_colors.h"
#include "uikit/layout_utils.h"
#include "uikit/qv_accent.h"
#include "uikit/split_pane_controller.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::processEvents;
using test::runTask;
using test::waitUntil;

// Keeps each message bar it is asked to present, so a test can install it through
// ScopedMessageBarPresenter and inspect what a view reported.
class RecordingBars final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { bars.push_back(bar); }
    std::vector<MessageBar> bars;
};

// The first widget of the name that is not on its way out (replaced views are hidden first).
bool isShown(const QWidget &root, const QWidget *widget)
{
    // Walks from the widget up to root, and any explicitly hidden widget on the way means not
    // shown. Root's own flag is not checked, and a widget outside root is checked up to its
    // top-level window.
    for (const QWidget *w = widget; w && w != &root; w = w->parentWidget()) {
        if (w->isHidden())
            return false;
    }
    return true;
}

// Returns the first match in findChildren order that passes isShown, or null; several widgets can
// share a name while a rebuilt view replaces an old one.
QWidget *shown(const QWidget &root, const QString &name)
{
    for (QWidget *widget : root.findChildren<QWidget *>(name)) {
        if (isShown(root, widget))
            return widget;
    }
    return nullptr;
}

// The calculator page opened from the list builder on a real Intercessor Squad.
class MathhammerScreenRoad : public test::SpaceMarinesList
{
protected:
    // Storage finishes initialising through runTask before it is registered, and the wide-layout
    // preference is set before the calculator is opened.
    void SetUp() override
    {
        SpaceMarinesList::SetUp();
        Services::add<PreferenceStore>(preferences);
        storage = std::make_shared<SecureStorageService>();
        runTask(storage->init(std::make_shared<test::MemorySecureStore>()));
        Services::add<SecureStorageService>(storage);
        runTask(WideLayoutPreference::set(true));
        squad = add(u"Intercessor Squad"_s);
        // The recording navigator exists only around the openFromBuilder call; exactly one push is
        // expected, and its arguments are what every screen in the test is built from.
        test::PushRecordingNavigator navigator;
        MathhammerUnitSources::openFromBuilder(squad, list);
        ASSERT_EQ(navigator.pushes.size(), 1u);
        arguments = navigator.pushes[0].second;
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions work only in functions
    // returning void; after a timeout the screen is still returned, and later null lookups fail
    // the test.
    std::unique_ptr<MathhammerScreen> open(int width, int height)
    {
        MathhammerScreenModel::Environment environment;
        environment.is11eRules = [] { return false; };
        environment.selectionCost = [](const Selection &selection) { return host->calculateSelectionCost(selection); };
        auto screen = std::make_unique<MathhammerScreen>(arguments, environment);
        screen->resize(width, height);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return !screen->model().isLoading() && section(*screen); }));
        return screen;
    }

    // The results section can sit in the pane or in the main scroll; this finds whichever one is
    // shown.
    static QWidget *section(const QWidget &screen) { return shown(screen, u"resultsSection"_s); }

    // Null while no section is shown, so callers wait for a rebuild before reading.
    static QLabel *firstDamage(const QWidget &screen)
    {
        QWidget *results = section(screen);
        return results ? static_cast<QLabel *>(shown(*results, u"damageValue"_s)) : nullptr;
    }

    static QWidget *stepper(const QWidget &screen, const QString &label)
    {
        // Steppers share one object name and are told apart by their label property; hidden ones
        // belonging to an outgoing view are skipped.
        for (QWidget *widget : screen.findChildren<QWidget *>(u"modifierStepper"_s)) {
            if (widget->property("label").toString() == label && isShown(screen, widget))
                return widget;
        }
        return nullptr;
    }

    static QPushButton *toggleNamed(const QWidget &screen, const QString &label)
    {
        for (QPushButton *button : screen.findChildren<QPushButton *>(u"modifierToggle"_s)) {
            if (button->property("label").toString() == label && isShown(screen, button))
                return button;
        }
        return nullptr;
    }

    // Clicks and waits until the page was rebuilt.
    static void clickAndSettle(QWidget &screen, QAbstractButton *button)
    {
        ASSERT_TRUE(button);
        // The QPointer turns null when the old section is deleted, so the wait needs a real
        // rebuild rather than accepting the section already on screen. The final processEvents
        // lets the new section lay out.
        QPointer<QWidget> old = section(screen);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return !old && section(screen); }));
        processEvents();
    }

    // Declared first, so it is destroyed after the preferences, storage and selection members.
    ScopedServices services;
    std::shared_ptr<PreferenceStore> preferences = PreferenceStore::memory();
    std::shared_ptr<SecureStorageService> storage;
    SelectionPtr squad;
    QVariant arguments;
};

TEST_F(MathhammerScreenRoad, ModifiersRecomputeAtOnceAndComeBackOnTheNextVisit)
{
    // At 560 wide the results stay in the main column rather than the pane, and the squad faces
    // six target cards.
    std::unique_ptr<MathhammerScreen> screen = open(560, 1000);
    EXPECT_EQ(screen->findChild<QLabel *>(u"mathhammerTitle"_s)->text(), u"Intercessor Squad");
    const QString points = screen->findChild<QLabel *>(u"mathhammerPoints"_s)->text();
    EXPECT_TRUE(points.endsWith(u" pts")) << points.toStdString();
    EXPECT_FALSE(screen->resultsInPane());
    EXPECT_EQ(section(*screen)->findChildren<QWidget *>(u"targetCard"_s).size(), 6);
    test::saveScreenshot(*screen, u"calculator_narrow"_s);

    const QString start = firstDamage(*screen)->text();
    // Raising Hit must change the first damage figure and relabel the stepper.
    clickAndSettle(*screen, stepper(*screen, u"Hit"_s)->findChild<QToolButton *>(u"upArrow"_s));
    const QString raised = firstDamage(*screen)->text();
    EXPECT_NE(raised, start);
    EXPECT_EQ(stepper(*screen, u"Hit"_s)->findChild<QPushButton *>(u"stepperText"_s)->text(), u"+1 to Hit");

    clickAndSettle(*screen, toggleNamed(*screen, u"Cover"_s));
    EXPECT_NE(firstDamage(*screen)->text(), raised);

    // The Within Range button opens a dialog with an empty field; typing 7 and Return commits it,
    // which rebuilds the section just as a click does.
    static_cast<QPushButton *>(shown(*screen, u"withinRangeButton"_s))->click();
    WithinRangeDialog *dialog = nullptr;
    // The assignment inside the lambda keeps the dialog pointer once it can be found by name.
    ASSERT_TRUE(waitUntil([&] { return (dialog = static_cast<WithinRangeDialog *>(screen->findChild<QDialog *>(u"withinRangeDialog"_s))) != nullptr; }));
    EXPECT_TRUE(dialog->field()->text().isEmpty());
    QTest::keyClicks(dialog->field(), u"7"_s);
    QPointer<QWidget> old = section(*screen);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !old && section(*screen); }));
    EXPECT_EQ(static_cast<QPushButton *>(shown(*screen, u"withinRangeButton"_s))->text(), u"Within 7\"");
    test::saveScreenshot(*screen, u"calculator_narrow_modifiers"_s);

    const QString ranged = firstDamage(*screen)->text();
    // Switching to melee removes the ranged-only Cover toggle and offers Charged.
    clickAndSettle(*screen, static_cast<QPushButton *>(shown(*screen, u"meleeHalf"_s)));
    EXPECT_FALSE(toggleNamed(*screen, u"Cover"_s)) << "cover is a ranged modifier";
    EXPECT_TRUE(toggleNamed(*screen, u"Charged"_s));
    EXPECT_NE(firstDamage(*screen)->text(), ranged);
    test::saveScreenshot(*screen, u"calculator_narrow_melee"_s);

    // Destroying the screen and flushing events before reopening shows which choices were stored:
    // Hit +1, Cover and the 7" range come back, but the melee half does not, and the model reopens
    // ranged.
    screen.reset();
    processEvents();
    std::unique_ptr<MathhammerScreen> again = open(560, 1000);
    EXPECT_EQ(again->model().modifiers().hitModifier, 1);
    EXPECT_TRUE(again->model().modifiers().cover);
    EXPECT_EQ(again->model().modifiers().withinRange, 7);
    EXPECT_TRUE(again->model().isRanged());
    EXPECT_TRUE(toggleNamed(*again, u"Cover"_s));
}

TEST_F(MathhammerScreenRoad, WideWindowsPutTheResultsInThePaneOrShowTheTable)
{
    std::unique_ptr<MathhammerScreen> screen = open(1400, 900);
    // With the pane shown, the section moves into resultsPaneScroll and leaves the main scroll.
    screen->paneController()->setVisible(true);
    ASSERT_TRUE(waitUntil([&] { return screen->resultsInPane() && section(*screen); }));
    QWidget *pane = screen->findChild<QScrollArea *>(u"resultsPaneScroll"_s);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isAncestorOf(section(*screen)));
    EXPECT_FALSE(screen->mainScroll()->isAncestorOf(section(*screen)));
    test::saveScreenshot(*screen, u"calculator_wide_pane"_s);

    // Hiding the pane brings the section back to the main scroll, where the 1400-wide window shows
    // the table; at 899 wide it falls back to cards.
    screen->paneController()->setVisible(false);
    ASSERT_TRUE(waitUntil([&] { return !screen->resultsInPane() && section(*screen); }));
    EXPECT_TRUE(screen->mainScroll()->isAncestorOf(section(*screen)));
    EXPECT_TRUE(shown(*section(*screen), u"targetTable"_s)) << "a wide column shows the table";
    test::saveScreenshot(*screen, u"calculator_wide_table"_s);

    screen->resize(899, 900);
    ASSERT_TRUE(waitUntil([&] { return section(*screen) && shown(*section(*screen), u"targetCard"_s); }));
    EXPECT_FALSE(shown(*section(*screen), u"targetTable"_s));
}

TEST_F(MathhammerScreenRoad, DraggingACardMovesItsTargetAndTheOrderIsKept)
{
    std::unique_ptr<MathhammerScreen> screen = open(560, 1400);
    // Lists target names in the model's order, compared before and after the drag and across
    // visits.
    const auto names = [](const MathhammerScreenModel &model) {
        QStringList list;
        for (const Json &target : model.targetDefinitions())
            list.append(jsonString(target, "name"));
        return list;
    };
    const QStringList before = names(screen->model());
    QList<QWidget *> cards = section(*screen)->findChildren<QWidget *>(u"targetCard"_s);
    ASSERT_GE(cards.size(), 3);
    // Waits until the cards are laid out apart, because the drop point comes from their geometry.
    ASSERT_TRUE(waitUntil([&] { return cards[2]->geometry().top() > cards[1]->geometry().bottom(); }));
    QPointer<QWidget> old = section(*screen);
    // Dropping the first card just below the centre of the second moves it to index 1: names A, B,
    // C become B, A, C, as QStringList::move(0, 1) does to the expected list.
    test::longPressDrag(*cards[0], *cards[0]->parentWidget(), cards[1]->geometry().center() + QPoint(0, 4));
    ASSERT_TRUE(waitUntil([&] { return !old && section(*screen); }));
    QStringList expected = before;
    expected.move(0, 1);
    EXPECT_EQ(names(screen->model()), expected);
    // The first label of the first rebuilt card is its heading.
    const QLabel *heading = section(*screen)->findChildren<QWidget *>(u"targetCard"_s)[0]->findChild<QLabel *>();
    EXPECT_TRUE(heading->text().startsWith(expected[0])) << "the rebuilt cards follow the new order";

    screen.reset();
    processEvents();
    // A fresh screen reads the same order, so the move was saved.
    std::unique_ptr<MathhammerScreen> again = open(560, 1400);
    EXPECT_EQ(names(again->model()), expected) << "the order is saved";
}

TEST_F(MathhammerScreenRoad, TheSimulationOpensOnATargetAndBackKeepsTheScroll)
{
    std::unique_ptr<MathhammerScreen> screen = open(560, 700);
    QScrollBar *bar = screen->mainScroll()->verticalScrollBar();
    // setValue clamps to the current maximum, so the test waits until the 700-tall window can
    // scroll past 300 before setting it.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 300; }));
    bar->setValue(300);
    processEvents();
    // value(1) gives the second target's button, or null when there are fewer than two, which the
    // assert catches; the title below names that second target.
    auto *simulate = section(*screen)->findChildren<QToolButton *>(u"simulateButton"_s).value(1);
    ASSERT_TRUE(simulate);
    simulate->click();
    ASSERT_TRUE(waitUntil([&] { return screen->simulationView() != nullptr; }));
    MonteCarloView *view = screen->simulationView();
    // The loading screenshot is only taken if the run has not finished yet.
    if (view->isLoading())
        test::saveScreenshot(*screen, u"simulation_loading"_s);
    // A run can take long, so this wait allows 120000 ms.
    ASSERT_TRUE(waitUntil([&] { return shown(*view, u"simulationResults"_s); }, 120000));
    const QList<QPushButton *> chips = view->findChildren<QPushButton *>(u"stepChip"_s);
    // Six step chips are visible alongside the all-weapons heading, at least two charts and the
    // target card.
    EXPECT_EQ(std::count_if(chips.begin(), chips.end(), [view](QPushButton *chip) { return isShown(*view, chip); }), 6);
    EXPECT_TRUE(shown(*view, u"allWeaponsHeading"_s));
    EXPECT_GE(view->findChildren<QWidget *>(u"distributionChart"_s).size(), 2);
    EXPECT_TRUE(shown(*view, u"simulationTargetCard"_s));
    EXPECT_EQ(view->findChild<QLabel *>(u"simulationTitle"_s)->text(),
              u"Simulation: Intercessor Squad vs Elite Infantry (Ranged)");
    // Scrolling to the top is only for the screenshot; Back must still restore the 300 set before
    // the simulation opened.
    screen->mainScroll()->verticalScrollBar()->setValue(0);
    processEvents();
    test::saveScreenshot(*screen, u"simulation_results"_s);

    // Choosing the hits step narrows the view to the target card without starting another run, so
    // runsStarted stays at the first run's 1.
    view->selectStep(u"hits"_s);
    processEvents();
    EXPECT_FALSE(shown(*view, u"allWeaponsHeading"_s));
    EXPECT_FALSE(shown(*view, u"overallResultsCard"_s));
    EXPECT_TRUE(shown(*view, u"simulationTargetCard"_s));
    const int runs = view->runsStarted();
    EXPECT_EQ(runs, 1) << "choosing a step starts no run";

    view->findChild<QToolButton *>(u"backToResults"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return section(*screen) && !screen->simulationView(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->mainScroll()->verticalScrollBar()->value() == 300; }));
}

TEST_F(MathhammerScreenRoad, TheWideSimulationShowsStatisticsSideBySide)
{
    std::unique_ptr<MathhammerScreen> screen = open(1400, 1000);
    screen->paneController()->setVisible(false);
    ASSERT_TRUE(waitUntil([&] { return !screen->resultsInPane() && section(*screen); }));
    // Opens the simulation through the model on the first target rather than through a button.
    screen->model().openMonteCarlo(screen->model().targetDefinitions()[0]);
    ASSERT_TRUE(waitUntil([&] { return screen->simulationView()
                                       && shown(*screen->simulationView(), u"simulationResults"_s); },
                          120000));
    processEvents();
    QScrollBar *bar = screen->mainScroll()->verticalScrollBar();
    // The view's top mapped into the scrolled content widget is its offset there, so scrolling to
    // it brings the view to the top for the screenshot.
    bar->setValue(screen->simulationView()->mapTo(screen->mainScroll()->widget(), QPoint(0, 0)).y());
    processEvents();
    test::saveScreenshot(*screen, u"simulation_wide"_s);
    EXPECT_EQ(screen->simulationView()->findChildren<QWidget *>(u"statisticCard"_s).size() % 4, 0);
}

TEST_F(MathhammerScreenRoad, TheSimulationViewLoadsFirstAndKeepsEarlierResultsWhenARunFails)
{
    std::unique_ptr<MathhammerScreen> screen = open(560, 700);
    MathhammerScreenModel &model = screen->model();
    // This view is built directly from the model's simulation inputs, apart from the screen.
    ASSERT_TRUE(model.openMonteCarlo(model.targetDefinitions()[0]));
    RecordingBars bars;
    ScopedMessageBarPresenter presenter(bars);

    // A new view starts loading at once and shows its loading widget until the run ends.
    MonteCarloView view(*model.simulationInputs(), {});
    EXPECT_TRUE(view.isLoading());
    EXPECT_TRUE(shown(view, u"simulationLoading"_s));
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }, 120000));
    ASSERT_TRUE(view.results());

    MathhammerSimulationInputs broken = *model.simulationInputs();
    // Copies the parameters into a new shared object, so erasing the target's number leaves the
    // model's own inputs intact while these inputs make the run fail.
    auto parameters = std::make_shared<MonteCarloParameters>(*broken.parameters);
    parameters->target.erase("number");
    broken.parameters = parameters;
    // Failing inputs given to a view that already has results keep those results shown and report
    // the error through a message bar.
    view.setInputs(broken);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }, 120000));
    EXPECT_TRUE(view.results()) << "a later failure keeps the earlier results";
    EXPECT_TRUE(shown(view, u"simulationResults"_s));
    ASSERT_FALSE(bars.bars.empty());
    EXPECT_TRUE(bars.bars.back().message.startsWith(u"Error running simulation: ")) << bars.bars.back().message.toStdString();

    // A view whose first run fails has no results and shows its error label instead.
    MonteCarloView failing(broken, {});
    ASSERT_TRUE(waitUntil([&] { return !failing.isLoading(); }, 120000));
    EXPECT_FALSE(failing.results());
    QLabel *error = static_cast<QLabel *>(shown(failing, u"simulationError"_s));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), u"Error loading simulation results");
}

TEST_F(MathhammerScreenRoad, APinnedLoadoutShowsTheComparisonAndItsBadges)
{
    // Without a pin no comparison line shows; this visit only serves to find the Bolt Rifle
    // profile for the pin.
    std::unique_ptr<MathhammerScreen> plain = open(560, 1000);
    EXPECT_FALSE(shown(*plain, u"comparisonLine"_s));
    ProfilePtr rifle;
    for (const ProfilePtr &profile : plain->model().weaponProfiles()) {
        if (profile->name == u"Bolt Rifle")
            rifle = profile;
    }
    ASSERT_TRUE(rifle);
    // The first screen is closed before the pin is set, and a new one is opened to pick the pin
    // up.
    plain.reset();
    // The pin is static model state shared by every screen; it names Bigger Squad and holds ten
    // Bolt Rifles against the squad's five, so the delta badge points down.
    MathhammerScreenModel::setPin(std::make_shared<MathhammerPin>(0, MathhammerConfig::defaults(true), 160,
                                                                 QStringList{u"Bigger Squad"_s},
                                                                 std::vector<PinnedWeapon>{{rifle, 10}}));
    std::unique_ptr<MathhammerScreen> screen = open(560, 1000);
    QLabel *line = static_cast<QLabel *>(shown(*screen, u"comparisonLine"_s));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->text().startsWith(u"Compared vs Bigger Squad")) << line->text().toStdString();
    auto *badge = static_cast<QLabel *>(shown(*section(*screen), u"deltaBadge"_s));
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->text().startsWith(u"▼")) << "five rifles do less than the pinned ten";
    test::saveScreenshot(*screen, u"calculator_pinned"_s);

    QWidget *pinned = shown(*screen, u"pinnedChip"_s);
    ASSERT_TRUE(pinned);
    // A fresh pin starts with modifiers frozen; clicking the toggle unfreezes it and rebuilds the
    // page.
    auto *freeze = static_cast<QToolButton *>(shown(*pinned, u"freezeToggle"_s));
    EXPECT_TRUE(freeze->isChecked());
    EXPECT_EQ(freeze->toolTip(), u"Modifiers frozen as pinned");
    clickAndSettle(*screen, freeze);
    EXPECT_FALSE(MathhammerScreenModel::pin()->frozen());
    // Unpinning clears the pin and swaps the pinned chip for the pin chip; pinning the current
    // loadout then shows no comparison line, since it equals itself.
    clickAndSettle(*screen, static_cast<QToolButton *>(shown(*shown(*screen, u"pinnedChip"_s), u"unpinButton"_s)));
    EXPECT_FALSE(MathhammerScreenModel::pin());
    EXPECT_TRUE(shown(*screen, u"pinChip"_s));
    EXPECT_FALSE(shown(*screen, u"comparisonLine"_s));
    clickAndSettle(*screen, static_cast<QPushButton *>(shown(*screen, u"pinChip"_s)));
    EXPECT_TRUE(MathhammerScreenModel::pin());
    EXPECT_FALSE(shown(*screen, u"comparisonLine"_s)) << "the loadout just pinned is the current one";
    // Clears the static pin so it cannot carry into later tests.
    MathhammerScreenModel::setPin(nullptr);
}

// Delta badges: labels, fills and a readable ink on every palette fill.
TEST(MathhammerDeltaBadgeTest, LabelsFillsInkAndAccessibility)
{
    struct Case
    {
        double value, pinned;
        bool percent;
        const char *label;
        const char *accessible;
    };
    // A difference of 0.004 shows "=", as 2.004 and 1.996 do against 2.0, while 0.01 shows ▲.
    // Percentages compare in whole percent: 0.304 against 0.300 is 0.4% and shows "=", while 0.31
    // against 0.30 shows 1%.
    const Case cases[] = {
        {2.0, 2.0, false, "=", "Same as pinned"},
        {2.004, 2.0, false, "=", "Same as pinned"},
        {1.996, 2.0, false, "=", "Same as pinned"},
        {2.01, 2.0, false, "▲ 0.01", "Up 0.01 on pinned"},
        {3.25, 2.0, false, "▲ 1.25", "Up 1.25 on pinned"},
        {1.5, 2.0, false, "▼ 0.50", "Down 0.50 on pinned"},
        {0.304, 0.300, true, "=", "Same as pinned"},
        {0.31, 0.30, true, "▲ 1%", "Up 1% on pinned"},
        {0.20, 0.30, true, "▼ 10%", "Down 10% on pinned"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MathhammerDeltaBadge::labelFor(c.value, c.pinned, c.percent), QString::fromUtf8(c.label));
        EXPECT_EQ(MathhammerDeltaBadge::accessibleLabelFor(c.value, c.pinned, c.percent), QString::fromUtf8(c.accessible));
        MathhammerDeltaBadge badge(c.value, c.pinned, c.percent);
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(MathhammerDeltaBadge::tooltipFor(0.30, true), u"Pinned: 30%");
    // These three argument pairs map to three palette fills, the same three checked for readable
    // ink below.
    EXPECT_EQ(MathhammerDeltaBadge::fillFor(true, 0), AppColors::pointsBackgroundAlt());
    EXPECT_EQ(MathhammerDeltaBadge::fillFor(false, 1), AppColors::eitherPlayerStratagem());
    EXPECT_EQ(MathhammerDeltaBadge::fillFor(false, -1), AppColors::opponentTurnStratagem());

    for (const QColor &fill : {AppColors::pointsBackgroundAlt(), AppColors::eitherPlayerStratagem(),
                               AppColors::opponentTurnStratagem()}) {
        // The ink passes if it reaches 4.5:1 contrast, the WCAG AA level for normal text, or,
        // where no candidate can, if it matches the best of the four candidate inks.
        const QColor ink = MathhammerDeltaBadge::inkFor(fill);
        double best = 0;
        for (const QColor &candidate : {AppColors::primaryText(), AppColors::darkText(), QColor(Qt::white), QColor(Qt::black)})
            best = std::max(best, QvAccent::contrast(candidate, fill));
        EXPECT_TRUE(QvAccent::contrast(ink, fill) >= 4.5 || QvAccent::contrast(ink, fill) == best) << fill.name().toStdString();
    }
    // Anchors QvAccent to the WCAG formulas: white on black is 21:1, and white has luminance 1.
    EXPECT_NEAR(QvAccent::contrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(QvAccent::luminance(Qt::white), 1.0, 1e-9);
}

TEST(MathhammerStepperControlTest, RangesArrowsTextAndTapReset)
{
    // Hit stays within -2..+2 whatever bounds it has, so up fails at 2; AP cannot go down from -8.
    MathhammerStepperControl hit;
    hit.label = u"Hit"_s;
    hit.value = 2;
    EXPECT_FALSE(hit.upWorks()) << "Hit runs from -2 to +2 whatever bounds are given";
    EXPECT_EQ(hit.text(), u"+2 to Hit");
    MathhammerStepperControl ap;
    ap.label = u"AP"_s;
    ap.value = -8;
    EXPECT_FALSE(ap.downWorks());
    EXPECT_EQ(ap.text(), u"-8 to AP");
    // With inverted set, up is blocked at value 2, its minValue; at 2 the stepper counts as
    // active, uses the stratagem fill, and a tap moves it to 6.
    MathhammerStepperControl crit;
    crit.label = u"Critical Hit"_s;
    crit.value = 2;
    crit.minValue = 2;
    crit.maxValue = 6;
    crit.inverted = true;
    crit.options = {{2, u"Crit Hit on 2+"_s}, {6, u"Crit Hit on 6+"_s}};
    EXPECT_FALSE(crit.upWorks());
    EXPECT_TRUE(crit.active());
    EXPECT_EQ(crit.fill(), AppColors::eitherPlayerStratagem());
    EXPECT_EQ(crit.tapValue(), 6);
    // A value with no matching option falls back to the first option's text.
    crit.value = 9;
    EXPECT_EQ(crit.text(), u"Crit Hit on 2+") << "an unknown value shows the first option";
    // Tapping a count stepper at 4 goes to 1, and Precision taps from 2 to its resetValue of 1.
    MathhammerStepperControl count;
    count.label = u"Single Rerolls"_s;
    count.value = 4;
    EXPECT_EQ(count.tapValue(), 1);
    MathhammerStepperControl precision;
    precision.label = u"Precision"_s;
    precision.value = 2;
    precision.resetValue = 1;
    EXPECT_EQ(precision.tapValue(), 1);
    // 0 gives the plain Within Range text, and 7 gives Within 7".
    EXPECT_EQ(MathhammerModifiersPanel::withinRangeText(0), u"Within Range");
    EXPECT_EQ(MathhammerModifiersPanel::withinRangeText(7), u"Within 7\"");
}

TEST(MathhammerBreakdownTextTest, LabelsAndDevastatingFigures)
{
    // The ➤ marker is stripped only from the start of a name: a lone ➤ leaves an empty label, and
    // Gun ➤ x is kept whole.
    WeaponBreakdown row;
    row.name = u"➤ Plasma gun - supercharge"_s;
    row.failedSaves = 1.0;
    row.devWounds = 0.005;
    row.damage = 2.0;
    row.devDamage = 0.5;
    using namespace mathhammer_breakdown_text;
    EXPECT_EQ(weaponLabel(row), u"Plasma gun - supercharge");
    // 0.005 devastating wounds leave no dev part, while 0.006 is added to the 1.0 failed saves, so
    // 1.006 shows as 1.01 with (0.01 dev). damageText keeps damage as it is and puts devDamage
    // beside it, joined by the given separator.
    EXPECT_FALSE(failedSavesText(row, u"\n"_s).contains(u"dev")) << "0.005 devastating wounds do not count";
    row.devWounds = 0.006;
    EXPECT_EQ(failedSavesText(row, u"\n"_s), u"1.01\n(0.01 dev)");
    EXPECT_EQ(damageText(row, u" "_s), u"2.00 (0.50 dev)");
    row.name = u"➤"_s;
    EXPECT_EQ(weaponLabel(row), u"");
    row.name = u"Gun ➤ x"_s;
    EXPECT_EQ(weaponLabel(row), u"Gun ➤ x");
    // tradeText rounds to a whole percent, so 0.456 gives 46% and 0.004 gives 0%; no value gives
    // no text.
    EXPECT_EQ(MathhammerResultsSection::tradeText(0.456), u"46%");
    EXPECT_EQ(MathhammerResultsSection::tradeText(0.004), u"0%");
    EXPECT_FALSE(MathhammerResultsSection::tradeText(std::nullopt));

    // An empty breakdown list shows a message label in place of weapon rows.
    MathhammerBreakdownList empty({});
    EXPECT_TRUE(empty.findChild<QLabel *>());
    EXPECT_EQ(empty.findChild<QLabel *>()->text(), u"No weapons available for calculation");
}

} // namespace
} // namespace kestrine
