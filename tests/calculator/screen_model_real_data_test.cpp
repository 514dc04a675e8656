/*
 * Checks the screen model against the dice engines on a real Intercessor Squad taken from a Space
 * Marines list fixture. SetUp adds the squad and a Captain, opens the calculator from the builder
 * with a navigator that records pushes, and keeps the pushed arguments for each test. The first
 * test compares per-target breakdowns with a MathhammerEngine built with the same modifiers, then
 * compares a unit target of squad plus Captain with MathhammerComposite. The second runs the Monte
 * Carlo service on the model's prepared simulation inputs and requires the mean damage to lie
 * within five standard errors of the model's expected damage.
 */
#include "screen_model_fixture.h"
#include "space_marines_fixture.h"
#include "push_recording_navigator.h"

#include "calculator/mathhammer_unit_sources.h"
#include "dice/mathhammer_composite.h"
#include "dice/mathhammer_engine.h"
#include "dice/mathhammer_target.h"
#include "dice/simulation_service.h"

#include <cmath>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::processEvents;
using test::runTask;

// The calculator opened from the list builder on a real Intercessor Squad.
class MathhammerRealSquad : public test::SpaceMarinesList
{
protected:
    void SetUp() override
    {
        SpaceMarinesList::SetUp();
        Services::add<PreferenceStore>(preferences);
        squad = add(u"Intercessor Squad"_s);
        captain = add(u"Captain"_s);
        // Must be alive while openFromBuilder runs so the push is recorded; the second member of
        // the pushed pair holds the launch arguments.
        test::PushRecordingNavigator navigator;
        MathhammerUnitSources::openFromBuilder(squad, list);
        // A fatal assertion here ends SetUp, so the tests never start with empty arguments.
        ASSERT_EQ(navigator.pushes.size(), 1u);
        arguments = navigator.pushes[0].second;
    }

    std::unique_ptr<MathhammerScreenModel> open(QVariant args)
    {
        MathhammerScreenModel::Environment environment;
        environment.is11eRules = [] { return false; };
        // A fixed 80 points, independent of the list's real costs.
        environment.selectionCost = [](const Selection &) { return 80; };
        auto model = std::make_unique<MathhammerScreenModel>(environment);
        EXPECT_TRUE(runTask(model->start(std::move(args))));
        processEvents();
        return model;
    }

    // Looks a weapon up by name in the model's own profiles; a miss records a non-fatal failure
    // and returns null, which callers guard with ASSERT_TRUE.
    ProfilePtr weapon(const MathhammerScreenModel &model, const QString &name) const
    {
        for (const ProfilePtr &profile : model.weaponProfiles()) {
            if (profile->name == name)
                return profile;
        }
        ADD_FAILURE() << "no weapon " << name.toStdString();
        return nullptr;
    }

    ScopedServices services;
    std::shared_ptr<PreferenceStore> preferences = PreferenceStore::memory();
    SelectionPtr squad;
    SelectionPtr captain;
    QVariant arguments;
};

TEST_F(MathhammerRealSquad, BreakdownsEqualTheEnginesForAHandBuiltConfiguration)
{
    std::unique_ptr<MathhammerScreenModel> model = open(arguments);
    EXPECT_EQ(model->title(), u"Intercessor Squad");
    model->changeModifiers([](MathhammerModifiers &m) {
        m.hitModifier = 1;
        m.cover = true;
        m.withinRange = 10;
    });
    // Breakdowns are read only after checkSignature, so they reflect the modifiers just set.
    model->checkSignature();

    // Mirrors the three modifiers set on the model, so the engine and the model compute from the
    // same inputs.
    MathhammerConfig config = MathhammerConfig::defaults(true);
    config.hitModifier = 1;
    config.cover = true;
    config.withinRange = 10;
    const MathhammerEngine engine(config);
    const ProfilePtr rifle = weapon(*model, u"Bolt Rifle"_s);
    ASSERT_TRUE(rifle);
    for (const Json &target : MathhammerTargetList::standardTargets(false)) {
        SCOPED_TRACE(target["name"].get<std::string>());
        Json listed = target;
        // breakdownsFor takes the listed form of a target, which carries an _orderId; the name
        // serves as that id here.
        listed["_orderId"] = target["name"];
        const std::vector<WeaponBreakdown> rows = model->breakdownsFor(listed);
        ASSERT_EQ(rows.size(), 1u) << "the squad's pistols stay holstered while rifles fire";
        BreakdownTarget values;
        values.models = target["number"].get<int>();
        values.wounds = target["wounds"].get<int>();
        for (const Json &keyword : target["keywords"])
            values.targetKeywords.append(keyword.get<QString>());
        const WeaponBreakdown expected = engine.calculateWeaponBreakdown(
            *rifle, target["toughness"].get<int>(), target["save"].get<int>(), target["invul"].get<int>(), 5, values);
        EXPECT_EQ(rows[0].count, 5);
        EXPECT_DOUBLE_EQ(rows[0].damage, expected.damage);
        EXPECT_DOUBLE_EQ(rows[0].modelsKilled, expected.modelsKilled);
    }

    // A unit target of several model groups goes through the composite calculation.
    Json unitTarget = MathhammerUnitSources::target({squad, captain}, u"Squad and Captain"_s,
                                                    Json{{"kind", "ownList"}, {"selectionId", squad->id}});
    unitTarget["id"] = "u1";
    model->changeModifiers([](MathhammerModifiers &) {});
    // Reuses the builder's arguments and only adds a session target, so the same squad and weapons
    // are loaded.
    MathhammerLaunchArgs withTarget = *MathhammerLaunchArgs::fromVariant(arguments);
    withTarget.sessionTargets = {unitTarget};
    std::unique_ptr<MathhammerScreenModel> againstUnit = open(withTarget.toVariant());
    againstUnit->checkSignature();
    const Json first = againstUnit->targetDefinitions().front();
    ASSERT_TRUE(MathhammerTarget::isComposite(first));
    // The expectation for the unit target uses the default config with no modifiers.
    const MathhammerEngine plain(MathhammerConfig::defaults(true));
    const MathhammerComposite composite(plain);
    const std::vector<FiringWeapon> weapons = {{weapon(*againstUnit, u"Bolt Rifle"_s), 5}};
    // The composite orders the firing weapons against the target with no chosen firing order
    // before computing the breakdowns.
    const std::vector<WeaponBreakdown> expected = composite.breakdowns(composite.order(weapons, first, std::nullopt), first, 0);
    const std::vector<WeaponBreakdown> rows = againstUnit->breakdownsFor(first);
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_DOUBLE_EQ(rows[0].damage, expected[0].damage);
    // A composite target must report kills per model group, not only a total.
    ASSERT_TRUE(rows[0].groupKills);
    EXPECT_EQ(rows[0].groupKills, expected[0].groupKills);
}

TEST_F(MathhammerRealSquad, TheSimulationAgreesWithTheExpectedDamage)
{
    std::unique_ptr<MathhammerScreenModel> model = open(arguments);
    model->checkSignature();
    // The fourth listed target is asserted to be the Light Vehicle before its damage is used.
    const Json vehicle = model->targetDefinitions()[3];
    ASSERT_EQ(vehicle["name"], "Light Vehicle");
    const double expected = model->breakdownsFor(vehicle).front().damage;
    ASSERT_TRUE(model->openMonteCarlo(vehicle));
    MonteCarloParameters parameters = *model->simulationInputs()->parameters;
    // The prepared modifiers carry no isRanged key, so it is set here to match the ranged
    // breakdown the mean is compared with.
    parameters.modifiers["isRanged"] = true;
    // Allows up to 120 seconds, since a full simulation run can take a while.
    const MonteCarloResults results = runTask(MonteCarloSimulationService::runSimulation(parameters), std::chrono::seconds(120));
    const MonteCarloStatistics stats = results.getStatisticsForStep(u"damage"_s);
    const double runs = double(results.getDistributionForStep(u"damage"_s).size());
    ASSERT_GT(runs, 0);
    // Standard error of the mean; with a stdDev of 2.0 over 10000 runs it is 0.02, giving a
    // tolerance of 0.1, and the extra 1e-9 keeps a zero-variance run from failing on rounding.
    const double error = stats.value(u"stdDev"_s) / std::sqrt(runs);
    EXPECT_NEAR(stats.value(u"mean"_s), expected, 5 * error + 1e-9);
}

} // namespace
} // namespace kestrine
