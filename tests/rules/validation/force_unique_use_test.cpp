/*
 * Checks ForceUniqueUse, which decides whether an entry may appear only once per force and, if so,
 * which other unit already holds it. Each entry carries one constraint built by entryWith, and
 * each list is a set of forces of hand-made selections. Holders are recognised by option entry ids
 * that end in the entry's id somewhere below a unit.
 */
#include "rules/validation/force_unique_use.h"

#include "test_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::addChild;
using test::makeSelection;

// The entry always has id "relic" and exactly the one constraint described by the arguments.
SelectionEntry entryWith(const char16_t *type, int value, const char16_t *field, const char16_t *scope)
{
    auto constraint = std::make_shared<Constraint>();
    constraint->type = QString::fromUtf16(type);
    constraint->value = value;
    constraint->field = QString::fromUtf16(field);
    constraint->scope = QString::fromUtf16(scope);
    SelectionEntry entry;
    entry.id = u"relic"_qs;
    entry.constraints = SharedList<Constraint>{constraint};
    return entry;
}

// Each inner list becomes one force, in the given order; the forces get no id or name.
ArmyList listOf(std::vector<SelectionList> forces)
{
    ArmyList::Fields fields;
    for (auto &selections : forces) {
        auto force = std::make_shared<Force>();
        force->selections = std::move(selections);
        fields.forces.push_back(force);
    }
    return ArmyList(std::move(fields));
}

// Builds unit, wargear and option levels whose entry ids chain with "::", so the option's entry id
// ends in "::" plus optionEntryId. The unit's name is its id plus " name".
SelectionPtr unitHolding(const QString &id, const QString &optionEntryId)
{
    auto unit = makeSelection(id, u"::"_qs + id);
    unit->name = id + u" name"_qs;
    auto wargear = makeSelection(id + u"-w"_qs, unit->entryId + u"::wargear"_qs);
    addChild(*wargear, makeSelection(id + u"-o"_qs, unit->entryId + u"::wargear::"_qs + optionEntryId));
    addChild(*unit, wargear);
    return unit;
}

// Only a maximum of 1 on selections with roster or force scope counts. A parent scope, a limit of
// 2, a cost field, a minimum or no constraint at all do not.
TEST(ForceUniqueUseTest, OncePerForceEntries)
{
    EXPECT_TRUE(ForceUniqueUse::isOncePerForce(entryWith(u"max", 1, u"selections", u"roster")));
    EXPECT_TRUE(ForceUniqueUse::isOncePerForce(entryWith(u"max", 1, u"selections", u"force")));
    EXPECT_FALSE(ForceUniqueUse::isOncePerForce(entryWith(u"max", 1, u"selections", u"parent")));
    EXPECT_FALSE(ForceUniqueUse::isOncePerForce(entryWith(u"max", 2, u"selections", u"roster")));
    EXPECT_FALSE(ForceUniqueUse::isOncePerForce(entryWith(u"max", 1, u"pts-id", u"roster")));
    EXPECT_FALSE(ForceUniqueUse::isOncePerForce(entryWith(u"min", 1, u"selections", u"roster")));
    EXPECT_FALSE(ForceUniqueUse::isOncePerForce(SelectionEntry{}));
}

TEST(ForceUniqueUseTest, OptionsCountForHeldByOtherOnly)
{
    const SelectionEntry relic = entryWith(u"max", 1, u"selections", u"force");
    const auto holder = unitHolding(u"captain"_qs, u"relic"_qs);
    const auto editing = unitHolding(u"sergeant"_qs, u"other"_qs);
    const ArmyList list = listOf({{editing, holder}});
    // The relic held two levels down in the captain's wargear does not make alreadyInForce true,
    // unlike the top-level case below.
    EXPECT_FALSE(ForceUniqueUse::alreadyInForce(relic, list));
    // The holder is reported by name when another unit is edited, and not when the holder itself
    // is edited.
    EXPECT_EQ(ForceUniqueUse::heldByOther(relic, list, *editing), u"captain name");
    EXPECT_EQ(ForceUniqueUse::heldByOther(relic, list, *holder), std::nullopt);
    // A different object with the holder's id is the edited unit too.
    const auto sameId = unitHolding(u"captain"_qs, u"other"_qs);
    // Units are compared by id, so a different object with the captain's id is treated as the
    // holder.
    EXPECT_EQ(ForceUniqueUse::heldByOther(relic, list, *sameId), std::nullopt);
    // An entry that is not once per force never has a holder.
    EXPECT_EQ(ForceUniqueUse::heldByOther(entryWith(u"max", 1, u"selections", u"parent"), list, *editing), std::nullopt);

    const ArmyList topLevel = listOf({{makeSelection(u"r"_qs, u"link::relic"_qs)}});
    EXPECT_TRUE(ForceUniqueUse::alreadyInForce(relic, topLevel));
    EXPECT_FALSE(ForceUniqueUse::alreadyInForce(entryWith(u"max", 1, u"selections", u"parent"), topLevel));
}

TEST(ForceUniqueUseTest, TheFirstForceInOrderNamesTheHolder)
{
    const SelectionEntry relic = entryWith(u"max", 1, u"selections", u"roster");
    const auto first = unitHolding(u"first"_qs, u"relic"_qs);
    const auto second = unitHolding(u"second"_qs, u"relic"_qs);
    const auto editing = unitHolding(u"editing"_qs, u"other"_qs);
    // Both first and second hold the relic, and the first force in list order wins.
    EXPECT_EQ(ForceUniqueUse::heldByOther(relic, listOf({{editing}, {first}, {second}}), *editing), u"first name");
    // A childless selection whose own entry id ends in the relic's id does not hold it.
    EXPECT_FALSE(ForceUniqueUse::holds(*makeSelection(u"relic"_qs, u"::relic"_qs), u"relic"_qs));
}

} // namespace
} // namespace kestrine
