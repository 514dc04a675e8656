// The calculator screen: a modifier change until the results show the new values, and opening the
// simulation until its results show, for a ten-model unit against sixteen targets.
#include "offscreen_application.h"

#include "calculator/mathhammer_launcher.h"
#include "calculator/mathhammer_screen_model.h"
#include "calculator/ui/mathhammer_screen.h"
#include "calculator/ui/monte_carlo_view.h"

#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"
#include "rules/engine/profile_key.h"
#include "support/task_runner.h"
#include "uikit/layout_utils.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace kestrine {
namespace {

// Unlike the attack benchmark, every profile here gets BS 3+ whatever its range.
ProfilePtr weapon(const QString &name, const QString &range, const QString &attacks, const QString &strength,
                  const QString &ap, const QString &damage, const QString &keywords)
{
    auto profile = std::make_shared<Profile>();
    profile->name = name;
    profile->characteristics = {Characteristic(QStringLiteral("Range"), {}, range),
                                Characteristic(QStringLiteral("A"), {}, attacks),
                                Characteristic(QStringLiteral("BS"), {}, QStringLiteral("3+")),
                                Characteristic(QStringLiteral("S"), {}, strength),
                                Characteristic(QStringLiteral("AP"), {}, ap),
                                Characteristic(QStringLiteral("D"), {}, damage),
                                Characteristic(QStringLiteral("Keywords"), {}, keywords)};
    return profile;
}

// A ten-model Tactical Squad with four weapon profiles, counted as seven bolt guns and one each of
// the other three.
QVariant tenModelUnit()
{
    MathhammerLaunchArgs args;
    args.selection = std::make_shared<Selection>(QStringLiteral("unit"), QStringLiteral("Tactical Squad"),
                                                 QStringLiteral("entry"), 10);
    args.weaponProfiles = {weapon(QStringLiteral("Bolt gun"), QStringLiteral("24\""), QStringLiteral("2"), QStringLiteral("4"),
                                  QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Rapid Fire 1")),
                           weapon(QStringLiteral("Plasma gun"), QStringLiteral("24\""), QStringLiteral("2"), QStringLiteral("8"),
                                  QStringLiteral("-3"), QStringLiteral("2"), QStringLiteral("Hazardous")),
                           weapon(QStringLiteral("Missile launcher"), QStringLiteral("48\""), QStringLiteral("D6"), QStringLiteral("4"),
                                  QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("Blast")),
                           weapon(QStringLiteral("Melta gun"), QStringLiteral("12\""), QStringLiteral("1"), QStringLiteral("9"),
                                  QStringLiteral("-4"), QStringLiteral("D6"), QStringLiteral("Melta 2"))};
    // The counts match args.weaponProfiles by index, so both need the same length.
    const qint64 counts[] = {7, 1, 1, 1};
    for (std::size_t i = 0; i < args.weaponProfiles.size(); ++i)
        args.profileCounts.insert(profileKey(*args.weaponProfiles[i]), counts[i]);
    return args.toVariant();
}

void storeCustomTargets()
{
    for (int i = 0; i < 10; ++i) {
        Json target = {{"id", "t" + std::to_string(i)}, {"name", "Custom " + std::to_string(i)}, {"toughness", 3 + i % 8},
                       {"wounds", 1 + i % 4}, {"save", 2 + i % 5}, {"number", 5 + i}, {"points", 100 + 10 * i}};
        // Targets with i = 0, 3, 6 and 9 get a raw "groups" array with a one-model leader and a
        // bodyguard of 5 + i models, written straight into the JSON.
        if (i % 3 == 0)
            target["groups"] = Json::array({Json{{"name", "Leader"}, {"models", 1}, {"toughness", 4}, {"wounds", 5},
                                                 {"save", 3}, {"invul", 4}, {"character", true}, {"points", 80}},
                                            Json{{"name", "Bodyguard"}, {"models", 5 + i}, {"toughness", 4}, {"wounds", 2},
                                                 {"save", 3}, {"points", 20}}});
        test::runTask(PreferenceStore::to().setEntry(Prefs::mathhammerTarget, QString::fromStdString(target["id"]), target));
    }
}

// Same order as the attack benchmark's setup, without a destructor, because no pin is made here.
struct Setup
{
    Setup()
    {
        bench::offscreenApplication();
        Services::add<PreferenceStore>(PreferenceStore::memory());
        test::runTask(WideLayoutPreference::set(true));
        storeCustomTargets();
    }
    ScopedServices services;
};

QWidget *shownSection(const QWidget &screen)
{
    for (QWidget *section : screen.findChildren<QWidget *>(QStringLiteral("resultsSection"))) {
        if (!section->isHidden())
            return section;
    }
    return nullptr;
}

void BM_ModifierChangeComputation(benchmark::State &state)
{
    Setup setup;
    MathhammerScreenModel model({[] { return false; }, [](const Selection &) { return 180; }});
    test::runTask(model.start(tenModelUnit()));
    int hit = 0;
    for (auto _ : state) {
        // The hit modifier alternates between 1 and -1, starting at 1, so each iteration differs
        // from the previous one.
        hit = hit == 1 ? -1 : 1;
        model.changeModifiers([hit](MathhammerModifiers &m) { m.hitModifier = hit; });
        model.checkSignature();
        double damage = 0;
        // Summing every target's breakdown damage pulls all results through breakdownsFor, and
        // DoNotOptimize keeps the sum from being discarded.
        for (const Json &target : model.targetDefinitions()) {
            for (const WeaponBreakdown &row : model.breakdownsFor(target))
                damage += row.damage;
        }
        benchmark::DoNotOptimize(damage);
    }
    state.counters["targets"] = double(model.targetDefinitions().size());
}
BENCHMARK(BM_ModifierChangeComputation)->Unit(benchmark::kMillisecond);

void BM_ModifierChangeUntilShown(benchmark::State &state)
{
    Setup setup;
    MathhammerScreen screen(tenModelUnit(), {[] { return false; }, [](const Selection &) { return 180; }});
    screen.resize(state.range(0), 1000);
    screen.show();
    while (!shownSection(screen))
        QCoreApplication::processEvents();
    int hit = 0;
    for (auto _ : state) {
        QPointer<QWidget> old = shownSection(screen);
        hit = hit == 1 ? -1 : 1;
        screen.model().changeModifiers([hit](MathhammerModifiers &m) { m.hitModifier = hit; });
        // The wait ends once a visible results section differs from the one shown before the
        // change.
        while (!shownSection(screen) || shownSection(screen) == old)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ModifierChangeUntilShown)->Arg(560)->Arg(1400)->Unit(benchmark::kMillisecond);

void BM_OpenSimulationUntilShown(benchmark::State &state)
{
    Setup setup;
    MathhammerScreen screen(tenModelUnit(), {[] { return false; }, [](const Selection &) { return 180; }});
    screen.resize(560, 1000);
    screen.show();
    while (!shownSection(screen))
        QCoreApplication::processEvents();
    for (auto _ : state) {
        // Opens the simulation for the second target definition, so at least two targets must
        // exist.
        screen.model().openMonteCarlo(screen.model().targetDefinitions()[1]);
        // Waits until the simulation view exists, has results and is no longer loading.
        while (!screen.simulationView() || !screen.simulationView()->results() || screen.simulationView()->isLoading())
            QCoreApplication::processEvents();
        // Closing the simulation and waiting for the results section to return is left out of the
        // timing, so each iteration measures only opening until shown.
        state.PauseTiming();
        screen.model().closeMonteCarlo();
        while (screen.simulationView() || !shownSection(screen))
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSimulationUntilShown)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace kestrine
