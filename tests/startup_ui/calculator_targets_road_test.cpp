/*
 * Exercises the calculator's target management and sharing in two phases over a saved Space
 * Marines list holding a Captain and an Intercessor Squad. The first phase builds and saves the
 * list and opens the calculator for the Captain. It then makes a two-group custom target with a
 * reversed firing order, adds, reverses and deletes a unit target, and hides and reorders targets.
 * The second phase starts again and reopens that list by name. It checks what came back, shares
 * the summary as text and PNG, shares the simulation's image, and resets. Helpers find visible
 * widgets and dialogs by object name and read targets as JSON from the model's definitions. The
 * second phase relies on the list and targets the first one left behind.
 */
#include "road_support.h"

#include "app/app_controller.h"
#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_target_list.h"
#include "calculator/mathhammer_unit_sources.h"
#include "calculator/ui/mathhammer_screen.h"
#include "calculator/ui/mathhammer_share_dialog.h"
#include "calculator/ui/mathhammer_target_actions.h"
#include "calculator/ui/mathhammer_unit_picker.h"
#include "calculator/ui/monte_carlo_view.h"
#include "dice/mathhammer_target.h"
#include "foundation/app_snackbar.h"
#include "foundation/services.h"
#include "support/screenshot.h"

#include <QBuffer>
#include <QClipboard>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// The calculator's targets and summaries in the running application over the real Space Marines
// data: a custom target of two model groups with a firing order against it, a unit target of the
// list reversed and reversed back, hiding, reordering and deleting; after a restart the custom
// target, the order and the hidden target are back; then the reset, the export summary shared as
// text and image, and the simulation's image.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using road::RunningApplication;
using road::waitUntil;

// Records the title of each message bar presented while it is installed; the last check counts the
// "Copied" titles among them.
class ShareBars final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { titles.push_back(bar.title); }
    std::vector<QString> titles;
};

// Returns the first visible descendant with this object name, or null, so only the copy on screen
// is used.
QWidget *shownNamed(QWidget &root, const QString &name)
{
    for (QWidget *widget : root.findChildren<QWidget *>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Returns the first visible widget of type W with this object name found under any top-level
// window, or null when none is shown.
template <typename W> W *openTop(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (W *widget : top->findChildren<W *>(name)) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

// An empty listName builds and saves a new list named "Targets Road"; any other name loads the
// game system and catalogue, reads the saved lists' metadata and fully loads the list of that
// name. Either way it opens the calculator for the list's Captain and waits until loading is done
// and the results show. It returns null when the named list is missing or the page never appears.
MathhammerScreen *openCalculator(RunningApplication &app, const QString &listName)
{
    auto *controller = Services::tryFind<AppController>();
    ArmyListPtr list;
    if (listName.isEmpty()) {
        list = road::buildSavedSpaceMarines(*controller, u"Targets Road"_s, {u"Captain"_s, u"Intercessor Squad"_s},
                                            [](QHash<QString, SelectionPtr> &, ArmyList &) {});
    } else {
        runTask(controller->loadGameSystem(kTenthMain));
        runTask(controller->loadCatalogue(kTenthMain, kSpaceMarines));
        controller->populateSharedSelectionEntries(true);
        runTask(controller->loadArmyLists());
        // Every list with a matching name is loaded, and the last match is kept.
        for (const ArmyListMetadata &candidate : controller->armyListMetadata().value()) {
            if (candidate.name == listName)
                list = runTask(controller->loadFullArmyList(candidate.id));
        }
        EXPECT_TRUE(list) << "the saved list is gone";
        if (!list)
            return nullptr;
        controller->loadArmyList(list);
    }
    SelectionPtr captain;
    // Only the first force is searched, and the last selection named "Captain" is used.
    for (const SelectionPtr &selection : list->forces().front()->selections) {
        if (selection->name == u"Captain")
            captain = selection;
    }
    EXPECT_TRUE(captain);
    MathhammerUnitSources::openFromBuilder(captain, list);
    MathhammerScreen *screen = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        screen = dynamic_cast<MathhammerScreen *>(shownNamed(app.window(), u"mathhammerScreen"_s));
        return screen && !screen->model().isLoading() && shownNamed(*screen, u"resultsSection"_s);
    })) << "the calculator did not show";
    settle();
    return screen;
}

// Returns the target definition whose "name" equals name, or a null Json when none matches, which
// callers test with is_null().
Json targetNamed(const MathhammerScreenModel &model, const QString &name)
{
    for (const Json &target : model.targetDefinitions()) {
        if (jsonString(target, "name") == name)
            return target;
    }
    return Json();
}

// Names come in the model's definition order, so front() is the first target; the hide and unhide
// checks below rely on hidden targets being absent from this list.
QStringList shownNames(const MathhammerScreenModel &model)
{
    QStringList names;
    for (const Json &target : model.targetDefinitions())
        names.append(jsonString(target, "name"));
    return names;
}

QDialog *waitDialog(const QString &name)
{
    QDialog *dialog = nullptr;
    // The dialog is assigned inside the predicate, and its object name goes into the failure
    // message.
    EXPECT_TRUE(waitUntil([&] { return (dialog = openTop<QDialog>(name)) != nullptr; })) << name.toStdString();
    return dialog;
}

// Saves one narrow and one 1400 by 900 screenshot, then sets 420 by 800 again so the next step
// starts narrow.
void shoot(RunningApplication &app, const QString &name)
{
    settle();
    saveScreenshot(app.window(), name + u"_narrow"_s);
    app.window().resize(1400, 900);
    settle();
    saveScreenshot(app.window(), name + u"_wide"_s);
    app.window().resize(420, 800);
    settle();
}

// Reads the PNG from the clipboard and expects it to be twice the card's width, so a 600-pixel
// card gives a 1200-pixel image. Every third pixel on both axes is compared with the centre pixel,
// so an image of a single colour fails.
void expectPngOfCard(const QFrame &card)
{
    QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(u"image/png"_s);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), card.width() * 2);
    const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 3) {
        for (int x = 0; x < image.width() && !varied; x += 3)
            varied = image.pixel(x, y) != first;
    }
    EXPECT_TRUE(varied) << "the image is blank";
}

// The DISABLED_ prefix keeps gtest from running this phase alone; it must run before
// RestartKeepsTargetsThenShare, which reopens the list saved here.
TEST(CalculatorTargetsRoadPhase, DISABLED_BuildTargetsAndReverse)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    MathhammerScreen *screen = openCalculator(app, QString());
    ASSERT_NE(screen, nullptr);
    MathhammerScreenModel &model = screen->model();
    EXPECT_EQ(model.title(), u"Captain");

    // A custom target of two model groups, made in the editor.
    static_cast<QPushButton *>(shownNamed(*screen, u"addCustomTarget"_s))->click();
    QDialog *editor = waitDialog(u"mathhammerTargetEditor"_s);
    ASSERT_TRUE(editor);
    QLineEdit *name = editor->findChild<QLineEdit *>(u"targetName"_s);
    // The field is cleared before typing so that the typed text is the whole name.
    name->clear();
    QTest::keyClicks(name, u"Wardens"_s);
    QLineEdit *models = editor->findChild<QLineEdit *>(u"models"_s);
    models->setText(u"5"_s);
    editor->findChild<QLineEdit *>(u"toughness"_s)->setText(u"4"_s);
    editor->findChild<QLineEdit *>(u"wounds"_s)->setText(u"2"_s);
    // After one group of five models with toughness 4 and 2 wounds, addGroup adds a second tile;
    // two groups are what make the saved target composite.
    editor->findChild<QPushButton *>(u"addGroup"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return editor->findChildren<QWidget *>(u"groupTile"_s).size() == 2; }));
    settle();
    saveScreenshot(*editor, u"targets_road_editor"_s);
    editor->findChild<QPushButton *>(u"saveTarget"_s)->click();
    // Saving is confirmed by polling the model until a target of that name exists.
    ASSERT_TRUE(waitUntil([&] { return !targetNamed(model, u"Wardens"_s).is_null(); }));
    const Json wardens = targetNamed(model, u"Wardens"_s);
    ASSERT_TRUE(MathhammerTarget::isComposite(wardens));

    // The firing order against it: the weapons the other way round.
    std::vector<std::pair<QString, QString>> entries = model.firingOrderEntries(wardens);
    ASSERT_FALSE(entries.empty());
    // setFiringOrder takes the first member of each entry, and firingOrderNames reports second
    // members. Entries A, B, C give the order C, B, A, so the name of the last entry must come
    // first.
    QStringList reversed;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        reversed.append(it->first);
    model.setFiringOrder(reversed);
    ASSERT_TRUE(model.firingOrder());
    EXPECT_EQ(model.firingOrderNames(wardens).front(), entries.back().second);
    shoot(app, u"targets_road_custom"_s);

    // A unit target of the list, reversed and reversed back.
    static_cast<QPushButton *>(shownNamed(*screen, u"addUnitTarget"_s))->click();
    // The picker is a dialog, and chooseUnit returns false when the list's squad is not offered.
    auto *picker = dynamic_cast<MathhammerUnitPicker *>(waitDialog(u"unitPicker"_s));
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->chooseUnit(u"Intercessor Squad"_s)) << "the list's squad is offered";
    QDialog *unitEditor = waitDialog(u"mathhammerTargetEditor"_s);
    ASSERT_TRUE(unitEditor);
    // Rejecting the editor that follows the pick still leaves the unit target added, as the wait
    // below checks.
    unitEditor->reject();
    ASSERT_TRUE(waitUntil([&] { return !targetNamed(model, u"Intercessor Squad"_s).is_null(); }));
    EXPECT_FALSE(model.canAddLeader(targetNamed(model, u"Intercessor Squad"_s))) << "leaders come from the list here";

    // Reversing makes the target unit the attacker: the title becomes the squad and the Captain
    // becomes the first target. Reversing that front target swaps back, and the Captain is then no
    // longer among the targets.
    screen->targetActions()->reverseTarget(targetNamed(model, u"Intercessor Squad"_s));
    ASSERT_TRUE(waitUntil([&] { return model.title() == u"Intercessor Squad"; }));
    EXPECT_EQ(shownNames(model).front(), u"Captain") << "the former attacker comes first";
    shoot(app, u"targets_road_reversed"_s);
    screen->targetActions()->reverseTarget(model.targetDefinitions().front());
    ASSERT_TRUE(waitUntil([&] { return model.title() == u"Captain"; }));
    EXPECT_FALSE(shownNames(model).contains(u"Captain"_s));

    // Hide, unhide, delete, hide again and reorder.
    const QString standard = jsonString(model.targetDefinitions().front(), "name");
    // The first target's name is kept so that its return can be checked after unhiding.
    model.hideTarget(model.targetDefinitions().front());
    settle();
    // On a narrow window the button may sit in the options menu; its action is the same.
    if (auto *unhide = static_cast<QPushButton *>(shownNamed(*screen, u"unhideTargets"_s)))
        unhide->click();
    else
        model.unhideAllTargets();
    ASSERT_TRUE(waitUntil([&] { return shownNames(model).contains(standard); }));

    const Json unitTarget = targetNamed(model, u"Intercessor Squad"_s);
    // The delete task is started before its confirmation dialog is answered; it completes with
    // true only after "confirmAction" is clicked. The target's "customIndex" picks what is
    // deleted.
    auto deleting = screen->targetActions()->confirmDeleteCustomTarget(int(jsonToInt64(unitTarget["customIndex"])));
    QDialog *confirm = waitDialog(u"mathhammerConfirm"_s);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->findChild<QLabel *>(u"confirmText"_s)->text(),
              u"Are you sure you want to delete \"Intercessor Squad\"? This cannot be undone.");
    confirm->findChild<QPushButton *>(u"confirmAction"_s)->click();
    EXPECT_TRUE(runTask(std::move(deleting)));
    EXPECT_FALSE(shownNames(model).contains(u"Intercessor Squad"_s));

    // The standard target is hidden again, so it is the one hidden target the second phase
    // expects, and Wardens is moved to index 0 so the order can be checked after the restart.
    model.hideTarget(targetNamed(model, standard));
    const int at = int(shownNames(model).indexOf(u"Wardens"_s));
    model.reorderTargets(at, 0);
    ASSERT_EQ(shownNames(model).front(), u"Wardens");
    shoot(app, u"targets_road_managed"_s);
}

// Runs after BuildTargetsAndReverse and reopens its list by the name it saved.
TEST(CalculatorTargetsRoadPhase, DISABLED_RestartKeepsTargetsThenShare)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    MathhammerScreen *screen = openCalculator(app, u"Targets Road"_s);
    ASSERT_NE(screen, nullptr);
    MathhammerScreenModel &model = screen->model();
    // Exactly one custom target and one hidden target must come back, with Wardens first among six
    // shown names.
    ASSERT_EQ(model.targetInputs().customTargets.size(), 1u);
    EXPECT_EQ(shownNames(model).front(), u"Wardens") << "the order came back";
    EXPECT_EQ(model.targetInputs().hiddenTargets.size(), 1) << "the hidden target came back";
    EXPECT_EQ(shownNames(model).size(), 6) << "five standard targets and the custom one";
    EXPECT_TRUE(MathhammerTarget::isComposite(targetNamed(model, u"Wardens"_s)));
    shoot(app, u"targets_road_restarted"_s);

    ShareBars bars;
    // Bars shown while recording is in scope go to bars, so each copy's "Copied" bar can be
    // counted at the end.
    ScopedMessageBarPresenter recording(bars);

    // The export summary: its text and its card.
    static_cast<QToolButton *>(shownNamed(*screen, u"shareButton"_s))->click();
    auto *dialog = static_cast<MathhammerShareDialog *>(waitDialog(u"mathhammerShareDialog"_s));
    ASSERT_TRUE(dialog);
    settle();
    saveScreenshot(*dialog, u"targets_road_export_summary"_s);
    // Buttons are found by tooltip, and every match is clicked.
    for (QToolButton *button : dialog->findChildren<QToolButton *>()) {
        if (button->toolTip() == u"Share/Copy Text")
            button->click();
    }
    const QString text = QString::fromUtf8(QGuiApplication::clipboard()->mimeData()->data(u"text/plain"_s));
    const QStringList lines = text.split(u'\n');
    ASSERT_GE(lines.size(), 3);
    // The shared text starts with the app title, the attacker and the summary heading, one per
    // line.
    EXPECT_EQ(lines.mid(0, 3), (QStringList{u"Kestrine Mathhammer"_s, u"Captain"_s, u"Ranged Summary"_s}));
    // The Wardens line starts with a model count, the name and a tab.
    EXPECT_TRUE(text.contains(u"\n6x Wardens\t"_s)) << "five bodyguards and the leader\n" << text.toStdString();
    EXPECT_TRUE(text.contains(u"  Firing order: "_s));
    for (QToolButton *button : dialog->findChildren<QToolButton *>()) {
        if (button->toolTip() == u"Share/Copy Image")
            button->click();
    }
    expectPngOfCard(*dialog->card());
    for (QToolButton *button : dialog->findChildren<QToolButton *>()) {
        if (button->toolTip() == u"Close")
            button->click();
    }
    // Waiting for the share dialog to close makes sure the next lookup of the same object name
    // finds the simulation's dialog.
    ASSERT_TRUE(waitUntil([] { return !openTop<QDialog>(u"mathhammerShareDialog"_s); }));

    // The simulation and its image.
    ASSERT_TRUE(model.openMonteCarlo(targetNamed(model, u"Wardens"_s)));
    MonteCarloView *view = nullptr;
    // The view is assigned in the predicate, and the wait ends only once it holds results.
    ASSERT_TRUE(waitUntil([&] { return (view = screen->simulationView()) && view->results(); }));
    settle();
    auto *share = view->findChild<QToolButton *>(u"simulationShare"_s);
    ASSERT_TRUE(share && share->isEnabled());
    share->click();
    auto *summary = static_cast<MathhammerShareDialog *>(waitDialog(u"mathhammerShareDialog"_s));
    ASSERT_TRUE(summary);
    settle();
    saveScreenshot(*summary, u"targets_road_simulation_summary"_s);
    for (QToolButton *button : summary->findChildren<QToolButton *>()) {
        if (button->toolTip() == u"Share/Copy Image")
            button->click();
    }
    expectPngOfCard(*summary->card());
    // The summary and the simulation are closed so the reset controls are reachable again.
    summary->accept();
    model.closeMonteCarlo();
    settle();

    // Reset brings back the standard targets.
    if (auto *reset = static_cast<QPushButton *>(shownNamed(*screen, u"resetTargets"_s)))
        reset->click();
    else
        screen->targetActions()->resetTargets();
    // The button and the target actions both lead to the same confirmation, whose action reads
    // "Delete and reset".
    QDialog *confirm = waitDialog(u"mathhammerConfirm"_s);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->findChild<QPushButton *>(u"confirmAction"_s)->text(), u"Delete and reset");
    confirm->findChild<QPushButton *>(u"confirmAction"_s)->click();
    // After the reset no custom target remains and six targets are shown.
    ASSERT_TRUE(waitUntil([&] { return model.targetInputs().customTargets.empty() && shownNames(model).size() == 6; }));
    shoot(app, u"targets_road_reset"_s);
    // Three "Copied" bars are expected: the text, the summary image and the simulation image.
    EXPECT_EQ(std::count(bars.titles.begin(), bars.titles.end(), u"Copied"_s), 3);
}

using CalculatorTargetsRoadTest = road::RoadHome;

// The phases run in this order, since the second reads what the first saved.
TEST_F(CalculatorTargetsRoadTest, TargetsSurviveARestartAndTheSummariesAreShared)
{
    runPhase(u"CalculatorTargetsRoadPhase"_s, u"BuildTargetsAndReverse"_s);
    runPhase(u"CalculatorTargetsRoadPhase"_s, u"RestartKeepsTargetsThenShare"_s);
}

} // namespace
} // namespace kestrine::test
