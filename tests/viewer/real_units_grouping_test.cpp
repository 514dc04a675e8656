/*
 * Runs grouping and model counting over units built from the real Space Marines data. The data is
 * loaded once per suite into a shared HeadlessRulesHost. Each test gets a fresh army list with one
 * "Army Roster" force of kFaction. add() creates units through the same addSelectionFromEntry and
 * recalculation path the editor uses, so the grouping sees real profiles, model children and
 * weapon trees rather than hand-built ones.
 */
#include "grouping_fixture.h"

#include "viewer/roster_grouping.h"

#include "games/in_game_usage_store.h"
#include "rules/engine/roster_utils.h"

#include "rules/picks/force_building.h"
#include "rules/headless_rules_host.h"
#include "shared_data_host.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Passed to addForceFromEntry as the force's catalogue.
const QString kFaction = QStringLiteral("Imperium - Adeptus Astartes - Space Marines");

// Units of the real Space Marines data, built as the editor builds them.
class SpaceMarinesUnits : public ::testing::Test
{
protected:
    // Loading the data once per suite keeps the slow parse out of each test; host is a static
    // shared by every test and deleted in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        host = new HeadlessRulesHost(test::sharedDataServices());
        test::loadSpaceMarines(*host);
    }
    static void TearDownTestSuite()
    {
        delete host;
        host = nullptr;
    }

    void SetUp() override
    {
        ArmyList::Fields fields;
        // The new list must be set on the host before forces are added, so the additions and
        // recalculation act on it.
        fields.gameSystemId = host->gameSystem().value()->id;
        list = std::make_shared<ArmyList>(fields);
        host->armyList().setValue(list);
        for (const auto &entry : host->gameSystem().value()->forceEntries) {
            if (entry->name == u"Army Roster")
                test::runTask(addForceFromEntry(list, entry, host->gameSystem().value(), kFaction));
        }
        // Exactly one "Army Roster" entry has to match; otherwise force would be wrong or missing.
        ASSERT_EQ(list->forces().size(), 1u);
        force = list->forces().front();
    }

    SelectionPtr add(const QString &name)
    {
        // Takes the first link entry whose name matches exactly.
        for (const auto &entry : host->selectionEntriesFromLinks) {
            if (entry->name == name) {
                test::runTask(addSelectionFromEntry(force, entry));
                ArmyListUpdateOptions recalculate;
                recalculate.recalculate = true;
                // Recalculation runs after each addition so costs and derived values are current
                // before grouping.
                host->updateArmyList(list, recalculate);
                // Returns the force's last selection, which the test treats as the unit just
                // added.
                return force->selections.back();
            }
        }
        // On no match the test is marked failed but keeps going with an empty placeholder
        // selection.
        ADD_FAILURE() << "no entry " << name.toStdString();
        return std::make_shared<Selection>(QString(), QString(), QString(), 0);
    }

    // Returns a raw pointer into the list, valid only while that list's shared pointers live, or
    // nullptr if no profile has the name.
    static const Profile *named(const ProfileList &profiles, const QString &name)
    {
        const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const ProfilePtr &p) { return p->name == name; });
        return found == profiles.end() ? nullptr : found->get();
    }

    static inline HeadlessRulesHost *host = nullptr;
    ArmyListPtr list;
    ForcePtr force;
};

TEST_F(SpaceMarinesUnits, IntercessorSquadWithAnAttachedCaptain)
{
    const SelectionPtr squad = add(u"Intercessor Squad"_qs);
    const SelectionPtr captain = add(u"Captain"_qs);
    // Attaching is only setting the captain's attached id to the squad's id; nothing else links
    // them.
    captain->attached = squad->id;
    RosterGrouping grouping;

    const GroupedProfiles &own = grouping.groupedProfilesFor(squad);
    ASSERT_FALSE(own.unit.empty());
    const qint64 models = RosterUtils::getTotalModelCount(*squad);
    EXPECT_EQ(models, 5);
    qint64 statlineModels = 0;
    // uniqueByKey counts each statline once, so the per-key counts must add up to exactly the 5
    // models.
    for (const ProfilePtr &statline : test::uniqueByKey(own.unit))
        statlineModels += own.count(profileKey(*statline));
    EXPECT_EQ(statlineModels, models) << "every model stands behind one statline";
    // Ranged weapons before melee ones, and no attachment marker among the abilities.
    bool meleeSeen = false;
    for (const ProfilePtr &weapon : own.weapons) {
        const bool melee = std::any_of(weapon->characteristics.begin(), weapon->characteristics.end(),
                                       [](const Characteristic &c) { return c.name == u"Range" && c.value == u"Melee"; });
        // Fails as soon as a ranged weapon appears after any melee one.
        EXPECT_FALSE(meleeSeen && !melee) << weapon->name.toStdString();
        meleeSeen = meleeSeen || melee;
    }
    // The Leader rule does not show up as an "other" profile.
    EXPECT_EQ(named(own.other, u"Leader"_qs), nullptr);

    const auto groups = grouping.attachmentGroups(*force);
    ASSERT_EQ(groups.size(), 1u);
    // The bodyguard squad comes first in the group, then the attached captain.
    EXPECT_EQ(groups[0].members, (SelectionList{squad, captain}));
    const SelectionPtr combined = grouping.buildCombinedSelection(groups[0].members);
    EXPECT_EQ(combined->name, u"Intercessor Squad + Captain");
    const GroupedProfiles &merged = grouping.groupedProfilesFor(combined);
    EXPECT_NE(named(merged.unit, u"Captain"_qs), nullptr);
    // The captain's abilities carry its name; its once-per-battle ability is among them.
    const Profile *finest = named(merged.other, u"Finest Hour (Captain)"_qs);
    ASSERT_NE(finest, nullptr);
    EXPECT_TRUE(InGameUsageStore::hasOncePerBattleDescription(*finest));
    // The ability is counted once even in the merged grouping.
    EXPECT_EQ(merged.count(profileKey(*finest)), 1);
    // An invulnerable save comes first among the other profiles when there is one.
    for (std::size_t i = 1; i < merged.other.size(); ++i)
        EXPECT_FALSE(merged.other[i]->name.startsWith(u"Invulnerable Save") && !merged.other[0]->name.startsWith(u"Invulnerable Save"));
}

TEST_F(SpaceMarinesUnits, TerminatorSquadCountsItsModelsAndWeapons)
{
    const SelectionPtr squad = add(u"Terminator Squad"_qs);
    RosterGrouping grouping;
    const GroupedProfiles &grouped = grouping.groupedProfilesFor(squad);
    const qint64 models = RosterUtils::getTotalModelCount(*squad);
    EXPECT_EQ(models, 5);
    qint64 statlineModels = 0;
    for (const ProfilePtr &statline : test::uniqueByKey(grouped.unit))
        statlineModels += grouped.count(profileKey(*statline));
    EXPECT_EQ(statlineModels, models);
    qint64 weaponCarriers = 0;
    for (const ProfilePtr &weapon : test::uniqueByKey(grouped.weapons))
        weaponCarriers = std::max(weaponCarriers, grouped.count(profileKey(*weapon)));
    EXPECT_GE(weaponCarriers, 4) << "the troopers' shared weapon counts every carrier";
    // Ranges compare as text: every ranged weapon sorts before the first melee one.
    const auto firstMelee = std::find_if(grouped.weapons.begin(), grouped.weapons.end(), [](const ProfilePtr &w) {
        return std::any_of(w->characteristics.begin(), w->characteristics.end(),
                           [](const Characteristic &c) { return c.name == u"Range" && c.value == u"Melee"; });
    });
    // Only checks that a melee weapon exists; the ranged-before-melee order is checked in the
    // Intercessor test.
    EXPECT_NE(firstMelee, grouped.weapons.end());
}

} // namespace
} // namespace kestrine
