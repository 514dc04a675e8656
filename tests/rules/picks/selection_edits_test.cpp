/*
 * Unit tests for editing selections and for the limits that govern those edits: saturating
 * constraint arithmetic, effective constraint values after modifiers, max-to-add and min/max
 * readers with temporary caps, and error-modifier adjustment. Further tests cover adding and
 * removing picks, entry predicates, unit-size and automatic-count reconciliation, the mandatory
 * warlord check and flattening an entry's child candidates. Most tests first build a
 * SelectionsFixture, which supplies shared entries by id through fixture.shared and adds whole
 * units with addUnit; the host-less test shows that adding fails without an installed host.
 * Expectations compare direct children as name x count strings through childSummary.
 */
#include "selections_fixture.h"

#include "rules/picks/automatic_count_reconciler.h"
#include "rules/engine/effective_constraints.h"
#include "rules/picks/entry_candidate_finder.h"
#include "rules/picks/mandatory_warlord.h"
#include "rules/picks/pick_limits.h"
#include "rules/picks/selection_edits.h"
#include "rules/picks/temporary_pick_caps.h"
#include "rules/picks/unit_size_reconciliation.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrine {
namespace {

using test::childNamed;
using test::childSummary;

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Builds a bare constraint from C strings; field defaults to selections and every other member
// keeps its default.
Shared<Constraint> constraint(const char *id, const char *type, int value, const char *scope,
                              const char *field = "selections")
{
    auto c = std::make_shared<Constraint>();
    c->id = QString::fromUtf8(id);
    c->type = QString::fromUtf8(type);
    c->value = value;
    c->scope = QString::fromUtf8(scope);
    c->field = QString::fromUtf8(field);
    return c;
}

// Builds a bare modifier; value is kept as text, as modifiers store it.
Shared<Modifier> modifier(const char *type, const char *field, const char *value)
{
    auto m = std::make_shared<Modifier>();
    m->type = QString::fromUtf8(type);
    m->field = QString::fromUtf8(field);
    m->value = QString::fromUtf8(value);
    return m;
}

TEST(ConstraintValueMath, AppliesArithmeticAndSaturates)
{
    struct Case
    {
        const char *name;
        int value;
        const char *type;
        int amount;
        qint64 repeats;
        int expected;
    };
    // Each row gives a start value, an operation, its amount and how many times it repeats. Divide
    // rounds down, so -7/2 is -4, not -3. Divide by zero and any unknown type leave the value
    // unchanged. Results clamp to the int range; for example, kMin negated three times ends at
    // kMax.
    const Case cases[] = {
        {"increment", 3, "increment", 2, 1, 5},
        {"decrement below zero", 1, "decrement", 3, 1, -2},
        {"multiply repeated", 1, "multiply", 2, 3, 8},
        {"divide floors", 5, "divide", 2, 1, 2},
        {"divide negative floors down", -7, "divide", 2, 1, -4},
        {"divide by zero", 5, "divide", 0, 1, 5},
        {"no repeats", 5, "increment", 1, 0, 5},
        {"other type", 5, "append", 1, 1, 5},
        {"increment saturates", kMax - 1, "increment", 5, 1, kMax},
        {"decrement saturates", kMin + 1, "decrement", 5, 1, kMin},
        {"huge repeats saturate", 1, "increment", kMax, kMax, kMax},
        {"multiply saturates", 3, "multiply", 1000, 1000000000, kMax},
        {"multiply negative saturates", -3, "multiply", 1000, 7, kMin},
        {"divide many repeats settles", 1000, "divide", 3, 1000000000, 0},
        {"negate odd repeats", kMin, "multiply", -1, 3, kMax},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConstraintValueMath::apply(c.value, QString::fromUtf8(c.type), c.amount, c.repeats), c.expected);
    }
    // Amounts that are not whole numbers read as 0, and whole numbers past the int range clamp to
    // kMax.
    EXPECT_EQ(ConstraintValueMath::amountOf(u"1.5"_qs), 0);
    EXPECT_EQ(ConstraintValueMath::amountOf(u"99999999999"_qs), kMax);
}

TEST(EffectiveConstraints, SetActsBeforeArithmeticWhateverTheOrder)
{
    test::SelectionsFixture fixture;
    auto entry = std::make_shared<SelectionEntry>();
    entry->id = u"e"_qs;
    entry->constraints = SharedList<Constraint>{constraint("c1", "max", 1, "parent"), constraint("c2", "min", 2, "parent")};
    // The increment is listed before the set, yet c1 ends at 4: the set to 3 applies first and the
    // increment then adds 1. A set may also make c2 negative.
    entry->modifiers = SharedList<Modifier>{modifier("increment", "c1", "1"), modifier("set", "c1", "3"),
                                            modifier("set", "c2", "-1")};
    const Selection unit(u"u"_qs, u"Unit"_qs, u"::none"_qs, 1);
    const auto effective = processConstraintModifiers(*entry->constraints, unit, entry.get(), unit);
    ASSERT_EQ(effective.size(), 2u);
    EXPECT_EQ(effective[0]->value, 4);
    EXPECT_EQ(effective[0]->id, u"c1");
    EXPECT_EQ(effective[0]->type, u"max");
    EXPECT_EQ(effective[1]->value, -1);
    // The data's constraints are never changed.
    EXPECT_EQ((*entry->constraints)[0]->value, 1);
    // The force-entry variant applies the modifiers in list order.
    EXPECT_EQ(ForceEntryLimit::effective(1, u"c1"_qs, *entry->modifiers, [](const Modifier &) { return true; }), 3);
    // No constraints in gives none out.
    EXPECT_TRUE(processConstraintModifiers({}, unit, entry.get(), unit).empty());
}

TEST(PickLimits, MaxLimitsRepairCapsAndStaticReaders)
{
    test::SelectionsFixture fixture;
    const SelectionPtr squad = fixture.addUnit(u"squad"_qs);
    const SelectionPtr sergeant = childNamed(*squad, u"Sergeant"_qs);
    const auto limited = fixture.shared(u"limited"_qs);
    // With nothing taken, the allowance for limited is 0 when 0 is asked for and 1 when 5 is asked
    // for.
    EXPECT_EQ(getMaxAllowedToAdd(*squad, *limited, 0, *squad, nullptr), 0);
    EXPECT_EQ(getMaxAllowedToAdd(*squad, *limited, 5, *squad, nullptr), 1);
    // Taken once anywhere below the unit, also one level deeper, leaves no room.
    AddSelectionOptions add;
    add.topLevelSection = squad.get();
    addSelectionToSelection(*sergeant, limited, add);
    EXPECT_EQ(getMaxAllowedToAdd(*squad, *limited, 5, *squad, nullptr), 0);
    {
        // The scope installs a cap of 3 for squad-grenades only while it lives; other ids have no
        // cap, and the cap is gone once the scope ends.
        TemporaryPickCaps::Scope caps({{u"squad-grenades"_qs, 3}});
        EXPECT_EQ(TemporaryPickCaps::capFor(u"squad-grenades"_qs), 3);
        EXPECT_EQ(TemporaryPickCaps::capFor(u"other"_qs), std::nullopt);
        // One Grenades pick is already below the unit.
        EXPECT_EQ(getMaxAllowedToAdd(*squad, *fixture.shared(u"squad-grenades"_qs), 5, *squad, nullptr), 2);
    }
    EXPECT_EQ(TemporaryPickCaps::capFor(u"squad-grenades"_qs), std::nullopt);

    Selection parent(u"p"_qs, u"P"_qs, u"::p"_qs, 0);
    Selection child(u"c"_qs, u"C"_qs, u"::p::c"_qs, 1);
    child.constraints = SharedList<Constraint>{constraint("a", "min", 2, "parent"), constraint("b", "max", 3, "unit"),
                                               constraint("d", "max", 1, "roster")};
    // A parent-scoped min of 2 asks for 2 with a parent count of 0, and 2×5=10 once the parent
    // holds 5.
    EXPECT_EQ(requiredChildMin(parent, child), 2);
    parent.number = 5;
    EXPECT_EQ(requiredChildMin(parent, child), 10);
    // With a unit-scoped max of 3 and a roster-scoped max of 1 the absolute max is 1; a
    // parent-scoped max alone gives none.
    EXPECT_EQ(absoluteChildMax(child), 1);
    child.constraints = SharedList<Constraint>{constraint("e", "max", 3, "parent")};
    EXPECT_EQ(absoluteChildMax(child), std::nullopt);
}

TEST(PickLimits, ErrorModifierAdjustmentReadsGroupsOrConditions)
{
    test::SelectionsFixture fixture;
    auto condition = std::make_shared<Condition>();
    condition->type = u"atLeast"_qs;
    condition->childId = u"x"_qs;
    condition->value = 1;
    auto group = std::make_shared<ConditionGroup>();
    group->type = u"and"_qs;
    group->conditions = {condition};
    auto withGroup = std::make_shared<Modifier>(*modifier("add", "error", "Too many"));
    withGroup->conditionGroups = SharedList<ConditionGroup>{group};
    auto plain = std::make_shared<Modifier>(*modifier("add", "error", "Too many"));
    plain->conditions = SharedList<Condition>{condition};
    plain->conditionGroups = SharedList<ConditionGroup>{};

    SelectionList picks{std::make_shared<Selection>(u"1"_qs, u"X"_qs, u"::u::x"_qs, 2)};
    // Read through an and group, the same condition turns 5 into 1.
    EXPECT_EQ(applyErrorModifierAdjustment(5, {withGroup}, picks), 1);
    // atLeast 1 with two counted: 1 - 1 - 2.
    EXPECT_EQ(applyErrorModifierAdjustment(5, {plain}, picks), -2);
    // A limit of 0 stays 0 even with the condition met.
    EXPECT_EQ(applyErrorModifierAdjustment(0, {plain}, picks), 0);
}

TEST(SelectionEdits, AddingBuildsPathsAndRefusesSuppressedPicks)
{
    test::SelectionsFixture fixture;
    Selection unit(u"u"_qs, u"Unit"_qs, u"::U"_qs, 1);
    unit.selections = SelectionList();
    const auto grenades = fixture.shared(u"squad-grenades"_qs);

    AddSelectionOptions none;
    none.numberToAdd = 0;
    // Zero to add does nothing, and the override and warlord entries are refused under default
    // options; warlord is accepted later once warlordAllowed is set.
    addSelectionToSelection(unit, grenades, none);
    addSelectionToSelection(unit, fixture.shared(u"override"_qs));
    addSelectionToSelection(unit, fixture.shared(u"warlord"_qs));
    EXPECT_TRUE(roster::children(unit).empty());

    AddSelectionOptions linked;
    linked.numberToAdd = 3;
    linked.entryLinkId = u"L1"_qs;
    linked.selectionEntryGroupId = u"G1"_qs;
    // The entry id joins the parent's entry id, the link id and the entry id with ::, while the
    // group id and count come from the options.
    addSelectionToSelection(unit, grenades, linked);
    const SelectionPtr pick = roster::children(unit).back();
    EXPECT_EQ(pick->entryId, u"::U::L1::squad-grenades");
    EXPECT_EQ(pick->entryGroupId, u"G1");
    EXPECT_EQ(pick->number, 3);
    AddSelectionOptions nested;
    nested.selectionEntryGroupId = u"G2"_qs;
    // A nested pick's group path is the parent pick's G1 followed by G2; a child added with no
    // group gets an empty group, not its parent's.
    addSelectionToSelection(*pick, grenades, nested);
    addSelectionToSelection(*pick, grenades);
    EXPECT_EQ(roster::children(*pick)[0]->entryGroupId, u"G1::G2");
    EXPECT_EQ(roster::children(*pick)[1]->entryGroupId, u"");

    AddSelectionOptions warlord;
    warlord.warlordAllowed = true;
    addSelectionToSelection(unit, fixture.shared(u"warlord"_qs), warlord);
    EXPECT_EQ(childSummary(unit), (QStringList{u"Grenades x3"_qs, u"Warlord x1"_qs}));

    // Clearing by G2 removes the G1::G2 child and keeps the ungrouped one.
    clearSelections(*pick, u"G2"_qs);
    EXPECT_EQ(roster::children(*pick).size(), 1u);
    // Removal is by id, and only the Warlord pick goes.
    removeSelectionFromSelection(unit, u"warlord"_qs);
    EXPECT_EQ(childSummary(unit), QStringList{u"Grenades x3"_qs});
}

TEST(SelectionEdits, EntryPredicates)
{
    auto child = std::make_shared<SelectionEntry>();
    auto cost = std::make_shared<Cost>();
    cost->name = u"Enhancements"_qs;
    // A child entry with a numeric cost under the Enhancements cost name marks the entry as an
    // enhancement; the text lots does not.
    cost->value = u"15"_qs;
    child->costs = SharedList<Cost>{cost};
    SelectionEntry entry;
    entry.selectionEntries = SharedList<SelectionEntry>{child};
    EXPECT_TRUE(entryIsEnhancement(entry));
    cost->value = u"lots"_qs;
    EXPECT_FALSE(entryIsEnhancement(entry));
    EXPECT_FALSE(entryIsOptionalAssociation(entry));
    // Associations make the entry an optional association until a min constraint is added.
    entry.associations = SharedList<Association>{std::make_shared<Association>()};
    EXPECT_TRUE(entryIsOptionalAssociation(entry));
    entry.constraints = SharedList<Constraint>{constraint("m", "min", 1, "parent")};
    EXPECT_FALSE(entryIsOptionalAssociation(entry));
    // The upgrade check ignores case.
    EXPECT_TRUE(nameLooksLikeEnhancementOrUpgrade(u"Wargear UPGRADE"_qs));
}

TEST(SelectionEdits, RequiresAnInstalledHost)
{
    Selection unit(u"u"_qs, u"Unit"_qs, u"::U"_qs, 1);
    unit.selections = SelectionList();
    auto entry = std::make_shared<SelectionEntry>();
    entry->id = u"e"_qs;
    try {
        // No SelectionsFixture is built here, so no host is installed and the add throws
        // StateError before touching the unit.
        addSelectionToSelection(unit, entry);
        FAIL() << "no error";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), u"rulesHost read before a host was installed");
    }
    EXPECT_TRUE(roster::children(unit).empty());
}

TEST(UnitSizes, ChangingTheSizeResetsTheModelsToTheNewMinimum)
{
    test::SelectionsFixture fixture;
    const SelectionPtr unit = fixture.addUnit(u"sized-unit"_qs);
    // The size group picks the smaller size; five models are required.
    EXPECT_EQ(childSummary(*unit), (QStringList{u"Sized Marine x5"_qs, u"5 models x1"_qs}));

    // Swaps the size: drops the five-model pick and adds the group's first entry, which the result
    // shows is the ten-model size.
    removeSelectionFromSelection(*unit, u"size-5"_qs);
    AddSelectionOptions size;
    size.selectionEntryGroupId = u"size-group"_qs;
    size.topLevelSection = unit.get();
    addSelectionToSelection(*unit, fixture.shared(u"sized-unit"_qs)->selectionEntryGroups->front()->selectionEntries[0],
                            size);
    // Both constraints the chosen size controls are reported.
    const auto ids = fixture.host.rules().collectSizeControlledConstraintIds(*unit);
    EXPECT_EQ(ids, (QSet<QString>{u"c-sm-min"_qs, u"c-sm-max"_qs}));
    // With the flag false the stack is moved to the new size, 5 becoming 10, and the size pick now
    // comes first.
    reconcileSizeModelGroups(*unit, *fixture.shared(u"sized-unit"_qs), ids, false);
    EXPECT_EQ(childSummary(*unit), (QStringList{u"10 Models x1"_qs, u"Sized Marine x10"_qs}));
    // In range: nothing changes; an empty id set changes nothing.
    reconcileSizeModelGroups(*unit, *fixture.shared(u"sized-unit"_qs), ids, true);
    childNamed(*unit, u"Sized Marine"_qs)->number = 3;
    reconcileSizeModelGroups(*unit, *fixture.shared(u"sized-unit"_qs), {}, true);
    EXPECT_EQ(childSummary(*unit), (QStringList{u"10 Models x1"_qs, u"Sized Marine x3"_qs}));
}

TEST(AutomaticCounts, ModelStacksFollowTheirAutomaticLimits)
{
    test::SelectionsFixture fixture;
    const SelectionPtr unit = fixture.addUnit(u"auto-unit"_qs);
    ASSERT_EQ(childSummary(*unit), QStringList{u"Auto Model x3"_qs});
    const SelectionPtr stack = childNamed(*unit, u"Auto Model"_qs);
    EXPECT_EQ(childSummary(*stack), QStringList{u"Knife x3"_qs});

    stack->number = 8;
    // Above its automatic limit, 8 is brought down to 6.
    AutomaticCountReconciler::reconcile(*unit);
    EXPECT_EQ(stack->number, 6);
    stack->number = 1;
    // Below it, 1 is raised to 3.
    AutomaticCountReconciler::reconcile(*unit);
    EXPECT_EQ(stack->number, 3);
    // The growth moves the stack's wargear along.
    EXPECT_EQ(childSummary(*stack), QStringList{u"Knife x3"_qs});
    unit->selections->clear();
    AutomaticCountReconciler::reconcile(*unit);
    // With every child gone, reconciling adds the model stack back at a count of 3.
    EXPECT_EQ(childSummary(*unit), QStringList{u"Auto Model x3"_qs});
}

TEST(MandatoryWarlord, RequiredUnderReadsEffectiveParentMinimums)
{
    test::SelectionsFixture fixture;
    const SelectionPtr leader = fixture.addUnit(u"leader"_qs);
    // The plain warlord entry is not required under leader; loop-b is.
    EXPECT_FALSE(MandatoryWarlord::requiredUnder(*leader, *fixture.shared(u"warlord"_qs)));
    EXPECT_TRUE(MandatoryWarlord::requiredUnder(*leader, *fixture.shared(u"loop-b"_qs)));
}

TEST(EntryCandidateFinder, FlattensEntriesGroupsAndLinks)
{
    test::SelectionsFixture fixture;
    QStringList found;
    // Each candidate prints its name, group and link; of the squad's candidates only Warlord
    // arrives through a link.
    for (const auto &candidate : EntryCandidateFinder::childCandidates(*fixture.shared(u"squad"_qs)))
        found << candidate.toString();
    EXPECT_EQ(found, (QStringList{u"Sergeant (group: , link: )"_qs, u"Trooper (group: , link: )"_qs,
                                  u"Banner (group: , link: )"_qs, u"Grenades (group: , link: )"_qs,
                                  u"Medal of Enhancement (group: , link: )"_qs, u"Warlord (group: , link: squad-warlord)"_qs}));
    const auto sized = EntryCandidateFinder::childCandidates(*fixture.shared(u"sized-unit"_qs));
    ASSERT_EQ(sized.size(), 3u);
    // The sized unit's second candidate comes from size-group with a groupMax of 1 and carries the
    // group as its exclusive prefix.
    EXPECT_EQ(sized[1].group, u"size-group");
    EXPECT_EQ(sized[1].groupMax, 1);
    EXPECT_EQ(sized[1].exclusivePrefix, u"size-group");
    // A shared group that links to itself is walked once.
    const auto looping = EntryCandidateFinder::childCandidates(*fixture.shared(u"group-loop-unit"_qs));
    ASSERT_EQ(looping.size(), 1u);
    EXPECT_EQ(looping[0].group, u"looping-group");
}

} // namespace
} // namespace kestrine
