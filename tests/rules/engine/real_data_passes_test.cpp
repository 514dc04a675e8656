#include "test_host.h"

#include "rules/headless_rules_host.h"
#include "shared_data_host.h"
#include "support/task_runner.h"

#include "gamedata/roster_xml.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

Selection *findById(const SelectionList &selections, const QString &id)
{
    for (const auto &selection : selections) {
        if (selection->id == id)
            return selection.get();
        if (Selection *found = findById(roster::children(*selection), id))
            return found;
    }
    return nullptr;
}

QString characteristic(const Selection &selection, const char16_t *profileType, const char16_t *name)
{
    for (const auto &profile : selection.profiles ? *selection.profiles : ProfileList()) {
        if (profile->typeName != QStringView(profileType))
            continue;
        for (const auto &c : profile->characteristics) {
            if (c.name == QStringView(name))
                return c.value;
        }
    }
    return {};
}

QString points(const Selection &selection)
{
    for (const auto &cost : selection.costs ? *selection.costs : SharedList<Cost>()) {
        if (cost->typeId == u"51b2-306e-1021-d207")
            return cost->value;
    }
    return {};
}

TEST(RealDataPassesTest, SpaceMarinesRosterPointsAndModifiedValues)
{
    HeadlessRulesHost host{test::sharedDataServices()};
    const QString system = u"wh40k-10e"_qs;
    test::runTask(host.loadGameSystem(system));
    test::runTask(host.loadCatalogues(system));
    ASSERT_TRUE(host.catalogueNames.contains(u"Imperium - Space Marines"_qs));
    test::runTask(host.loadCatalogue(system, u"Imperium - Space Marines"_qs));
    host.rules().populateSharedSelectionEntries(true);

    auto list = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(
        QString::fromUtf8(test::readFile(test::rulesFixture("space_marines_passes.ros")))));
    host.armyList().setValue(list);
    ArmyListUpdateOptions recalculate;
    recalculate.recalculate = true;
    host.updateArmyList(list, recalculate);

    const SelectionList &units = list->forces().front()->selections;
    // Captain 80, ten Intercessors 160 (set when the squad has six or more models), five 80.
    EXPECT_EQ(points(*findById(units, u"squad-10"_qs)), u"160");
    EXPECT_EQ(points(*findById(units, u"squad-5"_qs)), u"80");
    EXPECT_EQ(points(*findById(units, u"captain"_qs)), u"80");
    EXPECT_EQ(list->points, 320);
    // The relic shield's profile-local modifier raises the Captain's wounds from 5 to 6.
    EXPECT_EQ(characteristic(*findById(units, u"captain"_qs), u"Unit", u"W"), u"6");
    // The Intercessors' present but empty profile list is refilled from the catalogue.
    EXPECT_EQ(characteristic(*findById(units, u"squad-10-men"_qs), u"Unit", u"T"), u"4");

    // Ordinary edits and recalculations keep the values; dropping the shield restores 5 wounds.
    host.updateArmyList(list);
    host.updateArmyList(list, recalculate);
    EXPECT_EQ(list->points, 320);
    EXPECT_EQ(characteristic(*findById(units, u"captain"_qs), u"Unit", u"W"), u"6");
    Selection &wargear = *findById(units, u"captain-wargear"_qs);
    wargear.selections->clear();
    host.updateArmyList(list, recalculate);
    EXPECT_EQ(characteristic(*findById(units, u"captain"_qs), u"Unit", u"W"), u"5");

    // Shrinking the big squad below six models brings its points back to 80.
    Selection &men = *findById(units, u"squad-10-men"_qs);
    men.number = 4;
    host.updateArmyList(list);
    EXPECT_EQ(list->points, 240);
}

} // namespace
} // namespace kestrine
