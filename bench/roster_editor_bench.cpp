// The roster editor's own path on a 2,000-point roster: adding a unit through the screen, and
// changing one, until the header shows the new points; narrow, and wide with the docked browser.
#include "app/app_fixture.h"

#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/unit_row.h"

#include "gamedata/roster_xml.h"

#include "offscreen_application.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace kestrine::test {
namespace {

// The controller and services of the app tests, outside a test.
class EditorHost final : public AppFixture
{
public:
    // The empty TestBody lets EditorHost be created directly without running any test body.
    void TestBody() override {}
    using AppFixture::waitForSaves;

    // open saves a 2,000-point Space Marines list and loads it into the controller before the
    // screen is built. Widths above 1000 also open the add-unit browser, so the benchmark args 420
    // and 1300 select the narrow and wide layouts. Five rounds of processEvents let queued work
    // settle before timing begins.
    EditRosterScreen &open(int width)
    {
        AppController &app = makeLoadedController();
        const ArmyListPtr list = saveSpaceMarines2000(app, u"Bench"_qs);
        app.loadArmyList(list);
        screen = std::make_unique<EditRosterScreen>(app, QVariant::fromValue(list));
        screen->resize(width, 800);
        screen->show();
        runTask(screen->load());
        if (width > 1000)
            screen->openAddUnitBrowser();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return *screen;
    }

    // The host owns the screen, so the reference returned by open stays valid for as long as the
    // host lives.
    std::unique_ptr<EditRosterScreen> screen;
};

// This spins the event loop until the header's points text differs from before; it does not return
// if the text never changes.
void waitForPoints(EditRosterScreen &screen, const QString &before)
{
    while (screen.pointsText() == before)
        QCoreApplication::processEvents();
}

void BM_AddUnitThroughEditor(benchmark::State &state)
{
    bench::offscreenApplication();
    EditorHost host;
    EditRosterScreen &screen = host.open(static_cast<int>(state.range(0)));
    const ForcePtr force = screen.controller().armyList().value()->forces().front();
    Shared<SelectionEntry> squad;
    // The last candidate named "Intercessor Squad" is kept; if there is none, squad stays empty.
    for (const auto &candidate : screen.categories().addUnitCandidates(*force)) {
        if (candidate.entry->name == u"Intercessor Squad")
            squad = candidate.entry;
    }
    for (auto _ : state) {
        const QString before = screen.pointsText();
        runTask(screen.addSelectionFromEntry(force, squad));
        waitForPoints(screen, before);
        // The undo runs outside timing: the added selection is popped and rosterChanged refreshes
        // the screen, so the next iteration starts from the original points text.
        state.PauseTiming();
        force->selections.pop_back();
        screen.rosterChanged();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Pending saves of the list are awaited before the host and screen are destroyed.
    host.waitForSaves(screen.controller().armyList().value()->id);
}
BENCHMARK(BM_AddUnitThroughEditor)->Arg(420)->Arg(1300)->Unit(benchmark::kMillisecond);

// Until the body shows the new unit's row as well.
void BM_AddUnitUntilItsRowShows(benchmark::State &state)
{
    bench::offscreenApplication();
    EditorHost host;
    EditRosterScreen &screen = host.open(static_cast<int>(state.range(0)));
    const ForcePtr force = screen.controller().armyList().value()->forces().front();
    Shared<SelectionEntry> squad;
    for (const auto &candidate : screen.categories().addUnitCandidates(*force)) {
        if (candidate.entry->name == u"Intercessor Squad")
            squad = candidate.entry;
    }
    // The count of UnitRow children stands for the number of unit rows the body shows.
    const auto rows = [&screen] { return screen.findChildren<UnitRow *>().size(); };
    for (auto _ : state) {
        const qsizetype before = rows();
        runTask(screen.addSelectionFromEntry(force, squad));
        while (rows() <= before)
            QCoreApplication::processEvents();
        state.PauseTiming();
        force->selections.pop_back();
        screen.rosterChanged();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Flushing DeferredDelete destroys rows that are scheduled for deletion, so they are not
        // counted in the next iteration's starting value.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    host.waitForSaves(screen.controller().armyList().value()->id);
}
BENCHMARK(BM_AddUnitUntilItsRowShows)->Arg(420)->Arg(1300)->Unit(benchmark::kMillisecond);

void BM_ChangeUnitThroughEditor(benchmark::State &state)
{
    bench::offscreenApplication();
    EditorHost host;
    EditRosterScreen &screen = host.open(static_cast<int>(state.range(0)));
    const ForcePtr force = screen.controller().armyList().value()->forces().front();
    // Before timing, every candidate named "Intercessor Squad" or "Captain" is added; unit is the
    // last selection added and is the one cloned below.
    for (const auto &candidate : screen.categories().addUnitCandidates(*force)) {
        if (candidate.entry->name == u"Intercessor Squad" || candidate.entry->name == u"Captain")
            runTask(screen.addSelectionFromEntry(force, candidate.entry));
    }
    const SelectionPtr unit = force->selections.back();
    for (auto _ : state) {
        // A duplicate and its removal: the unit rows and the points change each time.
        const QString before = screen.pointsText();
        // The clone is pushed onto the force directly rather than through addSelectionFromEntry,
        // so the timing covers only the screen's refresh after rosterChanged.
        force->selections.push_back(unit->clone());
        screen.rosterChanged();
        waitForPoints(screen, before);
        state.PauseTiming();
        force->selections.pop_back();
        screen.rosterChanged();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    host.waitForSaves(screen.controller().armyList().value()->id);
}
BENCHMARK(BM_ChangeUnitThroughEditor)->Arg(420)->Arg(1300)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrine::test
