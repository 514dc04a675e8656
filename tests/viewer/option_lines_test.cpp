/*
 * Checks the option lines that buildOptionLines produces for a unit, and how usage recorded in an
 * InGameUsageStore changes them. Each test builds a selection tree with the fixture and renders it
 * through linesOf. It then records weapon or ability use in the store and renders again, comparing
 * text and indent each time. The third test also passes forces, so that an attached unit id can be
 * resolved to a name.
 */
#include "grouping_fixture.h"

#include "viewer/option_lines.h"

#include "games/in_game_usage_store.h"
#include "rules/validation/cost_service.h"

#include <gtest/gtest.h>

namespace kestrine {

// Prints an OptionLine as "indent:text" when an expectation fails.
void PrintTo(const OptionLine &line, std::ostream *os)
{
    *os << line.indent << ":" << line.text.toStdString();
}

namespace {

using namespace test;

// Replaces the selection's costs with a single named cost and returns the same pointer, so it can
// wrap a selection() call inline.
SelectionPtr costing(SelectionPtr selection, const QString &name, int value)
{
    selection->costs = SharedList<Cost>{std::make_shared<Cost>(Cost{name, QString(), QString::number(value)})};
    return selection;
}

// The unit is passed as both of the first two inputs. Points come from the CostService singleton.
// Forces default to empty and only matter for resolving attachments.
std::vector<OptionLine> linesOf(const SelectionPtr &unit, const InGameUsageStore &store, const ForceList &forces = {})
{
    const OptionLineInputs inputs{*unit, *unit, store,
                                  [](const Selection &s) { return CostService::instance().calculateSelectionPoints(s); },
                                  forces};
    return buildOptionLines(inputs);
}

// Description text shared by the once-per-battle abilities; the second test shows that "Once per
// battle round" text is not handled the same way.
const QString kOncePerBattle = u"Once per battle, at the start of the Fight phase."_qs;

TEST(OptionLines, SpentOneShotWeaponsAndOncePerBattleAbilities)
{
    const auto krak = weapon(u"Krak grenade"_qs, u"6\""_qs, u"1"_qs, u"One Shot"_qs);
    const auto grenades = selection(u"g"_qs, u"Krak grenades"_qs, u"upgrade"_qs, 1, {krak});
    const auto sergeant = selection(u"s"_qs, u"Sergeant"_qs, u"model"_qs, 1, {}, {grenades});
    const auto frag = weapon(u"Frag grenade"_qs, u"6\""_qs, u"D3"_qs, u"Blast, One Shot"_qs);
    const auto frags = selection(u"f"_qs, u"Frag grenades"_qs, u"upgrade"_qs, 3, {frag});
    const auto charm = selection(u"c"_qs, u"Charm"_qs, u"upgrade"_qs, 1, {ability(u"Blessing"_qs, kOncePerBattle)});
    const auto honour = ability(u"Honour the Chapter"_qs, kOncePerBattle);
    const auto unit = selection(u"U"_qs, u"Squad"_qs, u"unit"_qs, 1, {honour},
                                {sergeant, costing(selection(u"m"_qs, u"Marine"_qs, u"model"_qs, 4), u"pts"_qs, 80), frags, charm});

    InGameUsageStore store;
    const std::vector<OptionLine> fresh = linesOf(unit, store);
    // Models first, then the other picks; a zero-point pick under a model only once it is spent.
    EXPECT_EQ(fresh, (std::vector<OptionLine>{{u"• 4x Marine"_qs, 16},
                                              {u"• Sergeant"_qs, 16},
                                              {u"• Charm"_qs, 16},
                                              {u"• 3x Frag grenades"_qs, 16}}));

    // Usage keys combine the carrying selection, the profile and the unit. With 2 of 3 frag
    // grenades spent, the line reads "3x Frag grenades (2 used)".
    store.usedWeaponCounts.insert(InGameUsageStore::weaponId(*grenades, *krak, *unit), 1);
    store.usedWeaponCounts.insert(InGameUsageStore::weaponId(*frags, *frag, *unit), 2);
    // Once spent, the unit's own ability appears first. The spent Krak grenades, which sit under
    // the Sergeant, get indent 28 instead of 16.
    store.usedAbilityCounts.insert(InGameUsageStore::abilityId(*unit, *honour, *unit), 1);
    // The Charm's ability is keyed by the Charm selection and its first profile, not by the unit.
    store.usedAbilityCounts.insert(InGameUsageStore::abilityId(*charm, *(*charm->profiles)[0], *unit), 1);
    EXPECT_EQ(linesOf(unit, store), (std::vector<OptionLine>{{u"• Honour the Chapter (used)"_qs, 16},
                                                             {u"• 4x Marine"_qs, 16},
                                                             {u"• Sergeant"_qs, 16},
                                                             {u"• Krak grenades (used)"_qs, 28},
                                                             {u"• Charm (used)"_qs, 16},
                                                             {u"• 3x Frag grenades (2 used)"_qs, 16}}));
}

TEST(OptionLines, UnitWithoutChildrenShowsOnlyItsSpentAbilities)
{
    const auto rule = ability(u"Relic Shield"_qs, kOncePerBattle, u"Special Rules"_qs);
    const auto roundly = ability(u"Tactics"_qs, u"Once per battle round, ..."_qs);
    const auto unit = selection(u"U"_qs, u"Chaplain"_qs, u"model"_qs, 1, {rule, roundly});
    InGameUsageStore store;
    // A spent ability with per-round text still produces no line.
    store.usedAbilityCounts.insert(InGameUsageStore::abilityId(*unit, *roundly, *unit), 1);
    EXPECT_TRUE(linesOf(unit, store).empty());
    store.usedAbilityCounts.insert(InGameUsageStore::abilityId(*unit, *rule, *unit), 1);
    EXPECT_EQ(linesOf(unit, store), (std::vector<OptionLine>{{u"• Relic Shield (used)"_qs, 16}}));
    // The prefix follows the unit number: a number of 3 with 2 uses gives "3x Relic Shield (2
    // used)". The "Special Rules" type is shown like "Abilities".
    unit->number = 3;
    store.usedAbilityCounts.insert(InGameUsageStore::abilityId(*unit, *rule, *unit), 2);
    EXPECT_EQ(linesOf(unit, store), (std::vector<OptionLine>{{u"• 3x Relic Shield (2 used)"_qs, 16}}));
}

TEST(OptionLines, EnhancementsAttachedUnitsAndUnitsWithoutChildren)
{
    const auto bodyguard = selection(u"B"_qs, u"Intercessor Squad"_qs, u"unit"_qs, 1);
    auto other = std::make_shared<Force>();
    other->selections = {bodyguard};
    // The first force is empty, so finding the bodyguard requires searching past it.
    const ForceList forces{std::make_shared<Force>(), other};

    // A child whose cost is named "Enhancements" is rendered with an "E:" prefix.
    const auto captain = selection(u"C"_qs, u"Captain"_qs, u"model"_qs, 1, {},
                                   {costing(selection(u"e"_qs, u"Artificer Armour"_qs, u"upgrade"_qs, 1), u"Enhancements"_qs, 10)});
    captain->attached = u"B"_qs;
    InGameUsageStore store;
    EXPECT_EQ(linesOf(captain, store, forces),
              (std::vector<OptionLine>{{u"• E: Artificer Armour"_qs, 16}, {u"• Attached: Intercessor Squad"_qs, 16}}));
    // An attachment id that matches no selection in the forces renders as "Unknown Unit".
    captain->attached = u"missing"_qs;
    EXPECT_EQ(linesOf(captain, store, forces).back(), (OptionLine{u"• Attached: Unknown Unit"_qs, 16}));

    // A unit with no children gets no lines even when it is attached.
    const auto lone = selection(u"L"_qs, u"Lieutenant"_qs, u"model"_qs, 1);
    lone->attached = u"B"_qs;
    EXPECT_TRUE(linesOf(lone, store, forces).empty());
}

} // namespace
} // namespace kestrine
