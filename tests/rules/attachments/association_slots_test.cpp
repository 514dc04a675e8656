/*
 * Checks AssociationService's slot handling on a bike squad built from the associations.cat
 * fixture. The tests cover listing the association slots of a unit in walk order and finding
 * eligible models and a slot's holder selection. They also cover the per-model counts for an
 * options list, and changing a holder's assignments and number. The remaining tests repair
 * assignment lists alone and across a whole unit. SlotFixture owns the host, the squad and the
 * service. It finds slots by entry id plus link id and adds holder selections with preset
 * assignments.
 */
#include "test_host.h"

#include "rules/attachments/association_service.h"
#include "support/log_capture.h"

#include "gamedata/selection_entry.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// As the expectations show, a key is the link id, the entry id and the group path, joined with
// "|".
QStringList keys(const std::vector<AssociationSlot> &slots)
{
    QStringList result;
    for (const auto &slot : slots)
        result << slot.key();
    return result;
}

// A bike squad of the associations catalogue: riders r1 (3 models) and r2 (1 model), a sergeant.
struct SlotFixture
{
    test::TestRulesHost host;
    SelectionPtr squad;
    // r1 and r2 share the rider entry and the group "grp-riders", as two stacks of 3 and 1 models.
    SelectionPtr r1, r2, sergeant;

    SlotFixture()
    {
        host.gameSystem().setValue(test::loadGameSystemFixture("index.gst"));
        host.catalogue().setValue(test::loadCatalogueFixture("associations.cat"));
        host.populateSharedSelectionEntries(true);
        squad = test::makeSelection(u"squad"_qs, u"bike-squad"_qs, 1, u"unit"_qs);
        r1 = test::makeSelection(u"r1"_qs, u"bike-squad::rider"_qs, 3, u"model"_qs,
                                 u"grp-riders"_qs);
        r2 = test::makeSelection(u"r2"_qs, u"bike-squad::rider"_qs, 1, u"model"_qs,
                                 u"grp-riders"_qs);
        sergeant = test::makeSelection(u"sergeant"_qs, u"bike-squad::sergeant"_qs, 1, u"model"_qs);
        test::addChild(*squad, r1);
        test::addChild(*squad, r2);
        test::addChild(*squad, sergeant);
    }

    // Both ids must match, so the default empty link id selects the unlinked slot. If no slot
    // matches, the test fails and a default slot is returned.
    [[nodiscard]] AssociationSlot slot(const QString &entryId, const QString &linkId = {}) const
    {
        for (const auto &found : service.slotsForUnit(*squad)) {
            if (found.entry->id == entryId && found.entryLinkId == linkId)
                return found;
        }
        ADD_FAILURE() << "no slot " << entryId.toStdString();
        return {};
    }

    // Adds an upgrade with id "h-<entryId>" and entry "bike-squad::<entryId>" to the squad. The
    // assigned ids are then stored on it.
    Selection &holder(const QString &entryId, qint64 number, const QStringList &assigned)
    {
        Selection &added = test::addChild(*squad, test::makeSelection(u"h-"_qs + entryId,
                                                                      u"bike-squad::"_qs + entryId,
                                                                      number, u"upgrade"_qs));
        added.setAssociatedToIds(assigned);
        return added;
    }

    AssociationService service;
};

TEST(AssociationSlotsTest, SlotsInWalkOrder)
{
    SlotFixture f;
    // The unit's own association, the model's picks, "group" associations and entries without
    // associations give no slot; a group reached twice gives its plain entries twice and its
    // inner link once; two links to one entry give two slots.
    EXPECT_EQ(
        keys(f.service.slotsForUnit(*f.squad)),
        (QStringList{u"|beacon|"_qs, u"|beacon-part|"_qs, u"|kit|shared-gear"_qs,
                     u"lk-inner|mine|shared-gear"_qs, u"|kit|shared-gear"_qs, u"lk-mine-a|mine|"_qs,
                     u"lk-mine-b|mine|"_qs, u"|flag|grp-wargear::grp-banners"_qs}));
    // The beacon's association caps it at 2, while kit has no cap.
    const AssociationSlot beacon = f.slot(u"beacon"_qs);
    EXPECT_EQ(beacon.association->id, u"a-beacon");
    EXPECT_EQ(beacon.max, 2);
    EXPECT_FALSE(f.slot(u"kit"_qs).max.has_value());
    EXPECT_TRUE(AssociationService::entryHasAssociation(*beacon.entry));

    // A unit whose entry is not in the catalogue yields no slots.
    auto stranger = test::makeSelection(u"x"_qs, u"no-such-unit"_qs, 1, u"unit"_qs);
    EXPECT_TRUE(f.service.slotsForUnit(*stranger).empty());
}

TEST(AssociationSlotsTest, EligibleTargetsAndHolders)
{
    SlotFixture f;
    // Kit accepts all three models: r1, r2 and the sergeant.
    EXPECT_EQ(AssociationService::eligibleTargets(*f.squad, f.slot(u"kit"_qs)).size(), 3u);
    // By entry path segment, and by group path segment.
    EXPECT_EQ(AssociationService::eligibleTargets(*f.squad, f.slot(u"beacon-part"_qs)),
              (std::vector<const Selection *>{f.r1.get(), f.r2.get()}));
    EXPECT_EQ(AssociationService::eligibleTargets(*f.squad, f.slot(u"flag"_qs)),
              (std::vector<const Selection *>{f.r1.get(), f.r2.get()}));
    // A stack with number 0 is no longer eligible.
    f.r2->number = 0;
    EXPECT_EQ(AssociationService::eligibleTargets(*f.squad, f.slot(u"flag"_qs)),
              std::vector<const Selection *>{f.r1.get()});

    // A linked slot's holder carries the link id before the entry id.
    test::addChild(*f.squad, test::makeSelection(u"m-b"_qs, u"bike-squad::lk-mine-b::mine"_qs, 1,
                                                 u"upgrade"_qs));
    EXPECT_EQ(AssociationService::holderFor(*f.squad, f.slot(u"mine"_qs, u"lk-mine-a"_qs)),
              nullptr);
    EXPECT_EQ(AssociationService::holderFor(*f.squad, f.slot(u"mine"_qs, u"lk-mine-b"_qs))->id,
              u"m-b");
}

TEST(AssociationSlotsTest, OptionsPerModel)
{
    SlotFixture f;
    const std::vector<AssociationSlot> slots{f.slot(u"beacon"_qs), f.slot(u"kit"_qs),
                                             f.slot(u"beacon-part"_qs)};
    // Capped at 2 with nothing held: 2 of the stack of 3.
    auto options = f.service.optionsForModel(*f.squad, f.r1, slots);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].name(), u"Beacon");
    EXPECT_EQ(options[0].remaining, 2);
    EXPECT_EQ(options[1].remaining, 3);
    // The sergeant is not eligible for the part.
    EXPECT_EQ(f.service.optionsForModel(*f.squad, f.sergeant, slots).size(), 2u);

    // Two beacons already go to r2 and the sergeant, which fills the cap of 2. So r1 has 0
    // assigned and 0 remaining. One kit goes to r1, so it has 1 assigned and 3 − 1 = 2 remaining.
    f.holder(u"beacon"_qs, 2, {u"r2"_qs, u"sergeant"_qs});
    f.holder(u"kit"_qs, 1, {u"r1"_qs});
    options = f.service.optionsForModel(*f.squad, f.r1, slots);
    EXPECT_EQ(options[0].assigned, 0);
    EXPECT_EQ(options[0].remaining, 0);
    EXPECT_EQ(options[1].assigned, 1);
    EXPECT_EQ(options[1].remaining, 2);
    // With no slots there are no options.
    EXPECT_TRUE(f.service.optionsForModel(*f.squad, f.r1, {}).empty());
}

TEST(AssociationSlotsTest, AdjustingAssignments)
{
    SlotFixture f;
    const AssociationSlot kit = f.slot(u"kit"_qs);
    // The holder has 3 units: two for r1 and one for r2.
    Selection &holder = f.holder(u"kit"_qs, 3, {u"r1"_qs, u"r2"_qs, u"r1"_qs});
    // A change of 0 leaves the holder as it was.
    f.service.adjustAssignment(*f.squad, kit, *f.r1, 0);
    EXPECT_EQ(holder.number, 3);
    // The test expects −5 for r1 to leave "r1::r2", with the number following the list from 3 to
    // 2.
    f.service.adjustAssignment(*f.squad, kit, *f.r1, -5);
    EXPECT_EQ(holder.associatedTo, u"r1::r2");
    EXPECT_EQ(holder.number, 2);
    // The sergeant holds no kit, so removing one changes nothing.
    f.service.adjustAssignment(*f.squad, kit, *f.sergeant, -1);
    EXPECT_EQ(holder.number, 2);
    // For the one-model sergeant, +2 adds a single entry, bringing the number to 3.
    f.service.adjustAssignment(*f.squad, kit, *f.sergeant, 2);
    EXPECT_EQ(holder.associatedTo, u"r1::r2::sergeant");
    EXPECT_EQ(holder.number, 3);
    f.service.adjustAssignment(*f.squad, kit, *f.r1, -1);
    f.service.adjustAssignment(*f.squad, kit, *f.r2, -1);
    f.service.adjustAssignment(*f.squad, kit, *f.sergeant, -1);
    // Taking each remaining unit away brings the holder to zero. The holder then leaves the squad,
    // so the squad is back to its three models.
    EXPECT_EQ(AssociationService::holderFor(*f.squad, kit), nullptr);
    EXPECT_EQ(f.squad->selections->size(), 3u);
}

TEST(AssociationSlotsTest, FirstAssignmentCreatesTheHolder)
{
    SlotFixture f;
    // This mine slot is reached through link lk-inner inside the shared-gear group. It has no
    // holder yet.
    const AssociationSlot mine = f.slot(u"mine"_qs, u"lk-inner"_qs);
    f.service.adjustAssignment(*f.squad, mine, *f.r2, 1);
    const Selection *holder = AssociationService::holderFor(*f.squad, mine);
    ASSERT_NE(holder, nullptr);
    // The new holder's entry id puts the link id before the entry id and takes its group from the
    // slot. It holds the one unit assigned to r2.
    EXPECT_EQ(holder->entryId, u"bike-squad::lk-inner::mine");
    EXPECT_EQ(holder->entryGroupId, u"shared-gear");
    EXPECT_EQ(holder->number, 1);
    EXPECT_EQ(holder->associatedTo, u"r2");
}

TEST(AssociationSlotsTest, HolderThatCannotBeMadeLeavesTheUnit)
{
    SlotFixture f;
    AssociationService::Steps steps;
    // An addPick step that adds nothing, so no holder can be created.
    steps.addPick = [](Selection &, const Shared<SelectionEntry> &, const QString &,
                       const std::optional<QString> &) {};
    test::LogCapture log;
    AssociationService(steps).adjustAssignment(*f.squad, f.slot(u"kit"_qs), *f.r1, 1);
    EXPECT_TRUE(log.messages(LogLevel::Warning)
                    .contains(u"Association assign failed: could not create Kit on squad"_qs));
    // The failure is logged as a warning, and the squad keeps only its three models.
    EXPECT_EQ(f.squad->selections->size(), 3u);
}

TEST(AssociationSlotsTest, ReconcilingAssignmentLists)
{
    auto a = test::makeSelection(u"A"_qs, u"m"_qs, 1, u"model"_qs);
    auto b = test::makeSelection(u"B"_qs, u"m"_qs, 2, u"model"_qs);
    auto c = test::makeSelection(u"C"_qs, u"m"_qs, 1, u"model"_qs);
    const std::vector<const Selection *> eligible{a.get(), b.get(), c.get()};
    using S = AssociationService;
    // A has one model, so its second entry is replaced by B, giving A, B, B.
    EXPECT_EQ(S::reconcileAssignments({u"A"_qs, u"A"_qs, u"B"_qs}, 3, eligible),
              (QStringList{u"A"_qs, u"B"_qs, u"B"_qs}));
    // "gone" is not eligible and is dropped. C is kept and A fills the second place.
    EXPECT_EQ(S::reconcileAssignments({u"gone"_qs, u"C"_qs}, 2, eligible),
              (QStringList{u"C"_qs, u"A"_qs}));
    // A list longer than the count is cut to its first two entries.
    EXPECT_EQ(S::reconcileAssignments({u"C"_qs, u"B"_qs, u"A"_qs}, 2, eligible),
              (QStringList{u"C"_qs, u"B"_qs}));
    // An empty list asked for 9 fills only up to the 1 + 2 + 1 = 4 models.
    EXPECT_EQ(S::reconcileAssignments({}, 9, eligible).size(), 4);
    // A count of 0, or no eligible models, gives an empty list.
    EXPECT_TRUE(S::reconcileAssignments({u"A"_qs}, 0, eligible).isEmpty());
    EXPECT_TRUE(S::reconcileAssignments({u"A"_qs}, 2, {}).isEmpty());
}

TEST(AssociationSlotsTest, ReconcilingAUnit)
{
    SlotFixture f;
    // The sergeant is not eligible for beacon-part. Both of its units move to r1, which has 3
    // models, so the number stays 2. The kit holder with number 0 loses its assignment.
    Selection &part = f.holder(u"beacon-part"_qs, 2, {u"sergeant"_qs});
    Selection &kit = f.holder(u"kit"_qs, 0, {u"r1"_qs});
    // The call returns true when it changed something. A second call, or one given an empty slot
    // list, finds nothing to change.
    EXPECT_TRUE(f.service.reconcileUnit(*f.squad));
    EXPECT_EQ(part.associatedTo, u"r1::r1");
    EXPECT_EQ(part.number, 2);
    EXPECT_FALSE(kit.associatedTo.has_value());
    EXPECT_FALSE(f.service.reconcileUnit(*f.squad));
    EXPECT_FALSE(f.service.reconcileUnit(*f.squad, std::vector<AssociationSlot>{}));
}

} // namespace
} // namespace kestrine
