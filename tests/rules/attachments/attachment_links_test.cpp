/*
 * Checks how attachment links between units are read and rewritten: partners, group members, link
 * counts, filtered group building, chain flattening, and how suspended units drop out of all of
 * these. Each test builds units with `unit`, points `attached` at another unit's id and wraps them
 * in forces with test::makeList, so every expectation follows from those ids and the force each
 * unit sits in. Suspension lives outside any list, keyed by list id, so the test that sets it
 * clears it again through SuspensionGuard.
 */
#include "test_host.h"

#include "rules/attachments/attached_buff_service.h"
#include "rules/attachments/attachment_suspension.h"
#include "rules/attachments/attachment_utils.h"
#include "rules/attachments/leader_association_service.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Keeps the services' order, so each expectation checks order as well as membership.
QStringList ids(const std::vector<const Selection *> &selections)
{
    QStringList result;
    for (const Selection *selection : selections)
        result << selection->id;
    return result;
}

QStringList ids(const SelectionList &selections)
{
    QStringList result;
    for (const auto &selection : selections)
        result << selection->id;
    return result;
}

// Count-1 "unit" selection whose entry id is "::" plus the id; the name falls back to the id, so
// combined names read as ids unless a name is passed.
SelectionPtr unit(const QString &id, const QString &name = {})
{
    auto selection = test::makeSelection(id, u"::"_qs + id, 1, u"unit"_qs);
    selection->name = name.isEmpty() ? id : name;
    return selection;
}

// Clears the global suspension state when the scope ends, even if an assertion returns from the
// test early.
struct SuspensionGuard
{
    ~SuspensionGuard() { AttachmentSuspension::clear(); }
};

TEST(AttachmentLinksTest, TwoLeadersOnOneBodyguard)
{
    auto captain = unit(u"captain"_qs);
    auto lieutenant = unit(u"lieutenant"_qs);
    auto squad = unit(u"squad"_qs);
    captain->attached = u"squad"_qs;
    lieutenant->attached = u"squad"_qs;
    auto list = test::makeList({{captain, squad, lieutenant}});

    // A leader's only partner is its target; the target's partners are its leaders in list order,
    // captain before lieutenant even though squad sits between them.
    EXPECT_EQ(ids(AttachedBuffService::attachmentPartners(*list, *captain)),
              QStringList{u"squad"_qs});
    EXPECT_EQ(ids(AttachedBuffService::attachmentPartners(*list, *squad)),
              (QStringList{u"captain"_qs, u"lieutenant"_qs}));
    // Group members leave out the unit asked about: the captain's group is the squad, then the
    // other leader.
    EXPECT_EQ(ids(AttachedBuffService::attachmentGroupMembers(*list, *captain)),
              (QStringList{u"squad"_qs, u"lieutenant"_qs}));
    EXPECT_EQ(ids(AttachedBuffService::attachmentGroupMembers(*list, *lieutenant)),
              (QStringList{u"squad"_qs, u"captain"_qs}));
    // "any" counts both leaders linked to the squad; a leader's own id counts just that one link.
    EXPECT_EQ(LeaderAssociationService::attachmentLinkCount(*list, *squad, u"any"_qs), 2);
    EXPECT_EQ(LeaderAssociationService::attachmentLinkCount(*list, *squad, u"captain"_qs), 1);

    // One group: the leaders by name, then the unit they joined.
    const auto groups = computeAttachmentGroups(*list, [](const Selection &) { return true; });
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(ids(groups.front()), (QStringList{u"captain"_qs, u"lieutenant"_qs, u"squad"_qs}));
    // Member names are joined with " + " in group order.
    EXPECT_EQ(attachedUnitsCombinedName(groups.front()), u"captain + lieutenant + squad");
}

TEST(AttachmentLinksTest, MissingTargetsAndOtherForces)
{
    // Points at an id that no force holds.
    auto stray = unit(u"stray"_qs);
    stray->attached = u"nobody"_qs;
    auto leader = unit(u"leader"_qs);
    auto target = unit(u"target"_qs);
    leader->attached = u"target"_qs;
    // The leader sits in the first force, its target in the second.
    auto list = test::makeList({{stray, leader}, {target}});

    EXPECT_TRUE(AttachedBuffService::attachmentPartners(*list, *stray).empty());
    EXPECT_TRUE(AttachedBuffService::attachmentGroupMembers(*list, *stray).empty());
    // Partners are read across forces, attached groups only within one.
    EXPECT_EQ(ids(AttachedBuffService::attachmentPartners(*list, *leader)),
              QStringList{u"target"_qs});
    // The only valid link crosses forces, so no group forms, and there is no chain to flatten, so
    // nothing changes and false is returned.
    EXPECT_TRUE(computeAttachmentGroups(*list, [](const Selection &) { return true; }).empty());
    EXPECT_FALSE(flattenAttachmentChains(*list));
}

TEST(AttachmentLinksTest, SuspendedUnitsLeaveTheirLinks)
{
    // Declared first, so the state is cleared after everything else in the test.
    SuspensionGuard guard;
    auto captain = unit(u"captain"_qs);
    auto lieutenant = unit(u"lieutenant"_qs);
    auto squad = unit(u"squad"_qs);
    captain->attached = u"squad"_qs;
    lieutenant->attached = u"squad"_qs;
    auto list = test::makeList({{captain, lieutenant, squad}});

    // Suspending the target removes it from both sides of every link.
    AttachmentSuspension::set(list->id, {u"squad"_qs});
    EXPECT_TRUE(AttachedBuffService::attachmentPartners(*list, *squad).empty());
    EXPECT_TRUE(AttachedBuffService::attachmentGroupMembers(*list, *squad).empty());
    // A living leader of a dead bodyguard has no partners but goes on counting the bodyguard.
    EXPECT_TRUE(AttachedBuffService::attachmentPartners(*list, *captain).empty());
    EXPECT_EQ(ids(AttachedBuffService::destroyedBodyguardOf(*list, *captain)),
              QStringList{u"squad"_qs});
    EXPECT_EQ(LeaderAssociationService::attachmentLinkCount(*list, *captain, u"any"_qs), 1);

    // set replaces the whole suspended set: the squad is live again, so only the captain is out.
    AttachmentSuspension::set(list->id, {u"captain"_qs});
    EXPECT_EQ(ids(AttachedBuffService::attachmentPartners(*list, *squad)),
              QStringList{u"lieutenant"_qs});
    // Only the one living leader is counted.
    EXPECT_EQ(LeaderAssociationService::attachmentLinkCount(*list, *squad, {}), 1);
    EXPECT_TRUE(AttachedBuffService::destroyedBodyguardOf(*list, *captain).empty());

    AttachmentSuspension::set(list->id, {});
    // Setting an empty set drops the list's entry instead of storing it empty.
    EXPECT_FALSE(AttachmentSuspension::hasEntry(list->id));
    EXPECT_EQ(AttachedBuffService::attachmentPartners(*list, *squad).size(), 2u);
}

TEST(AttachmentLinksTest, ChainsPointAtTheirEnd)
{
    auto a = unit(u"a"_qs);
    auto b = unit(u"b"_qs);
    auto c = unit(u"c"_qs);
    a->attached = u"b"_qs;
    b->attached = u"c"_qs;
    auto list = test::makeList({{a, b, c}});
    // a→b→c: every link is rewritten to the chain's end and true reports the change; a second pass
    // finds nothing left and returns false.
    EXPECT_TRUE(flattenAttachmentChains(*list));
    EXPECT_EQ(a->attached, u"c");
    EXPECT_EQ(b->attached, u"c");
    EXPECT_FALSE(flattenAttachmentChains(*list));

    // Mutual attachments and chains into a missing id stay as they are.
    auto x = unit(u"x"_qs);
    auto y = unit(u"y"_qs);
    auto z = unit(u"z"_qs);
    auto w = unit(u"w"_qs);
    x->attached = u"y"_qs;
    y->attached = u"x"_qs;
    z->attached = u"w"_qs;
    w->attached = u"missing"_qs;
    auto other = test::makeList({{x, y, z, w}});
    // A two-unit cycle and a chain ending in an unknown id are both left alone, so nothing
    // changes.
    EXPECT_FALSE(flattenAttachmentChains(*other));
    EXPECT_EQ(x->attached, u"y");
    EXPECT_EQ(y->attached, u"x");
    EXPECT_EQ(z->attached, u"w");

    // A unit of another force is not followed.
    auto leader = unit(u"leader"_qs);
    auto middle = unit(u"middle"_qs);
    auto end = unit(u"end"_qs);
    leader->attached = u"middle"_qs;
    middle->attached = u"end"_qs;
    // The chain's first link crosses into another force, so it is not followed.
    auto split = test::makeList({{leader}, {middle, end}});
    EXPECT_FALSE(flattenAttachmentChains(*split));
    EXPECT_EQ(leader->attached, u"middle");
    EXPECT_EQ(middle->attached, u"end");
}

TEST(AttachmentLinksTest, GroupsSortedAndFiltered)
{
    // Ids differ from names so that sorting by name shows in the combined names.
    auto zed = unit(u"z1"_qs, u"Zed"_qs);
    auto alpha = unit(u"a1"_qs, u"Alpha"_qs);
    auto squad = unit(u"s1"_qs, u"Squad"_qs);
    auto boss = unit(u"b1"_qs, u"Boss"_qs);
    auto tanks = unit(u"t1"_qs, u"Tanks"_qs);
    zed->attached = u"s1"_qs;
    alpha->attached = u"s1"_qs;
    boss->attached = u"t1"_qs;
    auto list = test::makeList({{zed, squad, boss, alpha, tanks}});
    const auto all = computeAttachmentGroups(*list, [](const Selection &) { return true; });
    ASSERT_EQ(all.size(), 2u);
    // Leaders are ordered by name, Alpha before Zed, though Zed comes first in the list.
    EXPECT_EQ(attachedUnitsCombinedName(all[0]), u"Alpha + Zed + Squad");
    EXPECT_EQ(attachedUnitsCombinedName(all[1]), u"Boss + Tanks");
    // A filtered-out target drops its group; a filtered-out member leaves it.
    const auto some = computeAttachmentGroups(
        *list, [](const Selection &s) { return s.id != u"t1" && s.id != u"z1"; });
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(attachedUnitsCombinedName(some[0]), u"Alpha + Squad");
}

} // namespace
} // namespace kestrine
