/*
 * Checks how units of a real Space Marines list turn into calculator attackers, launch arguments,
 * firing loadouts and targets. The fixture attaches a Captain to an Intercessor Squad and adds a
 * Terminator Squad and a Rhino, so tests see one led unit and two lone ones. MathhammerUnitSources
 * builds attackers and targets from selections. MathhammerLoadout works out which weapons fire for
 * the models left and the pistol choice. MathhammerLauncher picks the calculator route for a game
 * system. Weapon counts are looked up by profile key, which keyOf finds from a weapon name and an
 * optional BS.
 */
#include "space_marines_fixture.h"

#include "calculator/mathhammer_launcher.h"
#include "calculator/mathhammer_loadout.h"
#include "calculator/mathhammer_unit_sources.h"
#include "dice/mathhammer_target.h"
#include "push_recording_navigator.h"

#include "rules/engine/profile_key.h"
#include "shell/route_names.h"

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// A Captain leading an Intercessor Squad, a Terminator Squad and a Rhino of the real data.
class SpaceMarinesCalculatorUnits : public test::SpaceMarinesList
{
protected:
    void SetUp() override
    {
        SpaceMarinesList::SetUp();
        squad = add(u"Intercessor Squad"_s);
        captain = add(u"Captain"_s);
        // The adds after this one recalculate the list with the Captain already attached to the
        // squad.
        captain->attached = squad->id;
        terminators = add(u"Terminator Squad"_s);
        rhino = add(u"Rhino"_s);
    }

    // Returns the key of the first weapon with this exact name and, when skill is given, a BS
    // characteristic equal to it. The Bolt pistol appears twice, at 3+ for the squad and 2+ for
    // the Captain, so skill tells them apart. A miss fails the test and yields an empty key.
    static QString keyOf(const MathhammerAttacker &attacker, const QString &weapon, const QString &skill = {})
    {
        for (const ProfilePtr &profile : attacker.weapons()) {
            const bool skillMatches = skill.isEmpty() || std::any_of(profile->characteristics.begin(), profile->characteristics.end(),
                                                                     [&](const Characteristic &c) { return c.name == u"BS" && c.value == skill; });
            if (profile->name == weapon && skillMatches)
                return profileKey(*profile);
        }
        ADD_FAILURE() << "no weapon " << weapon.toStdString();
        return QString();
    }

    SelectionPtr squad;
    SelectionPtr captain;
    SelectionPtr terminators;
    SelectionPtr rhino;
};

TEST_F(SpaceMarinesCalculatorUnits, LeadersMergeIntoTheirBodyguardAndOtherUnitsStandAlone)
{
    // The led unit comes first and carries the squad's id; the Captain gets no entry of his own.
    const std::vector<MathhammerAttacker> units = MathhammerUnitSources::unitsOf(*list, MathhammerUnitSource::ownList);
    ASSERT_EQ(units.size(), 3u) << "the configuration entries are no units and the captain joins the squad";
    const MathhammerAttacker &led = units[0];
    EXPECT_EQ(led.id(), squad->id);
    EXPECT_EQ(led.name(), u"Intercessor Squad + Captain");
    EXPECT_EQ(led.members(), (SelectionList{squad, captain}));
    // Counts add up over the members: five Intercessors with rifles and 3+ pistols, plus the
    // Captain's 2+ pistol and master-crafted bolter. The six distinct profiles include the close
    // combat weapon and master-crafted power weapon checked in the melee case below.
    EXPECT_EQ(led.counts().value(keyOf(led, u"Bolt Rifle"_s)), 5);
    EXPECT_EQ(led.counts().value(keyOf(led, u"Bolt pistol"_s, u"3+"_s)), 5);
    EXPECT_EQ(led.counts().value(keyOf(led, u"Bolt pistol"_s, u"2+"_s)), 1) << "the captain's own pistol";
    EXPECT_EQ(led.counts().value(keyOf(led, u"Master-crafted bolter"_s)), 1);
    EXPECT_EQ(led.weapons().size(), 6u);
    EXPECT_EQ(units[1].name(), u"Terminator Squad");
    EXPECT_EQ(units[1].counts().value(keyOf(units[1], u"Storm bolter"_s)), 4);
    EXPECT_EQ(units[2].name(), u"Rhino");
    EXPECT_EQ(units[2].members(), (SelectionList{rhino}));
    EXPECT_EQ(units[2].source(), MathhammerUnitSource::ownList);
}

TEST_F(SpaceMarinesCalculatorUnits, TheBuilderOpensTheCalculatorWithTheUnitAlone)
{
    // Records each route push as a pair of route name and argument variant.
    test::PushRecordingNavigator navigator;
    MathhammerUnitSources::openFromBuilder(squad, list);
    ASSERT_EQ(navigator.pushes.size(), 1u);
    EXPECT_EQ(navigator.pushes[0].first, routes::mathhammer);
    const std::optional<MathhammerLaunchArgs> args = MathhammerLaunchArgs::fromVariant(navigator.pushes[0].second);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->selection, squad);
    EXPECT_FALSE(args->members) << "no member list: the unit is opened without its leader";
    EXPECT_EQ(args->gameSystemId, list->gameSystemId);
    EXPECT_FALSE(args->openedFromOpponent);
    // Only the squad's own three weapon profiles go along, the first counted five times, because
    // the Captain is left out.
    EXPECT_EQ(args->weaponProfiles.size(), 3u);
    EXPECT_EQ(args->profileCounts.value(profileKey(*args->weaponProfiles.front())), 5);
    const QVariantMap map = navigator.pushes[0].second.toMap();
    // None of the optional keys for members, opponent lists or targets is written into the variant
    // while unset.
    for (const char *absent : {"members", "openedFromOpponent", "otherList", "pinOpponentList", "opponentList",
                               "sessionTargets", "refillTargets"})
        EXPECT_FALSE(map.contains(QString::fromUtf8(absent))) << absent;

    // Worked out again on each call: the opened unit and units without weapons never come back.
    ASSERT_TRUE(args->attackerCandidates);
    std::vector<MathhammerAttacker> candidates = args->attackerCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].id(), terminators->id);
    EXPECT_EQ(candidates[1].id(), rhino->id);
    // Removing the Rhino and adding a configuration entry, which has no weapons, leaves only the
    // Terminator Squad.
    force->removeSelection(rhino);
    add(u"Show/Hide Options"_s);
    candidates = args->attackerCandidates();
    ASSERT_EQ(candidates.size(), 1u);
}

TEST_F(SpaceMarinesCalculatorUnits, QuorvaneSystemsGetTheirOwnCalculator)
{
    test::PushRecordingNavigator navigator;
    // The list's own game system and "quorvane" both have a calculator; any other id has none.
    EXPECT_TRUE(MathhammerLauncher::isAvailableFor(list->gameSystemId));
    EXPECT_TRUE(MathhammerLauncher::isAvailableFor(u"quorvane"_s));
    EXPECT_FALSE(MathhammerLauncher::isAvailableFor(u"some-other-game"_s));
    // For quorvane, open pushes the quorvane calculator route with a map holding the system id and
    // the selected squad.
    MathhammerLauncher::open({}, u"quorvane"_s, GroupedProfiles{}, list, squad);
    ASSERT_EQ(navigator.pushes.size(), 1u);
    EXPECT_EQ(navigator.pushes[0].first, routes::qvCalculator);
    const QVariantMap map = navigator.pushes[0].second.toMap();
    EXPECT_EQ(map.value(u"gameSystemId"_s).toString(), u"quorvane");
    EXPECT_EQ(map.value(u"selection"_s).value<SelectionPtr>(), squad);
    EXPECT_FALSE(map.contains(u"forceOptions"_s)) << "no selection's name holds \"Force Options\"";
}

TEST_F(SpaceMarinesCalculatorUnits, FiringFollowsTheModelsLeftAndThePistolChoice)
{
    const MathhammerAttacker led = MathhammerUnitSources::unitsOf(*list, MathhammerUnitSource::ownList)[0];
    // The prefix passed here starts every group id, as the expected id below shows: prefix, then
    // the child selection's id, then "#0".
    const MathhammerLoadout loadout = MathhammerLoadout::of(led.members(), led.id() + u'|');
    ASSERT_EQ(loadout.groups.size(), 3u);
    const QString intercessors = led.id() + u'|' + squad->selections->at(1)->id + u"#0"_s;
    EXPECT_EQ(loadout.groups[1].id, intercessors);
    // Group 1 is the four plain Intercessors, the squad's second child selection. The sergeant is
    // counted apart, which is why five rifles come from a group of four models.
    EXPECT_EQ(loadout.groups[1].models, 4);
    EXPECT_TRUE(loadout.hasPistolChoice({}));

    const QString rifle = keyOf(led, u"Bolt Rifle"_s);
    const QString pistol = keyOf(led, u"Bolt pistol"_s, u"3+"_s);
    const QString captainPistol = keyOf(led, u"Bolt pistol"_s, u"2+"_s);
    const QString bolter = keyOf(led, u"Master-crafted bolter"_s);
    MathhammerFiringInputs inputs;
    inputs.counts = led.counts();
    inputs.ranged = true;

    // By hand: every model carries a pistol and another gun, so one kind fires per model.
    struct Case
    {
        const char *name;
        bool pistols;
        int intercessorsLeft;
        qint64 rifles, pistols3, pistols2, bolters;
    };
    // Traced for "two left, pistols": the sergeant and the two remaining troopers fire 3+ pistols
    // (3), the Captain fires his 2+ pistol (1), and no rifle or bolter fires. With guns, the same
    // three models fire rifles and the Captain fires his bolter.
    for (const Case &c : {Case{"full squad, guns", false, 4, 5, 0, 0, 1}, Case{"two left, guns", false, 2, 3, 0, 0, 1},
                          Case{"full squad, pistols", true, 4, 0, 5, 1, 0}, Case{"two left, pistols", true, 2, 0, 3, 1, 0}}) {
        SCOPED_TRACE(c.name);
        inputs.firePistols = c.pistols;
        inputs.modelsLeft = {{intercessors, c.intercessorsLeft}};
        const MathhammerFiring firing = loadout.firing(inputs);
        EXPECT_EQ(firing.counts.value(rifle), c.rifles);
        EXPECT_EQ(firing.counts.value(pistol), c.pistols3);
        EXPECT_EQ(firing.counts.value(captainPistol), c.pistols2);
        EXPECT_EQ(firing.counts.value(bolter), c.bolters);
    }
    inputs.firePistols = true;
    // With pistols chosen, the rifle is reported as given up by the sergeant and by the four-model
    // trooper group.
    EXPECT_EQ(loadout.firing(inputs).droppedBy.value(rifle), (QStringList{u"Intercessor Sergeant"_s, u"Intercessor x4"_s}));

    // In melee every model keeps its one close-combat weapon.
    inputs.ranged = false;
    // With one trooper left, the sergeant and that trooper give two close combat weapons and two
    // rifles, and the Captain gives one power weapon.
    inputs.modelsLeft = {{intercessors, 1}};
    const MathhammerFiring melee = loadout.firing(inputs);
    EXPECT_EQ(melee.counts.value(keyOf(led, u"Close combat weapon"_s)), 2);
    EXPECT_EQ(melee.counts.value(keyOf(led, u"Master-crafted power weapon"_s)), 1);
    EXPECT_EQ(melee.counts.value(rifle), 2) << "ranged weapons are never dropped in melee, only the dead fall away";
    EXPECT_TRUE(melee.replacedBy.isEmpty());

    // The Rhino is a vehicle: it fires everything and offers no pistol choice.
    const MathhammerLoadout tank = MathhammerLoadout::of({rhino}, rhino->id + u'|');
    ASSERT_EQ(tank.groups.size(), 1u);
    EXPECT_TRUE(tank.groups[0].exempt);
    EXPECT_FALSE(tank.hasPistolChoice({}));
}

TEST_F(SpaceMarinesCalculatorUnits, RealUnitsReadAsTargets)
{
    struct Case
    {
        SelectionPtr unit;
        int toughness, wounds, save, invul, models;
    };
    for (const Case &c : {Case{squad, 4, 2, 3, 0, 5}, Case{terminators, 5, 3, 2, 4, 5}, Case{rhino, 9, 10, 3, 0, 1},
                          Case{captain, 4, 5, 3, 4, 1}}) {
        SCOPED_TRACE(c.unit->name.toStdString());
        // Each unit alone is read as a flat target with its own statline and model count, with
        // feel no pain 0 for all four.
        const Json target = MathhammerUnitSources::target({c.unit}, c.unit->name);
        EXPECT_EQ(target["toughness"], c.toughness);
        EXPECT_EQ(target["wounds"], c.wounds);
        EXPECT_EQ(target["save"], c.save);
        EXPECT_EQ(target["invul"], c.invul);
        EXPECT_EQ(target["feelNoPain"], 0);
        EXPECT_EQ(target["number"], c.models);
        EXPECT_FALSE(target.contains("groups")) << "one kind of model: a flat target";
    }

    const Json source{{"kind", "ownList"}, {"selectionId", squad->id}};
    // The source JSON is stored on the target unchanged. The name is cut to its first 20
    // characters, here ending on the space after the plus sign.
    const Json led = MathhammerUnitSources::target({squad, captain}, u"Intercessor Squad + Captain"_s, source);
    EXPECT_EQ(led["name"], "Intercessor Squad + ") << "cut to 20 characters";
    EXPECT_EQ(led["source"], source);
    // The two kinds of model become groups: first the squad's shared statline, then the Captain as
    // a character with his own wounds and invul, each worth 80 points.
    const std::vector<TargetGroup> groups = MathhammerTarget::groupsOf(led);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, u"Intercessor Squad") << "sergeant and troopers share a statline";
    EXPECT_EQ(groups[0].models, 5);
    EXPECT_EQ(groups[0].points, 80);
    EXPECT_TRUE(groups[1].character);
    EXPECT_EQ(groups[1].name, u"Captain");
    EXPECT_EQ(groups[1].wounds, 5);
    EXPECT_EQ(groups[1].invul, 4);
    EXPECT_EQ(groups[1].points, 80);
    // The merged target's keywords include Character, which only the Captain brings.
    const auto keywords = led["keywords"];
    EXPECT_NE(std::find(keywords.begin(), keywords.end(), "Character"), keywords.end());
}

} // namespace
} // namespace kestrine
