/*
 * Tests MainTabShell and its tab controller through ShellFixture. It covers tab selection and
 * clamping for the narrow layout with four tabs and the wide one with six, and re-selection
 * popping a tab to its root. It also covers the order in which system back drains message bars,
 * closes dialogs, closes pane entries, pops routes and finally falls back to the Build tab.
 * Keyboard tests send keys to the page in front and rely on the shell acting on them: Ctrl+digit
 * switching, Escape, Alt+Left and a Tab order kept inside that page. Fakes for the roster lock,
 * message bars, a side pane and the live-game link are registered as services or pane hosts for
 * single tests.
 */
#include "shell_fixture.h"

#include "foundation/app_snackbar.h"
#include "foundation/ui/message_bar_overlay.h"
#include "shell/pane_router.h"
#include "shell/route_names.h"
#include "shell/shell_links.h"
#include "shell/ui/shell_nav_bar.h"
#include "support/log_capture.h"
#include "support/screenshot.h"
#include "uikit/app_theme.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using MainTabShellTest = ShellFixture;

// A key press on the page in front, which passes it on to the shell as a focused field would.
void pressCtrl(MainTabShell &shell, Qt::Key key)
{
    // Sends the key to the current widget of the navigator at the shell's shown index. It then
    // processes events so the switch is applied before the caller checks.
    QTest::keyClick(shell.navigatorAt(shell.shownIndex())->currentWidget(), key,
                    Qt::ControlModifier);
    processEvents();
}

TEST_F(MainTabShellTest, TheFirstShellRegistersTheControllerAndStartsOnTheBuildTab)
{
    build();
    // Navigator ids run one above the index: index 0 has id 1, and in the clamping test index 5
    // has id 6.
    EXPECT_EQ(controller().currentNavigatorId(), 1);
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        // Each of the four keys resolves to the shell's navigator at that index, and each
        // navigator starts with only its root route; the settings key has no navigator.
        EXPECT_EQ(controller().keyForIndex(index)->state(), shell().navigatorAt(index));
        EXPECT_EQ(shell().navigatorAt(index)->routeNames().size(), 1);
    }
    EXPECT_EQ(shell().navigatorAt(0)->topRouteName(), u"/build-root"_s);
    EXPECT_EQ(shell().navigatorAt(2)->topRouteName(), u"/match-history"_s);
    EXPECT_EQ(controller().settingsNavigatorKey()->state(), nullptr);
}

TEST_F(MainTabShellTest, IndexesAreClampedToTheTabsTheLayoutShows)
{
    build(kNarrow);
    // Narrow shows indexes 0 to 3, so 5 and 4 clamp to 3 and -2 clamps to 0.
    struct Case
    {
        int asked;
        int selected;
    };
    for (const Case c : {Case{5, 3}, Case{-2, 0}, Case{4, 3}, Case{2, 2}}) {
        SCOPED_TRACE(c.asked);
        controller().setIndex(c.asked);
        EXPECT_EQ(controller().currentIndex(), c.selected);
    }
    resize(kWide);
    // Wide shows six tabs, so 9 clamps to 5.
    controller().setIndex(9);
    EXPECT_EQ(controller().currentIndex(), 5);
    EXPECT_EQ(controller().currentNavigatorId(), 6);
}

TEST_F(MainTabShellTest, SelectingTheCurrentTabAgainPopsItToItsRoot)
{
    build();
    // Both routes land on the Build tab, which is current, so selecting index 0 again pops the two
    // of them.
    NavigationService::toNamed(routes::about);
    NavigationService::toNamed(routes::settings);
    LogCapture log;
    controller().setIndex(0);
    EXPECT_EQ(tab(0).routeNames(), QStringList{u"/build-root"_s});
    EXPECT_TRUE(log.messages(LogLevel::Info).contains(u"Popped 2 route(s) to return to tab root"_s));
}

// Reports the roster view as open and locked.
class LockedRosterView final : public RosterViewStatus
{
public:
    bool isOpen() const override { return true; }
    bool isLocked() const override { return true; }
};

// Keeps each presented bar as "title: message" so the test can compare exactly what was shown.
class RecordingBars final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { shown.append(bar.title + u": "_s + bar.message); }
    QStringList shown;
};

TEST_F(MainTabShellTest, ALockedRosterViewBlocksPopsAndBack)
{
    build();
    NavigationService::toNamed(routes::viewRoster);
    Services::add<RosterViewStatus>(std::make_shared<LockedRosterView>());
    RecordingBars bars;
    ScopedMessageBarPresenter presenter(bars);
    // Re-selecting the current tab and system back are both refused, each with one message, and
    // the roster page stays on the stack.
    controller().setIndex(0);
    shell().handleSystemBack();
    processEvents();
    EXPECT_EQ(tab(0).routeNames().size(), 2);
    EXPECT_EQ(bars.shown, (QStringList{u"Screen Locked: Unlock to navigate back."_s,
                                       u"Screen Locked: Unlock to navigate back."_s}));
}

TEST_F(MainTabShellTest, CtrlDigitsSwitchTabsInIndexOrder)
{
    // Narrow shows four tabs, so Ctrl+3 selects index 2 and Ctrl+5 finds no tab.
    build(kNarrow);
    pressCtrl(shell(), Qt::Key_3);
    EXPECT_EQ(controller().currentIndex(), 2);
    pressCtrl(shell(), Qt::Key_5);
    EXPECT_EQ(controller().currentIndex(), 2) << "Settings is not a narrow tab";

    resize(kWide);
    // In the wide layout, Ctrl+5 and Ctrl+6 reach indexes 4 and 5, and the sixth tab opens on its
    // own root route.
    pressCtrl(shell(), Qt::Key_5);
    EXPECT_EQ(controller().currentIndex(), 4);
    EXPECT_EQ(shell().shownIndex(), 4);
    pressCtrl(shell(), Qt::Key_6);
    EXPECT_EQ(controller().currentIndex(), 5);
    EXPECT_EQ(shell().navigatorAt(5)->topRouteName(), u"/team-pairings"_s);
    pressCtrl(shell(), Qt::Key_1);
    EXPECT_EQ(controller().currentIndex(), 0);
}

TEST_F(MainTabShellTest, MouseOnTheBarAndTheRailSwitchesTabs)
{
    build(kNarrow);
    ASSERT_TRUE(shell().bottomBar()->isVisible());
    EXPECT_FALSE(shell().rail()->isVisible());
    // Narrow shows the bottom bar and hides the rail; wide does the reverse. In both layouts the
    // checked button follows the selection.
    QTest::mouseClick(shell().bottomBar()->buttonFor(3), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(controller().currentIndex(), 3);
    EXPECT_TRUE(shell().bottomBar()->buttonFor(3)->isChecked());

    resize(kWide);
    ASSERT_TRUE(shell().rail()->isVisible());
    EXPECT_FALSE(shell().bottomBar()->isVisible());
    QTest::mouseClick(shell().rail()->buttonFor(5), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(controller().currentIndex(), 5);
    EXPECT_TRUE(shell().rail()->buttonFor(5)->isChecked());
    EXPECT_FALSE(shell().rail()->buttonFor(0)->isChecked());
}

TEST_F(MainTabShellTest, BackPopsTheTabThenReturnsToTheBuildTabAndNeverFurther)
{
    build();
    controller().setIndex(2);
    NavigationService::toNamed(routes::gameTracking);
    // With id 1, About goes to the Build tab's navigator, not to the current Play tab.
    NavigationService::toNamed(routes::about, {.id = 1});
    processEvents();

    // Alt+Left on the page pops the Play tab back to its root.
    QTest::keyClick(tab(2).currentWidget(), Qt::Key_Left, Qt::AltModifier);
    processEvents();
    EXPECT_EQ(tab(2).routeNames(), QStringList{u"/match-history"_s});
    shell().handleSystemBack();
    processEvents();
    // Back at the Play tab's root: the Build tab is selected with its stack untouched.
    EXPECT_EQ(controller().currentIndex(), 0);
    EXPECT_EQ(tab(0).routeNames(), (QStringList{u"/build-root"_s, u"/about"_s}));

    // The first back pops About. The second, at the Build tab's root, changes nothing.
    shell().handleSystemBack();
    processEvents();
    shell().handleSystemBack();
    processEvents();
    EXPECT_EQ(controller().currentIndex(), 0);
    EXPECT_EQ(tab(0).routeNames(), QStringList{u"/build-root"_s});
}

TEST_F(MainTabShellTest, BackDrainsAMessageBarAndClosesADialogFirst)
{
    build();
    NavigationService::toNamed(routes::about);
    // The first back only drains the message bar and the second only closes the dialog; only the
    // third pops a route.
    AppSnackbar::show(u"Saved"_s, u"List saved"_s);
    processEvents();
    shell().handleSystemBack();
    processEvents();
    EXPECT_EQ(tab(0).routeNames().size(), 2);
    EXPECT_FALSE(root->findChild<MessageBarOverlay *>()->isVisible());

    QDialog dialog(root.get());
    dialog.show();
    shell().handleSystemBack();
    processEvents();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(tab(0).routeNames().size(), 2);

    shell().handleSystemBack();
    processEvents();
    EXPECT_EQ(tab(0).routeNames().size(), 1);
}

TEST_F(MainTabShellTest, EscapeInATextFieldOnlyRemovesItsFocus)
{
    build();
    // The field is a child of the Build tab's root page. Pushing About and popping it brings that
    // page back to the front before the field is focused again.
    auto *field = new QLineEdit(tab(0).currentWidget());
    field->show();
    field->setFocus();
    NavigationService::toNamed(routes::about, {.id = 1});
    tab(0).pop();
    field->setFocus();
    processEvents();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(field->hasFocus());
}

// Two fields on a page of its own, beside a field that stands for the shell's own controls.
TEST_F(MainTabShellTest, TabAndShiftTabGoRoundThePageInFrontOnly)
{
    // Serves About as a page holding two fields named first and second.
    RoutePages::provide(routes::about, [](const RouteRequest &) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        for (const QString &name : {u"first"_s, u"second"_s}) {
            auto *field = new QLineEdit(page);
            field->setObjectName(name);
            layout->addWidget(field);
        }
        return page;
    });
    build(kWide);
    // Three fields lie outside the About page: one on the Build tab's root below it, one on
    // another tab, and one raised over the shell itself.
    auto *underneath = new QLineEdit(tab(0).currentWidget());
    underneath->setObjectName(u"underneath"_s);
    underneath->show();
    auto *otherTab = new QLineEdit(tab(1).currentWidget());
    otherTab->setObjectName(u"otherTab"_s);
    auto *outside = new QLineEdit(&shell());
    outside->setObjectName(u"outside"_s);
    outside->setGeometry(0, 0, 40, 20);
    outside->show();
    outside->raise();
    NavigationService::toNamed(routes::about);
    processEvents();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));

    QWidget *front = tab(0).currentWidget();
    front->findChild<QLineEdit *>(u"first"_s)->setFocus();
    // Four presses in each direction must alternate between the two fields without reaching any of
    // the others.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QStringList visited;
        for (int press = 0; press < 4; ++press) {
            QTest::keyClick(QApplication::focusWidget(), key);
            visited.append(QApplication::focusWidget()->objectName());
        }
        EXPECT_EQ(visited, (QStringList{u"second"_s, u"first"_s, u"second"_s, u"first"_s})) << key;
    }

    // Back on the root page, its own field is in the round and the others are not.
    tab(0).pop();
    processEvents();
    // Six Tab presses from the root page's field must keep focus inside the page in front.
    underneath->setFocus();
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(tab(0).currentWidget()->isAncestorOf(QApplication::focusWidget()));
    }
}

// A side pane beside the Build tab's root page, with entries to close.
class SidePane final : public PaneRouteHost
{
public:
    // Registers with PaneRouter for as long as it lives and unregisters in the destructor.
    explicit SidePane(const Navigator *on)
        : on(on)
    {
        PaneRouter::registerHost(this);
    }
    ~SidePane() override { PaneRouter::unregisterHost(this); }

    // Accepts only referenceUnit, and only while its navigator shows its root page. In that case
    // it counts an entry and answers pending; anything else gets an empty result.
    RouteResult tryOpen(const QString &route, const QVariant &, Navigator *navigator) override
    {
        if (route != routes::referenceUnit || !isCurrentOn(navigator))
            return {};
        ++entries;
        return RouteResult::pending();
    }
    bool isDisposed() const override { return false; }
    bool isActive() const override { return visible; }
    bool isHideable() const override { return true; }
    bool canSplit() const override { return true; }
    // True only for the navigator it was built on, and only while that navigator cannot pop, that
    // is while its root page is in front.
    bool isCurrentOn(const Navigator *navigator) const override
    {
        return navigator == on && !on->canPop();
    }
    QString currentTab() const override { return u"datasheet"_s; }
    bool hasEntry(const QString &) const override { return entries > 0; }
    void pop(const QString &) override { --entries; }
    void toggleVisible() override { visible = !visible; }

    const Navigator *on;
    int entries = 0;
    bool visible = true;
};

TEST_F(MainTabShellTest, APaneBesideTheScreenTakesRoutesBackAndItsKeys)
{
    build(kWide);
    SidePane pane(&tab(0));
    const QVariantMap unit{{u"unit"_s, u"Boyz"_s}};
    EXPECT_TRUE(NavigationService::toNamed(routes::referenceUnit, unit).isPushed());
    EXPECT_EQ(pane.entries, 1);
    EXPECT_EQ(tab(0).routeNames().size(), 1) << "opened in the pane, not full screen";
    // With allowPane false the pane is bypassed and the route is pushed full screen. The pop
    // afterwards brings the root page back, so the pane is current again.
    NavigationService::toNamed(routes::referenceUnit, {.arguments = unit, .allowPane = false});
    EXPECT_EQ(tab(0).routeNames().size(), 2);
    tab(0).pop();

    QWidget *page = tab(0).currentWidget();
    // Escape on the page closes the pane's entry, and each Ctrl+Backslash toggles the pane's
    // visibility.
    QTest::keyClick(page, Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(pane.entries, 0);
    QTest::keyClick(page, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_FALSE(pane.visible);
    QTest::keyClick(page, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_TRUE(pane.visible);

    NavigationService::toNamed(routes::referenceUnit, unit);
    // System back also goes to the pane first, closing the entry opened just before.
    shell().handleSystemBack();
    processEvents();
    EXPECT_EQ(pane.entries, 0);
}

TEST_F(MainTabShellTest, NarrowingWithAWideOnlyTabSelectedFallsBackAfterTheFrame)
{
    build(kWide);
    controller().setIndex(5);
    processEvents();
    shell().navigatorAt(5)->pushNamed(routes::teamPairing, {});
    // The tab at index 5 has no place in the narrow layout. Right after the posted events the
    // shell already shows index 2, the controller's index follows after the next event processing,
    // and the navigator at 5 is discarded together with its pushed route.
    root->resize(kNarrow);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shell().shownIndex(), 2);
    processEvents();
    EXPECT_EQ(controller().currentIndex(), 2);
    EXPECT_EQ(shell().navigatorAt(5), nullptr);

    // Widening again and selecting index 5 builds that navigator anew from its root.
    resize(kWide);
    controller().setIndex(5);
    EXPECT_EQ(shell().navigatorAt(5)->routeNames(), QStringList{u"/team-pairings"_s})
        << "a fresh Teams navigator";
}

// Live-game link whose pending code is a plain Rx value; joins are recorded instead of made.
class FakeLiveGame final : public LiveGameLink
{
public:
    void onNetworkChanged() override {}
    const Rx<std::optional<QString>> &pendingJoinCode() const override { return code; }
    void clearPendingJoinCode() override { code.setValue(std::nullopt); }
    void stagePendingJoinCode(const QString &value) override { code.setValue(value); }
    void joinLiveGame(const QString &joining) override { joined.append(joining); }

    Rx<std::optional<QString>> code;
    QStringList joined;
};

TEST_F(MainTabShellTest, AStagedLiveGameCodeIsJoinedOnce)
{
    auto liveGame = std::make_shared<FakeLiveGame>();
    liveGame->code.setValue(u"AB12"_s);
    Services::add<LiveGameLink>(liveGame);
    build();
    EXPECT_EQ(liveGame->joined, QStringList{u"AB12"_s}) << "the code staged before the shell";
    // A code staged after the shell exists is joined on the next event processing, and the pending
    // code ends up cleared.
    liveGame->code.setValue(u"CD34"_s);
    processEvents();
    EXPECT_EQ(liveGame->joined, (QStringList{u"AB12"_s, u"CD34"_s}));
    EXPECT_EQ(liveGame->code.value(), std::nullopt);
}

TEST_F(MainTabShellTest, EachTabNarrowAndWide)
{
    applyAppTheme();
    build(kNarrow);
    // Screenshot names by index; the narrow layout uses only the first four.
    const QStringList labels{u"build"_s, u"reference"_s, u"play"_s, u"profile"_s, u"settings"_s, u"teams"_s};
    for (int index = 0; index < 4; ++index) {
        controller().setIndex(index);
        processEvents();
        saveScreenshot(*root, u"shell_narrow_"_s + labels[index]);
    }
    // Pushed on the current tab, index 3, to capture a sub-page in the narrow layout.
    NavigationService::toNamed(routes::settings);
    processEvents();
    saveScreenshot(*root, u"shell_narrow_profile_settings"_s);
    resize(kWide);
    for (int index = 0; index < 6; ++index) {
        controller().setIndex(index);
        processEvents();
        // In the wide layout every index is shown as asked, with none clamped.
        EXPECT_EQ(shell().shownIndex(), index);
        saveScreenshot(*root, u"shell_wide_"_s + labels[index]);
    }
}

} // namespace
} // namespace kestrine::test
