/*
 * Runs force and unit building against the real Space Marines data through a HeadlessRulesHost.
 * SetUp loads the data and publishes a fresh list for the game system. It then adds the "Army
 * Roster" force for the faction and requires that exactly one force exists. add finds a linked
 * entry by name and adds it to that force. recalculatedPoints asks the host to recalculate the
 * list before reading a unit's cost. expectWithinLimits walks the built tree and checks each
 * option group's pick count against its modified parent-scope limits.
 */
#include "test_host.h"

#include "rules/picks/count_rescaling.h"
#include "rules/engine/effective_constraints.h"
#include "rules/picks/entry_candidate_finder.h"
#include "rules/picks/force_building.h"
#include "rules/headless_rules_host.h"
#include "shared_data_host.h"
#include "rules/engine/path_segments.h"
#include "rules/picks/selection_edits.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The faction name is passed to addForceFromEntry when the force is created.
const QString kFaction = QStringLiteral("Imperium - Adeptus Astartes - Space Marines");

// A Space Marines list with one new "Army Roster" force over the real data.
class SpaceMarinesForce : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::loadSpaceMarines(host);
        ArmyList::Fields fields;
        fields.gameSystemId = host.gameSystem().value()->id;
        list = std::make_shared<ArmyList>(fields);
        host.armyList().setValue(list);
        // Every force entry named "Army Roster" is added. The assertion below then requires that
        // exactly one force resulted.
        for (const auto &entry : host.gameSystem().value()->forceEntries) {
            if (entry->name == u"Army Roster")
                test::runTask(addForceFromEntry(list, entry, host.gameSystem().value(), kFaction));
        }
        // This fatal assertion ends SetUp, and so skips the test, before force would be read from
        // an empty list.
        ASSERT_EQ(list->forces().size(), 1u);
        force = list->forces().front();
    }

    SelectionPtr add(const QString &name)
    {
        // Takes the first linked entry with that exact name. The new unit is read back as the
        // force's last selection.
        for (const auto &entry : host.selectionEntriesFromLinks) {
            if (entry->name == name) {
                test::runTask(addSelectionFromEntry(force, entry));
                return force->selections.back();
            }
        }
        ADD_FAILURE() << "no entry " << name.toStdString();
        // On a missing entry, this returns an empty selection with number 0, so the calling test
        // fails with the message above rather than through a null pointer.
        return std::make_shared<Selection>(QString(), QString(), QString(), 0);
    }

    qint64 recalculatedPoints(const Selection &unit)
    {
        // Recalculation runs first, so numbers changed directly on selections, as in the resize
        // test, show up in the cost.
        ArmyListUpdateOptions recalculate;
        recalculate.recalculate = true;
        host.updateArmyList(list, recalculate);
        return host.calculateSelectionCost(unit);
    }

    // Every option group and model entry below the unit holds a count within its effective
    // "parent" limits (scaled by the number of the selection it is picked under).
    void expectWithinLimits(const Selection &unit, const Selection &node)
    {
        const Shared<SelectionEntry> entry = host.getSharedEntryForSelection(node);
        // An empty entry id counts as no entry found for this selection.
        ASSERT_TRUE(entry && !entry->id.isEmpty()) << node.name.toStdString();
        checkGroups(unit, node, entry->selectionEntryGroups ? *entry->selectionEntryGroups : SharedList<SelectionEntryGroup>());
        // Recurses only into model children and children that have children of their own. Leaf
        // upgrades hold no groups to check.
        for (const auto &child : roster::children(node)) {
            if (child->type == u"model" || !roster::children(*child).empty())
                expectWithinLimits(unit, *child);
        }
    }

    void checkGroups(const Selection &unit, const Selection &node, const SharedList<SelectionEntryGroup> &groups)
    {
        for (const auto &group : groups) {
            qint64 count = 0;
            // Sums the numbers of the node's direct children whose group path contains this
            // group's id. A pick in a nested group therefore also counts toward each outer group
            // on its path.
            for (const auto &child : roster::children(node)) {
                if (child->entryGroupId && pathHasSegment(*child->entryGroupId, group->id))
                    count += child->number;
            }
            // Modifiers are applied with the node, the group and the top unit, so the limits
            // checked are the effective ones rather than the raw catalogue values.
            const auto limits = processConstraintModifiers(group->constraints ? *group->constraints : SharedList<Constraint>(),
                                                           node, group.get(), unit);
            for (const auto &limit : limits) {
                // Only "selections" limits with "parent" scope and a non-negative value are
                // checked.
                if (limit->field != u"selections" || limit->scope != u"parent" || limit->value < 0)
                    continue;
                SCOPED_TRACE(node.name.toStdString() + " / " + group->name.toStdString());
                if (limit->type == u"min") {
                    // Limits scale with the node's number. For example, a minimum of 1 under a
                    // stack of 4 models needs a count of at least 4.
                    EXPECT_GE(count, limit->value * node.number);
                } else if (limit->type == u"max") {
                    EXPECT_LE(count, limit->value * node.number);
                }
            }
            // Nested groups are checked against the same node, since their picks are direct
            // children of that node.
            checkGroups(unit, node, group->selectionEntryGroups ? *group->selectionEntryGroups : SharedList<SelectionEntryGroup>());
        }
    }

    HeadlessRulesHost host{test::sharedDataServices()};
    std::shared_ptr<ArmyList> list;
    ForcePtr force;
};

// Names are sorted, so comparisons do not depend on the order in which picks were added.
QStringList summary(const Selection &selection)
{
    QStringList names;
    for (const auto &child : roster::children(selection))
        names << child->name + u" x"_qs + QString::number(child->number);
    names.sort();
    return names;
}

// Returns the first direct child with that exact name, or nullptr.
SelectionPtr child(const Selection &selection, const QString &name)
{
    for (const auto &c : roster::children(selection)) {
        if (c->name == name)
            return c;
    }
    return nullptr;
}

TEST_F(SpaceMarinesForce, NewArmyRosterStartsWithItsConfiguration)
{
    QStringList names;
    for (const auto &unit : force->selections)
        names << unit->name;
    EXPECT_EQ(names, (QStringList{u"Show/Hide Options"_qs, u"Detachment"_qs, u"Battle Size"_qs}));
    // The third unit is Battle Size, which carries the 2000 point Strike Force choice.
    EXPECT_EQ(summary(*force->selections[2]), QStringList{u"2. Strike Force (2000 Point limit) x1"_qs});
}

TEST_F(SpaceMarinesForce, CharacterGetsOneWargearOption)
{
    const SelectionPtr captain = add(u"Captain"_qs);
    EXPECT_EQ(captain->type, u"model");
    EXPECT_EQ(summary(*captain), QStringList{u"Bolt Pistol, Master-crafted Bolter, Melee Weapon x1"_qs});
    const SelectionPtr wargear = child(*captain, u"Bolt Pistol, Master-crafted Bolter, Melee Weapon"_qs);
    EXPECT_TRUE(child(*wargear, u"Bolt pistol"_qs));
    EXPECT_TRUE(child(*wargear, u"Master-crafted bolter"_qs));
    expectWithinLimits(*captain, *captain);
    EXPECT_EQ(recalculatedPoints(*captain), 80);
}

TEST_F(SpaceMarinesForce, SquadGetsItsMinimumModelsAndGrowsValidly)
{
    const SelectionPtr squad = add(u"Intercessor Squad"_qs);
    EXPECT_EQ(summary(*squad), (QStringList{u"Intercessor Sergeant x1"_qs, u"Intercessor x4"_qs}));
    const SelectionPtr intercessors = child(*squad, u"Intercessor"_qs);
    EXPECT_EQ(summary(*intercessors), (QStringList{u"Bolt Rifle x4"_qs, u"Bolt pistol x4"_qs, u"Close combat weapon x4"_qs}));
    EXPECT_EQ(summary(*child(*squad, u"Intercessor Sergeant"_qs)),
              (QStringList{u"Bolt Rifle x1"_qs, u"Bolt pistol x1"_qs, u"Close combat weapon x1"_qs}));
    expectWithinLimits(*squad, *squad);
    EXPECT_EQ(recalculatedPoints(*squad), 80);

    // Growing to ten models moves each model's weapons along and doubles the points.
    intercessors->number = 9;
    updateChildSelections(*intercessors, *host.getSharedEntryForSelection(*intercessors), 5);
    EXPECT_EQ(summary(*intercessors), (QStringList{u"Bolt Rifle x9"_qs, u"Bolt pistol x9"_qs, u"Close combat weapon x9"_qs}));
    EXPECT_EQ(recalculatedPoints(*squad), 160);
    expectWithinLimits(*squad, *squad);
}

TEST_F(SpaceMarinesForce, WargearChoicesStayWithinTheirGroups)
{
    const SelectionPtr squad = add(u"Devastator Squad"_qs);
    EXPECT_EQ(summary(*squad), (QStringList{u"Devastator Marine w/ Heavy Weapon x4"_qs, u"Devastator Sergeant x1"_qs}));
    const SelectionPtr heavy = child(*squad, u"Devastator Marine w/ Heavy Weapon"_qs);
    expectWithinLimits(*squad, *squad);
    EXPECT_EQ(recalculatedPoints(*squad), 120);

    // Two of the four heavy weapons become lascannons.
    const Shared<SelectionEntry> heavyEntry = host.getSharedEntryForSelection(*heavy);
    std::optional<EntryCandidate> lascannon;
    // Scans every child candidate of the heavy weapon model and keeps the last one named
    // Lascannon.
    for (const auto &candidate : EntryCandidateFinder::childCandidates(*heavyEntry)) {
        if (candidate.entry->name == u"Lascannon")
            lascannon = candidate;
    }
    ASSERT_TRUE(lascannon);
    SelectionPtr chosen;
    // Finds the current pick that sits in the lascannon's group, matched on the last segment of
    // the candidate's group path.
    for (const auto &c : roster::children(*heavy)) {
        if (c->entryGroupId && pathHasSegment(*c->entryGroupId, pathLastSegment(lascannon->group)))
            chosen = c;
    }
    ASSERT_TRUE(chosen);
    // Lowering that pick from its count to 2 leaves room for 2 lascannons, so the group's count
    // can stay within the limits checked after the add.
    chosen->number = 2;
    AddSelectionOptions add;
    add.numberToAdd = 2;
    add.entryLinkId = lascannon->link;
    add.selectionEntryGroupId = pathLastSegment(lascannon->group).toString();
    add.topLevelSection = squad.get();
    // The link id, the group id and the squad as top-level selection are passed, so the lascannon
    // is recorded as a pick from that group.
    addSelectionToSelection(*heavy, lascannon->entry, add);
    EXPECT_TRUE(child(*heavy, u"Lascannon"_qs));
    expectWithinLimits(*squad, *squad);
}

TEST_F(SpaceMarinesForce, VehicleGetsItsFixedAndFreeWargear)
{
    const SelectionPtr predator = add(u"Predator Destructor"_qs);
    const QStringList wargear = summary(*predator);
    EXPECT_TRUE(wargear.contains(u"Predator Autocannon x1"_qs));
    EXPECT_TRUE(wargear.contains(u"Armoured Tracks x1"_qs));
    EXPECT_TRUE(wargear.contains(u"2 Heavy Bolters x1"_qs));
    // The "2 Heavy Bolters" pick itself holds a single Heavy Bolter child with number 2.
    EXPECT_EQ(summary(*child(*predator, u"2 Heavy Bolters"_qs)), QStringList{u"Heavy Bolter x2"_qs});
    expectWithinLimits(*predator, *predator);
    EXPECT_EQ(recalculatedPoints(*predator), 140);
}

} // namespace
} // namespace kestrine
