/*
 * Checks leader attachment rules against real catalogue data loaded into a HeadlessRulesHost. A
 * small embedded roster is parsed into an ArmyList. Each test sets `attached` on leader
 * selections, runs the rules update passes and then reads weapon Range values, attachment partners
 * or wargear slots through the helpers below. Kill state goes through KilledAttachmentRecalc,
 * driven by a RulesHostRecalcController over the same host. Because AttachmentSuspension is
 * reached through static calls, the fixture clears it after each test so suspensions never carry
 * over.
 */
#include "test_host.h"

#include "rules/attachments/association_service.h"
#include "rules/attachments/attached_buff_service.h"
#include "rules/attachments/attachment_suspension.h"
#include "rules/attachments/attachment_utils.h"
#include "rules/headless_rules_host.h"
#include "rules/attachments/killed_attachment_recalc.h"
#include "rules/attachments/leader_association_service.h"
#include "rules/engine/path_segments.h"
#include "shared_data_host.h"
#include "support/task_runner.h"

#include "gamedata/roster_xml.h"
#include "gamedata/selection_entry.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// One force holding a captain with an honour upgrade, a lieutenant and a squad. The squad has a
// single sergeant and a four-model stack (number="4"), each carrying a carbine upgrade. The short
// selection ids are what the tests look up by.
constexpr char kRoster[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<roster id="real-attach" name="Phobos Strike" battleScribeVersion="2.03" gameSystemId="sys-352e-adc2-7639-d6a9" gameSystemName="Warhammer 40,000 10th Edition" xmlns="http://www.battlescribe.net/schema/rosterSchema">
  <forces>
    <force id="force-1" name="Army Roster" entryId="bb9d-299a-ed60-2d8a" catalogueId="e0af-67df-9d63-8fb7" catalogueName="Imperium - Adeptus Astartes - Space Marines">
      <selections>
        <selection id="captain" name="Captain in Phobos Armour" entryId="2632-9483-b17f-ff52::a976-7cd5-9657-d91a" number="1" type="model">
          <selections>
            <selection id="honour" name="Field Modifications" entryId="2632-9483-b17f-ff52::a976-7cd5-9657-d91a::3cf9-8ddf-2f29-65c8" number="1" type="upgrade"/>
          </selections>
        </selection>
        <selection id="lieutenant" name="Lieutenant in Phobos Armour" entryId="7916-7982-2101-bc03::fe0e-6070-e7b-d4b8" number="1" type="model"/>
        <selection id="infiltrators" name="Infiltrator Squad" entryId="5c31-c468-f354-c0a6::70dc-ed18-2788-b35a" number="1" type="unit">
          <selections>
            <selection id="inf-sgt" name="Infiltrator Sergeant" entryId="5c31-c468-f354-c0a6::70dc-ed18-2788-b35a::147a-9b0-6cda-7d6b" entryGroupId="c777-20f7-8666-2944" number="1" type="model">
              <selections>
                <selection id="sgt-carbine" name="Marksman Bolt Carbine" entryId="5c31-c468-f354-c0a6::70dc-ed18-2788-b35a::147a-9b0-6cda-7d6b::f0a1-c35c-2525-419c" number="1" type="upgrade"/>
              </selections>
            </selection>
            <selection id="inf-men" name="Infiltrator" entryId="5c31-c468-f354-c0a6::70dc-ed18-2788-b35a::28a8-f81d-eb83-55fb" entryGroupId="c777-20f7-8666-2944" number="4" type="model">
              <selections>
                <selection id="men-carbine" name="Marksman Bolt Carbine" entryId="5c31-c468-f354-c0a6::70dc-ed18-2788-b35a::28a8-f81d-eb83-55fb::eb75-4adc-c470-e399" number="4" type="upgrade"/>
              </selections>
            </selection>
          </selections>
        </selection>
      </selections>
    </force>
  </forces>
</roster>
)";

// Pre-order depth-first search of the first force only, returning the first selection whose id
// matches.
Selection &findById(const ArmyList &list, const QString &id)
{
    // A std::function is used because a lambda cannot name itself, and this one must recurse into
    // each selection's children.
    std::function<Selection *(const SelectionList &)> find =
        [&](const SelectionList &selections) -> Selection * {
        for (const auto &selection : selections) {
            if (selection->id == id)
                return selection.get();
            if (Selection *found = find(roster::children(*selection)))
                return found;
        }
        return nullptr;
    };
    Selection *found = find(list.forces().front()->selections);
    // Throwing makes a misspelt id fail the test outright instead of handing back a null
    // reference.
    if (!found)
        throw std::runtime_error("no selection " + id.toStdString());
    return *found;
}

// Returns the first "Range" characteristic found across the selection's profiles, in profile
// order, or an empty string if none has one.
QString range(const ArmyList &list, const QString &weaponId)
{
    for (const auto &profile : *findById(list, weaponId).profiles) {
        for (const auto &c : profile->characteristics) {
            if (c.name == u"Range")
                return c.value;
        }
    }
    return {};
}

// Keeps input order, so the expectations below also pin down the order in which partners are
// reported.
QStringList ids(const std::vector<const Selection *> &selections)
{
    QStringList result;
    for (const Selection *selection : selections)
        result << selection->id;
    return result;
}

// Space Marines: a Captain in Phobos Armour with the "Field Modifications" honour (+6" Range to
// ranged weapons of models in its unit) and a Lieutenant in Phobos Armour, both of whom the data's
// Leader abilities allow to join an Infiltrator Squad.
class RealDataAttachmentsTest : public ::testing::Test
{
protected:
    RealDataAttachmentsTest()
    {
        // The data must be loaded before the list is read, since the next line takes the catalogue
        // name from the host.
        test::loadSpaceMarines(host);
        list =
            std::make_shared<ArmyList>(ArmyListParser::parseArmyList(QString::fromUtf8(kRoster)));
        list->catalogue = host.catalogue().value()->name;
    }
    // Clears kill suspensions left by KilledAttachmentRecalc so they cannot affect the next test.
    ~RealDataAttachmentsTest() override { AttachmentSuspension::clear(); }

    // The pass result is discarded; tests judge the outcome only through the list's state
    // afterwards.
    void recalculate() { (void)host.rules().runUpdatePasses(list, true); }

    HeadlessRulesHost host{test::sharedDataServices()};
    std::shared_ptr<ArmyList> list;
};

TEST_F(RealDataAttachmentsTest, LeaderBuffReachesTheBodyguardUntilItDies)
{
    Selection &captain = findById(*list, u"captain"_qs);
    Selection &squad = findById(*list, u"infiltrators"_qs);
    // The data says who may lead whom in the Leader ability text, not in attach associations.
    const auto entryOf = [this](const Selection &s) { return host.getSharedEntryForSelection(s); };
    EXPECT_TRUE(
        LeaderAssociationService::attachAssociations(captain, entryOf(captain).get(), entryOf)
            .empty());

    // Unattached, the carbines keep their base 24" range.
    recalculate();
    EXPECT_EQ(range(*list, u"men-carbine"_qs), u"24\"");

    // Attachment is expressed only by naming the bodyguard's selection id. The next recalculation
    // applies the honour: 24" + 6" = 30" for both the stack and the sergeant.
    captain.attached = u"infiltrators"_qs;
    recalculate();
    EXPECT_EQ(ids(AttachedBuffService::attachmentPartners(*list, squad)),
              QStringList{u"captain"_qs});
    EXPECT_EQ(range(*list, u"men-carbine"_qs), u"30\"");
    EXPECT_EQ(range(*list, u"sgt-carbine"_qs), u"30\"");
    // The buff also renames the affected profile, appending the honour's name in parentheses.
    EXPECT_EQ(findById(*list, u"men-carbine"_qs).profiles->front()->name,
              u"Marksman Bolt Carbine (Field Modifications)");

    // Marked dead in a played game, the bodyguard loses the buff until the kill is undone.
    RulesHostRecalcController controller(host);
    KilledAttachmentRecalc recalc(controller);
    // Marking the squad dead removes the buff, yet the link count stays 1: the attachment itself
    // survives and only its effect is suspended.
    EXPECT_TRUE(test::runTask(recalc.sync(list, {u"infiltrators"_qs})));
    EXPECT_EQ(range(*list, u"men-carbine"_qs), u"24\"");
    EXPECT_EQ(LeaderAssociationService::attachmentLinkCount(*list, captain, u"any"_qs), 1);
    // An empty killed set undoes the kill and restores 30".
    EXPECT_TRUE(test::runTask(recalc.sync(list, {})));
    EXPECT_EQ(range(*list, u"men-carbine"_qs), u"30\"");
    // Killing the leader has the same effect as killing the bodyguard.
    EXPECT_TRUE(test::runTask(recalc.sync(list, {u"captain"_qs})));
    EXPECT_EQ(range(*list, u"men-carbine"_qs), u"24\"");
    // Ending the session restores the buff even though the captain was last marked dead.
    test::runTask(recalc.endSession(list));
    EXPECT_EQ(range(*list, u"men-carbine"_qs), u"30\"");
}

TEST_F(RealDataAttachmentsTest, TwoLeadersOnOneBodyguard)
{
    Selection &squad = findById(*list, u"infiltrators"_qs);
    findById(*list, u"captain"_qs).attached = u"infiltrators"_qs;
    findById(*list, u"lieutenant"_qs).attached = u"infiltrators"_qs;
    recalculate();
    // Partners are listed in roster order, captain before lieutenant.
    EXPECT_EQ(ids(AttachedBuffService::attachmentPartners(*list, squad)),
              (QStringList{u"captain"_qs, u"lieutenant"_qs}));
    EXPECT_EQ(LeaderAssociationService::attachmentLinkCount(*list, squad, u"any"_qs), 2);
    // With a predicate that accepts every selection, all three selections form a single group.
    const auto groups = computeAttachmentGroups(*list, [](const Selection &) { return true; });
    ASSERT_EQ(groups.size(), 1u);
    // Leaders come first and the bodyguard last, joined by " + ".
    EXPECT_EQ(attachedUnitsCombinedName(groups.front()),
              u"Captain in Phobos Armour + Lieutenant in Phobos Armour + Infiltrator Squad");
    // Still 30", not 36": only the captain carries the honour.
    EXPECT_EQ(range(*list, u"men-carbine"_qs), u"30\"");

    // With the Captain dead the Lieutenant still leads the squad, but the Captain's buff is gone.
    RulesHostRecalcController controller(host);
    KilledAttachmentRecalc recalc(controller);
    // Killing one leader drops it from the partners while the other stays attached.
    EXPECT_TRUE(test::runTask(recalc.sync(list, {u"captain"_qs})));
    EXPECT_EQ(ids(AttachedBuffService::attachmentPartners(*list, squad)),
              QStringList{u"lieutenant"_qs});
    EXPECT_EQ(range(*list, u"men-carbine"_qs), u"24\"");
}

TEST_F(RealDataAttachmentsTest, InfiltratorWargearSlotsAssignedToInfiltrators)
{
    recalculate();
    Selection &squad = findById(*list, u"infiltrators"_qs);
    AssociationService service;
    // The slots come from the loaded data for this unit, in the order asserted here.
    const auto slots = service.slotsForUnit(squad);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].entry->name, u"Helix Gauntlet");
    EXPECT_EQ(slots[1].entry->name, u"Infiltrator Comms Array");
    EXPECT_EQ(slots[0].max, 1);
    // Only Infiltrators carry them: the Sergeant is refused.
    EXPECT_EQ(ids(AssociationService::eligibleTargets(squad, slots[0])),
              QStringList{u"inf-men"_qs});
    // Children are indexed in roster order: 0 is the sergeant and 1 is the Infiltrator stack.
    const SelectionPtr sergeant = squad.selections->at(0);
    EXPECT_TRUE(service.optionsForModel(squad, sergeant, slots).empty());
    const SelectionPtr men = squad.selections->at(1);
    const auto options = service.optionsForModel(squad, men, slots);
    ASSERT_EQ(options.size(), 2u);
    // remaining counts what is still free in the slot: max 1 minus 0 assigned.
    EXPECT_EQ(options[0].remaining, 1);

    // Assigning one Infiltrator picks the gauntlet; export puts it on that Infiltrator, split off
    // the stack.
    service.adjustAssignment(squad, slots[0], *men, 1);
    Selection *gauntlet = AssociationService::holderFor(squad, slots[0]);
    ASSERT_NE(gauntlet, nullptr);
    EXPECT_EQ(gauntlet->number, 1);
    EXPECT_EQ(gauntlet->associatedTo, u"inf-men");
    // Right after adjustAssignment, reconcileUnit reports false.
    EXPECT_FALSE(service.reconcileUnit(squad, slots));
    EXPECT_EQ(service.optionsForModel(squad, men, slots)[0].remaining, 0);
    // Export works on a copy. The squad is the force's last selection, and its four-model stack is
    // split into 3 plus a lone model carrying the gauntlet, so the copy has three children.
    const auto exported = service.prepareForExport(list);
    const Selection &copy = *exported->forces().front()->selections.back();
    ASSERT_EQ(copy.selections->size(), 3u);
    EXPECT_EQ(copy.selections->at(1)->number, 3);
    EXPECT_EQ(copy.selections->at(2)->number, 1);
    EXPECT_EQ(copy.selections->at(2)->selections->back()->name, u"Helix Gauntlet");
    // The live list keeps its association unchanged after export.
    EXPECT_EQ(gauntlet->associatedTo, u"inf-men");
}

} // namespace
} // namespace kestrine
