/*
 * Checks how AssociationAttachments reads the `attached` links between top-level selections. It
 * also checks that a headless rules host update prunes hidden options. The first test builds the
 * chain a→b→c. It asks for partners, group members and link counts, then flattens the chain and
 * checks that a cycle is not rewritten. The second test loads fixtures into a HeadlessRulesHost
 * and runs a partial update.
 */
#include "test_host.h"

#include "rules/attachments/association_attachments.h"
#include "rules/headless_rules_host.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Keeps the order of the vector, so the comparisons below also check the order the service
// returns.
QStringList ids(const std::vector<const Selection *> &selections)
{
    QStringList result;
    for (const Selection *selection : selections)
        result << selection->id;
    return result;
}

TEST(AssociationAttachmentsTest, PartnersGroupsAndChains)
{
    auto a = test::makeSelection(u"a"_qs, u"::x"_qs, 1, u"unit"_qs);
    auto b = test::makeSelection(u"b"_qs, u"::x"_qs, 1, u"unit"_qs);
    auto c = test::makeSelection(u"c"_qs, u"::y"_qs, 1, u"unit"_qs);
    auto d = test::makeSelection(u"d"_qs, u"::y"_qs, 1, u"unit"_qs);
    // This builds the chain a→b→c, with d left unattached. a and b use entry "::x"; c and d use
    // "::y".
    a->attached = u"b"_qs;
    b->attached = u"c"_qs;
    auto list = test::makeList({{a, b, c, d}});
    AssociationAttachments attachments;
    // b is pointed at by a and points to c, so it has two partners.
    EXPECT_EQ(ids(attachments.attachmentPartners(*list, *b)), (QStringList{u"a"_qs, u"c"_qs}));
    // Starting from a, the group reaches b and then c through the chain. The test expects a itself
    // to be left out.
    EXPECT_EQ(ids(attachments.attachmentGroupMembers(*list, *a)), (QStringList{u"b"_qs, u"c"_qs}));
    // Filtered by "y", only c's entry "::y" counts, giving 1. With "any", both of b's partners
    // count, giving 2.
    EXPECT_EQ(attachments.attachmentLinkCount(*list, *b, u"y"_qs), 1);
    EXPECT_EQ(attachments.attachmentLinkCount(*list, *b, u"any"_qs), 2);

    // Flattening points a straight at c, the end of its chain. A second call finds nothing to
    // change and returns false.
    EXPECT_TRUE(attachments.flattenAttachmentChains(*list));
    EXPECT_EQ(a->attached, u"c");
    EXPECT_FALSE(attachments.flattenAttachmentChains(*list));
    // A cycle is left alone.
    c->attached = u"a"_qs;
    // d points into the cycle a→c→a, and it is not rewritten either.
    d->attached = u"a"_qs;
    EXPECT_FALSE(attachments.flattenAttachmentChains(*list));
    EXPECT_EQ(d->attached, u"a");
}

// reassessHidden is set to false, yet the headless host still drops the hidden option. Only "big"
// remains, and the list totals 120 points from the passes.cat fixture.
TEST(AssociationAttachmentsTest, HeadlessUpdatesAlwaysReassessHiddenOptions)
{
    HeadlessRulesHost host;
    host.gameSystem().setValue(test::loadGameSystemFixture("index.gst"));
    host.catalogue().setValue(test::loadCatalogueFixture("passes.cat"));
    host.populateSharedSelectionEntries(true);
    auto squad = test::makeSelection(u"sq"_qs, u"::squad"_qs, 1, u"unit"_qs);
    // Both options sit in the same entry group, "grp-opts".
    test::addChild(*squad, test::makeSelection(u"big"_qs, u"::squad::opt-big"_qs, 1, u"upgrade"_qs, u"grp-opts"_qs));
    test::addChild(*squad, test::makeSelection(u"hide"_qs, u"::squad::opt-hide"_qs, 1, u"upgrade"_qs, u"grp-opts"_qs));
    auto list = test::makeList({{squad}});
    ArmyListUpdateOptions options;
    options.reassessHidden = false;
    options.partialUpdate = true;
    host.updateArmyList(list, options);
    ASSERT_EQ(squad->selections->size(), 1u);
    EXPECT_EQ(squad->selections->front()->id, u"big");
    EXPECT_EQ(list->points, 120);
    // The updated list becomes the host's current army list.
    EXPECT_EQ(host.armyList().value(), list);
}

} // namespace
} // namespace kestrine
