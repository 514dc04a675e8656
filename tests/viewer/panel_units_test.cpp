/*
 * Checks the panel's unit views for an army in which a Captain and an Ancient are both attached to
 * one squad. The army also has a lone Scout Squad. Category cards and the killed list come from
 * PanelUnits, kill or revive taps come from decideKillTap, and counter rows for single units and
 * combined groups come from counterRows. PanelUnits is constructed once over a RosterGrouping and
 * a killed-id set. The test changes that set afterwards and expects each later call to reflect the
 * change.
 */
#include "grouping_fixture.h"

#include "viewer/panel_units.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace test;

struct Army
{
    ArmyListPtr list = std::make_shared<ArmyList>(ArmyList::Fields{});
    ForcePtr force = std::make_shared<Force>();
    SelectionPtr squad = unit(u"squad"_qs, u"Intercessor Squad"_qs, u"troops"_qs);
    SelectionPtr captain = unit(u"cap"_qs, u"Captain"_qs, u"chars"_qs);
    SelectionPtr ancient = unit(u"anc"_qs, u"Ancient"_qs, u"chars"_qs);
    SelectionPtr scouts = unit(u"scouts"_qs, u"Scout Squad"_qs, u"troops"_qs);

    Army()
    {
        // Both characters point at the squad, which forms one attached group of three.
        captain->attached = squad->id;
        ancient->attached = squad->id;
        force->selections = {squad, captain, ancient, scouts};
        list->appendForce(force);
    }

    // Gives the unit one primary category whose entry id and name are the same string. Cards are
    // matched to headings through this id.
    static SelectionPtr unit(const QString &id, const QString &name, const QString &category)
    {
        auto s = selection(id, name, u"unit"_qs, 1);
        Category primary;
        primary.primary = true;
        primary.entryId = category;
        primary.name = category;
        s->categories = std::vector<Category>{primary};
        return s;
    }
};

// Provides headings for "chars", "troops" and "empty". A second entry with id "troops" is named
// "Configuration". The expected cards are named "troops", never "Configuration", and "empty" gets
// no card.
CategoryHeadings headings()
{
    auto list = std::make_shared<SharedList<CategoryEntry>>();
    for (const char *id : {"chars", "troops", "empty"}) {
        auto entry = std::make_shared<CategoryEntry>();
        entry->id = QString::fromLatin1(id);
        entry->name = QString::fromLatin1(id);
        list->push_back(entry);
    }
    auto configuration = std::make_shared<CategoryEntry>();
    configuration->id = u"troops"_qs;
    configuration->name = u"Configuration"_qs;
    list->push_back(configuration);
    return list;
}

QStringList cardsOf(const PanelUnits &units, const Force &force)
{
    QStringList cards;
    // Each card becomes "heading: unit, unit", which gives the step table plain strings to
    // compare.
    for (const auto &card : units.categoryCards(force, headings()))
        cards.append(card.name + u": "_qs + namesOf(card.units).join(u", "_qs));
    return cards;
}

TEST(PanelUnits, GroupsMoveBetweenAttachedCategoriesAndKilledAsMembersDie)
{
    Army army;
    RosterGrouping grouping;
    QSet<QString> killed;
    const PanelUnits units(grouping, killed, false);
    struct Step
    {
        QSet<QString> killed;
        QStringList cards;
        QStringList dead;
    };
    // Each step sets the killed ids, then the expected cards and dead names. With no kills, the
    // three form one "Attached Units" card. Killing the Captain removes him from that card and
    // lists him as dead. Once the squad also dies, the Ancient returns to its own "chars" card,
    // while the dead squad and Captain are listed separately. When all units die, the dead list
    // shows the whole group joined by "+".
    const std::vector<Step> steps = {
        {{}, {u"Attached Units: Intercessor Squad + Captain + Ancient"_qs, u"troops: Scout Squad"_qs}, {}},
        {{u"cap"_qs},
         {u"Attached Units: Intercessor Squad + Ancient"_qs, u"troops: Scout Squad"_qs},
         {u"Captain"_qs}},
        {{u"cap"_qs, u"squad"_qs}, {u"chars: Ancient"_qs, u"troops: Scout Squad"_qs}, {u"Intercessor Squad"_qs, u"Captain"_qs}},
        // A category whose units are all dead keeps its card.
        {{u"cap"_qs, u"squad"_qs, u"anc"_qs, u"scouts"_qs},
         {u"chars: "_qs, u"troops: "_qs},
         {u"Intercessor Squad + Captain + Ancient"_qs, u"Scout Squad"_qs}},
    };
    for (const Step &step : steps) {
        killed = step.killed;
        EXPECT_EQ(cardsOf(units, *army.force), step.cards);
        EXPECT_EQ(namesOf(units.killedUnits(*army.force)), step.dead);
    }
}

TEST(PanelUnits, KillTapsOfGroupsAndSingleUnits)
{
    Army army;
    RosterGrouping grouping;
    QSet<QString> killed;
    const SelectionPtr combined = grouping.buildCombinedSelection({army.squad, army.captain, army.ancient});
    // A living combined group asks which of its 3 members to kill. A living single unit is killed
    // directly.
    KillTap tap = decideKillTap(*combined, *army.list, grouping, killed);
    EXPECT_EQ(tap.kind, KillTap::Kind::ChooseFromGroup);
    EXPECT_EQ(tap.members.size(), 3u);
    EXPECT_EQ(decideKillTap(*army.scouts, *army.list, grouping, killed).kind, KillTap::Kind::KillOne);

    // With the squad and Captain dead, the still-living Ancient is killed directly, and tapping
    // the dead squad revives only that unit.
    killed = {u"squad"_qs, u"cap"_qs};
    EXPECT_EQ(decideKillTap(*army.ancient, *army.list, grouping, killed).kind, KillTap::Kind::KillOne);
    EXPECT_EQ(decideKillTap(*army.squad, *army.list, grouping, killed).kind, KillTap::Kind::ReviveOne);
    killed.insert(u"anc"_qs);
    // Once all three are dead, tapping the squad revives the whole group of 3 members. Tapping the
    // Captain still revives just the Captain.
    tap = decideKillTap(*army.squad, *army.list, grouping, killed);
    EXPECT_EQ(tap.kind, KillTap::Kind::ReviveGroup);
    EXPECT_EQ(tap.members.size(), 3u);
    EXPECT_EQ(decideKillTap(*army.captain, *army.list, grouping, killed).kind, KillTap::Kind::ReviveOne);
}

TEST(PanelUnits, CombinedCountersAddressTheRecordedMembers)
{
    Army army;
    army.squad->setCounter(u"Wounds"_qs, 2);
    army.captain->setCounter(u"Wounds"_qs, 5);
    // Another unit of the captain's name earlier in the list must not take the captain's taps.
    const SelectionPtr otherCaptain = Army::unit(u"cap2"_qs, u"Captain"_qs, u"chars"_qs);
    otherCaptain->setCounter(u"Wounds"_qs, 9);
    // The same-named Captain goes first in the force, ahead of the real group members.
    army.force->selections.insert(army.force->selections.begin(), otherCaptain);
    RosterGrouping grouping;
    const SelectionPtr combined = grouping.buildCombinedSelection({army.squad, army.captain});
    // The combined selection yields one row per member counter, in the order the group was built:
    // squad first, Captain second.
    const std::vector<CounterRow> rows = counterRows(combined, *army.list, grouping);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].counterName, u"Wounds");
    EXPECT_EQ(rows[0].unitName, u"Intercessor Squad");
    EXPECT_EQ(rows[1].unitName, u"Captain");
    EXPECT_EQ(rows[1].value(), 5);
    // The increment changes the recorded Captain from 5 to 6 and leaves the same-named unit at 9.
    rows[1].increment();
    EXPECT_EQ(army.captain->counters->value(u"Wounds"_qs), 6);
    EXPECT_EQ(otherCaptain->counters->value(u"Wounds"_qs), 9);
    // Three decrements from 2 reach -1, so the counter has no floor at zero.
    rows[0].decrement();
    rows[0].decrement();
    rows[0].decrement();
    EXPECT_EQ(rows[0].value(), -1);

    // A single unit's counter is its own key on the list's selection.
    const std::vector<CounterRow> own = counterRows(army.captain, *army.list, grouping);
    ASSERT_EQ(own.size(), 1u);
    // For a single unit, the row targets that unit's own selection.
    EXPECT_EQ(own[0].target, army.captain);
    EXPECT_EQ(own[0].value(), 6);
}

} // namespace
} // namespace kestrine
