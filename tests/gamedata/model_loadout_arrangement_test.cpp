/*
 * Tests ModelLoadoutArrangement, which distributes the upgrades picked under a stack of identical
 * models across its individual models. Builders make a stack of a given number of models and
 * attach upgrade picks whose item key is the last part of the entry id and whose name is the
 * upper-cased key plus " gun". Slots are keyed "g:" plus a group id or "u:" plus an item key. A
 * stored arrangement lives in the stack's loadout string as ";"-separated key=rows parts, with "|"
 * between models and "+" between items on one model. The tests cover slot discovery, automatic
 * placement, reflow as counts change, row edits, swap, spread, concentrate, labels and splitting
 * stacks into selections.
 */
#include "gamedata/army_list.h"
#include "gamedata/model_loadout_arrangement.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using Arrangement = ModelLoadoutArrangement;

SelectionPtr stackOf(qint64 models)
{
    auto stack = std::make_shared<Selection>(QStringLiteral("stack"), QStringLiteral("Marine"),
                                             QStringLiteral("unit::marine"), models);
    stack->type = QStringLiteral("model");
    stack->selections = SelectionList{};
    return stack;
}

SelectionPtr addPick(Selection &stack, const QString &key, qint64 number,
                     std::optional<QString> group = std::nullopt)
{
    auto pick = std::make_shared<Selection>(QStringLiteral("id-") + key + QString::number(number),
                                            key.toUpper() + QStringLiteral(" gun"),
                                            QStringLiteral("unit::marine::") + key, number);
    pick->type = QStringLiteral("upgrade");
    pick->entryGroupId = std::move(group);
    // Picks go into the stack's child list in call order, which later fixes slot and placement
    // order.
    stack.children().push_back(pick);
    return pick;
}

std::vector<QStringList> rowsOf(const Selection &stack, std::size_t slot = 0)
{
    // at() throws when the slot index is out of range, failing the test instead of reading past
    // the end.
    return Arrangement::slots(stack).at(slot).rows;
}

QStringList strs(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

std::vector<QStringList> rows(std::initializer_list<std::initializer_list<const char *>> list)
{
    std::vector<QStringList> result;
    for (const auto &row : list)
        result.push_back(strs(row));
    return result;
}

TEST(ModelLoadoutArrangement, PoolsFormOnlyFromPicksNotSharedEvenly)
{
    auto stack = stackOf(5);
    addPick(*stack, QStringLiteral("a"), 2, QStringLiteral("::g1::special"));
    addPick(*stack, QStringLiteral("b"), 5);
    addPick(*stack, QStringLiteral("c"), 10, QStringLiteral("special"));
    // Only a's pool becomes a slot. b (5 across 5 models) and c (10 across 5, two each) divide
    // evenly, and a's group "::g1::special" is reduced to its last part.
    const auto slots = Arrangement::slots(*stack);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].key, QStringLiteral("g:special"));
    EXPECT_EQ(slots[0].groupId(), QStringLiteral("special"));
    EXPECT_TRUE(Arrangement::hasChoices(*stack));

    auto single = stackOf(1);
    addPick(*single, QStringLiteral("a"), 1);
    // A single-model selection is not a stack, so it has no slots even with a pick.
    EXPECT_FALSE(Arrangement::isStack(*single));
    EXPECT_TRUE(Arrangement::slots(*single).empty());

    auto ungrouped = stackOf(5);
    addPick(*ungrouped, QStringLiteral("x"), 1);
    addPick(*ungrouped, QStringLiteral("y"), 1);
    // Ungrouped picks get one "u:" slot each, in pick order, and such slots have no group id.
    const auto two = Arrangement::slots(*ungrouped);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].key, QStringLiteral("u:x"));
    EXPECT_EQ(two[1].key, QStringLiteral("u:y"));
    EXPECT_FALSE(two[1].groupId());
}

TEST(ModelLoadoutArrangement, AutomaticArrangementPlacesEachUnitOnTheEmptiestModel)
{
    auto stack = stackOf(5);
    addPick(*stack, QStringLiteral("a"), 2, QStringLiteral("g"));
    addPick(*stack, QStringLiteral("b"), 1, QStringLiteral("g"));
    // With nothing stored, each unit goes to the model holding the fewest items, the earliest on a
    // tie. So a, a and b fill models 1 to 3, and isArranged stays false.
    EXPECT_EQ(rowsOf(*stack), rows({{"a"}, {"a"}, {"b"}, {}, {}}));
    EXPECT_FALSE(Arrangement::isArranged(*stack));
}

TEST(ModelLoadoutArrangement, StoredRowsReflowAsCountsChange)
{
    auto stack = stackOf(4);
    auto a = addPick(*stack, QStringLiteral("a"), 1, QStringLiteral("g"));
    addPick(*stack, QStringLiteral("b"), 1, QStringLiteral("g"));
    // Model 1 once held two A; the pool now has one.
    stack->loadout = QStringLiteral("g:g=a+a||b|");
    // Model 1's stored a+a keeps only one a, the surplus is dropped, and b stays on model 3.
    EXPECT_EQ(rowsOf(*stack), rows({{"a"}, {}, {"b"}, {}}));

    // Grown to six models with one more A: the stored rows hold, the new unit goes to the
    // emptiest model and models 5 and 6 start empty.
    stack->number = 6;
    a->number = 2;
    // Two a now match the stored a+a, so both stay on model 1.
    EXPECT_EQ(rowsOf(*stack), rows({{"a", "a"}, {}, {"b"}, {}, {}, {}}));
    stack->loadout = QStringLiteral("g:g=a|a|b|");
    EXPECT_EQ(rowsOf(*stack), rows({{"a"}, {"a"}, {"b"}, {}, {}, {}}));
    a->number = 3;
    // The third a has no stored place and goes to model 4, the earliest of the empty models.
    EXPECT_EQ(rowsOf(*stack), rows({{"a"}, {"a"}, {"b"}, {"a"}, {}, {}}));

    // Shrunk to three: rows beyond the stack are ignored.
    stack->number = 3;
    a->number = 1;
    stack->loadout = QStringLiteral("g:g=||b|a");
    // The stored fourth row is beyond the three models. The unplaced a goes to model 1, the
    // earliest of the emptiest models.
    EXPECT_EQ(rowsOf(*stack), rows({{"a"}, {}, {"b"}}));
}

TEST(ModelLoadoutArrangement, MalformedAndRepeatedPartsOfTheAttribute)
{
    auto stack = stackOf(3);
    addPick(*stack, QStringLiteral("a"), 1, QStringLiteral("g"));
    stack->loadout = QStringLiteral("nonsense;=x;g:g=||a;g:g=|a|");
    // Parts without a usable key=rows shape are skipped, and of the two g:g parts the later "|a|"
    // wins.
    EXPECT_EQ(rowsOf(*stack), rows({{}, {"a"}, {}}));
}

TEST(ModelLoadoutArrangement, ApplyRowsAcceptsOnlyMatchingTotals)
{
    auto stack = stackOf(3);
    addPick(*stack, QStringLiteral("b"), 1, QStringLiteral("g"));
    addPick(*stack, QStringLiteral("a"), 1, QStringLiteral("g"));
    using Rows = Arrangement::ModelRows;
    const QString key = QStringLiteral("g:g");

    struct Case
    {
        const char *name;
        std::vector<Rows> maps;
        bool accepted;
    };
    // Every rejected map set must leave loadout unset. Item totals per key must match the pick
    // counts, there must be one map per model, and an unknown key may appear only with no items.
    const std::vector<Case> cases{
        {"totals differ", {Rows{{key, strs({"a", "a"})}}, Rows{}, Rows{}}, false},
        {"one map too few", {Rows{{key, strs({"a"})}}, Rows{{key, strs({"b"})}}}, false},
        {"unknown key with items",
         {Rows{{key, strs({"a"})}}, Rows{{key, strs({"b"})}}, Rows{{QStringLiteral("u:z"), strs({"z"})}}},
         false},
    };
    for (const Case &each : cases) {
        EXPECT_EQ(Arrangement::applyRows(*stack, each.maps), each.accepted) << each.name;
        EXPECT_FALSE(stack->loadout) << each.name;
    }

    EXPECT_TRUE(Arrangement::applyRows(
        *stack, {Rows{{key, strs({"b", "a"})}}, Rows{{QStringLiteral("u:z"), {}}}, Rows{}}));
    // Accepted rows are stored with each model's items sorted (b+a becomes a+b), and the empty u:z
    // entry leaves no trace.
    EXPECT_EQ(stack->loadout, QStringLiteral("g:g=a+b||"));

    auto plain = stackOf(2);
    plain->loadout = QStringLiteral("g:old=a|");
    // A stack without picks accepts maps with no items and clears its old stored loadout instead
    // of storing empty rows.
    EXPECT_TRUE(Arrangement::applyRows(*plain, {Rows{}, Rows{{key, {}}}}));
    EXPECT_FALSE(plain->loadout);
}

TEST(ModelLoadoutArrangement, SwapIgnoresBadArgumentsAndStoresTheWholeArrangement)
{
    auto stack = stackOf(3);
    addPick(*stack, QStringLiteral("a"), 1, QStringLiteral("g"));
    addPick(*stack, QStringLiteral("x"), 1);
    // Swapping a model with itself, a negative index, an index past the last model, or an unknown
    // slot key changes and stores nothing.
    for (auto [key, a, b] : std::vector<std::tuple<const char *, int, int>>{
             {"g:g", 1, 1}, {"g:g", -1, 0}, {"g:g", 0, 3}, {"g:none", 0, 1}}) {
        Arrangement::swap(*stack, QString::fromUtf8(key), a, b);
        EXPECT_FALSE(stack->loadout) << key << a << b;
    }
    Arrangement::swap(*stack, QStringLiteral("g:g"), 0, 2);
    // A valid swap stores every slot, including u:x in its automatic layout, not only the swapped
    // one.
    EXPECT_EQ(stack->loadout, QStringLiteral("g:g=||a;u:x=x||"));
}

TEST(ModelLoadoutArrangement, SpreadAndConcentrateMoveTheOddLoadouts)
{
    auto stack = stackOf(4);
    addPick(*stack, QStringLiteral("a"), 1, QStringLiteral("g1"));
    addPick(*stack, QStringLiteral("b"), 1, QStringLiteral("g2"));
    // Automatic placement puts each slot's single item on model 1, so a and b share that model.
    EXPECT_EQ(rowsOf(*stack, 0), rows({{"a"}, {}, {}, {}}));
    EXPECT_EQ(rowsOf(*stack, 1), rows({{"b"}, {}, {}, {}}));

    Arrangement::spread(*stack);
    // spread moves b to model 2 so that the odd loadouts sit on different models.
    EXPECT_EQ(stack->loadout, QStringLiteral("g:g1=a|||;g:g2=|b||"));

    Arrangement::concentrate(*stack);
    // concentrate gathers both items back onto model 1.
    EXPECT_EQ(stack->loadout, QStringLiteral("g:g1=a|||;g:g2=b|||"));
}

TEST(ModelLoadoutArrangement, RarestOddLoadoutsComeFirst)
{
    auto stack = stackOf(5);
    addPick(*stack, QStringLiteral("x"), 2, QStringLiteral("g"));
    addPick(*stack, QStringLiteral("y"), 1, QStringLiteral("g"));
    stack->loadout = QStringLiteral("g:g=|x||y|x");
    Arrangement::concentrate(*stack);
    // Odd models are ordered by rarity: the lone y comes first, then the two x, then the empty
    // models.
    EXPECT_EQ(stack->loadout, QStringLiteral("g:g=y|x|x||"));

    auto pair = stackOf(2);
    addPick(*pair, QStringLiteral("x"), 1, QStringLiteral("g"));
    addPick(*pair, QStringLiteral("y"), 1, QStringLiteral("g"));
    Arrangement::concentrate(*pair);
    // With one x and one y, a tie in counts, y is still placed first.
    EXPECT_EQ(pair->loadout, QStringLiteral("g:g=y|x"));
}

TEST(ModelLoadoutArrangement, CellLabelsCountRepeatedItems)
{
    auto stack = stackOf(3);
    addPick(*stack, QStringLiteral("b"), 2, QStringLiteral("g"));
    addPick(*stack, QStringLiteral("c"), 1, QStringLiteral("g"));
    stack->loadout = QStringLiteral("g:g=b+c+b||");
    const auto slot = Arrangement::slots(*stack).at(0);
    // Repeated items are counted as "2x" and joined with " + " using the picks' names, and an
    // empty model shows "-".
    EXPECT_EQ(slot.cellLabel(0), QStringLiteral("2x B gun + C gun"));
    EXPECT_EQ(slot.cellLabel(1), QStringLiteral("-"));
}

TEST(ModelLoadoutArrangement, MaterializeSplitsAStackPerDistinctLoadout)
{
    auto stack = stackOf(5);
    auto special = addPick(*stack, QStringLiteral("s"), 2, QStringLiteral("g"));
    auto even = addPick(*stack, QStringLiteral("e"), 5);
    even->children().push_back(std::make_shared<Selection>(QStringLiteral("round"), QStringLiteral("Round"),
                                                           QStringLiteral("e::round"), 10));
    // With no stored loadout nothing is arranged, so materialize returns no split.
    EXPECT_FALSE(Arrangement::materialize(*stack));
    stack->loadout = QStringLiteral("g:g=s||s||");

    // Models 1 and 3 carry s, giving two distinct loadouts: two models with s and three without.
    const auto split = Arrangement::materialize(*stack);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), 2u);
    const Selection &first = *split->at(0);
    const Selection &second = *split->at(1);
    EXPECT_EQ(first.id, stack->id);
    EXPECT_NE(second.id, stack->id);
    EXPECT_EQ(first.number, 2);
    EXPECT_EQ(second.number, 3);
    EXPECT_FALSE(first.loadout);
    ASSERT_EQ(first.selections->size(), 2u);
    EXPECT_EQ(first.selections->at(0)->number, 2);
    EXPECT_EQ(first.selections->at(1)->number, 2);
    // The evenly shared e and its nested rounds scale to the part's size: 5 e over 5 models gives
    // 2 for two models, and 10 rounds over 5 gives 4.
    EXPECT_EQ(first.selections->at(1)->selections->at(0)->number, 4);
    ASSERT_EQ(second.selections->size(), 1u);
    EXPECT_EQ(second.selections->at(0)->name, even->name);
    EXPECT_EQ(second.selections->at(0)->number, 3);
    // The second part gets a fresh id, only the e pick, 3 e and 6 rounds.
    EXPECT_EQ(second.selections->at(0)->selections->at(0)->number, 6);
    // The source stack and its picks keep their counts, because materialize builds new selections.
    EXPECT_EQ(special->number, 2);
    EXPECT_EQ(stack->number, 5);
}

TEST(ModelLoadoutArrangement, MaterializeListCopiesOnlyWhenSomethingIsArranged)
{
    auto unit = std::make_shared<Selection>(QStringLiteral("unit"), QStringLiteral("Squad"),
                                            QStringLiteral("unit"), 1);
    auto stack = stackOf(3);
    addPick(*stack, QStringLiteral("s"), 1, QStringLiteral("g"));
    unit->children().push_back(stack);
    auto leftover = stackOf(1);
    leftover->loadout = QStringLiteral("g:g=s");
    unit->children().push_back(leftover);
    auto force = std::make_shared<Force>();
    force->id = QStringLiteral("force");
    force->selections.push_back(unit);
    auto list = std::make_shared<ArmyList>(ArmyList::Fields{.id = QStringLiteral("list"),
                                                            .forces = {force}});
    leftover->loadout.reset();
    // With nothing stored on any stack, the same list object comes back uncopied.
    EXPECT_EQ(Arrangement::materializeList(list), list);

    leftover->loadout = QStringLiteral("g:g=s");
    stack->loadout = QStringLiteral("g:g=|s|");
    // The stack "|s|" splits by first model: two plain models first, then one with s. The
    // single-model leftover only loses its loadout string.
    const auto copy = Arrangement::materializeList(list);
    ASSERT_NE(copy, list);
    const auto &children = *copy->forces().at(0)->selections.at(0)->selections;
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->number, 2);
    EXPECT_NE(children[0]->id, children[1]->id);
    EXPECT_EQ(children[1]->number, 1);
    EXPECT_EQ(children[1]->selections->size(), 1u);
    EXPECT_FALSE(children[2]->loadout);
    for (const auto &child : children)
        EXPECT_FALSE(child->loadout);
    // The copy keeps the unit's id, while the original list's stack loadout and child count stay
    // as they were.
    EXPECT_EQ(copy->forces().at(0)->selections.at(0)->id, unit->id);
    EXPECT_EQ(stack->loadout, QStringLiteral("g:g=|s|"));
    EXPECT_EQ(unit->selections->size(), 2u);
}

} // namespace
} // namespace kestrine
