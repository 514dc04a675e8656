// The roster viewer's panel over the 2,000-point Space Marines roster: a kill tap and a counter
// tap until the panel shows the change.
#include "app/app_fixture.h"

#include "viewer/ui/roster_panel.h"
#include "viewer/ui/unit_tile.h"
#include "viewer/ui/view_roster_screen.h"

#include "foundation/plain_store.h"
#include "gamedata/roster_xml.h"

#include "offscreen_application.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include <benchmark/benchmark.h>

namespace kestrine::test {
namespace {

class ViewerHost final : public AppFixture
{
public:
    void TestBody() override {}

    // Counter taps save the list without waiting; those saves end before the controller does.
    ~ViewerHost() override
    {
        const ArmyListPtr list = screen ? screen->data()->viewedList : nullptr;
        screen.reset();
        if (list)
            waitForSaves(list->id);
    }

    ViewerHost()
    {
        runTask(plain->load());
        Services::add<PlainStore>(plain);
    }

    ViewRosterScreen &open(int width)
    {
        AppController &app = makeLoadedController();
        const ArmyListPtr list = saveSpaceMarines2000(app, u"Bench"_qs);
        // As the editor leaves it: the rules passes mark each unit's primary category.
        ArmyListUpdateOptions recalculate;
        recalculate.recalculate = true;
        app.updateArmyList(list, recalculate);
        list->setCounter(u"CP"_qs, 0);
        screen = std::make_unique<ViewRosterScreen>(app, QVariant::fromValue(list));
        screen->resize(width, 900);
        screen->show();
        runTask(screen->start(), std::chrono::minutes(2));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return *screen;
    }

    std::shared_ptr<PlainStore> plain = std::make_shared<PlainStore>();
    std::unique_ptr<ViewRosterScreen> screen;
};

// A unit shown on its own: its kill icon kills at once.
UnitTile *singleTile(RosterPanel &panel)
{
    for (UnitTile *tile : panel.tiles()) {
        if (!tile->selection()->name.contains(u" + "_qs))
            return tile;
    }
    return nullptr;
}

void BM_KillTapUntilThePanelShowsIt(benchmark::State &state)
{
    bench::offscreenApplication();
    ViewerHost host;
    ViewRosterScreen &screen = host.open(static_cast<int>(state.range(0)));
    RosterPanel *panel = screen.mainPanel();
    UnitTile *tile = panel ? singleTile(*panel) : nullptr;
    if (!tile) {
        state.SkipWithError("no unit tile shown");
        return;
    }
    const QString id = tile->selection()->id;
    for (auto _ : state) {
        const bool killed = screen.data()->player.killedIds.contains(id);
        panel->tileFor(id)->killButton()->click();
        // Shown once the rebuilt tile carries the other kill state.
        while (panel->tileFor(id) == nullptr
               || (panel->tileFor(id)->killButton()->toolTip() == u"Bring back") == killed)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_KillTapUntilThePanelShowsIt)->Arg(420)->Arg(1300)->Unit(benchmark::kMillisecond);

void BM_CounterTapUntilThePanelShowsIt(benchmark::State &state)
{
    bench::offscreenApplication();
    ViewerHost host;
    ViewRosterScreen &screen = host.open(static_cast<int>(state.range(0)));
    RosterPanel *panel = screen.mainPanel();
    auto *row = panel->findChild<QWidget *>(u"listCounterRow"_qs);
    auto *plus = row->findChild<QToolButton *>(u"counterPlus"_qs);
    auto *value = row->findChild<QLabel *>(u"counterValue"_qs);
    for (auto _ : state) {
        const QString before = value->text();
        plus->click();
        while (value->text() == before)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_CounterTapUntilThePanelShowsIt)->Arg(420)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrine::test
