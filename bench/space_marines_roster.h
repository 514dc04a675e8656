#pragma once

#include "bench_support.h"
#include "rules/headless_rules_host.h"
#include "rules/rules_engine.h"
#include "rules/shared_data_host.h"

#include "gamedata/roster_xml.h"

#include <QFile>

#include <memory>

namespace kestrine::bench {

// The hand-written 2,000-point Space Marines roster over the 10th-edition data, loaded into a
// headless host and recalculated once.
struct SpaceMarinesRoster
{
    HeadlessRulesHost host{test::sharedDataServices()};
    std::shared_ptr<ArmyList> list;

    SpaceMarinesRoster()
    {
        test::loadSpaceMarines(host, [](auto task) { bench::waitFor(std::move(task)); });
        QFile file(QStringLiteral(KESTRINE_TEST_DATA_DIR "/rules/space_marines_2000.ros"));
        file.open(QIODevice::ReadOnly);
        list = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(QString::fromUtf8(file.readAll())));
        host.armyList().setValue(list);
        host.rules().runUpdatePasses(list, true);
    }
};

} // namespace kestrine::bench
