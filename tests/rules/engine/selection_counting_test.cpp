#include "roster_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::RosterFixture;

TEST(SelectionCountingTest, MatchingSelectionsInEveryScope)
{
    RosterFixture f;
    f.host.selectedSelection().setValue(f.u2);
    auto sergeantEntry = std::make_shared<SelectionEntry>();
    sergeantEntry->id = u"sgt"_qs;
    auto modelEntry = std::make_shared<SelectionEntry>();
    modelEntry->id = u"model-a"_qs;
    auto missingEntry = std::make_shared<SelectionEntry>();
    missingEntry->id = u"missing"_qs;
    const Rule rule;
    const Selection &none = RulesEngine::placeholderSelection();

    struct Case
    {
        const char *name;
        Subject subject;
        const char16_t *scope;
        const char16_t *childId;
        bool includeChildren;
        const Selection *top;
        qint64 expected;
        bool isGroupConstraint = false;
    };
    const Case cases[] = {
        {"force counts the first force", f.w1.get(), u"force", u"wpn-x", false, f.u1.get(), 8},
        {"roster counts only the first force", f.w1.get(), u"roster", u"unit-a", false, f.u1.get(), 1},
        {"force entry id adds one", f.w1.get(), u"force", u"force-entry", true, f.u1.get(), 1},
        {"parent of an upgrade", f.w1.get(), u"parent", u"wpn-x", true, f.u1.get(), 5},
        {"parent: the unit itself", f.u1.get(), u"parent", u"wpn-x", true, f.u1.get(), 6},
        {"parent: group constraint counts the subject", f.s1.get(), u"parent", u"wpn-x", true, f.u1.get(), 1, true},
        {"parent of an entry", modelEntry.get(), u"parent", u"wpn-x", true, f.u1.get(), 6},
        {"root-entry without children", f.w1.get(), u"root-entry", u"wpn-x", false, f.u1.get(), 0},
        {"root-entry with children", f.w1.get(), u"root-entry", u"wpn-x", true, f.u1.get(), 6},
        {"a match is not searched further", f.w1.get(), u"root-entry", u"unit-a", true, f.u1.get(), 1},
        {"self: selection", f.w1.get(), u"self", u"wpn-x", true, f.u1.get(), 5},
        {"self: entry found in the unit", sergeantEntry.get(), u"self", u"wpn-x", true, f.u1.get(), 1},
        {"self: entry not in the unit", missingEntry.get(), u"self", u"wpn-x", true, f.u1.get(), 0},
        {"self: other element", &rule, u"self", u"wpn-x", true, f.u1.get(), 0},
        {"upgrade: the parent", f.g1.get(), u"upgrade", u"wpn-x", true, f.u1.get(), 5},
        {"unit: one child level only", f.w1.get(), u"unit", u"wpn-x", false, f.u1.get(), 0},
        {"unit: direct children", f.w1.get(), u"unit", u"model-a", false, f.u1.get(), 5},
        {"unit: placeholder uses the selected selection", f.w1.get(), u"unit", u"wpn-x", false, &none, 2},
        {"id of the unit, with children", f.w1.get(), u"unit-a", u"wpn-x", true, f.u1.get(), 6},
        {"id of the unit, each child alone", f.w1.get(), u"unit-a", u"sgt", false, f.u1.get(), 1},
        {"id of a child entry", f.g1.get(), u"model-a", u"wpn-x", true, f.u1.get(), 5},
        {"id of a group", f.g1.get(), u"grp-models", u"wpn-x", true, f.u1.get(), 5},
        {"unmatched id: the subject's children", f.s1.get(), u"nothing", u"wpn-x", true, f.u1.get(), 1},
        {"unmatched id: an element counts nothing", &rule, u"nothing", u"wpn-x", true, f.u1.get(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.host.rules().countMatchingSelectionsInScope(
                      c.subject, QString::fromUtf16(c.scope), QString::fromUtf16(c.childId),
                      c.includeChildren, *c.top, false, c.isGroupConstraint),
                  c.expected);
    }
}

TEST(SelectionCountingTest, CountingFlagsAndCategories)
{
    RosterFixture f;
    const std::vector<const Selection *> units{f.u1.get(), f.u2.get()};
    EXPECT_EQ(RulesEngine::countMatchingSelections(units, u"cat-vehicle"_qs), 1);
    EXPECT_EQ(RulesEngine::countMatchingSelections(units, u"wpn-x"_qs), 8);
    EXPECT_EQ(RulesEngine::countMatchingSelections(units, u"wpn-x"_qs, false, false), 0);
    EXPECT_EQ(RulesEngine::countMatchingSelections(units, u"model-a"_qs, false, false, true), 5);
    EXPECT_EQ(RulesEngine::countMatchingSelections(units, u"wpn-x"_qs, false, false, true), 2);
    // The last-segment test does not match a segment further up.
    EXPECT_EQ(RulesEngine::countMatchingSelections({f.w1.get()}, u"model-a"_qs, true), 0);
    EXPECT_EQ(RulesEngine::countMatchingSelections({f.m1.get()}, u"grp-models"_qs, true), 5);
    EXPECT_EQ(f.host.countMatchingSelections(units, u"link-v"_qs), 1);
}

TEST(SelectionCountingTest, ParentLookup)
{
    RosterFixture f;
    auto &rules = f.host.rules();
    const std::vector<const Selection *> force{f.u1.get(), f.u2.get()};
    EXPECT_EQ(rules.getParentSelection(f.s1.get(), force, *f.u1), f.u1.get());
    EXPECT_EQ(rules.getParentSelection(f.w2.get(), force, *f.u1), f.s1.get());
    EXPECT_EQ(rules.getParentSelection(f.w3.get(), force, *f.u1), f.u2.get());
    auto stray = test::makeSelection(u"stray"_qs, u"elsewhere::x"_qs);
    test::addChild(*f.s1, stray);
    EXPECT_EQ(rules.getParentSelection(stray.get(), force, *f.u1), f.s1.get());
    auto loose = test::makeSelection(u"loose"_qs, u"a::b"_qs);
    const Selection *placeholder = rules.getParentSelection(loose.get(), force, *f.u1);
    EXPECT_TRUE(placeholder->id.isEmpty());
    EXPECT_EQ(placeholder->name, u"Default Selection");
    EXPECT_EQ(rules.getParentSelection(test::makeSelection(u"one"_qs, u"single"_qs).get(), force, *f.u1),
              f.u1.get());
    auto detachment = test::makeSelection(u"det"_qs, u"::det-entry"_qs);
    detachment->name = u"Detachment Choice"_qs;
    const std::vector<const Selection *> withDetachment{detachment.get(), f.u1.get()};
    EXPECT_EQ(rules.getParentSelection(f.u1.get(), withDetachment, *f.u1), detachment.get());
}

TEST(SelectionCountingTest, ModelsWithinScopes)
{
    RosterFixture f;
    auto &rules = f.host.rules();
    EXPECT_EQ(RulesEngine::countModels(*f.u1, false), 6);
    EXPECT_EQ(RulesEngine::countModels(*f.m1, false), 5);
    EXPECT_EQ(rules.countModelsWithScope(f.w1.get(), u"parent"_qs, *f.u1, true), 5);
    EXPECT_EQ(rules.countModelsWithScope(f.m1.get(), u"parent"_qs, *f.u1, true), 6);
    EXPECT_EQ(rules.countModelsWithScope(f.w1.get(), u"unit"_qs, *f.u1, true), 6);
    EXPECT_EQ(rules.countModelsWithScope(f.w2.get(), u"model-a"_qs, *f.u1, false), 5);
    EXPECT_EQ(rules.countModelsWithScope(f.u1.get(), u"grp-models"_qs, *f.u1, true), 6);
    EXPECT_EQ(rules.countModelsWithScope(f.s1.get(), u"nothing"_qs, *f.u1, false), 1);
}

TEST(SelectionCountingTest, CostTotalsByScope)
{
    RosterFixture f;
    auto &rules = f.host.rules();
    f.u3->costs = SharedList<Cost>{RosterFixture::points(u"10"_qs)};
    EXPECT_DOUBLE_EQ(rules.sumCostAcrossScope(u"pts"_qs, u"roster"_qs, f.u1.get(), *f.u1), 112.5);
    EXPECT_DOUBLE_EQ(rules.sumCostAcrossScope(u"pts"_qs, u"force"_qs, f.u1.get(), *f.u1), 102.5);
    EXPECT_DOUBLE_EQ(rules.sumCostAcrossScope(u"pts"_qs, u"self"_qs, f.m1.get(), *f.u1), 2.5);
    EXPECT_DOUBLE_EQ(rules.sumCostAcrossScope(u"pts"_qs, u"root-entry"_qs, f.m1.get(), *f.u1), 102.5);
    f.u3->number = 0;
    EXPECT_DOUBLE_EQ(rules.sumCostAcrossScope(u"pts"_qs, u"self"_qs, f.u3.get(), *f.u3), 10);
    f.u3->number = 3;
    EXPECT_DOUBLE_EQ(rules.sumCostAcrossScope(u"pts"_qs, u"self"_qs, f.u3.get(), *f.u3), 30);
}

TEST(SelectionCountingTest, AssociationGroupCounts)
{
    RosterFixture f;
    auto &rules = f.host.rules();
    f.host.fakeAttachments.groups[u"u1"_qs] = {f.u2.get()};
    EXPECT_EQ(rules.associationGroupCount(f.w1.get(), u"unit"_qs, u"wpn-x"_qs, true, *f.u1), 2);
    EXPECT_EQ(rules.associationGroupCount(f.w1.get(), u"force"_qs, u"wpn-x"_qs, true, *f.u1), 0);
    const Rule rule;
    EXPECT_EQ(rules.associationGroupCount(&rule, u"self"_qs, u"wpn-x"_qs, true, *f.u1), 8);
    EXPECT_EQ(rules.associationGroupCount(f.w1.get(), u"unit"_qs, u"model"_qs, true, *f.u2, true), 0);
}

TEST(SelectionCountingTest, ForceMemoKeepsCountsForTheLengthOfARun)
{
    RosterFixture f;
    auto &rules = f.host.rules();
    const auto count = [&] {
        return rules.countMatchingSelectionsInScope(f.w1.get(), u"force"_qs, u"wpn-x"_qs, true, *f.u1);
    };
    rules.forceCountMemo().run([&] {
        EXPECT_EQ(count(), 8);
        f.w3->number = 20;
        EXPECT_EQ(count(), 8);
        rules.forceCountMemo().run([&] { EXPECT_EQ(count(), 8); });
        EXPECT_EQ(count(), 8);
    });
    EXPECT_EQ(count(), 26);
    EXPECT_EQ(rules.forceCountMemo().depth(), 0);
    EXPECT_THROW(rules.forceCountMemo().run([]() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(rules.forceCountMemo().depth(), 0);
}

} // namespace
} // namespace kestrine
