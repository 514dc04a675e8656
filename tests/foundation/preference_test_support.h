/*
 * Builds preference stores for tests and counts how each store calls back into the fixture.
 * makeStore wires an import coroutine that returns importEntries and bumps importRuns, and a path
 * coroutine that answers filePath(). loadedStore also runs load() to completion, so importEntries
 * must be filled before it is called. fileJson parses whatever the store last wrote to that path.
 */
#pragma once

#include "foundation/json.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"

#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace kestrine::test {

// A clean registry, a manual clock, a temporary data directory and a log capture; stores made
// here write <data dir>/preferences/preferences.json and import what importEntries holds.
class PreferenceFixture : public ::testing::Test
{
protected:
    [[nodiscard]] QString filePath() const
    {
        return dataDir.filePath(QStringLiteral("preferences/preferences.json"));
    }

    std::shared_ptr<PreferenceStore> makeStore()
    {
        auto store = std::make_shared<PreferenceStore>(
            [this]() -> QCoro::Task<PrefEntryMap> {
                ++importRuns;
                co_return importEntries;
            },
            [path = filePath()]() -> QCoro::Task<QString> { co_return path; });
        QObject::connect(store.get(), &PreferenceStore::flushProgress, store.get(),
                         [this] { ++flushSignals; });
        return store;
    }

    std::shared_ptr<PreferenceStore> loadedStore()
    {
        auto store = makeStore();
        runTask(store->load());
        return store;
    }

    [[nodiscard]] Json fileJson() const { return parseJson(readFileBytes(filePath())); }

    ScopedServices services;
    ManualClock manualClock{Micros(1'700'000'000'000'000)};
    // Declared after manualClock, so the override installs a fully built clock; members are
    // destroyed in reverse order, so the override is removed before the clock goes away.
    ScopedClockOverride clockOverride{manualClock};
    TempDataDir dataDir;
    LogCapture logs;
    PrefEntryMap importEntries;
    int importRuns = 0;
    int flushSignals = 0;
};

} // namespace kestrine::test
