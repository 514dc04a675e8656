/*
 * Checks how army lists turn into calculator attackers and targets. Leaders are folded into the
 * bodyguard they are attached to within their own force. The saved opponent list is read back for
 * its game system only. A datasheet whose fields all have the wrong types still builds a one-size
 * unit with a fallback target. The tests build selections through `unitWith` and wrap them with
 * `forceOf`.
 */
#include "calculator/mathhammer_reference_unit.h"
#include "calculator/mathhammer_unit_sources.h"

#include "games/opponent_list_store.h"

#include "foundation/plain_store.h"
#include "foundation/services.h"
#include "grouping_fixture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Builds a one-model "unit" selection carrying a single 24" weapon. `attached` is written only for
// a non-empty `attachedTo`, so by default it keeps whatever `test::selection` gave it.
SelectionPtr unitWith(const QString &id, const QString &name, const QString &weapon, const QString &attachedTo = {})
{
    auto unit = test::selection(id, name, u"unit"_s, 1, {test::weapon(weapon, u"24\""_s)});
    if (!attachedTo.isEmpty())
        unit->attached = attachedTo;
    return unit;
}

ForcePtr forceOf(SelectionList selections)
{
    auto force = std::make_shared<Force>();
    force->selections = std::move(selections);
    return force;
}

// Leaders `l1` and `l2` both point at `b` in the same force. `l3` points at an id that exists
// nowhere and sits in a second force. The Configuration entry and the upgrade do not show up among
// the two units expected below.
TEST(MathhammerUnitSourcesUnits, LeadersJoinTheirBodyguardWithinTheirForce)
{
    const SelectionPtr body = unitWith(u"b"_s, u"Bodyguard"_s, u"Rifle"_s);
    const SelectionPtr first = unitWith(u"l1"_s, u"Leader One"_s, u"Pistol"_s, u"b"_s);
    const SelectionPtr second = unitWith(u"l2"_s, u"Leader Two"_s, u"Sword"_s, u"b"_s);
    const SelectionPtr orphan = unitWith(u"l3"_s, u"Lost Leader"_s, u"Axe"_s, u"elsewhere"_s);
    auto config = test::selection(u"c"_s, u"Detachment"_s, u"unit"_s, 1);
    config->categories = std::vector<Category>{Category{true, {}, {}, u"Configuration"_s, {}, {}}};
    const SelectionPtr upgrade = test::selection(u"u"_s, u"Upgrade"_s, u"upgrade"_s, 1);
    ArmyList list(ArmyList::Fields{});
    // Within the force the leaders stand on either side of the bodyguard. The merged unit still
    // lists the bodyguard first and then the leaders in their list order.
    list.appendForce(forceOf({first, body, config, upgrade, second}));
    list.appendForce(forceOf({orphan}));

    const std::vector<MathhammerAttacker> units = MathhammerUnitSources::unitsOf(list, MathhammerUnitSource::opponentList);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].id(), u"b");
    EXPECT_EQ(units[0].name(), u"Bodyguard + Leader One + Leader Two") << "leaders in the order they stand";
    EXPECT_EQ(units[0].members(), (SelectionList{body, first, second}));
    // One weapon each from the bodyguard and its two leaders.
    EXPECT_EQ(units[0].weapons().size(), 3u);
    EXPECT_EQ(units[0].source(), MathhammerUnitSource::opponentList);
    EXPECT_FALSE(units[0].selection()->profiles) << "the combined selection has nothing of its own";
    EXPECT_EQ(units[1].name(), u"Lost Leader") << "a leader without its bodyguard stands alone";

    // Called directly, `attachedAttacker` marks the result as a reference unit. With no leaders it
    // hands back the bodyguard selection itself rather than a combined one.
    const MathhammerAttacker reference = MathhammerUnitSources::attachedAttacker(body, {first});
    EXPECT_EQ(reference.name(), u"Bodyguard + Leader One");
    EXPECT_EQ(reference.source(), MathhammerUnitSource::reference);
    EXPECT_EQ(MathhammerUnitSources::attachedAttacker(body, {}).selection(), body);
}

TEST(MathhammerUnitSourcesUnits, TheSavedOpponentList)
{
    test::TempDataDir dir;
    // `TempDataDir` keeps saved lists out of real storage. `ScopedServices` scopes the
    // `PlainStore` registration, which must be loaded before `opponentList` can read from it.
    ScopedServices services;
    auto plain = std::make_shared<PlainStore>();
    test::runTask(plain->load());
    Services::add<PlainStore>(plain);
    EXPECT_EQ(test::runTask(MathhammerUnitSources::opponentList(u"wh40k-10e_main"_s)), nullptr) << "nothing saved";

    ArmyList::Fields fields;
    fields.id = u"opponent"_s;
    fields.name = u"Opponent"_s;
    fields.gameSystemId = u"wh40k-10e_main"_s;
    // The slot is chosen by `gameOf` of the game system id, the same key `opponentList` later
    // reads.
    OpponentListStore slot(OpponentListStore::gameOf(fields.gameSystemId));
    ASSERT_TRUE(test::runTask(slot.save(std::make_shared<ArmyList>(std::move(fields)))));

    const ArmyListPtr loaded = test::runTask(MathhammerUnitSources::opponentList(u"wh40k-10e_main"_s));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->id, u"opponent");
    // A different game system id maps to another slot, which holds nothing.
    EXPECT_EQ(test::runTask(MathhammerUnitSources::opponentList(u"wh40k-11e"_s)), nullptr) << "another game's slot";
}

TEST(MathhammerReferenceUnitInput, WronglyTypedDatasheetsFallBack)
{
    // Every field has the wrong type: strings where arrays are expected, an object for weapons, a
    // number for the datasheet.
    const Json sheet = Json::parse(R"({
      "unitComposition": "five", "miniatures": [1, "x", {"name": 3}], "weapons": {"id": "w"},
      "defaultLoadouts": [{"items": 7}], "keywords": "Infantry", "abilities": [{"name": ["x"]}],
      "invulnerableSaves": ["4+"], "datasheet": 12
    })");
    // Even with an unreadable composition, `sizesOf` yields exactly one size to build from.
    const std::vector<ReferenceUnitSize> sizes = MathhammerReferenceUnit::sizesOf(sheet);
    ASSERT_EQ(sizes.size(), 1u);
    const SelectionPtr unit = MathhammerReferenceUnit::build(sheet, u"Odd"_s, sizes[0], u"odd"_s);
    ASSERT_TRUE(unit->selections);
    EXPECT_EQ(unit->selections->size(), 1u);
    const Json target = MathhammerUnitSources::target({unit}, u"Odd"_s);
    // With no usable stat line, the target falls back to toughness 4 and a single model.
    EXPECT_EQ(target["toughness"], 4);
    EXPECT_EQ(target["number"], 1);
}

} // namespace
} // namespace kestrine
