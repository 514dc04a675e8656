// The calculator page with five attacking units, a pinned loadout and sixteen targets (four of
// them of two model groups): a weapon count changed through the screen model until the results
// show, and the same computation without the page.
#include "offscreen_application.h"

#include "calculator/mathhammer_launcher.h"
#include "calculator/mathhammer_screen_model.h"
#include "calculator/ui/mathhammer_screen.h"

#include "dice/mathhammer_target.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"
#include "rules/engine/profile_key.h"
#include "support/task_runner.h"
#include "uikit/layout_utils.h"

#include <benchmark/benchmark.h>

namespace kestrine {
namespace {

// Melee weapons get a WS characteristic and all others get BS, both at 3+.
ProfilePtr weapon(const QString &name, const QString &range, const QString &attacks, const QString &strength,
                  const QString &ap, const QString &damage, const QString &keywords)
{
    auto profile = std::make_shared<Profile>();
    profile->name = name;
    profile->characteristics = {Characteristic(QStringLiteral("Range"), {}, range),
                                Characteristic(QStringLiteral("A"), {}, attacks),
                                Characteristic(range == u"Melee" ? QStringLiteral("WS") : QStringLiteral("BS"), {}, QStringLiteral("3+")),
                                Characteristic(QStringLiteral("S"), {}, strength),
                                Characteristic(QStringLiteral("AP"), {}, ap),
                                Characteristic(QStringLiteral("D"), {}, damage),
                                Characteristic(QStringLiteral("Keywords"), {}, keywords)};
    return profile;
}

// Unit i: four ranged weapons (one of two modes) and a melee weapon, each named for the unit.
MathhammerAttacker unit(int i)
{
    const QString n = QString::number(i);
    // Every profile name includes the unit number, so profiles of different units give different
    // profile keys; the two plasma modes share the ➤ prefix.
    const ProfileList weapons{
        weapon(QStringLiteral("Bolt gun ") + n, QStringLiteral("24\""), QStringLiteral("2"), QStringLiteral("4"),
               QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Rapid Fire 1")),
        weapon(QStringLiteral("➤ Plasma gun ") + n + QStringLiteral(" - standard"), QStringLiteral("24\""), QStringLiteral("2"),
               QStringLiteral("7"), QStringLiteral("-2"), QStringLiteral("1"), QStringLiteral("Rapid Fire 1")),
        weapon(QStringLiteral("➤ Plasma gun ") + n + QStringLiteral(" - supercharge"), QStringLiteral("24\""), QStringLiteral("2"),
               QStringLiteral("8"), QStringLiteral("-3"), QStringLiteral("2"), QStringLiteral("Hazardous")),
        weapon(QStringLiteral("Missile launcher ") + n, QStringLiteral("48\""), QStringLiteral("D6"), QStringLiteral("4"),
               QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("Blast")),
        weapon(QStringLiteral("Melta gun ") + n, QStringLiteral("12\""), QStringLiteral("1"), QStringLiteral("9"),
               QStringLiteral("-4"), QStringLiteral("D6"), QStringLiteral("Melta 2")),
        weapon(QStringLiteral("Chainsword ") + n, QStringLiteral("Melee"), QStringLiteral("3"), QStringLiteral("4"),
               QStringLiteral("-1"), QStringLiteral("1"), QString())};
    ProfileCounts counts;
    // The counts match weapons by index: six bolt guns, one of each plasma mode, one launcher, one
    // melta and ten chainswords; the array needs one entry per weapon, because it is read at every
    // weapon index.
    const qint64 each[] = {6, 1, 1, 1, 1, 10};
    for (std::size_t w = 0; w < weapons.size(); ++w)
        counts.insert(profileKey(*weapons[w]), each[w]);
    return MathhammerAttacker(std::make_shared<Selection>(QStringLiteral("unit-") + n, QStringLiteral("Squad ") + n,
                                                          QStringLiteral("entry"), 10),
                              MathhammerUnitSource::ownList, weapons, counts);
}

// Unit 0 is packed as launch arguments in a QVariant, the form that both model.start and the
// screen constructor take.
QVariant firstUnit()
{
    const MathhammerAttacker first = unit(0);
    MathhammerLaunchArgs args;
    args.selection = first.selection();
    args.weaponProfiles = first.weapons();
    args.profileCounts = first.counts();
    return args.toVariant();
}

void storeCustomTargets()
{
    for (int i = 0; i < 10; ++i) {
        // Values cycle with i, so for i = 5 the target has toughness 8, wounds 2, save 2, 10
        // models and 150 points.
        Json target = {{"id", "t" + std::to_string(i)}, {"name", "Custom " + std::to_string(i)}, {"toughness", 3 + i % 8},
                       {"wounds", 1 + i % 4}, {"save", 2 + i % 5}, {"number", 5 + i}, {"points", 100 + 10 * i}};
        // i = 0, 3, 6 and 9 become the four composite targets, whose bodyguard group has 5, 8, 11
        // and 14 models.
        if (i % 3 == 0) {
            TargetGroup leader;
            leader.name = QStringLiteral("Leader");
            leader.toughness = 4;
            leader.wounds = 5;
            leader.save = 3;
            leader.invul = 4;
            leader.character = true;
            leader.points = 80;
            TargetGroup bodyguard;
            bodyguard.name = QStringLiteral("Bodyguard");
            bodyguard.models = 5 + i;
            bodyguard.toughness = 4;
            bodyguard.wounds = 2;
            bodyguard.save = 3;
            bodyguard.points = 20;
            target = MathhammerTarget::withGroups(target, {leader, bodyguard});
        }
        // Each target is stored under its id, such as "t3", and runTask finishes each write before
        // the next target is built.
        test::runTask(PreferenceStore::to().setEntry(Prefs::mathhammerTarget, QString::fromStdString(target["id"]), target));
    }
}

// The offscreen application is created first and the in-memory preference store is registered
// before any preference is written; the destructor body clears the screen model's pin before the
// scoped services member is destroyed.
struct Setup
{
    Setup()
    {
        bench::offscreenApplication();
        Services::add<PreferenceStore>(PreferenceStore::memory());
        test::runTask(WideLayoutPreference::set(true));
        storeCustomTargets();
    }
    ~Setup() { MathhammerScreenModel::setPin(nullptr); }
    ScopedServices services;
};

MathhammerScreenModel::Environment environment()
{
    // Both benchmarks use the same fixed environment: the first callback always answers false and
    // the second gives every selection 180.
    return {[] { return false; }, [](const Selection &) { return 180; }};
}

// Five units, and a pin made before a modifier changed, so every result is compared.
void prepare(MathhammerScreenModel &model)
{
    // Units 1 to 4 join unit 0, which start already added, so the model has five attackers.
    for (int i = 1; i < 5; ++i)
        model.addAttacker(unit(i));
    model.checkSignature();
    // The loadout is pinned before the AP modifier changes, so the pinned results differ from the
    // current ones and each target is compared.
    model.pinLoadout();
    model.changeModifiers([](MathhammerModifiers &m) { m.apModifier = 1; });
}

// Returns the first visible results section, or nullptr while none is visible; callers compare the
// pointer to detect a rebuilt section.
QWidget *shownSection(const QWidget &screen)
{
    for (QWidget *section : screen.findChildren<QWidget *>(QStringLiteral("resultsSection"))) {
        if (!section->isHidden())
            return section;
    }
    return nullptr;
}

void BM_CountChangeComputation(benchmark::State &state)
{
    Setup setup;
    MathhammerScreenModel model(environment());
    test::runTask(model.start(firstUnit()));
    prepare(model);
    // The key is unit 2's first weapon, its bolt gun; the count alternates between 3 and 4, so
    // every iteration changes the value and forces a recomputation.
    const QString key = profileKey(*unit(2).weapons().front());
    int count = 3;
    for (auto _ : state) {
        count = count == 3 ? 4 : 3;
        model.setCountOverride(key, count);
        model.checkSignature();
        double damage = 0;
        // Pinned results are added only while firing is not pinned, matching what the page would
        // compare.
        const bool compare = !model.firingIsPinned();
        for (const Json &target : model.targetDefinitions()) {
            for (const WeaponBreakdown &row : model.breakdownsFor(target))
                damage += row.damage;
            if (compare)
                damage += model.pinnedResult(target)->damage;
        }
        benchmark::DoNotOptimize(damage);
    }
    state.counters["targets"] = double(model.targetDefinitions().size());
    state.counters["composite"] = double(model.compositeTargets().size());
    state.counters["attackers"] = double(model.attackers().length());
}
BENCHMARK(BM_CountChangeComputation)->Unit(benchmark::kMillisecond);

void BM_CountChangeUntilShown(benchmark::State &state)
{
    Setup setup;
    MathhammerScreen screen(firstUnit(), environment());
    // The screen width comes from the benchmark argument, 560 or 1400, and the height stays at
    // 1000.
    screen.resize(int(state.range(0)), 1000);
    screen.show();
    // The event loop runs until the first results show, so the untimed setup below works on a
    // finished screen.
    while (!shownSection(screen))
        QCoreApplication::processEvents();
    prepare(screen.model());
    // Timing starts only after a widget named comparisonLine exists, so the comparison is already
    // on screen before the first iteration.
    while (!screen.findChild<QWidget *>(QStringLiteral("comparisonLine")))
        QCoreApplication::processEvents();
    const QString key = profileKey(*unit(2).weapons().front());
    int count = 3;
    for (auto _ : state) {
        // QPointer becomes null if the old section is deleted; the wait ends when a visible
        // section exists and differs from the old one, so it covers both a replaced widget and a
        // deleted one.
        QPointer<QWidget> old = shownSection(screen);
        count = count == 3 ? 4 : 3;
        screen.model().setCountOverride(key, count);
        while (!shownSection(screen) || shownSection(screen) == old)
            QCoreApplication::processEvents();
    }
    state.counters["targets"] = double(screen.model().targetDefinitions().size());
}
BENCHMARK(BM_CountChangeUntilShown)->Arg(560)->Arg(1400)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrine
