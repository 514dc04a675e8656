/*
 * Checks how buildOverlayState turns ViewerData into the player's overlay side. The tests cover
 * how an attached leader and its bodyguard are merged, split, or moved to the killed list as their
 * ids enter killedIds. They also cover how a collapsed unit keeps its used-weapon text, where the
 * player list comes from when the viewed list has no id, and how ability names are reduced to a
 * base name. Each test builds a fresh SmallArmy, edits its data, and reads the result through
 * build().
 */
#include "grouping_fixture.h"

#include "viewer/overlay_state_builder.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// A five-model squad whose three-model stack carries a one-shot weapon, with a Captain attached.
struct SmallArmy
{
    // Three stacked Intercessors plus two Sergeants make five models, so the merged group with the
    // Captain reads "(6)".
    SelectionPtr squad = selection(u"squad"_qs, u"Intercessor Squad"_qs, u"unit"_qs, 1, {},
                                   {selection(u"stack"_qs, u"Intercessor"_qs, u"model"_qs, 3,
                                              {weapon(u"Krak missile"_qs, u"48\""_qs, u"1"_qs, u"One Shot"_qs)}),
                                    selection(u"sarge"_qs, u"Sergeant"_qs, u"model"_qs, 2)});
    SelectionPtr captain = selection(u"captain"_qs, u"Captain"_qs, u"model"_qs, 1);
    ViewerData data;

    SmallArmy()
    {
        // Setting attached to the squad id is what joins the Captain to the squad's group.
        captain->attached = squad->id;
        auto force = std::make_shared<Force>();
        force->selections = {squad, captain};
        ArmyList::Fields fields;
        fields.id = u"list"_qs;
        fields.name = u"Strike"_qs;
        fields.forces = {force};
        data.viewedList = std::make_shared<ArmyList>(std::move(fields));
        // Viewed and current list are the same object, so the player side is taken from a list
        // that has an id.
        data.currentList = data.viewedList;
    }

    OverlayListData build() const
    {
        const OverlayState state = buildOverlayState(data, {});
        // EXPECT rather than ASSERT, since googletest's fatal assertions cannot be used in a
        // function that returns a value; value_or lets the test continue with an empty side.
        EXPECT_TRUE(state.playerList);
        return state.playerList.value_or(OverlayListData{});
    }
};

QStringList namesOf(const std::vector<OverlayUnit> &units)
{
    QStringList names;
    for (const OverlayUnit &unit : units)
        names.append(unit.name);
    return names;
}

TEST(OverlayStateBuilder, attachedLeaderFollowsTheKillsOfItsGroup)
{
    struct Case
    {
        QStringList killed;
        QStringList alive;
        QStringList killedUnits;
    };
    // Each row gives killed ids, then the expected alive names and killed names. With no kills the
    // group is merged as "(6)". If only the Captain dies, the squad shows alone as "(5)" and
    // nothing is listed as killed. If only the squad dies, the Captain stays alive alone. If both
    // die, the merged group moves to the killed list.
    const Case cases[] = {
        {{}, {u"Intercessor Squad + Captain (6)"_qs}, {}},
        {{u"captain"_qs}, {u"Intercessor Squad (5)"_qs}, {}},
        {{u"squad"_qs}, {u"Captain"_qs}, {u"Intercessor Squad (5)"_qs}},
        {{u"squad"_qs, u"captain"_qs}, {}, {u"Intercessor Squad + Captain (6)"_qs}},
    };
    for (const Case &c : cases) {
        SmallArmy army;
        army.data.player.killedIds = QSet<QString>(c.killed.begin(), c.killed.end());
        const OverlayListData side = army.build();
        // The killed ids are appended to each failure so the failing row can be identified.
        EXPECT_EQ(namesOf(side.units), c.alive) << c.killed.join(u',').toStdString();
        EXPECT_EQ(namesOf(side.killedUnits), c.killedUnits) << c.killed.join(u',').toStdString();
    }
}

TEST(OverlayStateBuilder, collapsedUnitKeepsItsUsedWeaponLineWithTheStackNumber)
{
    SmallArmy army;
    army.data.player.killedIds = {u"captain"_qs};
    // The squad's first child is the three-model stack, and its first profile is the one-shot
    // missile.
    const Profile &missile = *army.squad->selections->front()->profiles->front();
    army.data.player.usage.usedWeaponCounts.insert(
        InGameUsageStore::weaponId(*army.squad->selections->front(), missile, *army.squad), 1);
    const OverlayUnit unit = army.build().units.at(0);
    // The used-weapon text keeps the stack number of 3 even though the unit shows no weapon
    // profiles or sub-selections.
    EXPECT_EQ(unit.usedWeapons, QStringList{u"3x Krak missile (1 used)"_qs});
    EXPECT_TRUE(unit.weaponProfiles.empty());
    EXPECT_TRUE(unit.subSelections.empty());
    EXPECT_FALSE(unit.expanded);
    EXPECT_TRUE(army.build().toJson()["killedUnits"][0]["counters"].is_null());
}

TEST(OverlayStateBuilder, listWithoutIdAnywhereGivesNoPlayerSide)
{
    SmallArmy army;
    // Default fields give a list with no id.
    army.data.viewedList = std::make_shared<ArmyList>(ArmyList::Fields{});
    army.data.currentList = army.data.viewedList;
    EXPECT_FALSE(buildOverlayState(army.data, {}).playerList);
    OverlayBuildContext context;
    // The route list has no id either, so the player side comes from controllerList. Its SmallArmy
    // list has the id "list" and the name "Strike".
    context.routeList = army.data.currentList;
    // The lambda captures the list pointer by value, so the list outlives the temporary SmallArmy.
    context.controllerList = [list = SmallArmy().data.viewedList] { return list; };
    const OverlayState state = buildOverlayState(army.data, context);
    ASSERT_TRUE(state.playerList);
    EXPECT_EQ(state.playerList->name, u"Strike"_qs);
    EXPECT_TRUE(state.toJson()["opponentList"].is_null());
}

TEST(OverlayStateBuilder, baseAbilityNames)
{
    // Each pair maps a displayed name to its base name. "(used)" and "(n used)" suffixes are
    // removed, "Leader:" and "attached unit:" prefixes are removed along with extra spaces, a
    // trailing parenthesis after a prefix is removed, and other names are unchanged.
    const std::pair<QString, QString> cases[] = {
        {u"Finest Hour (used)"_qs, u"Finest Hour"_qs},
        {u"Finest Hour (2 used)"_qs, u"Finest Hour"_qs},
        {u"Leader: Bodyguard (Captain)"_qs, u"Bodyguard"_qs},
        {u"attached unit:  Oath"_qs, u"Oath"_qs},
        {u"Deadly Demise D3"_qs, u"Deadly Demise D3"_qs},
    };
    for (const auto &[name, base] : cases)
        EXPECT_EQ(extractBaseAbilityName(name), base) << name.toStdString();
}

} // namespace
} // namespace kestrine::test
