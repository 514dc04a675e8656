/*
 * Exercises the screen model with the fixture's squad: argument checks and leave requests on
 * start, the saved record in secure storage, debounced modifier writes to preferences, target
 * reloads on remote preference changes, the result cache signature, breakdowns against the engine,
 * the points trade, simulation inputs, target hiding and reset, loadout pinning, weapon edits and
 * firing order entries. Time moves only when a test advances the manual clock, and queued work
 * runs only when it calls processEvents, so each debounce is stepped explicitly. Several tests
 * chain changes on one model and check the state each step leaves.
 */
#include "screen_model_fixture.h"

#include "calculator/mathhammer_saved_data.h"
#include "calculator/mathhammer_target_store.h"
#include "dice/mathhammer_composite.h"
#include "dice/mathhammer_engine.h"
#include "foundation/prefs.h"

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::processEvents;
using test::runTask;

// Gives these tests their own suite name over the shared fixture.
class MathhammerScreenModelTest : public test::ScreenModelTest
{
};

TEST_F(MathhammerScreenModelTest, OpensFromArgumentsOrLeavesAtOnce)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->title(), u"Tactical Squad");
    EXPECT_EQ(model->attackerPoints(), 90);
    EXPECT_EQ(model->weaponProfiles().size(), 2u);
    // With no session or custom targets, the list holds the six standard targets.
    EXPECT_EQ(model->targetDefinitions().size(), 6u);

    MathhammerLaunchArgs onlySelection;
    onlySelection.selection = squad;
    std::unique_ptr<MathhammerScreenModel> bare = started(onlySelection.toVariant());
    EXPECT_FALSE(bare->isLoading()) << "a unit without weapons still opens";
    EXPECT_TRUE(bare->weaponProfiles().empty());

    struct Case
    {
        const char *name;
        QVariant arguments;
    };
    // A map with weapons but no selection key.
    QVariantMap noSelection;
    noSelection.insert(u"weaponProfiles"_s, QVariant::fromValue(ProfileList{rifle}));
    MathhammerLaunchArgs emptyId;
    emptyId.selection = std::make_shared<Selection>(QString(), u"Nameless"_s, QString(), 1);
    for (const Case &c : {Case{"no selection", noSelection}, Case{"empty id", emptyId.toVariant()},
                          Case{"not a map", QVariant(u"text"_s)}}) {
        SCOPED_TRACE(c.name);
        // Clears the operation log so the read check below covers only this start.
        secureStore->operations.clear();
        MathhammerScreenModel leaving(environment());
        int leaves = 0;
        QObject::connect(&leaving, &MathhammerScreenModel::leaveRequested, [&leaves] { ++leaves; });
        // A rejected start returns false, asks to leave exactly once, stays in the loading state
        // and never reads the saved record.
        EXPECT_FALSE(runTask(leaving.start(c.arguments)));
        EXPECT_EQ(leaves, 1);
        EXPECT_TRUE(leaving.isLoading());
        EXPECT_FALSE(secureStore->operations.contains(u"read mathhammer_data"_s)) << "no saved record is read";
    }
}

TEST_F(MathhammerScreenModelTest, SavedDataLivesWhileTheScreenIsOpenAndRestoresAnArgumentlessOpen)
{
    {
        std::unique_ptr<MathhammerScreenModel> model = started(arguments());
        // The record is written while the first model is open, under the squad's id and name with
        // both weapons.
        const std::optional<Json> record = storedRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)["selection"]["id"], "sq-1");
        EXPECT_EQ((*record)["selection"]["name"], "Tactical Squad");
        EXPECT_EQ((*record)["weaponProfiles"].size(), 2u);

        MathhammerScreenModel restored(environment());
        // An empty argument means restore from the saved record instead of leaving.
        EXPECT_TRUE(runTask(restored.start(QVariant())));
        EXPECT_EQ(restored.title(), u"Tactical Squad");
        ASSERT_EQ(restored.weaponProfiles().size(), 2u);
        EXPECT_EQ(profileKey(*restored.weaponProfiles()[0]), profileKey(*rifle));
        EXPECT_EQ(restored.profileCounts().value(profileKey(*rifle)), 5);
        // The restored model is disposed inside the scope; the outer model is destroyed when the
        // scope ends.
        restored.dispose();
        processEvents();
    }
    // Runs the deletion queued when the last model went away.
    processEvents();
    EXPECT_FALSE(storedRecord()) << "closing the screen deletes the record";

    MathhammerScreenModel none(environment());
    int leaves = 0;
    QObject::connect(&none, &MathhammerScreenModel::leaveRequested, [&leaves] { ++leaves; });
    // Without a saved record, an argumentless start leaves.
    EXPECT_FALSE(runTask(none.start(QVariant())));
    EXPECT_EQ(leaves, 1);

    // A record whose weaponProfiles is a number instead of a list is rejected the same way, so the
    // shared counter reaches 2.
    runTask(secureStore->write(u"mathhammer_data"_s, u"{\"selection\":{\"id\":\"x\"},\"weaponProfiles\":5}"_s));
    MathhammerScreenModel malformed(environment());
    QObject::connect(&malformed, &MathhammerScreenModel::leaveRequested, [&leaves] { ++leaves; });
    EXPECT_FALSE(runTask(malformed.start(QVariant())));
    EXPECT_EQ(leaves, 2);
}

TEST_F(MathhammerScreenModelTest, ASaveThatStartsAfterDisposeWritesNothing)
{
    auto model = std::make_unique<MathhammerScreenModel>(environment());
    EXPECT_TRUE(runTask(model->start(arguments())));
    // Disposing before any processEvents means the save queued by start runs only after dispose.
    model->dispose(); // before the deferred save had its turn
    processEvents();
    EXPECT_FALSE(storedRecord());
    EXPECT_FALSE(secureStore->operations.contains(u"write mathhammer_data"_s));
}

TEST_F(MathhammerScreenModelTest, ModifierBurstsWriteOnceAndLeavingKeepsTheLastChange)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // Changes land at 0, 100 and 200 ms and the loop ends at 300 ms; each change restarts the 500
    // ms quiet window, so nothing is written yet.
    for (int hit : {1, 2, -1}) {
        model->changeModifiers([hit](MathhammerModifiers &m) { m.hitModifier = hit; });
        clock.advance(std::chrono::milliseconds(100));
    }
    processEvents();
    EXPECT_TRUE(preferences->get(Prefs::mathhammerModifiers).empty()) << "nothing before 500 ms of quiet";
    // Now at 700 ms, a full 500 ms after the last change, so a single write carries the last
    // value, -1.
    clock.advance(std::chrono::milliseconds(400));
    processEvents();
    EXPECT_EQ(preferences->get(Prefs::mathhammerModifiers)["mathhammer_hitModifier"], -1);
    const Json afterBurst = preferences->get(Prefs::mathhammerModifiers);

    model->changeModifiers([](MathhammerModifiers &m) { m.cover = true; });
    clock.advance(std::chrono::milliseconds(200));
    // Destroyed 200 ms after the cover change, inside its window; the pending write still happens
    // on the way out.
    model.reset();
    processEvents();
    EXPECT_EQ(preferences->get(Prefs::mathhammerModifiers)["mathhammer_cover"], true)
        << "a change made just before leaving is written when the screen goes";
    EXPECT_NE(afterBurst, preferences->get(Prefs::mathhammerModifiers));

    std::unique_ptr<MathhammerScreenModel> reopened = started(arguments());
    EXPECT_EQ(reopened->modifiers().hitModifier, -1);
    EXPECT_TRUE(reopened->modifiers().cover);
    // The modifiers come back from preferences, while the ranged choice starts at its default.
    EXPECT_TRUE(reopened->isRanged()) << "the weapon type is never stored";
}

TEST_F(MathhammerScreenModelTest, ResetRestoresInitialValuesButNotTheWeaponType)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // Switched to melee first, to show the reset leaves this choice alone.
    model->setRanged(false);
    model->changeModifiers([](MathhammerModifiers &m) {
        m.criticalHitOn = 4;
        m.charged = true;
    });
    // A full quiet window, so the modifiers are stored before the reset is checked to clear them.
    clock.advance(std::chrono::milliseconds(500));
    processEvents();
    ASSERT_FALSE(preferences->get(Prefs::mathhammerModifiers).empty());
    runTask(model->resetModifiers());
    EXPECT_EQ(model->modifiers(), MathhammerModifiers());
    EXPECT_FALSE(model->isRanged());
    EXPECT_TRUE(preferences->get(Prefs::mathhammerModifiers).empty());
}

TEST_F(MathhammerScreenModelTest, RemoteTargetChangesReloadOnceAfterTheDebounce)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    int rebuilds = 0;
    QObject::connect(model.get(), &MathhammerScreenModel::changed, [&rebuilds] { ++rebuilds; });
    // The preference is set first and the remote change announced after, as if another device had
    // written it.
    runTask(preferences->set(Prefs::mathhammerHiddenDefaultTargets, QStringList{u"Light Infantry"_s}));
    Q_EMIT preferences->remoteChanges(u"mathhammer.hiddenDefaultTargets"_s);
    clock.advance(std::chrono::milliseconds(100));
    Q_EMIT preferences->remoteChanges(u"mathhammer.targetOrder"_s);
    // At 250 ms, only 150 ms after the second notice, which restarted the debounce.
    clock.advance(std::chrono::milliseconds(150));
    processEvents();
    EXPECT_EQ(rebuilds, 0) << "still inside the debounce of the second change";
    EXPECT_EQ(model->targetDefinitions().size(), 6u);
    // At 310 ms, 210 ms after the last notice, the target store reloads once for both changes and
    // drops the hidden Light Infantry.
    clock.advance(std::chrono::milliseconds(60));
    processEvents();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(model->targetDefinitions().size(), 5u);

    Q_EMIT preferences->remoteChanges(u"mathhammer.modifiers"_s);
    clock.advance(std::chrono::milliseconds(500));
    processEvents();
    EXPECT_EQ(rebuilds, 1) << "a key the target store does not own reloads nothing";
}

TEST_F(MathhammerScreenModelTest, TheResultCacheFollowsTheInputsSignature)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // The signature is taken before the first breakdown fills the cache for Light Infantry, the
    // first target.
    model->checkSignature();
    const std::vector<Json> targets = model->targetDefinitions();
    const double before = model->breakdownsFor(targets[0]).front().damage;
    EXPECT_TRUE(model->isCached(u"Light Infantry"_s));

    model->checkSignature();
    EXPECT_TRUE(model->isCached(u"Light Infantry"_s)) << "the same inputs keep the cache";

    // Moving index 0 to 3 leaves Light Infantry at index 2, as checked below.
    model->reorderTargets(0, 3);
    model->checkSignature();
    EXPECT_TRUE(model->isCached(u"Light Infantry"_s)) << "a reorder skips the check once";
    EXPECT_EQ(model->targetDefinitions()[2]["name"], "Light Infantry");
    model->checkSignature();
    EXPECT_TRUE(model->isCached(u"Light Infantry"_s)) << "the order is not part of the signature";

    // A hit modifier of +1 changes the signature, so the cached result goes and the new damage is
    // higher.
    model->changeModifiers([](MathhammerModifiers &m) { m.hitModifier = 1; });
    model->checkSignature();
    EXPECT_FALSE(model->isCached(u"Light Infantry"_s));
    EXPECT_GT(model->breakdownsFor(targets[0]).front().damage, before);
}

TEST_F(MathhammerScreenModelTest, BreakdownsMatchTheEngineAndFollowTheWeaponType)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    model->changeModifiers([](MathhammerModifiers &m) {
        m.cover = true;
        m.feelNoPain = 5;
    });
    model->checkSignature();
    // The second standard target; the engine values below use its ten models, two wounds,
    // toughness 4, save 3 and no invulnerable save.
    const Json elite = model->targetDefinitions()[1];
    const std::vector<WeaponBreakdown> rows = model->breakdownsFor(elite);
    ASSERT_EQ(rows.size(), 1u) << "only ranged weapons fire while ranged is shown";
    EXPECT_EQ(rows[0].name, u"Bolt rifle");

    // Cover goes into the engine config while feel no pain goes into the target values, matching
    // how the model splits them.
    MathhammerConfig config = MathhammerConfig::defaults(true);
    config.cover = true;
    const MathhammerEngine engine(config);
    BreakdownTarget values;
    values.models = 10;
    values.wounds = 2;
    values.feelNoPain = 5;
    values.targetKeywords = {u"Infantry"_s};
    // Five is the rifle count from the fixture.
    const WeaponBreakdown expected = engine.calculateWeaponBreakdown(*rifle, 4, 3, 0, 5, values);
    EXPECT_DOUBLE_EQ(rows[0].damage, expected.damage);
    EXPECT_DOUBLE_EQ(rows[0].modelsKilled, expected.modelsKilled);

    // Switching to melee makes the close combat weapon the only one firing.
    model->setRanged(false);
    model->checkSignature();
    const std::vector<WeaponBreakdown> melee = model->breakdownsFor(elite);
    ASSERT_EQ(melee.size(), 1u);
    EXPECT_EQ(melee[0].name, u"Close combat weapon");
}

TEST_F(MathhammerScreenModelTest, TheTradeNeedsAttackerPoints)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    model->checkSignature();
    const Json light = model->targetDefinitions()[0];
    const std::vector<WeaponBreakdown> rows = model->breakdownsFor(light);
    const double kills = rows.front().modelsKilled;
    ASSERT_TRUE(model->pointsKilledPerPoint(kills, light));
    // The expected trade is kills times 145 over 20 over the 90 attacker points; 2 kills give
    // about 0.161.
    EXPECT_NEAR(*model->pointsKilledPerPoint(kills, light), kills * 145.0 / 20.0 / 90.0, 1e-9);
    // The environment reads points when called, so the running model now gets 0 and no trade is
    // given.
    points = 0;
    EXPECT_FALSE(model->pointsKilledPerPoint(kills, light));
}

TEST_F(MathhammerScreenModelTest, SimulationInputsAreNewOnEveryPreparationAndCarryBakedProfiles)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    // openMonteCarlo prepares inputs holding only the ranged rifle, mapped back to its original
    // key and count.
    const Json target = model->targetDefinitions()[0];
    EXPECT_TRUE(model->openMonteCarlo(target));
    ASSERT_TRUE(model->simulationInputs());
    const auto first = model->simulationInputs()->parameters;
    ASSERT_EQ(first->weaponProfiles.size(), 1u);
    EXPECT_EQ(first->originalProfileKeys.value(0), profileKey(*rifle));
    EXPECT_EQ(first->profileCounts.value(profileKey(*rifle)), 5);
    EXPECT_EQ(first->modifiers["indirectFire"], 0);
    EXPECT_FALSE(first->modifiers.contains("isRanged"));

    // Each modifier change prepares inputs again, so the parameters are a new object.
    model->changeModifiers([](MathhammerModifiers &m) { m.indirectFire = 1; });
    const auto second = model->simulationInputs()->parameters;
    EXPECT_NE(first, second) << "every preparation makes new inputs";
    // The fixture's eleventh flag is false, so indirect fire stays 0.
    EXPECT_EQ(second->modifiers["indirectFire"], 0) << "indirect fire counts only under the 11th edition";

    model->setRanged(false);
    // The switch to melee prepares new inputs during event processing, now with the close combat
    // weapon.
    processEvents();
    ASSERT_TRUE(model->simulationInputs());
    EXPECT_EQ(model->simulationInputs()->parameters->weaponProfiles[0].name, u"Close combat weapon");

    MathhammerLaunchArgs meleeOnly;
    meleeOnly.selection = squad;
    // Only the rifle, so switching to melee leaves nothing to fire.
    meleeOnly.weaponProfiles = {rifle};
    std::unique_ptr<MathhammerScreenModel> rangedOnly = started(meleeOnly.toVariant());
    EXPECT_TRUE(rangedOnly->openMonteCarlo(target));
    rangedOnly->setRanged(false);
    processEvents();
    EXPECT_FALSE(rangedOnly->monteCarloTarget()) << "nothing left to simulate closes the view";
    QStringList messages;
    // Connected before the failing open so its message is caught.
    QObject::connect(rangedOnly.get(), &MathhammerScreenModel::message, [&messages](const QString &m) { messages << m; });
    EXPECT_FALSE(rangedOnly->openMonteCarlo(target));
    EXPECT_EQ(messages, QStringList{u"No weapons available for simulation"_s});
}

TEST_F(MathhammerScreenModelTest, HidingUnhidingAndResettingTargets)
{
    // A custom target stored in preferences before the model starts.
    runTask(preferences->setEntry(Prefs::mathhammerTarget, u"c1"_s, Json{{"id", "c1"}, {"name", "Mine"}, {"toughness", 6}}));
    MathhammerLaunchArgs args = *MathhammerLaunchArgs::fromVariant(arguments());
    args.sessionTargets = {Json{{"id", "s1"}, {"name", "Their Squad"}, {"toughness", 4}}};
    std::unique_ptr<MathhammerScreenModel> model = started(args.toVariant());
    std::vector<Json> list = model->targetDefinitions();
    // One session target, six standard ones and the custom one; the session target comes first and
    // the custom one last.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front()["name"], "Their Squad");

    model->hideTarget(list[0]); // a session target goes
    model->hideTarget(list[1]); // a standard one is hidden by name
    model->hideTarget(list.back()); // a custom one is marked hidden
    processEvents();
    list = model->targetDefinitions();
    // Three hidden leaves five, led by the second standard target.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.front()["name"], "Elite Infantry");
    EXPECT_TRUE(model->hasHiddenTargets());
    EXPECT_EQ(preferences->get(Prefs::mathhammerHiddenDefaultTargets), QStringList{u"Light Infantry"_s});
    EXPECT_EQ(jsonBool(*preferences->entryOf(Prefs::mathhammerTarget, u"c1"_s), "hidden"), true);

    model->unhideAllTargets();
    processEvents();
    // Seven, since unhiding brings back the standard and custom targets but not the removed
    // session target.
    EXPECT_EQ(model->targetDefinitions().size(), 7u);
    EXPECT_FALSE(model->hasHiddenTargets());

    // Moves the custom target from the end to the front, which records an explicit target order.
    model->reorderTargets(6, 0);
    ASSERT_TRUE(model->targetInputs().targetOrder);
    EXPECT_EQ(model->targetDefinitions().front()["name"], "Mine");
    // The reset drops the order and deletes the custom target, leaving the six standard ones.
    runTask(model->resetTargets());
    EXPECT_FALSE(model->targetsChanged());
    EXPECT_EQ(model->targetDefinitions().size(), 6u);
    EXPECT_FALSE(preferences->entryOf(Prefs::mathhammerTarget, u"c1"_s));
}

TEST_F(MathhammerScreenModelTest, PinningComparesUntilTheLoadoutMatchesAgain)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    model->checkSignature();
    // The pin is held statically, so it outlives this model until unpinLoadout clears it.
    model->pinLoadout();
    EXPECT_TRUE(model->firingIsPinned());
    model->changeModifiers([](MathhammerModifiers &m) { m.apModifier = 1; });
    model->checkSignature();
    EXPECT_FALSE(model->firingIsPinned()) << "a frozen pin compares the modifiers too";
    const Json light = model->targetDefinitions()[0];
    // The pinned result stays available after the inputs move away from it, and the current total
    // damage, with its extra AP, is higher.
    const std::optional<MathhammerPinnedResult> pinned = model->pinnedResult(light);
    ASSERT_TRUE(pinned);
    double damage = 0;
    for (const WeaponBreakdown &row : model->breakdownsFor(light))
        damage += row.damage;
    EXPECT_GT(damage, pinned->damage);
    // Unfreezing compares only the loadout, which still matches.
    model->togglePinFrozen();
    EXPECT_TRUE(model->firingIsPinned()) << "unfrozen, only the loadout counts";
    model->unpinLoadout();
    EXPECT_FALSE(MathhammerScreenModel::pin());
    EXPECT_FALSE(model->pinnedResult(light));
}

TEST_F(MathhammerScreenModelTest, WeaponChoicesChangeWhatFiresAndDropTheCache)
{
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    const QString key = profileKey(*rifle);
    model->checkSignature();
    const Json elite = model->targetDefinitions()[1]; // two wounds: extra damage counts
    // Damage from the five rifles, the baseline the cases compare with.
    const double five = model->breakdownsFor(elite).front().damage;

    struct Case
    {
        const char *name;
        std::function<void()> change;
        std::function<void(const std::vector<WeaponBreakdown> &)> check;
    };
    // The cases run in order on one model, each starting from the state the previous case left.
    const Case cases[] = {
        {"count override 3", [&] { model->setCountOverride(key, 3); },
         [&](const std::vector<WeaponBreakdown> &rows) { EXPECT_EQ(rows.front().count, 3); }},
        {"count override 0 takes it out", [&] { model->setCountOverride(key, 0); },
         [](const std::vector<WeaponBreakdown> &rows) { EXPECT_TRUE(rows.empty()); }},
        {"override cleared", [&] { model->setCountOverride(key, std::nullopt); },
         [&](const std::vector<WeaponBreakdown> &rows) { EXPECT_DOUBLE_EQ(rows.front().damage, five); }},
        {"excluded", [&] { model->setWeaponExcluded(key, true); },
         [](const std::vector<WeaponBreakdown> &rows) { EXPECT_TRUE(rows.empty()); }},
        {"included again", [&] { model->setWeaponExcluded(key, false); },
         [&](const std::vector<WeaponBreakdown> &rows) { EXPECT_EQ(rows.size(), 1u); }},
        {"damage edited to 2", [&] { model->setCharacteristicEdit(key, u"D"_s, u"2"_s); },
         [&](const std::vector<WeaponBreakdown> &rows) { EXPECT_GT(rows.front().damage, five); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Recomputes the signature so each change drops the cached rows before they are read
        // again.
        model->checkSignature();
        c.check(model->breakdownsFor(elite));
    }

    ASSERT_TRUE(model->openMonteCarlo(elite));
    const auto parameters = model->simulationInputs()->parameters;
    // Index 5 is D in the helper's order; the damage edit from the last case is in the profile
    // while the original key and count still apply.
    EXPECT_EQ(parameters->weaponProfiles.front().characteristics[5].value, u"2") << "the simulation gets the edit baked in";
    EXPECT_EQ(parameters->originalProfileKeys.value(0), key);
    EXPECT_EQ(parameters->profileCounts.value(key), 5);

    // Assault is already on the rifle, so only lethal hits is appended after the existing
    // keywords.
    model->setAddedKeywords(key, {u"lethal hits"_s, u"Assault"_s});
    const ProfilePtr baked = model->withEditsBaked(*rifle);
    const auto keywords = std::find_if(baked->characteristics.begin(), baked->characteristics.end(),
                                       [](const Characteristic &c) { return c.name == u"Keywords"; });
    EXPECT_EQ(keywords->value, u"Assault, Heavy, lethal hits") << "a keyword already held is not added twice";
}

TEST_F(MathhammerScreenModelTest, FiringOrderEntriesCountRepeatedNames)
{
    // A copy of the rifle with BS 4+, so the two share a name but have different profile keys.
    auto second = std::make_shared<Profile>(*rifle);
    second->characteristics[2].value = u"4+"_s;
    MathhammerLaunchArgs args = *MathhammerLaunchArgs::fromVariant(arguments());
    args.weaponProfiles.push_back(second);
    args.profileCounts.insert(profileKey(*second), 1);
    std::unique_ptr<MathhammerScreenModel> model = started(args.toVariant());
    const auto entries = model->firingOrderEntries(model->targetDefinitions()[0]);
    QStringList keys;
    // Each entry pairs a key of the name plus an index with the weapon name.
    for (const auto &[key, name] : entries)
        keys.append(key);
    // Sorted because the test does not depend on the entry order.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{u"Bolt rifle#0"_s, u"Bolt rifle#1"_s}));
    // An empty list clears the firing order, leaving it unset.
    model->setFiringOrder(QStringList{});
    EXPECT_FALSE(model->firingOrder()) << "an empty answer is the automatic order";
    model->setFiringOrder(QStringList{u"Bolt rifle#1"_s});
    ASSERT_TRUE(model->firingOrder());
}

} // namespace
} // namespace kestrine
