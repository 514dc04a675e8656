#pragma once

#include "bench_support.h"
#include "rules/headless_rules_host.h"
#include "rules/engine/rules_engine.h"
#include "rules/shared_data_host.h"
#include "rules/strike_force_roster.h"

#include <memory>

namespace kestrine::bench {

// The 16-unit, 1,980-point Space Marines Strike Force over the 10th-edition data, `copies` times
// over in one force, built through the engine's add operations in a headless host and
// recalculated once.
struct SpaceMarinesRoster
{
    HeadlessRulesHost host{test::sharedDataServices()};
    std::shared_ptr<ArmyList> list;

    explicit SpaceMarinesRoster(int copies = 1)
    {
        const auto wait = [](auto task) { bench::waitFor(std::move(task)); };
        test::loadSpaceMarines(host, wait);
        list = test::buildStrikeForce(host, wait, copies);
        host.rules().runUpdatePasses(list, true, appEditPass());
    }

    // The passes the application runs after an ordinary edit: hidden picks reassessed, points
    // and validation.
    static UpdatePassOptions appEditPass()
    {
        UpdatePassOptions options;
        options.reassessHidden = true;
        return options;
    }
};

} // namespace kestrine::bench
