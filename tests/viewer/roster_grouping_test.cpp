/*
 * Checks RosterGrouping on hand-built selections from the grouping fixture. attachmentGroups
 * gathers a bodyguard and its attached units. buildCombinedSelection merges a group into one
 * selection that membersOf can map back to its members. groupedProfilesFor caches one grouping per
 * selection object until clear(). The static usage queries look up InGameUsageStore counts by keys
 * of the form "top unit id::holder entry id::profile id".
 */
#include "grouping_fixture.h"

#include "viewer/roster_grouping.h"

#include "games/in_game_usage_store.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace test;

// Wraps the selections in a fresh Force with nothing else set.
ForcePtr forceOf(SelectionList selections)
{
    auto force = std::make_shared<Force>();
    force->selections = std::move(selections);
    return force;
}

// Returns the same pointer so the attachment can be set inline.
SelectionPtr attachedTo(SelectionPtr selection, const QString &bodyguard)
{
    selection->attached = bodyguard;
    return selection;
}

TEST(RosterGrouping, AttachmentGroupsInOrderOfTheFirstAttachedUnitWithAPlaceholderBodyguard)
{
    const auto squad = selection(u"squad"_qs, u"Intercessor Squad"_qs, u"unit"_qs, 1);
    const auto captain = attachedTo(selection(u"cap"_qs, u"Captain"_qs, u"model"_qs, 1), u"squad"_qs);
    const auto lost = attachedTo(selection(u"lt"_qs, u"Lieutenant"_qs, u"model"_qs, 1), u"gone"_qs);
    const auto ancient = attachedTo(selection(u"anc"_qs, u"Ancient"_qs, u"model"_qs, 1), u"squad"_qs);
    const auto loose = selection(u"loose"_qs, u"Terminator Squad"_qs, u"unit"_qs, 1);
    // An empty attached id counts as not attached, the same as no value, so this unit forms no
    // group.
    loose->attached = QString();
    RosterGrouping grouping;
    // The captain comes first in the force, so the "squad" group comes first although the squad
    // itself is listed later.
    const auto groups = grouping.attachmentGroups(*forceOf({captain, lost, squad, loose, ancient}));

    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].bodyguardId, u"squad");
    // The bodyguard leads, then its attached units in force order: captain before ancient.
    EXPECT_EQ(groups[0].members, (SelectionList{squad, captain, ancient}));
    EXPECT_EQ(groups[1].bodyguardId, u"gone");
    ASSERT_EQ(groups[1].members.size(), 2u);
    // The bodyguard "gone" is not in the force, so a placeholder with empty ids and number 0 takes
    // its place.
    const Selection &placeholder = *groups[1].members[0];
    EXPECT_EQ(placeholder.name, u"Unknown Unit");
    EXPECT_TRUE(placeholder.id.isEmpty());
    EXPECT_TRUE(placeholder.entryId.isEmpty());
    EXPECT_EQ(placeholder.number, 0);
    EXPECT_EQ(groups[1].members[1], lost);
}

TEST(RosterGrouping, CombinedSelectionJoinsTheMembers)
{
    const auto bolter = selection(u"bolter"_qs, u"Bolt rifle"_qs, u"upgrade"_qs, 5);
    const auto squad = selection(u"squad"_qs, u"Intercessor Squad"_qs, u"unit"_qs, 1,
                                 {statline(u"Intercessor"_qs), ability(u"Oath of Moment"_qs)}, {bolter});
    squad->categories = std::vector<Category>{Category{.name = u"Infantry"_qs}, Category{.name = u"Battleline"_qs}};
    squad->rules = SharedList<Rule>{std::make_shared<Rule>(u"r1"_qs, u"Oath of Moment"_qs, u"x"_qs, false)};
    squad->costs = SharedList<Cost>{std::make_shared<Cost>(Cost{u"pts"_qs, u"points"_qs, u"80"_qs})};
    squad->counters = NamedCounters{{u"Wounds"_qs, 3}};
    const auto sword = selection(u"sword"_qs, u"Power sword"_qs, u"upgrade"_qs, 1);
    const auto captain = selection(u"cap"_qs, u"Captain"_qs, u"model"_qs, 1,
                                   {statline(u"Captain"_qs), ability(u"Rites of Battle"_qs)}, {sword});
    captain->categories = std::vector<Category>{Category{.name = u"Infantry"_qs}, Category{.name = u"Character"_qs}};
    captain->rules = SharedList<Rule>{std::make_shared<Rule>(u"r2"_qs, u"Oath of Moment"_qs, u"y"_qs, false),
                                      std::make_shared<Rule>(u"r3"_qs, u"Leader"_qs, u"z"_qs, false)};
    captain->costs = SharedList<Cost>{std::make_shared<Cost>(Cost{u"pts"_qs, u"points"_qs, u"80"_qs})};
    captain->counters = NamedCounters{{u"Wounds"_qs, 1}, {u"CP"_qs, 2}};
    captain->notes = u"Warlord"_qs;
    captain->deployed = true;
    const auto ancient = selection(u"anc"_qs, u"Ancient"_qs, u"model"_qs, 1, {}, {selection(u"banner"_qs, u"Banner"_qs, u"upgrade"_qs, 1)});
    ancient->attached = u"squad"_qs;

    RosterGrouping grouping;
    const SelectionPtr combined = grouping.buildCombinedSelection({squad, captain, ancient});
    // The name joins the member names with " + ", in member order.
    EXPECT_EQ(combined->name, u"Intercessor Squad + Captain + Ancient");
    // The id, entry id, type and number come from the first member, the bodyguard.
    EXPECT_EQ(combined->id, u"squad");
    EXPECT_EQ(combined->entryId, squad->entryId);
    EXPECT_EQ(combined->type, u"unit");
    EXPECT_EQ(combined->number, 1);
    QStringList categories;
    for (const Category &c : *combined->categories)
        categories.append(c.name);
    // Categories are a union in first-seen order; Infantry appears once.
    EXPECT_EQ(categories, (QStringList{u"Infantry"_qs, u"Battleline"_qs, u"Character"_qs}));
    ASSERT_EQ(combined->rules->size(), 2u);
    // Rules are deduplicated by name keeping the first, so the captain's r2 "Oath of Moment" is
    // dropped and only its Leader is added.
    EXPECT_EQ((*combined->rules)[0]->id, u"r1");
    EXPECT_EQ((*combined->rules)[1]->name, u"Leader");
    // A profile named like its member keeps its name; the others are tagged; ids stay.
    EXPECT_EQ(namesOf(*combined->profiles),
              (QStringList{u"Intercessor"_qs, u"Oath of Moment"_qs, u"Captain"_qs, u"Rites of Battle (Captain)"_qs}));
    // Renaming leaves the profile id untouched, so usage keys built from ids still match.
    EXPECT_EQ((*combined->profiles)[3]->id, u"id-Rites of Battle");
    // The attached members' child selections come before the bodyguard's Bolt rifle.
    EXPECT_EQ(namesOf(*combined->selections), (QStringList{u"Power sword"_qs, u"Banner"_qs, u"Bolt rifle"_qs}));
    // Costs are not merged: the two equal "pts" costs stay as two entries.
    EXPECT_EQ(combined->costs->size(), 2u);
    // Notes of members that have any are prefixed with the member's name; the squad has none.
    EXPECT_EQ(combined->notes, u"Captain: Warlord");
    EXPECT_EQ(combined->counters,
              (NamedCounters{{u"Wounds (Intercessor Squad)"_qs, 3}, {u"Wounds (Captain)"_qs, 1}, {u"CP (Captain)"_qs, 2}}));
    // The combined selection counts as deployed because one member, the captain, is deployed.
    EXPECT_TRUE(combined->isDeployed());
    // attached and hidden are cleared, so the combined unit is never itself grouped under a
    // bodyguard.
    EXPECT_FALSE(combined->attached.has_value());
    EXPECT_FALSE(combined->hidden.has_value());

    EXPECT_EQ(grouping.membersOf(combined), (SelectionList{squad, captain, ancient}));
    // A selection that was never combined maps to itself alone.
    EXPECT_EQ(grouping.membersOf(squad), SelectionList{squad});
}

TEST(RosterGrouping, CombinedNotesAndCountersOfEqualNames)
{
    struct Case
    {
        std::optional<QString> firstNotes;
        std::optional<QString> secondNotes;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, QString(), std::nullopt},
        {std::nullopt, u"Second"_qs, u"Captain: Second"_qs},
        {u"First"_qs, u"Second"_qs, u"Captain: First\n\nCaptain: Second"_qs},
    };
    for (const Case &c : cases) {
        const auto a = selection(u"a"_qs, u"Captain"_qs, u"model"_qs, 1);
        const auto b = selection(u"b"_qs, u"Captain"_qs, u"model"_qs, 1);
        a->notes = c.firstNotes;
        b->notes = c.secondNotes;
        a->counters = NamedCounters{{u"Kills"_qs, 2}};
        b->counters = NamedCounters{{u"Kills"_qs, 3}};
        RosterGrouping grouping;
        const SelectionPtr combined = grouping.buildCombinedSelection({a, b});
        EXPECT_EQ(combined->notes, c.expected);
        // Members with the same name share one counter key, so Kills 2 and 3 add up to 5.
        EXPECT_EQ(combined->counters, (NamedCounters{{u"Kills (Captain)"_qs, 5}}));
        EXPECT_FALSE(combined->isDeployed());
    }
    RosterGrouping grouping;
    // With one member and no counters, the combined selection has no counters rather than an empty
    // set.
    EXPECT_FALSE(grouping.buildCombinedSelection({selection(u"a"_qs, u"A"_qs, u"unit"_qs, 1)})->counters);
}

TEST(RosterGrouping, GroupedProfilesAreCachedPerObjectAndMergedForCombinedSelections)
{
    const auto squad = selection(u"squad"_qs, u"Squad"_qs, u"unit"_qs, 1, {statline(u"Marine"_qs)},
                                 {selection(u"m"_qs, u"Marine"_qs, u"model"_qs, 5, {weapon(u"Bolt pistol"_qs, u"12\""_qs)})});
    const auto captain = selection(u"cap"_qs, u"Captain"_qs, u"model"_qs, 1,
                                   {statline(u"Captain"_qs), weapon(u"Bolt pistol"_qs, u"12\""_qs)});
    RosterGrouping grouping;
    const GroupedProfiles &single = grouping.groupedProfilesFor(squad);
    // The second call returns the same object, showing the grouping is cached per selection
    // pointer.
    EXPECT_EQ(&grouping.groupedProfilesFor(squad), &single);
    // The pistol is held by a model selection of number 5, so its count is 5.
    EXPECT_EQ(single.count(profileKey(*weapon(u"Bolt pistol"_qs, u"12\""_qs))), 5);

    const SelectionPtr combined = grouping.buildCombinedSelection({squad, captain});
    const GroupedProfiles &merged = grouping.groupedProfilesFor(combined);
    EXPECT_EQ(namesOf(merged.unit), (QStringList{u"Marine"_qs, u"Captain"_qs}));
    EXPECT_EQ(namesOf(merged.weapons), QStringList{u"Bolt pistol"_qs});
    // The merged count adds the members: the squad's 5 plus the captain's 1 gives 6.
    EXPECT_EQ(merged.count(profileKey(*weapon(u"Bolt pistol"_qs, u"12\""_qs))), 6);

    // A changed list is regrouped after clear().
    squad->selections->front()->number = 4;
    // The cache ignores the changed number until clear(), so the count stays 5.
    EXPECT_EQ(grouping.groupedProfilesFor(squad).count(profileKey(*weapon(u"Bolt pistol"_qs, u"12\""_qs))), 5);
    grouping.clear();
    EXPECT_EQ(grouping.groupedProfilesFor(squad).count(profileKey(*weapon(u"Bolt pistol"_qs, u"12\""_qs))), 4);
    // clear() also forgets combined selections, so membersOf now returns the combined selection
    // alone.
    EXPECT_EQ(grouping.membersOf(combined), SelectionList{combined});
}

TEST(RosterGrouping, CachesLetGoOfDiscardedSelections)
{
    RosterGrouping grouping;
    std::weak_ptr<Selection> firstCombined;
    std::weak_ptr<Selection> firstMember;
    const auto keep = selection(u"keep"_qs, u"Keep"_qs, u"unit"_qs, 1);
    (void)grouping.groupedProfilesFor(keep);
    // Each round combines fresh members and fills both caches, so entries kept by strong reference
    // would hold every round's objects alive.
    for (int i = 0; i < 2000; ++i) {
        const auto member = selection(u"m"_qs, u"Member"_qs, u"unit"_qs, 1);
        const SelectionPtr combined = grouping.buildCombinedSelection({member, selection(u"l"_qs, u"L"_qs, u"model"_qs, 1)});
        (void)grouping.groupedProfilesFor(combined);
        (void)grouping.weaponBearersFor(combined);
        if (i == 0) {
            firstCombined = combined;
            firstMember = member;
        }
    }
    // The first round's combined selection and member are freed, so the caches hold no owning
    // reference to them.
    EXPECT_TRUE(firstCombined.expired());
    EXPECT_TRUE(firstMember.expired());
    const GroupedProfiles *kept = &grouping.groupedProfilesFor(keep);
    // An entry for a selection that is still alive stays at the same address after the churn.
    EXPECT_EQ(kept, &grouping.groupedProfilesFor(keep));
}

TEST(RosterGrouping, UsageQuestions)
{
    const auto grenade = weapon(u"Frag grenade"_qs, u"6\""_qs, u"D6"_qs, u"Blast, One Shot"_qs);
    const auto pistol = weapon(u"Bolt pistol"_qs, u"12\""_qs);
    const auto oath = ability(u"Honour the Chapter"_qs, u"Once per battle, ..."_qs);
    const auto top = selection(u"U"_qs, u"Squad"_qs, u"unit"_qs, 1);
    const auto grandchild = selection(u"G"_qs, u"Relic"_qs, u"upgrade"_qs, 1, {oath});
    const auto model = selection(u"M"_qs, u"Marine"_qs, u"model"_qs, 3, {grenade, pistol}, {grandchild});
    top->selections = SelectionList{model};

    // A One Shot weapon counts once per model: number 3 gives 3.
    EXPECT_EQ(RosterGrouping::maxWeaponCountForSelection(*model), 3);
    // A selection of number 0 still gives 1.
    EXPECT_EQ(RosterGrouping::maxWeaponCountForSelection(*selection(u"z"_qs, u"Z"_qs, u"model"_qs, 0, {grenade})), 1);
    // A weapon without One Shot gives 1 whatever the model number.
    EXPECT_EQ(RosterGrouping::maxWeaponCountForSelection(*selection(u"p"_qs, u"P"_qs, u"model"_qs, 4, {pistol})), 1);

    InGameUsageStore store;
    EXPECT_EQ(RosterGrouping::usedWeaponCountForSelection(store, *model, *top), 0);
    EXPECT_FALSE(RosterGrouping::hasUsedWeapons(store, *model, *top));
    EXPECT_FALSE(RosterGrouping::hasUsedAbilities(store, *top));

    // The key joins the top unit id "U", the holder's entry id "e-M" and the profile id "id-Frag
    // grenade".
    store.usedWeaponCounts.insert(u"U::e-M::id-Frag grenade"_qs, 2);
    EXPECT_EQ(RosterGrouping::usedWeaponCountForSelection(store, *model, *top), 2);
    EXPECT_TRUE(RosterGrouping::hasUsedWeapons(store, *model, *top));
    // Counts belong to the top-level unit they were spent under; children are not searched.
    EXPECT_FALSE(RosterGrouping::hasUsedWeapons(store, *model, *model));
    EXPECT_FALSE(RosterGrouping::hasUsedWeapons(store, *top, *top));

    // A plain weapon's count marks it used but is no one-shot use.
    store.usedWeaponCounts = UsageCounts{{u"U::e-M::id-Bolt pistol"_qs, 1}};
    EXPECT_TRUE(RosterGrouping::hasUsedWeapons(store, *model, *top));
    // Only One Shot weapons count toward the used weapon count, so the Bolt pistol's count gives
    // 0.
    EXPECT_EQ(RosterGrouping::usedWeaponCountForSelection(store, *model, *top), 0);

    store.usedAbilityCounts.insert(u"U::e-G::id-Honour the Chapter"_qs, 1);
    // The ability sits on a grandchild, so the top-level query searches descendants.
    EXPECT_TRUE(RosterGrouping::hasUsedAbilities(store, *top));
    EXPECT_TRUE(RosterGrouping::hasUsedAbilities(store, *model, top.get()));
    EXPECT_FALSE(RosterGrouping::hasUsedAbilities(store, *model));
    const auto rule = selection(u"R"_qs, u"R"_qs, u"upgrade"_qs, 1, {ability(u"Oath"_qs, u"x"_qs, u"Special Ability"_qs)});
    store.usedAbilityCounts = UsageCounts{{u"R::e-R::id-Oath"_qs, 1}};
    // Any stored count marks the ability used, even when its description says nothing about once
    // per battle.
    EXPECT_TRUE(RosterGrouping::hasUsedAbilities(store, *rule));
}

} // namespace
} // namespace kestrine
