/*
 * Tests the attack side of MathhammerScreenModel through the ScreenModelTest fixture. It covers
 * which units attack and how many may, how the unit picker is split into sections, and how units
 * map to stored source records and back. It also covers characteristic edits and added keywords,
 * how both reach the engine and the simulation, and the pin, which is shared by the whole process.
 * Each test starts a model from launch arguments with started(), and argumentsWith adds candidate
 * attackers and pins the opponent's list. Results are read after checkSignature() or
 * processEvents() has run.
 */
#include "screen_model_fixture.h"

#include "calculator/mathhammer_unit_sources.h"
#include "dice/mathhammer_target.h"
#include "dice/simulation_service.h"
#include "foundation/prefs.h"

#include <cmath>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::processEvents;
using test::runTask;
using test::weaponProfile;

// The screen model's attack side: units added and removed, picker sections, unit source maps,
// characteristic edits, added keywords and the pin.
class MathhammerAttackModelTest : public test::ScreenModelTest
{
protected:
    void TearDown() override { MathhammerScreenModel::setPin(nullptr); }

    MathhammerAttacker unit(const QString &id, const QString &name, const ProfileList &weapons,
                            MathhammerUnitSource source = MathhammerUnitSource::ownList) const
    {
        // Each weapon fires once, keyed by profileKey, the same key the model uses for its counts.
        ProfileCounts counts;
        for (const ProfilePtr &weapon : weapons)
            counts.insert(profileKey(*weapon), 1);
        return MathhammerAttacker(std::make_shared<Selection>(id, name, u"e"_s, 1), source, weapons, counts);
    }

    QVariant argumentsWith(const std::vector<MathhammerAttacker> &candidates) const
    {
        MathhammerLaunchArgs args = *MathhammerLaunchArgs::fromVariant(arguments());
        // The candidates are captured by value, so the vector outlives this call.
        args.attackerCandidates = [candidates] { return candidates; };
        args.pinOpponentList = true;
        return args.toVariant();
    }

    // Sums the damage column of a breakdown.
    static double damageOf(const std::vector<WeaponBreakdown> &rows)
    {
        double total = 0;
        for (const WeaponBreakdown &row : rows)
            total += row.damage;
        return total;
    }
};

TEST_F(MathhammerAttackModelTest, AddingAndRemovingUnitsRebuildsTheAttackAndDropsHandSetCounts)
{
    const MathhammerAttacker second = unit(u"sq-2"_s, u"Hellblasters"_s, {rifle});
    squad->profiles = ProfileList{rifle};
    std::unique_ptr<MathhammerScreenModel> model = started(argumentsWith({second}));
    // The fixture squad carries only the rifle, so it forms one group.
    ASSERT_EQ(model->loadout().groups.size(), 1u);
    model->setCountOverride(profileKey(*rifle), 2);
    // leftBefore is taken before models left are set for an id that no group has. After the new
    // attacker is added, only that unknown id should be gone.
    model->setModelsLeft(model->loadout().groups.front().id, 0);
    const QHash<QString, int> leftBefore = model->modelsLeft();
    model->setModelsLeft(u"gone|#unit"_s, 3);

    // Adding a unit rebuilds the loadout and clears the count overrides.
    ASSERT_TRUE(model->addAttacker(second));
    EXPECT_EQ(model->title(), u"Tactical Squad + 1 more");
    EXPECT_TRUE(model->countOverrides().isEmpty()) << "a new attacking unit drops the hand-set counts";
    EXPECT_EQ(model->modelsLeft(), leftBefore) << "models left of groups that still exist stay, the others go";
    // Both units carry the same rifle profile, so the label joins their names with a middle dot.
    EXPECT_EQ(model->bearerLabels().value(profileKey(*rifle)), u"Tactical Squad \u00B7 Hellblasters")
        << "a weapon of both units names both";
    EXPECT_FALSE(model->addAttacker(second)) << "a unit attacks once";

    // Removing the second unit leaves one bearer per weapon, so there are no labels.
    model->removeAttacker(u"sq-2"_s);
    EXPECT_EQ(model->attackers().length(), 1);
    EXPECT_TRUE(model->bearerLabels().isEmpty());
    model->removeAttacker(u"sq-1"_s);
    EXPECT_EQ(model->attackers().length(), 1) << "the last unit never goes";

    // Four more units make five attackers, the most allowed, so a sixth is refused.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(model->addAttacker(unit(u"u"_s + QString::number(i), u"Unit"_s, {blade})));
    EXPECT_FALSE(model->canAddAttacker());
    EXPECT_FALSE(model->addAttacker(unit(u"u9"_s, u"Sixth"_s, {blade}))) << "five units at most";
}

TEST_F(MathhammerAttackModelTest, PickerSectionsLeaveOutAttackersAndUnarmedUnitsOnlyForAttackerPicks)
{
    const MathhammerAttacker armed = unit(u"a"_s, u"Armed"_s, {rifle});
    const MathhammerAttacker unarmed = unit(u"b"_s, u"Unarmed"_s, {});
    std::unique_ptr<MathhammerScreenModel> model = started(argumentsWith({armed, unarmed}));
    // The opponent's units are loaded before the sections are built.
    runTask(model->ensureOpponentUnits());

    const auto names = [](const MathhammerUnitSection &section) {
        QStringList list;
        for (const MathhammerAttacker &u : section.units)
            list.append(u.name());
        return list;
    };
    // For an attacker pick, your list leaves out the Tactical Squad, which already attacks, and
    // the unarmed unit.
    const std::vector<MathhammerUnitSection> attack = model->unitSections(false);
    ASSERT_EQ(attack.size(), 2u);
    EXPECT_EQ(attack[0].title, u"Your list") << "the attacking side comes first";
    EXPECT_EQ(names(attack[0]), QStringList{u"Armed"_s});
    // The opponent's section stays even with no units in it.
    EXPECT_EQ(attack[1].title, u"Opponent's list") << "a missing opponent's list has no name";
    EXPECT_TRUE(attack[1].units.empty());

    const std::vector<MathhammerUnitSection> target = model->unitSections(true);
    EXPECT_EQ(target[0].title, u"Opponent's list") << "a target pick puts the other side first";
    // A target pick lists every unit of your list, including the current attacker and the unarmed
    // unit.
    EXPECT_EQ(names(target[1]), (QStringList{u"Tactical Squad"_s, u"Armed"_s, u"Unarmed"_s}));
}

TEST_F(MathhammerAttackModelTest, UnitSourceMapsOfListAndReferenceUnits)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // Units from the own or the opponent's list map to their kind and selection id.
    EXPECT_EQ(model->sourceOf(model->attackers().units().front()),
              (Json{{"kind", "ownList"}, {"selectionId", "sq-1"}}));
    EXPECT_EQ(model->sourceOf(unit(u"o-1"_s, u"Boyz"_s, {}, MathhammerUnitSource::opponentList)),
              (Json{{"kind", "opponentList"}, {"selectionId", "o-1"}}));

    const auto body = std::make_shared<Selection>(u"ref:intercessors:10"_s, u"Intercessors"_s, u"e"_s, 1);
    const auto leader = std::make_shared<Selection>(u"ref:captain:x"_s, u"Captain"_s, u"e"_s, 1);
    // A reference id is split into its unit id and model count. The leader's "x" is no number, so
    // its models become null, and the leaders are listed under the body.
    const Json source = model->sourceOf(MathhammerUnitSources::attachedAttacker(body, {leader}));
    EXPECT_EQ(source, (Json{{"kind", "reference"}, {"unitId", "intercessors"}, {"models", 10},
                            {"leaders", Json::array({Json{{"kind", "reference"}, {"unitId", "captain"}, {"models", nullptr}}})}}));

    // unitFromSource looks up an own-list unit by its id. An unknown id or an unknown kind gives
    // nothing.
    const std::optional<MathhammerAttacker> own = runTask(model->unitFromSource(Json{{"kind", "ownList"}, {"selectionId", "sq-1"}}, nullptr));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->name(), u"Tactical Squad");
    EXPECT_FALSE(runTask(model->unitFromSource(Json{{"kind", "ownList"}, {"selectionId", "gone"}}, nullptr)));
    EXPECT_FALSE(runTask(model->unitFromSource(Json{{"kind", "elsewhere"}}, nullptr)));
}

TEST_F(MathhammerAttackModelTest, EditsAreStoredMarkedBakedAndSurviveTheWeaponType)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    const QString key = profileKey(*rifle);
    // An edit is stored under the profile key, "::" and the characteristic name, and the engine
    // configuration receives it too.
    model->saveCharacteristicEdit(*rifle, u"BS"_s, u"2+"_s);
    EXPECT_EQ(model->characteristicEdits().value(key + u"::BS"_s), u"2+");
    EXPECT_EQ(model->characteristicValue(*rifle, u"BS"_s), u"2+");
    EXPECT_TRUE(model->isCharacteristicModified(*rifle, u"BS"_s));
    EXPECT_FALSE(model->isCharacteristicModified(*rifle, u"S"_s));
    EXPECT_EQ(model->characteristicValue(*rifle, u"Ld"_s), u"-") << "a missing characteristic reads as -";
    EXPECT_EQ(model->engineConfig().characteristicEdits.value(key + u"::BS"_s), u"2+");

    model->setRanged(false);
    model->setRanged(true);
    processEvents();
    EXPECT_EQ(model->characteristicValue(*rifle, u"BS"_s), u"2+") << "the weapon type toggle keeps edits";
    ASSERT_TRUE(model->openMonteCarlo(model->targetDefinitions()[0]));
    // The simulated weapon copy holds the edited BS at characteristic index 2.
    EXPECT_EQ(model->simulationInputs()->parameters->weaponProfiles.front().characteristics[2].value, u"2+");

    // The test expects "3+" to be the printed value, so saving it removes the edit and the mark.
    model->saveCharacteristicEdit(*rifle, u"BS"_s, u"3+"_s);
    EXPECT_FALSE(model->characteristicEdits().contains(key + u"::BS"_s)) << "the printed value removes the edit";
    EXPECT_FALSE(model->isCharacteristicModified(*rifle, u"BS"_s));
}

TEST_F(MathhammerAttackModelTest, AHugeDiceEditStaysFiniteInTheCalculationAndTheSimulation)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // The dice counts are large enough to overflow any integer type, so every target's damage must
    // still be finite and above zero.
    model->saveCharacteristicEdit(*rifle, u"A"_s, u"99999999999999999999D20+20"_s);
    model->saveCharacteristicEdit(*rifle, u"D"_s, u"999999999D20"_s);
    model->checkSignature();
    for (const Json &target : model->targetDefinitions()) {
        const double damage = damageOf(model->breakdownsFor(target));
        EXPECT_TRUE(std::isfinite(damage)) << jsonString(target, "name").toStdString();
        EXPECT_GT(damage, 0.0);
    }
    ASSERT_TRUE(model->openMonteCarlo(model->targetDefinitions()[0]));
    MonteCarloParameters parameters = *model->simulationInputs()->parameters;
    // A fixed seed makes the batch repeatable. Each run must have finite damage and a count of
    // attacks that is not negative.
    parameters.seed = 7;
    const MonteCarloBatchOutcome outcome = MonteCarloSimulationService::runBatch(parameters, 0);
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    ASSERT_FALSE(outcome.runs.empty());
    for (const MonteCarloRun &run : outcome.runs)
        ASSERT_TRUE(std::isfinite(run.damage) && run.attacks >= 0);
}

TEST_F(MathhammerAttackModelTest, AddedKeywordsKeepOneOfEachAndReachTheEngineAndTheSimulation)
{
    const ProfilePtr lethal = weaponProfile(u"Heavy bolter"_s, u"36\""_s, u"3"_s, u"4+"_s, u"5"_s, u"-1"_s, u"2"_s,
                                            u"Lethal Hits, Sustained Hits 1"_s);
    MathhammerLaunchArgs args = *MathhammerLaunchArgs::fromVariant(arguments());
    args.weaponProfiles.push_back(lethal);
    args.profileCounts.insert(profileKey(*lethal), 1);
    std::unique_ptr<MathhammerScreenModel> model = started(args.toVariant());
    const QString key = profileKey(*rifle);

    // A keyword that differs only in case and separators ("sustained-hits 1") is a duplicate,
    // while "Sustained Hits 2" is kept. The engine receives the same list.
    model->addKeyword(*rifle, u"Sustained Hits 1"_s);
    model->addKeyword(*rifle, u"sustained-hits 1"_s);
    model->addKeyword(*rifle, u"Sustained Hits 2"_s);
    EXPECT_EQ(model->addedKeywords().value(key), (QStringList{u"Sustained Hits 1"_s, u"Sustained Hits 2"_s}));
    EXPECT_EQ(model->engineConfig().addedKeywords.value(key), model->addedKeywords().value(key));

    // The keyword is stored, but it is not shown because the weapon already prints Lethal Hits.
    model->addKeyword(*lethal, u"Lethal Hits"_s);
    EXPECT_EQ(model->addedKeywords().value(profileKey(*lethal)), QStringList{u"Lethal Hits"_s}) << "stored";
    EXPECT_TRUE(model->shownAddedKeywords(*lethal).isEmpty()) << "a printed keyword shows once";
    EXPECT_EQ(model->printedKeywords(*lethal), (QStringList{u"Lethal Hits"_s, u"Sustained Hits 1"_s}));

    ASSERT_TRUE(model->openMonteCarlo(model->targetDefinitions()[0]));
    const Profile &simulated = model->simulationInputs()->parameters->weaponProfiles.front();
    // The simulated keywords are the printed "Assault, Heavy" followed by the two added ones.
    EXPECT_EQ(simulated.characteristics[6].value, u"Assault, Heavy, Sustained Hits 1, Sustained Hits 2");

    model->removeKeyword(*rifle, u"Sustained Hits 1"_s);
    model->removeKeyword(*rifle, u"Sustained Hits 2"_s);
    // Removing the last added keyword removes the profile's entry altogether.
    EXPECT_FALSE(model->addedKeywords().contains(key)) << "the last removal drops the entry";
}

TEST_F(MathhammerAttackModelTest, ThePinOutlivesTheScreenIsNeverSavedAndFollowsItsEdgeCases)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    model->checkSignature();
    // pinLoadout needs a signature check first. The new pin is frozen and matches the current
    // firing.
    model->pinLoadout();
    ASSERT_TRUE(MathhammerScreenModel::pin());
    EXPECT_TRUE(MathhammerScreenModel::pin()->frozen());
    EXPECT_TRUE(model->firingIsPinned());

    model->setRanged(false);
    processEvents();
    model->checkSignature();
    // Switching to melee changes the loadout, and the toggle unfreezes the pin.
    model->togglePinFrozen();
    EXPECT_FALSE(model->firingIsPinned()) << "melee weapons are another loadout";
    const Json light = model->targetDefinitions()[0];
    // The pinned result for the light target is kept to compare after the switch back.
    const std::optional<MathhammerPinnedResult> ranged = model->pinnedResult(light);
    ASSERT_TRUE(ranged);
    model->setRanged(true);
    processEvents();
    model->checkSignature();
    EXPECT_DOUBLE_EQ(model->pinnedResult(light)->damage, ranged->damage)
        << "an unfrozen pin still fires its ranged weapons";
    EXPECT_TRUE(model->firingIsPinned());
    // The +1 to hit is only checked against a frozen pin, so the unfrozen pin still matches.
    model->changeModifiers([](MathhammerModifiers &m) { m.hitModifier = 1; });
    model->checkSignature();
    EXPECT_TRUE(model->firingIsPinned()) << "unfrozen, the modifiers do not count";
    const double unfrozen = model->pinnedResult(light)->damage;
    model->togglePinFrozen();
    EXPECT_FALSE(model->firingIsPinned()) << "the toggle drops the cached answer";
    // The unfrozen result used the current +1 to hit. Frozen again, the pin goes back to its
    // stored modifiers, so its damage drops.
    EXPECT_LT(model->pinnedResult(light)->damage, unfrozen) << "and the cached results: frozen uses its own modifiers";

    // Unfreezing and pinning again replaces the pin with a new, frozen one.
    model->togglePinFrozen();
    model->pinLoadout();
    EXPECT_TRUE(MathhammerScreenModel::pin()->frozen()) << "a new pin starts frozen";

    // The model is disposed and destroyed, yet the pin stays with the process for the next screen.
    model->dispose();
    model.reset();
    processEvents();
    MathhammerLaunchArgs other = *MathhammerLaunchArgs::fromVariant(arguments());
    other.selection = std::make_shared<Selection>(u"sq-3"_s, u"Other Squad"_s, u"e-3"_s, 1);
    // The other squad fires 3 rifles, so it does not match the pin but can still be compared
    // against it.
    other.profileCounts.insert(profileKey(*rifle), 3);
    std::unique_ptr<MathhammerScreenModel> again = started(other.toVariant());
    ASSERT_TRUE(MathhammerScreenModel::pin()) << "the pin belongs to the process";
    again->checkSignature();
    EXPECT_FALSE(again->firingIsPinned()) << "another unit is compared with the pin";
    EXPECT_TRUE(again->pinnedResult(light));
    // Neither the stored modifiers nor the stored record contain any pin data.
    const QString stored = QString::fromStdString(preferences->get(Prefs::mathhammerModifiers).dump());
    EXPECT_FALSE(stored.contains(u"pin"_s, Qt::CaseInsensitive));
    const std::optional<Json> record = storedRecord();
    EXPECT_FALSE(record && QString::fromStdString(record->dump()).contains(u"pin"_s, Qt::CaseInsensitive)) << "never saved";
    // After unpinning there is nothing to compare against.
    again->unpinLoadout();
    EXPECT_FALSE(again->pinnedResult(light));
}

TEST_F(MathhammerAttackModelTest, TheTableGroupsModesAndListsLoneMarkedProfilesBeforeThePlainOnes)
{
    // The two profiles that share the marker and the name "Plasma gun" form one mode group. The
    // marked Storm bolter has no partner, so it goes to the singles ahead of the plain rifle, and
    // the melee blade is left out.
    const ProfilePtr standard = weaponProfile(u"\u27A4 Plasma gun - standard"_s, u"24\""_s, u"2"_s, u"3+"_s, u"7"_s, u"-2"_s, u"1"_s);
    const ProfilePtr supercharge = weaponProfile(u"\u27A4 Plasma gun - supercharge"_s, u"24\""_s, u"2"_s, u"3+"_s, u"8"_s, u"-3"_s, u"2"_s);
    const ProfilePtr lone = weaponProfile(u"\u27A4 Storm bolter"_s, u"24\""_s, u"2"_s, u"3+"_s, u"4"_s, u"0"_s, u"1"_s);
    MathhammerLaunchArgs args = *MathhammerLaunchArgs::fromVariant(arguments());
    args.weaponProfiles = {rifle, standard, supercharge, lone, blade};
    for (const ProfilePtr &profile : args.weaponProfiles)
        args.profileCounts.insert(profileKey(*profile), 1);
    std::unique_ptr<MathhammerScreenModel> model = started(args.toVariant());
    ASSERT_EQ(model->profileGroups().size(), 1u);
    EXPECT_EQ(model->profileGroups()[0], (ProfileList{standard, supercharge}));
    EXPECT_EQ(model->singleProfiles(), (ProfileList{lone, rifle}));
    EXPECT_EQ(model->chosenVariant(0), 0) << "the first mode until the user picks another";
    // A choice of 5 is beyond the group's two modes and reads as the first.
    model->setVariantChoice(0, 5);
    EXPECT_EQ(model->chosenVariant(0), 0) << "a choice beyond the entry reads as the first";
    model->setVariantChoice(0, 1);
    // With mode 1 chosen, the supercharge profile fires and the standard one does not.
    const std::vector<FiringWeapon> firing = model->currentFiringWeapons();
    EXPECT_TRUE(std::any_of(firing.begin(), firing.end(), [&](const FiringWeapon &w) { return w.first == supercharge; }));
    EXPECT_FALSE(std::any_of(firing.begin(), firing.end(), [&](const FiringWeapon &w) { return w.first == standard; }));
    model->addAttacker(MathhammerAttacker(std::make_shared<Selection>(u"x"_s, u"X"_s, u"e"_s, 1),
                                          MathhammerUnitSource::ownList, {blade}, {}));
    // Adding an attacker clears the mode choices.
    EXPECT_EQ(model->chosenVariant(0), 0) << "a change of the attacking units empties the choices";
}

TEST_F(MathhammerAttackModelTest, AManualFiringOrderAppliesOnlyToTargetsOfSeveralGroups)
{
    TargetGroup leader;
    leader.name = u"Leader"_s;
    leader.toughness = 4;
    leader.wounds = 5;
    leader.save = 3;
    leader.character = true;
    TargetGroup bodyguard;
    bodyguard.name = u"Bodyguard"_s;
    bodyguard.models = 5;
    bodyguard.toughness = 4;
    bodyguard.wounds = 2;
    bodyguard.save = 3;
    // The target has two groups, a character leader and five bodyguards, and is stored in the
    // preferences under id "m1" before the model starts.
    const Json mixed = MathhammerTarget::withGroups(
        Json{{"id", "m1"}, {"name", "Led squad"}, {"toughness", 4}, {"wounds", 2}, {"save", 3}, {"number", 6}},
        {leader, bodyguard});
    runTask(preferences->setEntry(Prefs::mathhammerTarget, u"m1"_s, mixed));
    // A copy of the rifle with BS 4+ at index 2 gives the table a second rifle profile.
    auto second = std::make_shared<Profile>(*rifle);
    second->characteristics[2].value = u"4+"_s;
    MathhammerLaunchArgs args = *MathhammerLaunchArgs::fromVariant(arguments());
    args.weaponProfiles = {rifle, second};
    args.profileCounts.insert(profileKey(*second), 1);
    std::unique_ptr<MathhammerScreenModel> model = started(args.toVariant());
    const std::vector<Json> composites = model->compositeTargets();
    ASSERT_EQ(composites.size(), 1u);
    const Json single = model->targetDefinitions()[0];

    model->setFiringOrder(QStringList{u"Bolt rifle#1"_s});
    model->checkSignature();
    // On the composite target, the manual order puts the named entry first.
    EXPECT_EQ(model->firingOrderEntries(composites[0]).front().first, u"Bolt rifle#1") << "the manual order fires first";
    const std::vector<WeaponBreakdown> rows = model->breakdownsFor(single);
    ASSERT_EQ(rows.size(), 2u);
    // On a target of one group the manual order is ignored, and the rows keep the table's order.
    EXPECT_EQ(rows.front().count, 5) << "a target of one group keeps the table order";
    model->setFiringOrder(QStringList{});
    // An empty list clears the manual order.
    EXPECT_FALSE(model->firingOrder());
}

} // namespace
} // namespace kestrine
