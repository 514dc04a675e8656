/*
 * Checks modifier conditions as the rules host evaluates them against the roster fixture. Named
 * modifiers from the fixture catalogue cover comparison types, instance and category tests, and/or
 * groups, models, forces, primary category, associations and costs. Further tests build local
 * condition groups and hidden-state modifiers in place and check how they combine.
 */
#include "roster_fixture.h"

#include "rules/engine/local_condition_evaluator.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::RosterFixture;

TEST(ConditionsTest, ModifierConditionsFromTheFixtureCatalogue)
{
    RosterFixture f;
    // The catalogue is copied before its homebrew base id is set and then installed, so
    // primary-category cases can compare against "base-cat".
    auto catalogue = std::make_shared<Catalogue>(*f.host.catalogue().value());
    catalogue->homebrewBaseCatalogueId = u"base-cat"_qs;
    f.host.catalogue().setValue(catalogue);
    f.host.fakeAttachments.linkCounts[u"u1"_qs] = 2;
    f.host.fakeAttachments.groups[u"u1"_qs] = {f.u2.get()};

    // Each id names a modifier in the fixture catalogue; the flag says whether it holds when
    // evaluated on u1.
    const std::pair<const char16_t *, bool> cases[] = {
        {u"c-none", true},           {u"c-less", true},
        {u"c-equal", true},          {u"c-more", false},
        {u"c-greater", true},        {u"c-atleast", true},
        {u"c-atmost", false},        {u"c-notequal", true},
        {u"c-bogus", false},         {u"c-instance", true},
        {u"c-notinstance", false},   {u"c-category", true},
        {u"c-two-fail", false},      {u"c-or", true},
        {u"c-untyped", true},        {u"c-and", false},
        {u"c-nested", true},         {u"c-empty-group", true},
        {u"c-models", true},         {u"c-models-id", true},
        {u"c-models-seven", false},  {u"c-forces", true},
        {u"c-forces-other", false},  {u"c-forces-not-other", true},
        {u"c-forces-count", true},   {u"c-primary-cat", true},
        {u"c-primary-base", true},   {u"c-primary-other", false},
        {u"c-primary-entry", true},  {u"c-primary-entry-not", false},
        {u"c-assoc", true},          {u"c-assoc-instance", true},
        {u"c-cost", true},           {u"c-cost-high", false},
        {u"c-cost-instance", false}, {u"c-unknown-field", false},
        {u"c-traverse", true},
    };
    for (const auto &[id, expected] : cases) {
        // Puts the current modifier id into any failure message.
        SCOPED_TRACE(QString::fromUtf16(id).toStdString());
        const auto modifier = f.modifierOf(QString::fromUtf16(id));
        ASSERT_NE(modifier, nullptr);
        EXPECT_EQ(f.host.evaluateModifier(*modifier, f.u1.get(), *f.u1), expected);
    }
}

TEST(ConditionsTest, CostTotalsRoundHalfAwayFromZero)
{
    RosterFixture f;
    const auto atLeast103 = f.modifierOf(u"c-cost"_qs);
    EXPECT_TRUE(f.host.evaluateModifier(*atLeast103, f.u1.get(), *f.u1)); // 102.5 counts 103
    f.m1->costs = SharedList<Cost>{RosterFixture::points(u"0.48"_qs)};
    EXPECT_FALSE(f.host.evaluateModifier(*atLeast103, f.u1.get(), *f.u1)); // 102.4 counts 102
}

TEST(ConditionsTest, ForcesConditionNeedsAnInstalledHostOnTheThread)
{
    RosterFixture f;
    EXPECT_TRUE(f.host.evaluateModifier(*f.modifierOf(u"c-forces"_qs), f.u1.get(), *f.u1));
}

TEST(ConditionsTest, AllConditionsOfAGroupInPreOrder)
{
    RosterFixture f;
    const auto modifier = f.modifierOf(u"c-nested"_qs);
    // The three conditions come out in pre-order: value 6, then value 99, then the equalTo one.
    const auto conditions = RulesEngine::getAllConditionsFromGroup(*modifier->conditionGroups->front());
    ASSERT_EQ(conditions.size(), 3u);
    EXPECT_EQ(conditions[0]->value, 6);
    EXPECT_EQ(conditions[1]->value, 99);
    EXPECT_EQ(conditions[2]->type, u"equalTo");
}

// Builds a bare condition with a type and a child id; the child id defaults to empty.
std::shared_ptr<Condition> localCondition(const char16_t *type, const char16_t *childId = u"")
{
    auto condition = std::make_shared<Condition>();
    condition->type = QString::fromUtf16(type);
    condition->childId = QString::fromUtf16(childId);
    return condition;
}

TEST(ConditionsTest, LocalConditionGroupsCountMatchingSiblings)
{
    RosterFixture f;
    struct Case
    {
        const char *name;
        const char16_t *type;
        int value;
        int repeats;
        std::vector<std::shared_ptr<Condition>> conditions;
        const Selection *top;
        bool expected;
    };
    // "before" counts units ahead of top, so the first unit finds none and the second finds u1,
    // while "after" from u1 finds one. With no conditions both units count, and repeats 2 divides
    // that 2 down to 1. "any" matches both units for instanceOf and neither for notInstanceOf. An
    // unknown condition type or group type never holds, and the placeholder fails even atLeast 0.
    const Case cases[] = {
        {"before, first unit", u"atLeast", 1, 1, {localCondition(u"before")}, f.u1.get(), false},
        {"before, second unit", u"atLeast", 1, 1, {localCondition(u"before")}, f.u2.get(), true},
        {"after, first unit", u"equalTo", 1, 1, {localCondition(u"after")}, f.u1.get(), true},
        {"no conditions count all", u"equalTo", 2, 1, {}, f.u1.get(), true},
        {"repeats divide", u"equalTo", 1, 2, {}, f.u1.get(), true},
        {"instance by suffix", u"equalTo", 1, 1, {localCondition(u"instanceOf", u"t-b")}, f.u1.get(), true},
        {"instance by category", u"equalTo", 1, 1, {localCondition(u"instanceOf", u"cat-vehicle")}, f.u1.get(), true},
        {"instance any", u"equalTo", 2, 1, {localCondition(u"instanceOf", u"any")}, f.u1.get(), true},
        {"not instance any", u"equalTo", 0, 1, {localCondition(u"notInstanceOf", u"any")}, f.u1.get(), true},
        {"unknown condition type", u"atLeast", 1, 1, {localCondition(u"sometimes")}, f.u1.get(), false},
        {"unknown group type", u"between", 0, 1, {}, f.u1.get(), false},
        {"children of a unit", u"equalTo", 2, 1, {}, f.s1.get(), true},
        {"placeholder is not found", u"atLeast", 0, 1, {}, &RulesEngine::placeholderSelection(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto local = std::make_shared<LocalConditionGroup>();
        local->type = QString::fromUtf16(c.type);
        local->value = c.value;
        local->repeats = c.repeats;
        // The local group sits under an "and" group on a modifier with no direct conditions, so
        // its count alone decides the result.
        local->conditions.assign(c.conditions.begin(), c.conditions.end());
        auto group = std::make_shared<ConditionGroup>();
        group->type = u"and"_qs;
        group->localConditionGroups = {local};
        Modifier modifier;
        modifier.conditionGroups = SharedList<ConditionGroup>{group};
        EXPECT_EQ(f.host.evaluateModifier(modifier, c.top, *c.top), c.expected);
    }
}

TEST(ConditionsTest, HiddenEntriesFollowTheirLastHoldingModifier)
{
    RosterFixture f;
    auto entry = std::make_shared<SelectionEntry>();
    entry->name = u"Option"_qs;
    const auto setHidden = [](const char16_t *value, bool holds) {
        auto modifier = std::make_shared<Modifier>();
        modifier->type = u"set"_qs;
        modifier->field = u"hidden"_qs;
        modifier->value = QString::fromUtf16(value);
        if (!holds) {
            // A roster-wide count of at least 1 for "nothing", used as a condition that fails.
            auto condition = localCondition(u"atLeast", u"nothing");
            condition->field = u"selections"_qs;
            condition->scope = u"roster"_qs;
            condition->value = 1;
            modifier->conditions = SharedList<Condition>{condition};
        }
        return Shared<Modifier>(modifier);
    };
    // "TRUE" hides a visible entry, so the value is read case-insensitively.
    entry->modifiers = SharedList<Modifier>{setHidden(u"TRUE", true)};
    EXPECT_TRUE(f.host.isEntryHidden(entry.get()));
    entry->hidden = true;
    entry->modifiers = SharedList<Modifier>{setHidden(u"false", true)};
    // A holding "false" unhides an entry whose own flag is true.
    EXPECT_FALSE(f.host.isEntryHidden(entry.get()));
    entry->modifiers = SharedList<Modifier>{setHidden(u"false", false)};
    // When the modifier's condition fails, the entry's own flag stands.
    EXPECT_TRUE(f.host.isEntryHidden(entry.get()));
    entry->modifiers = SharedList<Modifier>{setHidden(u"false", true), setHidden(u"true", true)};
    // With two holding modifiers, the later one wins.
    EXPECT_TRUE(f.host.isEntryHidden(entry.get()));
    entry->name = u"Detachment"_qs;
    // An entry named "Detachment" stays shown despite the holding hide modifier.
    EXPECT_FALSE(f.host.isEntryHidden(entry.get()));
    // An empty target is never reported hidden.
    EXPECT_FALSE(f.host.isEntryHidden(std::monostate()));
}

} // namespace
} // namespace kestrine
