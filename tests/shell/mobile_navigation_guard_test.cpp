/*
 * Tests a widget guard that wraps a page and treats Alt+Left, the Back key and the mouse back
 * button as one back gesture. The guard runs its back callback only when its optional leave test
 * allows it, and otherwise runs its refusal callback. GuardedPage builds a page with a text field,
 * wraps it in a guard and counts both outcomes, while fire synthesizes each gesture on a widget.
 * The tests cover each gesture against each leave-test answer, input that must pass through
 * untouched, nested guards, and a guard inside the shell whose back callback goes through
 * NavigationService.
 */
#include "shell_fixture.h"

#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// The three inputs the guard must recognise as back; fire maps each to one synthetic key click or
// mouse click on the target.
enum class Trigger { AltLeft, BackKey, MouseBack };

void fire(QWidget *target, Trigger trigger)
{
    switch (trigger) {
    case Trigger::AltLeft:
        QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
        break;
    case Trigger::BackKey:
        QTest::keyClick(target, Qt::Key_Back);
        break;
    case Trigger::MouseBack:
        QTest::mouseClick(target, Qt::BackButton);
        break;
    }
}

// A page with a text field, inside a guard that counts what it ran.
struct GuardedPage
{
    // An empty optional leaves the leave test default-constructed, which the first test expects to
    // behave like a test that returns true.
    explicit GuardedPage(std::optional<bool> allowed)
    {
        auto *page = new QWidget;
        field = new QLineEdit(page);
        (new QVBoxLayout(page))->addWidget(field);
        MobileNavigationGuard::LeaveTest test;
        if (allowed)
            test = [value = *allowed] { return value; };
        guard = std::make_unique<MobileNavigationGuard>(
            page, [this] { ++backs; }, u"/page"_s, test, [this] { ++refusals; });
        guard->show();
    }

    std::unique_ptr<MobileNavigationGuard> guard;
    // Points into the page handed to the guard, so it is only usable while that page lives.
    QLineEdit *field = nullptr;
    int backs = 0;
    int refusals = 0;
};

TEST(MobileNavigationGuardTest, EachGestureLeavesOnlyWhenTheTestAllowsIt)
{
    struct Case
    {
        std::optional<bool> allowed;
        int backs;
        int refusals;
    };
    for (const Trigger trigger : {Trigger::AltLeft, Trigger::BackKey, Trigger::MouseBack}) {
        // Expected counts per case: no test gives one back, true gives one back, false gives one
        // refusal and no back.
        for (const Case c : {Case{std::nullopt, 1, 0}, Case{true, 1, 0}, Case{false, 0, 1}}) {
            // The trace prints -1 for the case with no leave test, so a failure names both the
            // gesture and the case.
            SCOPED_TRACE(testing::Message() << "trigger " << int(trigger) << " allowed "
                                            << (c.allowed ? int(*c.allowed) : -1));
            GuardedPage page(c.allowed);
            fire(page.field, trigger);
            EXPECT_EQ(page.backs, c.backs);
            EXPECT_EQ(page.refusals, c.refusals);
        }
    }
}

TEST(MobileNavigationGuardTest, OtherInputAndOtherWindowsAreLeftAlone)
{
    GuardedPage page(std::nullopt);
    QTest::keyClick(page.field, Qt::Key_Left);
    // Alt+Left with Control added is not the gesture, just as a plain Left or a left click is not.
    QTest::keyClick(page.field, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    QTest::mouseClick(page.field, Qt::LeftButton);
    // A dialog opened over the page keeps its own back handling.
    auto *dialog = new QDialog(page.guard->page());
    auto *inDialog = new QLineEdit(dialog);
    fire(inDialog, Trigger::AltLeft);
    fire(inDialog, Trigger::MouseBack);
    EXPECT_EQ(page.backs, 0);
    EXPECT_EQ(page.refusals, 0);
}

TEST(MobileNavigationGuardTest, TheInnermostGuardAnswers)
{
    GuardedPage inner(false);
    int outerBacks = 0;
    // The outer guard wraps the inner guard itself; the inner test refuses, so the gesture stops
    // there and the outer back never runs.
    MobileNavigationGuard outer(inner.guard.release(), [&outerBacks] { ++outerBacks; }, u"/outer"_s);
    outer.show();
    auto *innerGuard = qobject_cast<MobileNavigationGuard *>(outer.page());
    fire(inner.field, Trigger::AltLeft);
    EXPECT_EQ(inner.refusals, 1);
    EXPECT_EQ(outerBacks, 0);
    // of returns the guard when given the guard, and null for the page inside the inner guard, as
    // pinned here.
    EXPECT_EQ(MobileNavigationGuard::of(&outer), &outer);
    EXPECT_EQ(MobileNavigationGuard::of(innerGuard->page()), nullptr);
}

class GuardInShellTest : public ShellFixture
{
protected:
    // "/about" shows a guarded page whose leave test is the flag.
    void provideGuardedAbout()
    {
        RoutePages::provide(routes::about, [this](const RouteRequest &) -> QWidget * {
            auto *page = new QWidget;
            field = new QLineEdit(page);
            (new QVBoxLayout(page))->addWidget(field);
            // The back callback counts and then asks the shell to go back, so the shell reaches
            // this guard a second time.
            return new MobileNavigationGuard(
                page,
                [this] {
                    ++backs;
                    NavigationService::back();
                },
                routes::about, [this] { return allowed; }, [this] { ++refusals; });
        });
    }

    bool allowed = false;
    int backs = 0;
    int refusals = 0;
    QLineEdit *field = nullptr;
};

TEST_F(GuardInShellTest, OneGestureRunsTheShellsBackWhichAsksTheGuardOnce)
{
    provideGuardedAbout();
    build();
    NavigationService::toNamed(routes::about);
    processEvents();
    ASSERT_NE(field, nullptr);
    field->setFocus();

    fire(field, Trigger::AltLeft);
    settle();
    shell().handleSystemBack();
    settle();
    // Two refusals: one from the gesture and one from the shell's system back, which also asks the
    // guard; /about stays on the tab.
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(tab(0).routeNames().size(), 2);

    // With the flag set, the gesture runs the callback once, NavigationService::back asks the
    // guard again, is allowed, and pops /about.
    allowed = true;
    fire(field, Trigger::MouseBack);
    settle();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(tab(0).routeNames(), QStringList{u"/build-root"_s});
}

} // namespace
} // namespace kestrine::test
