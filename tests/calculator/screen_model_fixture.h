/*
 * Builds a gtest fixture and a profile helper that put a calculator screen model over in-memory
 * preference and secure stores, with time driven by a manual clock. SetUp registers the preference
 * store, initializes a secure storage service on the memory store and registers it, then builds a
 * rifle, a close combat weapon and a squad selection. environment() gives the model lambdas that
 * read the fixture's eleventh and points fields when called, so a test can change them after the
 * model exists. started() builds a model, requires its start task to succeed and drains pending
 * events before returning it.
 */
#pragma once

#include "calculator/mathhammer_launcher.h"
#include "calculator/mathhammer_screen_model.h"

#include "foundation/preference_store.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "rules/engine/profile_key.h"
#include "support/manual_clock.h"
#include "support/memory_secure_store.h"
#include "support/task_runner.h"


#include <gtest/gtest.h>

namespace kestrine::test {

// Returns a profile whose seven characteristics always come in the order Range, A, skill, S, AP,
// D, Keywords, so tests can index them (2 is the skill, 5 is D); a range of exactly "Melee" picks
// the melee type and WS, and any other range picks the ranged type and BS.
inline ProfilePtr weaponProfile(const QString &name, const QString &range, const QString &attacks, const QString &skill,
                                const QString &strength, const QString &ap, const QString &damage,
                                const QString &keywords = QString())
{
    auto profile = std::make_shared<Profile>();
    profile->name = name;
    profile->typeName = range == u"Melee" ? QStringLiteral("Melee Weapons") : QStringLiteral("Ranged Weapons");
    const bool melee = range == u"Melee";
    profile->characteristics = {Characteristic(QStringLiteral("Range"), QString(), range),
                                Characteristic(QStringLiteral("A"), QString(), attacks),
                                Characteristic(melee ? QStringLiteral("WS") : QStringLiteral("BS"), QString(), skill),
                                Characteristic(QStringLiteral("S"), QString(), strength),
                                Characteristic(QStringLiteral("AP"), QString(), ap),
                                Characteristic(QStringLiteral("D"), QString(), damage),
                                Characteristic(QStringLiteral("Keywords"), QString(), keywords)};
    return profile;
}

// A screen model over memory stores and a manual clock; the unit is a five-model squad with a
// rifle and a close combat weapon.
class ScreenModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Services::add<PreferenceStore>(preferences);
        storage = std::make_shared<SecureStorageService>();
        // The storage is initialized and finished before it is registered, so the model never sees
        // a half-ready service.
        runTask(storage->init(secureStore));
        Services::add<SecureStorageService>(storage);
        rifle = weaponProfile(QStringLiteral("Bolt rifle"), QStringLiteral("24\""), QStringLiteral("2"), QStringLiteral("3+"),
                              QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("Assault, Heavy"));
        blade = weaponProfile(QStringLiteral("Close combat weapon"), QStringLiteral("Melee"), QStringLiteral("3"),
                              QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1"));
        squad = std::make_shared<Selection>(QStringLiteral("sq-1"), QStringLiteral("Tactical Squad"), QStringLiteral("e-1"), 1);
    }

    MathhammerScreenModel::Environment environment()
    {
        MathhammerScreenModel::Environment env;
        // Both lambdas capture this and read the fields at call time; setting points to 0 later in
        // a test changes what a running model sees.
        env.is11eRules = [this] { return eleventh; };
        env.selectionCost = [this](const Selection &) { return points; };
        return env;
    }

    QVariant arguments() const
    {
        MathhammerLaunchArgs args;
        args.selection = squad;
        args.weaponProfiles = {rifle, blade};
        // Counts are keyed by profileKey, so each weapon fires five times, once per model of the
        // squad.
        args.profileCounts.insert(profileKey(*rifle), 5);
        args.profileCounts.insert(profileKey(*blade), 5);
        return args.toVariant();
    }

    std::unique_ptr<MathhammerScreenModel> started(QVariant args)
    {
        auto model = std::make_unique<MathhammerScreenModel>(environment());
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(runTask(model->start(std::move(args))));
        // Lets deferred work queued by start, such as the saved-record write, run before the test
        // looks at the model.
        processEvents();
        return model;
    }

    std::optional<Json> storedRecord()
    {
        return runTask(storage->loadMathhammerData());
    }

    // Declared first so it is built before and destroyed after every other member, including any
    // model state registered through Services.
    ScopedServices services;
    ManualClock clock;
    // Relies on clock being declared just above, since members are initialized in declaration
    // order.
    ScopedClockOverride clockOverride{clock};
    std::shared_ptr<PreferenceStore> preferences = PreferenceStore::memory();
    std::shared_ptr<MemorySecureStore> secureStore = std::make_shared<MemorySecureStore>();
    std::shared_ptr<SecureStorageService> storage;
    ProfilePtr rifle;
    ProfilePtr blade;
    SelectionPtr squad;
    bool eleventh = false;
    // The attacker cost the environment reports; the points trade test divides by this 90.
    int points = 90;
};

} // namespace kestrine::test
