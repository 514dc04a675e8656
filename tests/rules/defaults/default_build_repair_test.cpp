/*
 * Tests DefaultBuildRepair through injected Checks: a validate callback that returns constraint
 * violations for a selection, and a callback that returns missing required children. This lets
 * each test set its own rules by hand. The fixture's squad entry offers a marine model with plasma
 * and bolter, plus a weapons group holding sword and axe. The tests show that repair trims stacks,
 * shrinks model stacks together with their picks, re-validates after each change, undoes changes
 * that resolve nothing or add new complaints, and does nothing under another game system.
 */
#include "rules/defaults/default_build_repair.h"

#include "test_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::addChild;
using test::makeSelection;


// Builds a violation on the selections field in parent scope. constraintId mirrors constraint.id,
// and value is narrowed to int.
ConstraintViolation violation(const QString &message, const QString &type, qint64 value, const QString &id = u"c"_s)
{
    ConstraintViolation v;
    v.message = message;
    v.constraintId = id;
    v.constraint.id = id;
    v.constraint.type = type;
    v.constraint.field = u"selections"_s;
    v.constraint.scope = u"parent"_s;
    v.constraint.value = static_cast<int>(value);
    return v;
}

// Sums number over direct children with that name, so a three-sword stack counts as 3.
qint64 countOf(const Selection &parent, const QString &name)
{
    qint64 total = 0;
    for (const auto &child : *parent.selections) {
        if (child->name == name)
            total += child->number;
    }
    return total;
}

// A squad with a five-model stack, an option group of weapons and nothing that fills by default.
struct Fixture
{
    test::TestRulesHost host;
    std::shared_ptr<SelectionEntry> unitEntry = test::makeEntry(u"unit"_s, u"Squad"_s, u"unit"_s);
    std::shared_ptr<Force> force = std::make_shared<Force>();
    SelectionPtr unit = makeSelection(u"u"_s, u"unit"_s, 1, u"unit"_s);

    Fixture()
    {
        auto weapons = std::make_shared<SelectionEntryGroup>();
        weapons->id = u"weapons"_s;
        weapons->name = u"Weapons"_s;
        weapons->selectionEntries = {test::makeEntry(u"sword"_s, u"Sword"_s), test::makeEntry(u"axe"_s, u"Axe"_s)};
        auto marine = test::makeEntry(u"marine"_s, u"Marines"_s, u"model"_s);
        marine->selectionEntries = SharedList<SelectionEntry>{test::makeEntry(u"plasma"_s, u"Plasma"_s), test::makeEntry(u"bolter"_s, u"Bolter"_s)};
        unitEntry->selectionEntries = SharedList<SelectionEntry>{marine};
        unitEntry->selectionEntryGroups = SharedList<SelectionEntryGroup>{weapons};
        host.sharedSelectionEntries =
            std::make_shared<SharedList<SelectionEntry>>(SharedList<SelectionEntry>{unitEntry});
        host.armyList().setValue(test::makeList({{unit}}));
        unit->name = u"Squad"_s;
    }

    SelectionPtr add(Selection &parent, const QString &name, const QString &id, qint64 number,
                     std::optional<QString> group = std::nullopt, const QString &type = u"upgrade"_s)
    {
        // The entryId is the parent's entryId plus "::" and the id, matching the path form the
        // data uses for child entries.
        auto child = makeSelection(u"id-"_s + id, parent.entryId + u"::"_s + id, number, type, std::move(group));
        child->name = name;
        addChild(parent, child);
        return child;
    }
};

TEST(DefaultBuildRepair, CapViolations)
{
    struct Case
    {
        const char *id;
        const char *type;
        const char *field;
        const char *scope;
        bool cap;
    } const cases[] = {
        {"add-error-1", "max", "forces", "roster", true},   {"missing-required-1", "min", "selections", "parent", false},
        {"c", "max", "points", "parent", false},            {"c", "max", "selections", "force", false},
        {"c", "max", "selections", "roster", false},        {"c", "max", "selections", "unit", true},
        {"c", "min", "selections", "parent", true},         {"c", "min", "selections", "unit", false},
        {"c", "exactly", "selections", "parent", false},
    };
    for (const Case &each : cases) {
        ConstraintViolation v;
        v.constraint.id = QString::fromUtf8(each.id);
        v.constraint.type = QString::fromUtf8(each.type);
        v.constraint.field = QString::fromUtf8(each.field);
        v.constraint.scope = QString::fromUtf8(each.scope);
        EXPECT_EQ(DefaultBuildRepair::isCapViolation(v), each.cap) << each.id << each.type << each.scope;
    }
}

TEST(DefaultBuildRepair, TrimsAGroupFilledPastItsMaximum)
{
    Fixture fixture;
    Selection &unit = *fixture.unit;
    fixture.add(unit, u"Sword"_s, u"sword"_s, 3, u"weapons"_s);
    int validations = 0;
    const DefaultBuildRepair::Checks checks{
        [&](const Selection &checked) {
            ++validations;
            std::vector<ConstraintViolation> found;
            // The hand-written rule allows at most one sword.
            if (countOf(checked, u"Sword"_s) > 1)
                found.push_back(violation(u"Squad > Sword: Sword has a maximum of 1"_s, u"max"_s, 1));
            return found;
        },
        [](const Selection &) { return std::vector<MissingRequiredChild>{}; },
    };
    // Repair has to trim the stack from 3 to 1. Since validations exceeds 1, it checks again after
    // the first validation.
    DefaultBuildRepair::repair(unit, *fixture.force, checks);
    EXPECT_EQ(countOf(unit, u"Sword"_s), 1);
    EXPECT_GT(validations, 1);
}

TEST(DefaultBuildRepair, ShrinksAStackToTheModelsItsPickCanServe)
{
    Fixture fixture;
    Selection &unit = *fixture.unit;
    auto stack = fixture.add(unit, u"Marines"_s, u"marine"_s, 5, std::nullopt, u"model"_s);
    auto plasma = fixture.add(*stack, u"Plasma"_s, u"plasma"_s, 2);
    auto bolters = fixture.add(*stack, u"Bolter"_s, u"bolter"_s, 5);
    const DefaultBuildRepair::Checks checks{
        [](const Selection &checked) {
            std::vector<ConstraintViolation> found;
            const auto &models = checked.selections->front();
            const qint64 plasmaCount = countOf(*models, u"Plasma"_s);
            // The rule requires one plasma per model: 2 plasma against 5 models fails.
            if (plasmaCount < models->number)
                found.push_back(violation(u"Squad > Marines > Plasma: one per model"_s, u"min"_s, models->number));
            return found;
        },
        [](const Selection &) { return std::vector<MissingRequiredChild>{}; },
    };
    DefaultBuildRepair::repair(unit, *fixture.force, checks);
    const auto &models = unit.selections->front();
    // The stack shrinks from 5 to the 2 models the plasma can serve, and the 5 bolters follow down
    // to 2.
    EXPECT_EQ(models->number, 2);
    EXPECT_EQ(countOf(*models, u"Plasma"_s), 2);
    EXPECT_EQ(countOf(*models, u"Bolter"_s), 2);
}

TEST(DefaultBuildRepair, UndoesTrimsThatHelpNothingOrBringNewProblems)
{
    struct Case
    {
        const char *name;
        std::function<std::vector<ConstraintViolation>(const Selection &)> validate;
    };
    const std::vector<Case> cases{
        {"no trim resolves the cap",
         [](const Selection &) {
             // A complaint that never goes away, so any trim is reverted for helping nothing.
             return std::vector<ConstraintViolation>{violation(u"Squad > Sword: always wrong"_s, u"max"_s, 0)};
         }},
        {"fewer axes bring a new complaint",
         [](const Selection &checked) {
             // Trimming axes below two swaps the max complaint for a min complaint with a
             // missing-required id, which counts as new, so the trim is undone.
             if (countOf(checked, u"Axe"_s) >= 2)
                 return std::vector<ConstraintViolation>{violation(u"Squad > Axe: too many"_s, u"max"_s, 1)};
             return std::vector<ConstraintViolation>{
                 violation(u"Squad: needs two axes"_s, u"min"_s, 2, u"missing-required-axe"_s)};
         }},
    };
    for (const Case &each : cases) {
        Fixture fixture;
        Selection &unit = *fixture.unit;
        fixture.add(unit, u"Sword"_s, u"sword"_s, 2, u"weapons"_s);
        fixture.add(unit, u"Axe"_s, u"axe"_s, 2, u"weapons"_s);
        const DefaultBuildRepair::Checks checks{
            each.validate, [](const Selection &) { return std::vector<MissingRequiredChild>{}; }};
        DefaultBuildRepair::repair(unit, *fixture.force, checks);
        // In both cases the build ends exactly as it started.
        EXPECT_EQ(countOf(unit, u"Sword"_s), 2) << each.name;
        EXPECT_EQ(countOf(unit, u"Axe"_s), 2) << each.name;
    }
}

TEST(DefaultBuildRepair, DoesNothingOutsideWarhammer40k)
{
    Fixture fixture;
    auto system = std::make_shared<GameSystem>();
    system->id = u"sys-other"_s;
    system->name = u"Other Game"_s;
    // Replacing the host's game system with another id switches repair off.
    fixture.host.gameSystem().setValue(system);
    Selection &unit = *fixture.unit;
    fixture.add(unit, u"Sword"_s, u"sword"_s, 3, u"weapons"_s);
    int validations = 0;
    const DefaultBuildRepair::Checks checks{
        [&](const Selection &) {
            ++validations;
            return std::vector<ConstraintViolation>{violation(u"Squad > Sword: too many"_s, u"max"_s, 1)};
        },
        [](const Selection &) { return std::vector<MissingRequiredChild>{}; },
    };
    DefaultBuildRepair::repair(unit, *fixture.force, checks);
    // Validation is never even called, and the three-sword stack is left as it is.
    EXPECT_EQ(validations, 0);
    EXPECT_EQ(countOf(unit, u"Sword"_s), 3);
}

} // namespace
} // namespace kestrine
