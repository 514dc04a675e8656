#include "selections_fixture.h"

#include "rules/picks/mandatory_warlord.h"
#include "rules/picks/selection_edits.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using test::childNamed;
using test::childSummary;

QStringList unitNames(const Force &force)
{
    QStringList names;
    for (const auto &unit : force.selections)
        names << unit->name;
    return names;
}

Shared<ForceEntry> forceEntry(test::SelectionsFixture &fixture, const QString &name)
{
    for (const auto &entry : fixture.host.gameSystem().value()->forceEntries) {
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}

TEST(ForceBuilding, NewForcesGetTheConfigurationEntriesOfTheirKind)
{
    struct Case
    {
        const char *forceEntry;
        QStringList units;
    };
    const Case cases[] = {
        {"Army Roster", {u"Show/Hide Options"_qs, u"Detachment Choice"_qs, u"Battle Size"_qs}},
        {"Crusade Force", {u"Show/Hide Options"_qs, u"Order of Battle"_qs, u"Detachment Choice"_qs}},
        {"Patrol", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.forceEntry);
        test::SelectionsFixture fixture;
        auto list = std::make_shared<ArmyList>(ArmyList::Fields{});
        test::runTask(addForceFromEntry(list, forceEntry(fixture, QString::fromUtf8(c.forceEntry)),
                                        fixture.host.gameSystem().value(), u"Selections Faction"_qs));
        ASSERT_EQ(list->forces().size(), 1u);
        EXPECT_EQ(unitNames(*list->forces().front()), c.units);
    }
}

TEST(ForceBuilding, OtherGameSystemsGetTheRequiredLinkedEntriesOnly)
{
    test::SelectionsFixture fixture("selections_other.gst");
    auto list = std::make_shared<ArmyList>(ArmyList::Fields{});
    test::runTask(addForceFromEntry(list, forceEntry(fixture, u"Patrol"_qs), fixture.host.gameSystem().value(),
                                    u"Selections Faction"_qs));
    // "Required HQ" has a "min 2" force constraint.
    EXPECT_EQ(unitNames(*list->forces().front()), (QStringList{u"Required HQ"_qs, u"Required HQ"_qs}));
}

TEST(ForceBuilding, NewUnitCarriesTheDefaultBuildOf40kData)
{
    test::SelectionsFixture fixture;
    bool called = false;
    test::runTask(addSelectionFromEntry(fixture.force, fixture.shared(u"squad"_qs), [&called] { called = true; }));
    EXPECT_TRUE(called);
    const SelectionPtr squad = fixture.force->selections.back();
    EXPECT_EQ(fixture.host.selectedSelection().value(), squad);
    EXPECT_EQ(squad->entryId, u"::squad");
    EXPECT_FALSE(squad->entryGroupId.has_value());
    // Children are walked last to first; the free, unconstrained Grenades come in, the costed
    // Banner, the enhancement-named Medal and the optional Warlord do not.
    EXPECT_EQ(childSummary(*squad), (QStringList{u"Grenades x1"_qs, u"Trooper x4"_qs, u"Sergeant x1"_qs}));
    const SelectionPtr sergeant = childNamed(*squad, u"Sergeant"_qs);
    EXPECT_EQ(childSummary(*sergeant), QStringList{u"Rifle x1"_qs});
    // The sergeant was picked outside any group (an empty group path), so the path has an
    // empty first segment.
    EXPECT_EQ(childNamed(*sergeant, u"Rifle"_qs)->entryGroupId, u"::sgt-weapon");
    EXPECT_EQ(childNamed(*sergeant, u"Rifle"_qs)->entryId, u"::squad::sergeant::sgt-rifle");
    const SelectionPtr troopers = childNamed(*squad, u"Trooper"_qs);
    // Up to the group minimum (1 per model), of two free weapons with equal maximums the later is
    // taken; the group's default only counts when nothing was picked.
    EXPECT_EQ(childSummary(*troopers), (QStringList{u"Flamer x4"_qs, u"Pistol x4"_qs}));
    // Two identical costs are kept once; the primary category is copied from its link.
    ASSERT_TRUE(squad->costs);
    EXPECT_EQ(squad->costs->size(), 1u);
    ASSERT_TRUE(squad->categories && squad->categories->size() == 1);
    EXPECT_TRUE(squad->categories->front().primary);
}

TEST(ForceBuilding, OtherGameSystemsFillRequiredPicksAndDefaultsOnly)
{
    test::SelectionsFixture fixture("selections_other.gst");
    const SelectionPtr squad = fixture.addUnit(u"squad"_qs);
    EXPECT_EQ(childSummary(*squad), (QStringList{u"Trooper x4"_qs, u"Sergeant x1"_qs}));
    EXPECT_EQ(childSummary(*childNamed(*squad, u"Trooper"_qs)), (QStringList{u"Rifle x4"_qs, u"Pistol x4"_qs}));
}

TEST(ForceBuilding, ChildEntriesOfANewUnitByTheirLimits)
{
    // Walked last to first: a minimum of 2 always counts, a minimum of 0 adds nothing, an optional
    // model and a costed child stay out, and a small maximum (up to 3) is taken in full.
    test::SelectionsFixture fixture;
    EXPECT_EQ(childSummary(*fixture.addUnit(u"kit-unit"_qs)),
              (QStringList{u"Two Min x2"_qs, u"Spikes x1"_qs, u"Flares x2"_qs}));
    test::SelectionsFixture other("selections_other.gst");
    EXPECT_EQ(childSummary(*other.addUnit(u"kit-unit"_qs)), QStringList{u"Two Min x2"_qs});
}

TEST(ForceBuilding, EntriesThatRequireEachOtherTerminate)
{
    test::SelectionsFixture fixture;
    const SelectionPtr unit = fixture.addUnit(u"loop-a"_qs);
    // Loop A requires Loop B, which links back to Loop A: the second Loop A is not filled in.
    EXPECT_EQ(childSummary(*unit), QStringList{u"Loop B x1"_qs});
    EXPECT_TRUE(childSummary(*childNamed(*unit, u"Loop B"_qs)).isEmpty());

    const SelectionPtr looping = fixture.addUnit(u"group-loop-unit"_qs);
    EXPECT_EQ(childSummary(*looping), QStringList{u"Loop option x1"_qs});
}

TEST(ForceBuilding, CompulsoryWarlordTakesOptionalWarlordsFromTheForce)
{
    test::SelectionsFixture fixture;
    const SelectionPtr squad = fixture.addUnit(u"squad"_qs);
    AddSelectionOptions allow;
    allow.warlordAllowed = true;
    addSelectionToSelection(*squad, fixture.shared(u"warlord"_qs), allow);
    ASSERT_TRUE(childNamed(*squad, u"Warlord"_qs));

    const SelectionPtr leader = fixture.addUnit(u"leader"_qs);
    EXPECT_EQ(childSummary(*leader), QStringList{u"Warlord x1"_qs});
    EXPECT_TRUE(MandatoryWarlord::mustHold(*leader));
    EXPECT_FALSE(childNamed(*squad, u"Warlord"_qs));
    // A second compulsory Warlord is not taken away by a later claim.
    fixture.addUnit(u"leader"_qs);
    EXPECT_TRUE(childNamed(*leader, u"Warlord"_qs));
}

TEST(ForceBuilding, DefaultBuildRepairRunsOnlyWithoutASavedDefault)
{
    test::SelectionsFixture fixture;
    QStringList repaired;
    setDefaultBuildRepair([&repaired](Selection &unit, Force &) { repaired << unit.name; });
    fixture.addUnit(u"squad"_qs);
    // A saved default is what the unit carries: no default picks and no repair.
    fixture.host.savedDefaultApplies = true;
    const SelectionPtr saved = fixture.addUnit(u"squad"_qs);
    setDefaultBuildRepair({});
    EXPECT_EQ(repaired, QStringList{u"Battle Squad"_qs});
    EXPECT_TRUE(childSummary(*saved).isEmpty());
    EXPECT_EQ(fixture.force->selections.size(), 2u);
}

} // namespace
} // namespace kestrine
