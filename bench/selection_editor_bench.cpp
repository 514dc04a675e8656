// The selection editor's stepper: one "+" press on a unit of the 16-unit, 1,980-point Space
// Marines Strike Force until the app bar shows the new total points.
#include "app/app_fixture.h"

#include "editor/ui/selection_card.h"
#include "editor/ui/selection_editor_screen.h"

#include "rules/picks/force_building.h"
#include "rules/strike_force_roster.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include <benchmark/benchmark.h>

namespace kestrine::test {
namespace {

QApplication &application()
{
    static int argc = 1;
    static char name[] = "selection_editor_bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: tearing it down after the toolkit's own statics at exit crashes.
    static auto *app = new QApplication(argc, argv);
    return *app;
}

// The controller and services of the app tests, outside a test, with the 16-unit, 1,980-point
// Space Marines Strike Force and the selection editor open on its first Intercessor Squad.
class SelectionHost final : public AppFixture
{
public:
    void TestBody() override {}
    using AppFixture::controller;
    using AppFixture::waitForSaves;

    EditSelectionScreen &open()
    {
        AppController &app = makeLoadedController();
        Shared<ForceEntry> army;
        for (const auto &entry : app.gameSystem().value()->forceEntries) {
            if (entry->name == u"Army Roster")
                army = entry;
        }
        list = runTask(app.createRoster(u"Bench"_qs, kTenthMain, kSpaceMarines, army));
        app.loadArmyList(list);
        const ForcePtr force = list->forces().front();
        addStrikeForceUnits(app, force, [](auto task) { runTask(std::move(task)); });
        ArmyListUpdateOptions recalculate;
        recalculate.recalculate = true;
        recalculate.reassessHidden = true;
        app.updateArmyList(list, recalculate);
        SelectionPtr squad;
        for (const auto &selection : force->selections) {
            if (selection->name == u"Intercessor Squad") {
                squad = selection;
                break;
            }
        }
        app.selectedSelection().setValue(squad);
        SelectionUpdateOptions options;
        options.isReload = true;
        options.persist = false;
        app.updateSelectedSelection(*squad, options);
        screen = std::make_unique<EditSelectionScreen>(app, EditSelectionScreen::Placement::Page);
        screen->resize(720, 1400);
        screen->show();
        QCoreApplication::processEvents();
        return *screen;
    }

    ArmyListPtr list;
    std::unique_ptr<EditSelectionScreen> screen;
};

SelectionCard *card(QWidget &root, const char *kind, const char *property, const QString &value)
{
    for (auto *found : root.findChildren<SelectionCard *>(QString::fromLatin1(kind))) {
        if (found->isVisibleTo(&root) && found->property(property).toString() == value)
            return found;
    }
    return nullptr;
}

// Presses the Intercessor tile's button and waits until the total points label changed and the
// screen was built again.
void press(EditSelectionScreen &screen, QLabel &points, const QString &button)
{
    SelectionCard *models = card(screen, "optionTile", "optionName", u"Intercessor"_qs);
    QToolButton *control = models ? models->findChild<QToolButton *>(button) : nullptr;
    if (!control)
        throw std::runtime_error("no Intercessor stepper");
    const QString before = points.text();
    control->click();
    while (points.text() == before)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void BM_StepperPressOn2000PointRoster(benchmark::State &state)
{
    application();
    SelectionHost host;
    EditSelectionScreen &screen = host.open();
    SelectionCard *models = card(screen, "groupCard", "groupName", u"Intercessors"_qs);
    if (models && !models->isOpen()) {
        models->expandButton()->click();
        QCoreApplication::processEvents();
    }
    QLabel *points = screen.findChild<QLabel *>(u"totalPoints"_qs);
    state.counters["rosterPoints"] = double(host.controller->currentPoints.value());
    for (auto _ : state) {
        press(screen, *points, u"increment"_qs);
        state.PauseTiming();
        press(screen, *points, u"decrement"_qs);
        state.ResumeTiming();
    }
    host.waitForSaves(host.list->id);
}
BENCHMARK(BM_StepperPressOn2000PointRoster)->Unit(benchmark::kMillisecond);

// The screen's share of a press: building the open editor again without an edit.
void BM_SelectionEditorRebuild(benchmark::State &state)
{
    application();
    SelectionHost host;
    EditSelectionScreen &screen = host.open();
    SelectionCard *models = card(screen, "groupCard", "groupName", u"Intercessors"_qs);
    if (models && !models->isOpen()) {
        models->expandButton()->click();
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        screen.rebuildNow();
        QCoreApplication::processEvents();
    }
    host.waitForSaves(host.list->id);
}
BENCHMARK(BM_SelectionEditorRebuild)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrine::test
