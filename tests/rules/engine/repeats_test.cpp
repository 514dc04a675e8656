/*
 * Tests evaluateRepeat, which counts how many times a modifier's repeats fire for a subject
 * selection, reading scopes from a separate anchor selection in the RosterFixture roster. The
 * repeat helper builds one Repeat from a scope, a child id, a step value and a rounding flag. The
 * cases cover rounding, zero and negative steps, sums over several repeats, anchor-relative
 * scopes, per-model scope and counting through association groups.
 */
#include "roster_fixture.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::RosterFixture;

// Builds a repeat that fires once per value matches of childId inside scope, rounding the quotient
// up when roundUp is set.
Shared<Repeat> repeat(const char16_t *scope, const char16_t *childId, int value, bool roundUp = false)
{
    auto result = std::make_shared<Repeat>();
    result->scope = QString::fromUtf16(scope);
    result->childId = QString::fromUtf16(childId);
    result->value = value;
    result->roundUp = roundUp;
    return result;
}

TEST(RepeatsTest, StepsPerRepeatRoundedAsAsked)
{
    RosterFixture f;
    // With 12 matches of wpn-x in self scope, a step of 5 gives 12 / 5 = 2.4.
    f.w1->number = 12;
    struct Case
    {
        const char *name;
        std::vector<Shared<Repeat>> repeats;
        int expected;
    };
    // 2.4 floors to 2 and rounds up to 3. Zero matches give 0 either way. A step of 0 gives 0
    // rather than dividing. Two repeats add: 2 + floor(12 / 4) = 5. A step of -5 gives -2.4, which
    // floors to -3.
    const Case cases[] = {
        {"12 / 5 down", {repeat(u"self", u"wpn-x", 5)}, 2},
        {"12 / 5 up", {repeat(u"self", u"wpn-x", 5, true)}, 3},
        {"0 / 5", {repeat(u"self", u"nothing", 5)}, 0},
        {"0 / 5 up", {repeat(u"self", u"nothing", 5, true)}, 0},
        {"value 0", {repeat(u"self", u"wpn-x", 0)}, 0},
        {"value 0 up", {repeat(u"self", u"wpn-x", 0, true)}, 0},
        {"two repeats add", {repeat(u"self", u"wpn-x", 5), repeat(u"self", u"wpn-x", 4)}, 5},
        {"negative value", {repeat(u"self", u"wpn-x", -5)}, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Modifier modifier;
        modifier.repeats = SharedList<Repeat>(c.repeats.begin(), c.repeats.end());
        EXPECT_EQ(f.host.evaluateRepeat(modifier, f.w1.get(), *f.w1), c.expected);
    }
    // A modifier with no repeats fires zero times.
    EXPECT_EQ(f.host.evaluateRepeat(Modifier(), f.w1.get(), *f.w1), 0);
}

TEST(RepeatsTest, ScopesAreTakenFromTheAnchor)
{
    RosterFixture f;
    Modifier modifier;
    modifier.repeats = SharedList<Repeat>{repeat(u"self", u"wpn-x", 1)};
    // During modifier application the anchor is the unit, not the upgrade carrying the modifier.
    EXPECT_EQ(f.host.evaluateRepeat(modifier, f.w2.get(), *f.u1), 6);
    // Counted from the upgrade itself, self scope finds just the one wpn-x. The root-entry case
    // below fires once per two models found from the unit anchor.
    EXPECT_EQ(f.host.evaluateRepeat(modifier, f.w2.get(), *f.w2), 1);

    modifier.repeats = SharedList<Repeat>{repeat(u"root-entry", u"model", 2)};
    EXPECT_EQ(f.host.evaluateRepeat(modifier, f.w2.get(), *f.u1), 3);
}

TEST(RepeatsTest, ModelScopeCountsPerModelOfTheParentStack)
{
    RosterFixture f;
    // The 10 weapons are spread over the models of the stack that holds w1, which yields 2 per
    // model.
    f.w1->number = 10;
    Modifier modifier;
    modifier.repeats = SharedList<Repeat>{repeat(u"model", u"wpn-x", 1)};
    EXPECT_EQ(f.host.evaluateRepeat(modifier, f.w1.get(), *f.u1), 2);
    // The subject as its own anchor: "model" is then read as an id scope, which falls back to the
    // anchor's children.
    EXPECT_EQ(f.host.evaluateRepeat(modifier, f.w1.get(), *f.w1), 1);
}

TEST(RepeatsTest, AssociationGroupAddsToTheCount)
{
    RosterFixture f;
    // The fake attachment service reports u2 as the association group of u1.
    f.host.fakeAttachments.groups[u"u1"_qs] = {f.u2.get()};
    // A copy of the helper's repeat is made so the traversal flag can be set on it.
    auto traversing = std::make_shared<Repeat>(*repeat(u"unit", u"wpn-x", 2));
    traversing->traverseAssociationGroup = true;
    Modifier modifier;
    modifier.repeats = SharedList<Repeat>{traversing};
    // 6 in the unit and 2 in the attached unit, every 2.
    EXPECT_EQ(f.host.evaluateRepeat(modifier, f.w1.get(), *f.u1), 4);
}

} // namespace
} // namespace kestrine
