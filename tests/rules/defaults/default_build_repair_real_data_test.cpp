#include "rules/defaults/default_build_repair.h"
#include "rules/picks/force_building.h"
#include "rules/headless_rules_host.h"
#include "rules/validation/roster_constraints_service.h"

#include "shared_data_host.h"
#include "test_host.h"

#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Installs the repair for one test and removes it again.
struct InstalledRepair
{
    InstalledRepair() { DefaultBuildRepair::install(); }
    ~InstalledRepair() { setDefaultBuildRepair({}); }
};

qsizetype capViolations(const Selection &unit, const Force &force, const ArmyList &list)
{
    RosterConstraintsService service;
    const auto violations = service.validateUnit(unit, force, list);
    return std::count_if(violations.begin(), violations.end(), DefaultBuildRepair::isCapViolation);
}

// Every real Space Marines unit added with and without the repair: the repaired build never breaks
// more of the data's caps than the plain default build.
TEST(DefaultBuildRepairRealData, RepairedUnitsBreakNoMoreCapsThanTheirDefaultBuild)
{
    HeadlessRulesHost host(test::sharedDataServices());
    test::loadSpaceMarines(host);
    auto force = std::make_shared<Force>();
    force->id = u"force"_s;
    auto list = std::make_shared<ArmyList>(ArmyList::Fields{.id = u"list"_s,
                                                            .gameSystemId = host.gameSystem().value()->id,
                                                            .gameSystemName = host.gameSystem().value()->name,
                                                            .forces = {force}});
    host.armyList().setValue(list);

    int compared = 0;
    bool tacticalSeen = false;
    for (const auto &entry : *host.sharedSelectionEntries) {
        if (entry->type != u"unit")
            continue;
        setDefaultBuildRepair({});
        test::runTask(addSelectionFromEntry(force, entry));
        const qsizetype plain = capViolations(*force->selections.back(), *force, *list);
        qsizetype repaired = 0;
        {
            InstalledRepair installed;
            test::runTask(addSelectionFromEntry(force, entry));
            repaired = capViolations(*force->selections.back(), *force, *list);
        }
        EXPECT_LE(repaired, plain) << entry->name.toStdString();
        if (entry->name == u"Tactical Squad") {
            // Its default build breaks two caps; the repair clears both.
            EXPECT_EQ(plain, 2);
            EXPECT_EQ(repaired, 0);
            tacticalSeen = true;
        }
        force->selections.clear();
        ++compared;
    }
    EXPECT_GT(compared, 25);
    EXPECT_TRUE(tacticalSeen);
}

} // namespace
} // namespace kestrine
