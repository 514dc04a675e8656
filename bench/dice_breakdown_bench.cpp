/*
 * Times the dice engine's per-weapon damage breakdown for a fixed five-profile squad, first
 * against one uniform ten-model target and then against a target of two model groups. squadWeapons
 * supplies the profiles with their counts, config supplies the engine options, and group describes
 * one model group of the composite target. The single-target run computes each weapon's row
 * separately and then applies the single-use heuristic to the whole set of rows. The composite run
 * has MathhammerComposite order the weapons against the target and then produce the breakdowns
 * from that order. An engine is built inside every timed iteration, so its construction is part of
 * each measurement.
 */
#include "dice/mathhammer_composite.h"
#include "dice/mathhammer_engine.h"
#include "dice/mathhammer_target.h"

#include <benchmark/benchmark.h>

namespace kestrine {
namespace {

std::shared_ptr<Profile> weapon(const char *name, const char *attacks, const char *strength, const char *ap,
    const char *damage, const char *keywords)
{
    auto profile = std::make_shared<Profile>();
    profile->name = QLatin1String(name);
    // Every profile has 24" range and BS 3+; only attacks, strength, AP, damage and keywords vary.
    profile->characteristics = {Characteristic(QStringLiteral("Range"), {}, QStringLiteral("24\"")),
        Characteristic(QStringLiteral("A"), {}, QLatin1String(attacks)),
        Characteristic(QStringLiteral("BS"), {}, QStringLiteral("3+")),
        Characteristic(QStringLiteral("S"), {}, QLatin1String(strength)),
        Characteristic(QStringLiteral("AP"), {}, QLatin1String(ap)),
        Characteristic(QStringLiteral("D"), {}, QLatin1String(damage)),
        Characteristic(QStringLiteral("Keywords"), {}, QLatin1String(keywords))};
    return profile;
}

// A squad of five weapon profiles: rifles, a plasma gun, a multi-melta, a launcher and a sniper.
std::vector<FiringWeapon> squadWeapons()
{
    // The counts give eight bolt rifles and one each of the other four profiles, twelve weapons
    // firing in all.
    return {{weapon("Bolt rifle", "2", "4", "-1", "1", "Rapid Fire 1, Assault"), 8},
        {weapon("Plasma gun", "1", "8", "-3", "2", "Rapid Fire 1, Hazardous, Sustained Hits 1"), 1},
        {weapon("Multi-melta", "2", "9", "-4", "D6", "Melta 2, Heavy"), 1},
        {weapon("Grenade launcher", "D3", "4", "0", "D3", "Blast, Devastating Wounds"), 1},
        {weapon("Sniper rifle", "1", "5", "-2", "3", "Heavy, Precision, Lethal Hits"), 1}};
}

MathhammerConfig config()
{
    // Starts from defaults(true) and overrides three fields, and each iteration builds its engine
    // from a fresh copy.
    MathhammerConfig c = MathhammerConfig::defaults(true);
    c.withinRange = 12;
    c.singleRerollStage = 4;
    c.rerollOneDamage = 1;
    return c;
}

TargetGroup group(const char *name, int models, int wounds, int save, int fnp, bool character)
{
    TargetGroup g;
    g.name = QLatin1String(name);
    g.models = models;
    // Every group has toughness 4, so the composite target varies only in models, wounds, save,
    // feel-no-pain and the character flag.
    g.toughness = 4;
    g.wounds = wounds;
    g.save = save;
    g.feelNoPain = fnp;
    g.character = character;
    return g;
}

// Ten two-wound models with a 6+ feel-no-pain: variable damage takes the simulated path.
void BM_BreakdownOneTarget(benchmark::State &state)
{
    const auto weapons = squadWeapons();
    const Json target = MathhammerTarget::resolve(Json{{"number", 10}, {"toughness", 4}, {"wounds", 2}, {"save", 3},
                                                      {"feelNoPain", 6}, {"keywords", Json::array({"Infantry"})}},
        QStringLiteral("Unit"));
    for (auto _ : state) {
        const MathhammerEngine engine(config());
        std::vector<WeaponBreakdown> rows;
        std::vector<const Profile *> profiles;
        BreakdownTarget t;
        t.models = 10;
        t.wounds = 2;
        t.feelNoPain = 6;
        t.targetKeywords = {QStringLiteral("Infantry")};
        for (const auto &[profile, count] : weapons) {
            rows.push_back(engine.calculateWeaponBreakdown(*profile, 4, 3, 0, count, t));
            // The profile pointers are kept index-aligned with rows, so rows[i] and profiles[i]
            // describe the same weapon in the heuristic call.
            profiles.push_back(profile.get());
        }
        // The heuristic runs once, after every weapon has its row, over the whole set.
        engine.applySingleUseHeuristic(rows, profiles, t.targetKeywords, 0,
            SingleUseOptions{std::nullopt, 2, 6});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_BreakdownOneTarget)->Unit(benchmark::kMillisecond);

// Five two-wound bodyguards and a five-wound leader: firing order, then the composite walk.
void BM_BreakdownComposite(benchmark::State &state)
{
    const auto weapons = squadWeapons();
    const Json target = MathhammerTarget::resolve(
        MathhammerTarget::withGroups(Json{{"name", "Squad"}, {"keywords", Json::array({"Infantry"})}},
            {group("Bodyguard", 5, 2, 3, 6, false), group("Leader", 1, 5, 3, 5, true)}),
        QStringLiteral("Unit"));
    for (auto _ : state) {
        const MathhammerEngine engine(config());
        const MathhammerComposite composite(engine);
        // The order is computed inside the timed loop and passed straight to breakdowns, so both
        // steps are measured.
        const auto ordered = composite.order(weapons, target, std::nullopt);
        benchmark::DoNotOptimize(composite.breakdowns(ordered, target, 0));
    }
}
BENCHMARK(BM_BreakdownComposite)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrine
