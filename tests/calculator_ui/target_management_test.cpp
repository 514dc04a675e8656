/*
 * Drives the target editor dialog, the confirmation texts and the mathhammer screen through real
 * widgets, checking that invalid input is refused, that deletions and resets ask first, and that
 * saved targets reach both the screen model and the target store. Helpers find visible widgets and
 * open dialogs by object name, because hidden widgets with the same name can also be in the tree.
 * Each fixture test installs a recording presenter so snackbar messages become plain strings, and
 * puts the previous presenter back afterwards. Dialog-returning coroutines are started with
 * StartedTask, the test clicks inside the dialog while the task is pending, and only then waits
 * for the task to finish.
 */
#include "screen_model_fixture.h"

#include "calculator/mathhammer_target_store.h"
#include "calculator/ui/mathhammer_results_section.h"
#include "calculator/ui/mathhammer_screen.h"
#include "calculator/ui/mathhammer_target_actions.h"
#include "calculator/ui/mathhammer_target_editor.h"
#include "dice/mathhammer_target.h"
#include "foundation/app_snackbar.h"
#include "support/screenshot.h"
#include "support/started_task.h"
#include "wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::processEvents;
using test::runTask;
using test::StartedTask;
using test::waitUntil;

// Turns every presented bar into "title | message", so a test can compare the latest entry with
// one string; the separator must match the expected strings exactly.
class RecordingBars final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { bars.push_back(bar.title + u" | "_s + bar.message); }
    std::vector<QString> bars;
};

// Returns the first visible descendant of type W with this object name, or nullptr; hidden matches
// are skipped so a widget that is not on screen is never picked.
template <typename W> W *named(const QWidget &root, const QString &name)
{
    for (W *widget : root.findChildren<W *>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Looks through every top-level widget, first among its child dialogs and then at the top-level
// itself, because a parented dialog is a child while a parentless one is its own top-level window.
// Returns nullptr when nothing visible matches, which the waitUntil loops treat as "not yet".
QDialog *openDialog(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QDialog *dialog : top->findChildren<QDialog *>(name)) {
            if (dialog->isVisible())
                return dialog;
        }
        if (top->objectName() == name && top->isVisible())
            return qobject_cast<QDialog *>(top);
    }
    return nullptr;
}

// A coroutine that finishes at once with the given value; passed as the editor's confirmation
// callback, so a deletion is refused (false) or agreed (true) without any dialog.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

// A single-group target in its stored JSON form; the fixed id t1 lets a test check that the id
// survives an edit.
Json flatTarget()
{
    return {{"id", "t1"}, {"name", "Wardens"}, {"number", 5}, {"toughness", 4}, {"wounds", 2}, {"save", 3}};
}

class TargetManagementTest : public test::ScreenModelTest
{
protected:
    // Installs the recorder before any dialog can post a snackbar and shows a 480 by 900 host for
    // editors opened directly.
    void SetUp() override
    {
        ScreenModelTest::SetUp();
        previous = AppSnackbar::installPresenter(&recorder);
        host.resize(480, 900);
        host.show();
    }
    // Restores the presenter saved in SetUp before the base teardown, so later code does not post
    // into a recorder that is about to be destroyed.
    void TearDown() override
    {
        AppSnackbar::installPresenter(previous);
        ScreenModelTest::TearDown();
    }

    // Builds and shows a screen over the given environment, then waits until the model has stopped
    // loading and the results section is visible; the extra processEvents lets pending layout
    // settle before the test looks for cards and buttons.
    std::unique_ptr<MathhammerScreen> openScreen(MathhammerScreenModel::Environment env)
    {
        auto screen = std::make_unique<MathhammerScreen>(arguments(), env);
        screen->resize(480, 1000);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return !screen->model().isLoading() && named<QWidget>(*screen, u"resultsSection"_s); }));
        processEvents();
        return screen;
    }

    RecordingBars recorder;
    // The presenter that was installed before SetUp, put back in TearDown.
    MessageBarPresenter *previous = nullptr;
    // Parent for editors opened without a screen.
    QWidget host;
};

// 100 models is outside the 1-99 range, so saving is refused with a snackbar, the editor stays
// open and the task is still pending. With 10 models and one added group, saving gives two groups,
// the second named Leader, and keeps the id t1.
TEST_F(TargetManagementTest, TheEditorRefusesInvalidInputAndWritesGroups)
{
    StartedTask<std::optional<MathhammerTargetEdit>> editing(
        MathhammerTargetEditor::show(&host, {u"Infantry"_s, u"Vehicle"_s}, [] { return answer(false); }, flatTarget(),
                                     u"Edit Custom Target 1"_s));
    MathhammerTargetEditor *editor = nullptr;
    // The assignment inside the predicate keeps the found dialog for the rest of the test; the
    // static_cast relies on that object name belonging to the editor.
    ASSERT_TRUE(waitUntil([&] { return (editor = static_cast<MathhammerTargetEditor *>(openDialog(u"mathhammerTargetEditor"_s))); }));
    test::saveScreenshot(*editor, u"target_editor_one_group"_s);

    QLineEdit *models = named<QLineEdit>(*editor, u"models"_s);
    ASSERT_TRUE(models);
    models->setText(u"100"_s);
    named<QPushButton>(*editor, u"saveTarget"_s)->click();
    EXPECT_EQ(recorder.bars.back(), u"Invalid Input | Please enter valid values (1-99 for numbers, non-empty name)");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editing.done());

    // The confirmation callback answers false, so this delete click must not finish the task or
    // close the editor.
    named<QPushButton>(*editor, u"deleteTarget"_s)->click();
    processEvents();
    EXPECT_TRUE(editor->isVisible()) << "a refused deletion leaves the editor open";

    models->setText(u"10"_s);
    named<QPushButton>(*editor, u"addGroup"_s)->click();
    // Waiting for the second groupTile makes sure the new group exists before the save reads the
    // groups.
    ASSERT_TRUE(waitUntil([&] { return editor->findChildren<QWidget *>(u"groupTile"_s).size() == 2; }));
    processEvents();
    test::saveScreenshot(*editor, u"target_editor_two_groups"_s);
    named<QPushButton>(*editor, u"saveTarget"_s)->click();
    ASSERT_TRUE(editing.finish());
    const std::optional<MathhammerTargetEdit> edit = editing.value();
    ASSERT_TRUE(edit && !edit->deleted && edit->target);
    // The saved target must carry a group list; an empty optional here means the edit was not
    // written with groups.
    const std::optional<std::vector<TargetGroup>> groups = MathhammerTarget::storedGroups(*edit->target);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[0].models, 10);
    EXPECT_EQ((*groups)[1].name, u"Leader");
    EXPECT_EQ((*edit->target)["id"], "t1");
}

// With a callback that agrees, delete finishes the task with deleted set and no target; cancel
// finishes it with an empty optional rather than an edit.
TEST_F(TargetManagementTest, AConfirmedDeletionClosesTheEditor)
{
    StartedTask<std::optional<MathhammerTargetEdit>> editing(
        MathhammerTargetEditor::show(&host, {}, [] { return answer(true); }, flatTarget(), u"Edit"_s));
    MathhammerTargetEditor *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = static_cast<MathhammerTargetEditor *>(openDialog(u"mathhammerTargetEditor"_s))); }));
    named<QPushButton>(*editor, u"deleteTarget"_s)->click();
    ASSERT_TRUE(editing.finish());
    const std::optional<MathhammerTargetEdit> edit = editing.value();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->deleted);
    EXPECT_FALSE(edit->target);

    StartedTask<std::optional<MathhammerTargetEdit>> cancelled(
        MathhammerTargetEditor::show(&host, {}, [] { return answer(true); }, flatTarget(), u"Edit"_s));
    ASSERT_TRUE(waitUntil([&] { return (editor = static_cast<MathhammerTargetEditor *>(openDialog(u"mathhammerTargetEditor"_s))); }));
    named<QPushButton>(*editor, u"cancelEdit"_s)->click();
    ASSERT_TRUE(cancelled.finish());
    EXPECT_FALSE(cancelled.value());
}

// Both texts depend only on a name or a count: 0 gives the plain reset wording and the label
// Reset, while 1 and 3 give the delete-and-reset wording, with "target" for 1 and "targets" for 3.
TEST(TargetDialogTexts, ConfirmationsSayWhatHappens)
{
    EXPECT_EQ(MathhammerTargetActions::deleteText(u"Wardens"_s),
              u"Are you sure you want to delete \"Wardens\"? This cannot be undone.");
    struct Case
    {
        int n;
        QString text;
        QString label;
    };
    for (const Case &c :
         {Case{0, u"This brings back the standard targets in their usual order."_s, u"Reset"_s},
          Case{1, u"This deletes your 1 custom target and brings back the standard targets in their usual order. This cannot be undone."_s,
               u"Delete and reset"_s},
          Case{3, u"This deletes your 3 custom targets and brings back the standard targets in their usual order. This cannot be undone."_s,
               u"Delete and reset"_s}}) {
        EXPECT_EQ(MathhammerTargetActions::resetText(c.n), c.text);
        EXPECT_EQ(MathhammerTargetActions::resetLabel(c.n), c.label);
    }
}

// Walks the whole flow on a live screen: add and save a custom target, reopen it from its card,
// delete it through the confirmation, fill the list to its limit, then reset.
TEST_F(TargetManagementTest, TheScreenAddsEditsDeletesAndResetsTargets)
{
    std::unique_ptr<MathhammerScreen> screen = openScreen(environment());
    MathhammerScreenModel &model = screen->model();

    // "Custom" adds a target and opens its editor; saving reaches the store.
    named<QPushButton>(*screen, u"addCustomTarget"_s)->click();
    MathhammerTargetEditor *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = static_cast<MathhammerTargetEditor *>(openDialog(u"mathhammerTargetEditor"_s))); }));
    // The title names the new target as the first custom target.
    EXPECT_EQ(editor->windowTitle(), u"Edit Custom Target 1");
    QLineEdit *name = editor->findChild<QLineEdit *>(u"targetName"_s);
    name->clear();
    // keyClicks types one character at a time so the field's length limit applies: "Wardens of the
    // Gate and more" is cut to its first 20 characters, which end in a space.
    QTest::keyClicks(name, u"Wardens of the Gate and more"_s);
    EXPECT_EQ(name->text(), u"Wardens of the Gate ") << "at most 20 characters";
    named<QPushButton>(*editor, u"saveTarget"_s)->click();
    // The model is expected to hold the name without that trailing space.
    ASSERT_TRUE(waitUntil([&] { return jsonString(model.targetInputs().customTargets.front(), "name") == u"Wardens of the Gate"; }));
    processEvents();
    // The second member of the loaded pair holds the targets; reading it shows the save was
    // persisted and not only kept in the model.
    EXPECT_EQ(jsonString(MathhammerTargetStore::loadCustomTargets().second.front(), "name"), u"Wardens of the Gate");

    // A tap on the card's title opens the editor again.
    QWidget *card = nullptr;
    // Custom cards are told apart by an orderId starting with custom_; the last visible match is
    // kept.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *candidate : screen->findChildren<QWidget *>(u"targetCard"_s)) {
            if (candidate->isVisible() && candidate->property("orderId").toString().startsWith(u"custom_"))
                card = candidate;
        }
        return card != nullptr;
    }));
    QWidget *title = card->findChild<QWidget *>(u"cardTitle"_s);
    // The click at (10, 10) lands inside the title widget, which must open the editor again.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return (editor = static_cast<MathhammerTargetEditor *>(openDialog(u"mathhammerTargetEditor"_s))); }));
    test::saveScreenshot(*screen, u"target_management_custom"_s);

    // The editor's delete asks first; agreeing closes the editor and deletes the target.
    named<QPushButton>(*editor, u"deleteTarget"_s)->click();
    QDialog *confirm = nullptr;
    // An editor opened from the screen asks through a separate confirmation dialog, unlike the
    // directly opened editors above, whose callback answered without one.
    ASSERT_TRUE(waitUntil([&] { return (confirm = openDialog(u"mathhammerConfirm"_s)); }));
    EXPECT_EQ(confirm->findChild<QLabel *>(u"confirmTitle"_s)->text(), u"Delete Custom Target");
    EXPECT_EQ(confirm->findChild<QLabel *>(u"confirmText"_s)->text(),
              u"Are you sure you want to delete \"Wardens of the Gate\"? This cannot be undone.");
    confirm->findChild<QPushButton *>(u"confirmAction"_s)->click();
    // Both are awaited together: the custom list must be empty and the editor closed.
    ASSERT_TRUE(waitUntil([&] { return model.targetInputs().customTargets.empty() && !openDialog(u"mathhammerTargetEditor"_s); }));

    // At the limit both add buttons go.
    while (model.canAddTarget())
        model.addNewCustomTarget();
    // Once canAddTarget is false, both the custom and the unit add buttons are expected to be
    // gone.
    ASSERT_TRUE(waitUntil([&] { return !named<QPushButton>(*screen, u"addCustomTarget"_s); }));
    EXPECT_FALSE(named<QPushButton>(*screen, u"addUnitTarget"_s));
    // Additions may leave editors open; each pass rejects one and then looks again until none is
    // visible.
    for (QDialog *dialog = openDialog(u"mathhammerTargetEditor"_s); dialog; dialog = openDialog(u"mathhammerTargetEditor"_s)) {
        dialog->reject();
        processEvents();
    }

    // Reset asks with the count and empties the list.
    QPushButton *reset = nullptr;
    // The list is full with 10 custom targets, so the confirmation uses "Delete and reset" and
    // states the count.
    ASSERT_TRUE(waitUntil([&] { return (reset = named<QPushButton>(*screen, u"resetTargets"_s)); }));
    reset->click();
    ASSERT_TRUE(waitUntil([&] { return (confirm = openDialog(u"mathhammerConfirm"_s)); }));
    EXPECT_EQ(confirm->findChild<QPushButton *>(u"confirmAction"_s)->text(), u"Delete and reset");
    EXPECT_TRUE(confirm->findChild<QLabel *>(u"confirmText"_s)->text().startsWith(u"This deletes your 10 custom targets"));
    confirm->findChild<QPushButton *>(u"confirmAction"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return model.targetInputs().customTargets.empty(); }));
    processEvents();
    // The store must be empty as well as the model.
    EXPECT_TRUE(MathhammerTargetStore::loadCustomTargets().second.empty());
}

// Sets the shared flag when the leader lookup is called and answers with a single leader; the
// shared_ptr keeps the flag alive across the lambda copies.
QCoro::Task<QList<MathhammerLeaderEntry>> slowLeaders(std::shared_ptr<bool> answered)
{
    *answered = true;
    co_return QList<MathhammerLeaderEntry>{{u"c1"_s, u"Captain"_s}};
}

// Adds a unit target whose source references unitId u1, so the screen has a unit to look up
// leaders for; the Add leader button should appear only once that lookup has been called.
TEST_F(TargetManagementTest, AddLeaderShowsAfterItsLookUp)
{
    auto answered = std::make_shared<bool>(false);
    MathhammerScreenModel::Environment env = environment();
    env.leadersFor = [answered](QString) { return slowLeaders(answered); };
    std::unique_ptr<MathhammerScreen> screen = openScreen(env);
    runTask(screen->model().addUnitTarget(
        {{"name", "Squad"}, {"number", 5}, {"toughness", 4}, {"source", {{"kind", "reference"}, {"unitId", "u1"}}}}));
    // The new target is the last definition; its orderId picks out its card among the others.
    const QString orderId = MathhammerTargetList::orderIdOf(screen->model().targetDefinitions().back());
    screen->model().setFiringOrder(std::nullopt);
    // The leader button lives in the expanded card's group details.
    QWidget *card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *candidate : screen->findChildren<QWidget *>(u"targetCard"_s)) {
            if (candidate->isVisible() && candidate->property("orderId").toString() == orderId)
                card = candidate;
        }
        return card != nullptr;
    }));
    // The leader button lives in the group details, which show only after the card is expanded.
    static_cast<QToolButton *>(card->findChild<QToolButton *>(u"expandButton"_s))->click();
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton *button : screen->findChildren<QPushButton *>()) {
            if (button->isVisible() && button->text().contains(u"Add leader"))
                return true;
        }
        return false;
    }));
    // By the time the button shows, the lookup must have run.
    EXPECT_TRUE(*answered);
}

} // namespace
} // namespace kestrine
