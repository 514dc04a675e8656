/*
 * Tests MathhammerTargetStore, which keeps custom targets, their order and the hidden default
 * targets in the PreferenceStore. Each test registers an in-memory store through Services and
 * writes raw entries with put. It then calls loadCustomTargets, which returns whether stored
 * entries were upgraded, together with the targets in stored order. saveCustomTargets writes the
 * whole list back in place of earlier entries, and owns tells which preference keys belong to the
 * store.
 */
#include "calculator/mathhammer_target_store.h"
#include "dice/mathhammer_target.h"

#include "foundation/preference_store.h"
#include "foundation/prefs.h"
#include "foundation/services.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

class MathhammerTargetStoreTest : public ::testing::Test
{
protected:
    // MathhammerTargetStore reaches the preference store through Services, as the replacement in
    // the first test shows, so the store is registered before any call.
    void SetUp() override { Services::add<PreferenceStore>(store); }

    // Writes one raw entry under the target preference and waits for the task to finish.
    void put(const QString &id, Json value) { test::runTask(store->setEntry(Prefs::mathhammerTarget, id, std::move(value))); }

    ScopedServices services;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::memory();
};

TEST_F(MathhammerTargetStoreTest, LoadsInStoredOrderAndUpgradesOldEntries)
{
    auto [migrated, empty] = MathhammerTargetStore::loadCustomTargets();
    EXPECT_FALSE(migrated);
    EXPECT_TRUE(empty.empty());

    put(u"c"_s, Json{{"id", "c"}, {"name", "Third"}, {"position", 2}, {"keywords", Json::array()}});
    put(u"a"_s, Json{{"id", "a"}, {"name", "First"}, {"position", 0}, {"keywords", Json::array()}});
    put(u"b"_s, Json{{"id", "b"}, {"name", "Second"}, {"position", 1}, {"keywords", Json::array()}});
    put(u"junk"_s, Json("not a map"));
    // Entries come back sorted by their position field, which is removed on load; this alone is no
    // upgrade, so the flag stays false.
    auto [clean, ordered] = MathhammerTargetStore::loadCustomTargets();
    EXPECT_FALSE(clean);
    ASSERT_EQ(ordered.size(), 3u) << "a value that is no map is ignored";
    EXPECT_EQ(ordered[0]["name"], "First");
    EXPECT_EQ(ordered[2]["name"], "Third");
    EXPECT_FALSE(ordered[1].contains("position"));

    struct Case
    {
        const char *name;
        Json stored;
        int invul, invulRanged, invulMelee;
    };
    // A stored invul with a condition is split by it. ranged moves the value into invulRanged and
    // melee into invulMelee, each leaving invul 0. Any other condition keeps the value in invul,
    // and the condition key is dropped either way.
    for (const Case &c : {Case{"ranged", Json{{"name", "R"}, {"invul", 4}, {"invulCondition", "ranged"}}, 0, 4, 0},
                          Case{"melee", Json{{"name", "M"}, {"invul", 5}, {"invulCondition", "melee"}}, 0, 0, 5},
                          Case{"other", Json{{"name", "O"}, {"invul", 3}, {"invulCondition", "psychic"}}, 3, 0, 0}}) {
        SCOPED_TRACE(c.name);
        // A fresh memory store per case leaves exactly one stored entry, with no id and no
        // keywords.
        Services::replace<PreferenceStore>(PreferenceStore::memory());
        test::runTask(PreferenceStore::to().setEntry(Prefs::mathhammerTarget, u"x"_s, c.stored));
        auto [wasMigrated, targets] = MathhammerTargetStore::loadCustomTargets();
        EXPECT_TRUE(wasMigrated);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_FALSE(targets[0].contains("invulCondition"));
        EXPECT_EQ(targets[0]["invul"], c.invul);
        EXPECT_EQ(targets[0].value("invulRanged", 0), c.invulRanged);
        EXPECT_EQ(targets[0].value("invulMelee", 0), c.invulMelee);
        EXPECT_TRUE(targets[0]["id"].is_string()) << "a missing id is filled in";
        EXPECT_EQ(targets[0]["keywords"], Json::array());
    }
}

TEST_F(MathhammerTargetStoreTest, GroupsOfAnEditedStatlineAreDropped)
{
    // The stored target carries groups and a groupsFingerprint that match its flat statline until
    // wounds is changed below.
    const std::vector<TargetGroup> groups{TargetGroup{u"A"_s, 5, 4, 2, 3}, TargetGroup{u"B"_s, 1, 4, 5, 3}};
    Json target = MathhammerTarget::withGroups(Json{{"id", "g"}, {"name", "Grouped"}, {"keywords", Json::array()}}, groups);
    put(u"g"_s, target);
    EXPECT_FALSE(MathhammerTargetStore::loadCustomTargets().first) << "matching groups stay";
    target["wounds"] = 9; // edited on another device
    put(u"g"_s, target);
    // The mismatch drops both keys and counts as an upgrade.
    auto [migrated, targets] = MathhammerTargetStore::loadCustomTargets();
    EXPECT_TRUE(migrated);
    EXPECT_FALSE(targets[0].contains("groups"));
    EXPECT_FALSE(targets[0].contains("groupsFingerprint"));
}

TEST_F(MathhammerTargetStoreTest, SavingRoundTripsAndFillsIds)
{
    put(u"stale"_s, Json{{"id", "stale"}});
    std::vector<Json> targets{Json{{"id", "one"}, {"name", "One"}}, Json{{"name", "Two"}}};
    // Saving replaces all earlier entries and writes a missing id back into the caller's vector.
    test::runTask(MathhammerTargetStore::saveCustomTargets(targets));
    const QString id = QString::fromStdString(targets[1]["id"].get<std::string>());
    const QStringList parts = id.split(u'_');
    // The filled id has three underscore-separated parts: the middle one is the target's index 1
    // and the last is a number below 9999.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1], u"1");
    EXPECT_LT(parts[2].toInt(), 9999);
    const Json entries = store->entriesOf(Prefs::mathhammerTarget);
    EXPECT_EQ(entries.size(), 2u) << "the stale entry is gone";
    // Each entry records its place in the list, 0 for the first.
    EXPECT_EQ(entries["one"]["position"], 0);
    auto [migrated, loaded] = MathhammerTargetStore::loadCustomTargets();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1]["name"], "Two");
    EXPECT_EQ(loaded[1]["keywords"], Json::array());

    // No order is stored yet, so loadOrder gives no value until saveOrder runs.
    EXPECT_FALSE(MathhammerTargetStore::loadOrder());
    test::runTask(MathhammerTargetStore::saveOrder({u"Marine"_s, u"custom_x"_s}));
    EXPECT_EQ(MathhammerTargetStore::loadOrder(), (QStringList{u"Marine"_s, u"custom_x"_s}));
    test::runTask(MathhammerTargetStore::saveHiddenDefaults({u"Knight"_s}));
    EXPECT_EQ(MathhammerTargetStore::loadHiddenDefaults(), QStringList{u"Knight"_s});
}

TEST(MathhammerTargetStoreKeys, OwnsExactlyItsKeys)
{
    // Every key under "mathhammer.target/", even with nothing after the slash, belongs to the
    // store, as do the two exact keys for order and hidden defaults. The bare "mathhammer.target"
    // and other prefixes do not.
    for (const char *key : {"mathhammer.target/abc", "mathhammer.target/", "mathhammer.targetOrder", "mathhammer.hiddenDefaultTargets"})
        EXPECT_TRUE(MathhammerTargetStore::owns(QString::fromUtf8(key))) << key;
    for (const char *key : {"mathhammer.modifiers", "mathhammer.target", "unitDefault/x"})
        EXPECT_FALSE(MathhammerTargetStore::owns(QString::fromUtf8(key))) << key;
}

} // namespace
} // namespace kestrine
