/*
 * Checks ModelLoadoutArrangement against the real Space Marines catalogue. It builds a Desolation
 * Squad by hand: a stack of four marines carrying two frag and two krak launchers from the marine
 * entry's first option group. It then follows the arrangement's per-model rows through spread,
 * swap, growing and shrinking the stack, and a round trip through the roster XML. Last, it checks
 * that materialize splits the stack by loadout.
 */
#include "test_host.h"

#include "support/real_game_data.h"

#include "gamedata/model_loadout_arrangement.h"
#include "gamedata/roster_xml.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Returns the first entry with exactly that name, or nullptr when none matches.
Shared<SelectionEntry> findEntry(const SharedList<SelectionEntry> &entries, const QString &name)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto &entry) { return entry->name == name; });
    return found == entries.end() ? nullptr : *found;
}

// The entry of that name anywhere below the entry, through its entries and option groups.
Shared<SelectionEntry> findBelow(const SelectionEntry &entry, const QString &name)
{
    // Direct entries are searched before option groups. Only one level is searched: entries within
    // groups, not deeper groups or the children of entries.
    if (entry.selectionEntries) {
        if (auto found = findEntry(*entry.selectionEntries, name))
            return found;
    }
    if (entry.selectionEntryGroups) {
        for (const auto &group : *entry.selectionEntryGroups) {
            if (auto found = findEntry(group->selectionEntries, name))
                return found;
        }
    }
    return nullptr;
}

SelectionPtr pickOf(const Selection &stack, const SelectionEntryGroup &group, const QString &name, qint64 number)
{
    const auto entry = findEntry(group.selectionEntries, name);
    EXPECT_NE(entry, nullptr) << name.toStdString();
    // The pick's entry id is the stack's entry id plus "::" plus the entry's id, and its group is
    // the group's own id.
    auto pick = std::make_shared<Selection>(u"pick-"_s + entry->id, entry->name,
                                            stack.entryId + u"::"_s + entry->id, number);
    pick->type = entry->type;
    pick->entryGroupId = group.id;
    return pick;
}

QStringList rowsOf(const Selection &stack)
{
    QStringList rows;
    // Reads only the first slot. Each row is one model's items joined with '+'.
    const auto slots = ModelLoadoutArrangement::slots(stack);
    for (const QStringList &row : slots.at(0).rows)
        rows.append(row.join(u'+'));
    return rows;
}

// A Desolation Squad (four marines and a sergeant) whose marines carry two krak launchers among
// them: the arrangement follows the stack as it grows and shrinks and survives the roster file.
TEST(LoadoutRealData, DesolationMarinesKeepTheirLaunchersThroughResizingAndTheRosterFile)
{
    const auto loaded = test::loadRealFaction(u"wh40k-10e"_s, u"Imperium - Space Marines.cat"_s);
    ASSERT_TRUE(loaded.faction);
    const auto squadEntry = findEntry(loaded.faction->sharedSelectionEntries, u"Desolation Squad"_s);
    ASSERT_NE(squadEntry, nullptr);
    const auto marineEntry = findBelow(*squadEntry, u"Desolation Marine"_s);
    ASSERT_NE(marineEntry, nullptr);
    // The marine's weapon choices are taken from its first option group.
    const auto &weapons = *marineEntry->selectionEntryGroups->front();

    auto unit = std::make_shared<Selection>(u"unit"_s, squadEntry->name, squadEntry->id, 1);
    unit->type = u"unit"_s;
    auto marines = std::make_shared<Selection>(u"marines"_s, marineEntry->name,
                                               squadEntry->id + u"::"_s + marineEntry->id, 4);
    marines->type = u"model"_s;
    const auto frag = pickOf(*marines, weapons, u"Superfrag Rocket Launcher"_s, 2);
    const auto krak = pickOf(*marines, weapons, u"Superkrak Rocket Launcher"_s, 2);
    marines->children() = {frag, krak};
    unit->children().push_back(marines);

    ASSERT_TRUE(ModelLoadoutArrangement::hasChoices(*marines));
    EXPECT_EQ(ModelLoadoutArrangement::slots(*marines).at(0).groupId(), weapons.id);
    const QString fragKey = ModelLoadoutArrangement::itemKey(*frag);
    const QString krakKey = ModelLoadoutArrangement::itemKey(*krak);
    // Rows follow the child order over 4 models: the 2 frag launchers fill rows 0-1, then the 2
    // kraks fill rows 2-3.
    EXPECT_EQ(rowsOf(*marines), (QStringList{fragKey, fragKey, krakKey, krakKey}));

    ModelLoadoutArrangement::spread(*marines);
    EXPECT_EQ(rowsOf(*marines), (QStringList{krakKey, krakKey, fragKey, fragKey}));
    // Slots are keyed "g:" plus the group id. Swapping rows 1 and 2 turns krak,krak,frag,frag into
    // krak,frag,krak,frag.
    ModelLoadoutArrangement::swap(*marines, u"g:"_s + weapons.id, 1, 2);
    EXPECT_EQ(rowsOf(*marines), (QStringList{krakKey, fragKey, krakKey, fragKey}));
    EXPECT_EQ(ModelLoadoutArrangement::slots(*marines).at(0).cellLabel(0), krak->name);

    // Grown by one model with one more frag launcher: the new launcher goes to the new model.
    marines->number = 5;
    frag->number = 3;
    // Rows 0-3 keep their items and the new row 4 takes the added frag launcher.
    EXPECT_EQ(rowsOf(*marines), (QStringList{krakKey, fragKey, krakKey, fragKey, fragKey}));

    // Shrunk to three with one frag launcher left: the kraks stay where they were.
    marines->number = 3;
    frag->number = 1;
    // With 3 models and 1 frag, the first three rows keep krak,frag,krak.
    EXPECT_EQ(rowsOf(*marines), (QStringList{krakKey, fragKey, krakKey}));
    // The stack is restored to 4 models and 2 frags before saving, so the stored arrangement is
    // krak,frag,krak,frag.
    marines->number = 4;
    frag->number = 2;

    auto force = std::make_shared<Force>();
    force->id = u"force"_s;
    force->name = u"Army Roster"_s;
    force->catalogueId = loaded.faction->id;
    force->selections.push_back(unit);
    const ArmyList list(ArmyList::Fields{.id = u"list"_s, .name = u"Desolation"_s,
                                         .gameSystemId = loaded.gameSystem->id, .forces = {force}});
    // The arrangement lives in the stack's loadout string. It must come out of generateXml and
    // then parseArmyList unchanged.
    const QString stored = *marines->loadout;
    const ArmyList read = ArmyListParser::parseArmyList(ArmyListParser::generateXml(list));
    // The marine stack is read back as force 0, unit 0, child 0 of the parsed list.
    const auto &readMarines = read.forces().at(0)->selections.at(0)->selections->at(0);
    EXPECT_EQ(readMarines->loadout, stored);
    EXPECT_EQ(rowsOf(*readMarines), (QStringList{krakKey, fragKey, krakKey, fragKey}));

    // Split for export: the two krak carriers become their own stack.
    const auto split = ModelLoadoutArrangement::materialize(*readMarines);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), 2u);
    EXPECT_EQ(split->at(0)->number, 2);
    EXPECT_EQ(split->at(0)->selections->size(), 1u);
    EXPECT_EQ(split->at(0)->selections->front()->name, krak->name);
    EXPECT_EQ(split->at(1)->selections->front()->name, frag->name);
}

} // namespace
} // namespace kestrine
