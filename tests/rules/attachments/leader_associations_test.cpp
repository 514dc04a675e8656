/*
 * Tests LeaderAssociationService: role labels, which candidates a leader's "group" associations
 * accept, how conditions are checked between candidate and joining unit, collecting associations
 * from an entry and its picks, and reading modifier affects paths. The association and condition
 * helpers build shared objects with only the fields the tests vary, with action "group" and
 * condition value 1 by default.
 */
#include "test_host.h"

#include "rules/attachments/leader_association_service.h"

#include "gamedata/selection_entry.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

Shared<Association> association(const QString &childId, SharedList<Condition> conditions = {},
                                SharedList<ConditionGroup> groups = {})
{
    // Every test association uses the "group" action, the one groupAssociationOf and the candidate
    // checks look for.
    auto result = std::make_shared<Association>();
    result->id = u"assoc"_qs;
    result->action = u"group"_qs;
    result->childId = childId;
    result->conditions = std::move(conditions);
    result->conditionGroups = std::move(groups);
    return result;
}

// fromSelf sets queryFromSelf, so the condition reads the joining unit's tree instead of the
// candidate's.
Shared<Condition> condition(const QString &type, const QString &childId, int value = 1,
                            bool fromSelf = false)
{
    auto result = std::make_shared<Condition>();
    result->type = type;
    result->childId = childId;
    result->value = value;
    result->queryFromSelf = fromSelf;
    return result;
}

// A label wins over the name; the name "Supporting" gives "Support", and any other name gives
// "Leader".
TEST(LeaderAssociationsTest, RoleLabels)
{
    Association labelled;
    labelled.label = u"Bodyguard"_qs;
    labelled.name = u"Supporting"_qs;
    Association supporting;
    supporting.name = u"Supporting"_qs;
    Association other;
    other.name = u"Leading"_qs;
    EXPECT_EQ(LeaderAssociationService::roleLabel(labelled), u"Bodyguard");
    EXPECT_EQ(LeaderAssociationService::roleLabel(supporting), u"Support");
    EXPECT_EQ(LeaderAssociationService::roleLabel(other), u"Leader");
}

TEST(LeaderAssociationsTest, CandidatesPassTheBasicTests)
{
    auto leader = test::makeSelection(u"leader"_qs, u"::captain"_qs, 1, u"unit"_qs);
    auto squad = test::makeSelection(u"squad"_qs, u"::squad"_qs, 1, u"unit"_qs);
    // Number 0, so it is never a candidate.
    auto gone = test::makeSelection(u"gone"_qs, u"::squad"_qs, 0, u"unit"_qs);
    auto model = test::makeSelection(u"model"_qs, u"::solo"_qs, 1, u"model"_qs);
    const SelectionList candidates{leader, squad, gone, model};

    const SharedList<Association> units{association(u"unit"_qs)};
    // With child id "unit", the leader itself, the zero-number unit and the "model" selection are
    // left out, leaving only the squad.
    EXPECT_EQ(LeaderAssociationService::eligibleUnitsAny(units, candidates, *leader),
              SelectionList{squad});
    // Any other child id is not compared with the candidate.
    const SharedList<Association> byEntry{association(u"some-entry"_qs)};
    EXPECT_EQ(LeaderAssociationService::eligibleUnitsAny(byEntry, candidates, *leader),
              (SelectionList{squad, model}));
    // No associations means no eligible unit.
    EXPECT_TRUE(LeaderAssociationService::eligibleUnitsAny({}, candidates, *leader).empty());
}

TEST(LeaderAssociationsTest, ConditionsBetweenCandidateAndJoiningUnit)
{
    auto leader = test::makeSelection(u"leader"_qs, u"::captain"_qs, 1, u"unit"_qs);
    test::addChild(*leader, test::makeSelection(u"shield"_qs, u"::captain::relic-shield"_qs, 1,
                                                u"upgrade"_qs));
    // Carries "grp-units", the id the group-path case below matches.
    auto squad = test::makeSelection(u"squad"_qs, u"::squad"_qs, 1, u"unit"_qs, u"grp-units"_qs);
    Category infantry;
    infantry.entryId = u"cat-infantry"_qs;
    // Gives the squad a category entry id for instanceOf to match.
    squad->categories = std::vector<Category>{infantry};
    test::addChild(*squad,
                   test::makeSelection(u"guns"_qs, u"::squad::plasma"_qs, 2, u"upgrade"_qs));
    // Two plasma picks, both with number 0.
    auto twoPicks = test::makeSelection(u"twin"_qs, u"::squad"_qs, 1, u"unit"_qs);
    test::addChild(*twoPicks,
                   test::makeSelection(u"p1"_qs, u"::squad::plasma"_qs, 0, u"upgrade"_qs));
    test::addChild(*twoPicks,
                   test::makeSelection(u"p2"_qs, u"::squad::plasma"_qs, 0, u"upgrade"_qs));

    struct Case
    {
        const char *name;
        Shared<Condition> condition;
        // Held by reference to the selections in scope, which outlive the cases array.
        const SelectionPtr &candidate;
        bool eligible;
    };
    // The squad has one plasma pick with number 2: atLeast 2, lessThan 3, greaterThan 1 and
    // equalTo 2 pass, while atMost 1, moreThan 2 and notEqualTo 2 fail; the second unit's two
    // zero-number picks still reach atLeast 2, and an unknown type always fails.
    const Case cases[] = {
        {"instanceOf entry path", condition(u"instanceOf"_qs, u"squad"_qs), squad, true},
        {"instanceOf group path", condition(u"instanceOf"_qs, u"grp-units"_qs), squad, true},
        {"instanceOf category", condition(u"instanceOf"_qs, u"cat-infantry"_qs), squad, true},
        // The candidate alone is looked at, never its picks.
        {"instanceOf ignores picks", condition(u"instanceOf"_qs, u"plasma"_qs), squad, false},
        {"notInstanceOf picks", condition(u"notInstanceOf"_qs, u"plasma"_qs), squad, true},
        // From the joining unit, its whole tree counts.
        {"instanceOf from self", condition(u"instanceOf"_qs, u"relic-shield"_qs, 1, true), squad,
         true},
        {"notInstanceOf from self", condition(u"notInstanceOf"_qs, u"relic-shield"_qs, 1, true),
         squad, false},
        {"atLeast by number", condition(u"atLeast"_qs, u"plasma"_qs, 2), squad, true},
        {"atLeast two empty picks", condition(u"atLeast"_qs, u"plasma"_qs, 2), twoPicks, true},
        {"atMost", condition(u"atMost"_qs, u"plasma"_qs, 1), squad, false},
        {"lessThan", condition(u"lessThan"_qs, u"plasma"_qs, 3), squad, true},
        {"greaterThan", condition(u"greaterThan"_qs, u"plasma"_qs, 1), squad, true},
        {"moreThan", condition(u"moreThan"_qs, u"plasma"_qs, 2), squad, false},
        {"equalTo", condition(u"equalTo"_qs, u"plasma"_qs, 2), squad, true},
        {"notEqualTo", condition(u"notEqualTo"_qs, u"plasma"_qs, 2), squad, false},
        {"any child counts the unit", condition(u"equalTo"_qs, u"any"_qs, 1), squad, true},
        {"unknown type", condition(u"between"_qs, u"plasma"_qs, 2), squad, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case wraps its single condition in a "unit" association.
        const auto tested = association(u"unit"_qs, {c.condition});
        EXPECT_EQ(LeaderAssociationService::isEligibleTarget(*tested, *c.candidate, *leader),
                  c.eligible);
    }

    // An "and" group with no conditions passes.
    auto empty = std::make_shared<ConditionGroup>();
    empty->type = u"and"_qs;
    auto anyOf = std::make_shared<ConditionGroup>();
    anyOf->type = u"or"_qs;
    anyOf->conditions = {condition(u"instanceOf"_qs, u"nothing"_qs),
                         condition(u"instanceOf"_qs, u"squad"_qs)};
    auto allOf = std::make_shared<ConditionGroup>();
    allOf->type = u"and"_qs;
    allOf->conditions = {condition(u"instanceOf"_qs, u"squad"_qs)};
    // allOf needs the squad condition, the "or" group and the empty group all to pass.
    allOf->conditionGroups = {anyOf, empty};
    EXPECT_TRUE(LeaderAssociationService::isEligibleTarget(*association(u"unit"_qs, {}, {empty}),
                                                           *squad, *leader));
    EXPECT_TRUE(LeaderAssociationService::isEligibleTarget(*association(u"unit"_qs, {}, {allOf}),
                                                           *squad, *leader));
    // The "or" group is left with only the "nothing" condition, so it fails and takes the "and"
    // group with it.
    anyOf->conditions.pop_back();
    EXPECT_FALSE(LeaderAssociationService::isEligibleTarget(*association(u"unit"_qs, {}, {allOf}),
                                                            *squad, *leader));
}

TEST(LeaderAssociationsTest, AttachAssociationsOfEntryAndPicks)
{
    auto own = association(u"unit"_qs);
    auto granted = association(u"unit"_qs);
    // An "assign" association is never collected.
    auto slot = std::make_shared<Association>();
    slot->action = u"assign"_qs;
    SelectionEntry unitEntry;
    unitEntry.associations = SharedList<Association>{slot, own};
    auto upgrade = std::make_shared<SelectionEntry>();
    upgrade->associations = SharedList<Association>{granted};

    auto leader = test::makeSelection(u"leader"_qs, u"::captain"_qs, 1, u"unit"_qs);
    // Number 0, so it adds nothing, yet its child with number 1 still adds one.
    auto dropped = test::makeSelection(u"dropped"_qs, u"::captain::jump"_qs, 0, u"upgrade"_qs);
    test::addChild(*leader, dropped);
    test::addChild(*dropped,
                   test::makeSelection(u"deep"_qs, u"::captain::jump::jump"_qs, 1, u"upgrade"_qs));
    test::addChild(*leader,
                   test::makeSelection(u"again"_qs, u"::captain::jump"_qs, 1, u"upgrade"_qs));
    // Only selections whose entry id ends in "jump" map to the upgrade entry; the leader's own
    // entry is passed in directly.
    const auto entryOf = [&](const Selection &s) -> Shared<SelectionEntry> {
        return s.entryId.endsWith(u"jump") ? upgrade : nullptr;
    };
    // The unit's own, then one for each picked upgrade with a number above 0, at any depth.
    EXPECT_EQ(LeaderAssociationService::attachAssociations(*leader, &unitEntry, entryOf),
              (SharedList<Association>{own, granted, granted}));
    // The first "group" association is returned, skipping the "assign" one; an entry with none
    // gives nullptr.
    EXPECT_EQ(LeaderAssociationService::groupAssociationOf(unitEntry), own);
    EXPECT_EQ(LeaderAssociationService::groupAssociationOf(*upgrade), granted);
    EXPECT_EQ(LeaderAssociationService::groupAssociationOf(SelectionEntry()), nullptr);
}

TEST(LeaderAssociationsTest, AffectsPaths)
{
    using S = LeaderAssociationService;
    // A modifier with no affects path does not go through associations.
    EXPECT_FALSE(S::affectsTraversesAssociations(std::nullopt));
    EXPECT_TRUE(S::affectsTraversesAssociations(u"self.group.entries.profiles.Ranged Weapons"_qs));
    EXPECT_TRUE(S::affectsTraversesAssociations(u"associations.entries"_qs));
    // Only the head before ".profiles." counts.
    EXPECT_FALSE(S::affectsTraversesAssociations(u"self.entries.profiles.group"_qs));
    // A "group" head includes the unit itself; "self.associations" does not.
    EXPECT_TRUE(S::associationAffectsIncludesSelf(u"group.profiles.Unit"_qs));
    EXPECT_FALSE(S::associationAffectsIncludesSelf(u"self.associations.profiles.Unit"_qs));

    // "associations." after "self." is dropped; "group.self.entries" becomes
    // "self.entries.recursive"; paths matching neither stay as given.
    EXPECT_EQ(S::normalizeAssociationAffects(
                  u"self.associations.entries.recursive.abc-1.profiles.Melee Weapons"_qs),
              u"self.entries.recursive.abc-1.profiles.Melee Weapons");
    EXPECT_EQ(S::normalizeAssociationAffects(u"group.self.entries.profiles.Unit"_qs),
              u"self.entries.recursive.profiles.Unit");
    EXPECT_EQ(S::normalizeAssociationAffects(u"associations.entries"_qs), u"associations.entries");
    EXPECT_EQ(S::normalizeAssociationAffects(u"self.entries.profiles.Unit"_qs),
              u"self.entries.profiles.Unit");
}

TEST(LeaderAssociationsTest, AssociationDrivenModifiers)
{
    // A condition on the "associations" field, nested two groups deep, is still found.
    auto counting = condition(u"atLeast"_qs, u"any"_qs);
    std::const_pointer_cast<Condition>(counting)->field = u"associations"_qs;
    auto inner = std::make_shared<ConditionGroup>();
    inner->conditions = {counting};
    auto outer = std::make_shared<ConditionGroup>();
    outer->conditionGroups = {inner};

    Modifier byPath;
    byPath.affects = u"group.entries.profiles.Unit"_qs;
    Modifier byNestedCondition;
    byNestedCondition.conditionGroups = SharedList<ConditionGroup>{outer};
    Modifier plain;
    plain.affects = u"self.entries.profiles.Unit"_qs;
    plain.conditions = SharedList<Condition>{condition(u"atLeast"_qs, u"x"_qs)};
    // Driven by its group affects path, by the nested condition, or, for plain, by neither.
    EXPECT_TRUE(LeaderAssociationService::modifierIsAssociationDriven(byPath));
    EXPECT_TRUE(LeaderAssociationService::modifierIsAssociationDriven(byNestedCondition));
    EXPECT_FALSE(LeaderAssociationService::modifierIsAssociationDriven(plain));

    SelectionEntry entry;
    entry.modifiers = SharedList<Modifier>{std::make_shared<Modifier>(plain)};
    EXPECT_FALSE(LeaderAssociationService::entryHasAssociationDrivenBuffs(entry));
    auto group = std::make_shared<ModifierGroup>();
    group->modifiers = {std::make_shared<Modifier>(byPath)};
    entry.modifierGroups = {group};
    // Modifiers inside modifier groups count as well as the entry's own.
    EXPECT_TRUE(LeaderAssociationService::entryHasAssociationDrivenBuffs(entry));
}

} // namespace
} // namespace kestrine
