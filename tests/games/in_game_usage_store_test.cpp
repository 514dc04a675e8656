/*
 * Tests InGameUsageStore, which counts how often weapons and abilities were used, per list and per
 * side. It keeps those counts in the PlainStore service as text of comma-separated id:count items.
 * The plain tests cover parsing that text, building usage ids and spotting One Shot keywords and
 * once-per-battle descriptions. The StoredUsage fixture loads a PlainStore in a temporary data
 * directory and registers it, so saves and loads hit real keys such as used_weapons_player1_L and
 * used_weapons_opponent_L. A last test runs with no store registered and checks what gets logged.
 */
#include "games/in_game_usage_store.h"

#include "foundation/plain_store.h"
#include "foundation/services.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using Items = std::vector<std::pair<QString, qint64>>;

// Copies the counts in their iteration order, so each comparison also checks the ordering.
Items itemsOf(const UsageCounts &counts)
{
    return Items(counts.begin(), counts.end());
}

// Builds a profile with a single characteristic, passing an empty second value.
ProfilePtr profileWith(const QString &name, const QString &value)
{
    auto profile = std::make_shared<Profile>();
    profile->id = u"p"_qs;
    profile->characteristics.emplace_back(name, QString(), value);
    return profile;
}

TEST(InGameUsageStore, ParsesStoredTextSkippingWhatDoesNotFit)
{
    struct Case
    {
        const char *text;
        Items expected;
    };
    // Traced from the cases: a bare id counts 1. Items with count 0, an empty id or an empty count
    // are dropped, while "d:x" keeps d with count 1. The last colon splits id from count, so ids
    // may contain colons. A repeated id keeps its last count, and a negative count drops the item.
    const std::vector<Case> cases = {
        {"a:2,b,c:0,d:x,:3,e:", {{u"a"_qs, 2}, {u"b"_qs, 1}, {u"d"_qs, 1}}},
        {"a:b:3", {{u"a:b"_qs, 3}}},
        {"u::e::p:3,u::f::p:1", {{u"u::e::p"_qs, 3}, {u"u::f::p"_qs, 1}}},
        {"x,y", {{u"x"_qs, 1}, {u"y"_qs, 1}}},
        {"a:1,b:2,a:5", {{u"a"_qs, 5}, {u"b"_qs, 2}}},
        {"a:-2", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(itemsOf(InGameUsageStore::parseCounts(QString::fromUtf8(c.text))), c.expected) << c.text;
}

TEST(InGameUsageStore, UsageIdsAndProfileTests)
{
    Selection unit(u"U"_qs, u"Squad"_qs, u"unit-entry"_qs, 1);
    Selection child(u"C"_qs, u"Sergeant"_qs, u"E"_qs, 1);
    Selection bare(u"B"_qs, u"Grenade"_qs, QString(), 1);
    Profile weapon;
    weapon.id = u"P"_qs;
    // The ids join three values with "::": the unit's first constructor value, the selection's
    // third value (or its first when the third is empty, as for bare), and the profile id.
    EXPECT_EQ(InGameUsageStore::weaponId(child, weapon, unit), u"U::E::P");
    EXPECT_EQ(InGameUsageStore::abilityId(bare, weapon, unit), u"U::B::P");

    // One Shot must stand as a whole keyword, matched regardless of case and surrounding spaces.
    // "One Shotgun" is expected false, and so is "Pistol,One Shot" with no space after the comma.
    const std::vector<std::pair<const char *, bool>> keywords = {
        {"Blast, One Shot", true}, {" one SHOT ", true}, {"Pistol,One Shot", false},
        {"-", false},              {"", false},          {"One Shotgun", false},
    };
    for (const auto &[value, expected] : keywords)
        EXPECT_EQ(InGameUsageStore::hasOneShotKeyword(*profileWith(u"Keywords"_qs, QString::fromUtf8(value))), expected)
            << value;
    // Only the Keywords characteristic is read; the same text under Description does not count.
    EXPECT_FALSE(InGameUsageStore::hasOneShotKeyword(*profileWith(u"Description"_qs, u"One Shot"_qs)));

    // A description that also mentions once per battle round is expected false, even when it opens
    // with once per battle.
    const std::vector<std::pair<const char *, bool>> descriptions = {
        {"Once per battle, at the start of any phase", true},
        {"ONCE PER BATTLE", true},
        {"Once per battle round, when ...", false},
        {"Once per battle: ... and once per battle round ...", false},
        {"-", false},
    };
    for (const auto &[value, expected] : descriptions)
        EXPECT_EQ(InGameUsageStore::hasOncePerBattleDescription(*profileWith(u"Description"_qs, QString::fromUtf8(value))),
                  expected)
            << value;
}

class StoredUsage : public ::testing::Test
{
protected:
    // The store is loaded before it is registered, so every use through Services finds it ready.
    void SetUp() override
    {
        test::runTask(plain->load());
        Services::add<PlainStore>(plain);
    }

    // "<absent>" tells a missing key apart from a key holding an empty string.
    QString stored(const QString &key) const { return plain->stringValue(key, u"<absent>"_qs); }

    test::TempDataDir dir;
    ScopedServices services;
    std::shared_ptr<PlainStore> plain = std::make_shared<PlainStore>();
};

TEST_F(StoredUsage, SidesAreKeptApartAndSavedInMapOrder)
{
    InGameUsageStore player;
    player.usedWeaponCounts.insert(u"u::e::w"_qs, 2);
    player.usedWeaponCounts.insert(u"u::f::w"_qs, 1);
    player.usedAbilityCounts.insert(u"u::e::a"_qs, 1);
    test::runTask(player.saveUsedWeapons(false, u"L"_qs));
    test::runTask(player.saveUsedAbilities(false, u"L"_qs));
    InGameUsageStore opponent;
    opponent.usedWeaponCounts.insert(u"u::e::w"_qs, 1);
    // The opponent side saves under its own key and leaves the player1 key as it was.
    test::runTask(opponent.saveUsedWeapons(true, u"L"_qs));

    // Items are written in key order, separated by commas with no spaces.
    EXPECT_EQ(stored(u"used_weapons_player1_L"_qs), u"u::e::w:2,u::f::w:1");
    EXPECT_EQ(stored(u"used_weapons_opponent_L"_qs), u"u::e::w:1");
    EXPECT_EQ(stored(u"used_abilities_player1_L"_qs), u"u::e::a:1");
    EXPECT_EQ(itemsOf(test::runTask(InGameUsageStore::loadUsedWeaponCounts(u"L"_qs, false))),
              (Items{{u"u::e::w"_qs, 2}, {u"u::f::w"_qs, 1}}));
    EXPECT_EQ(itemsOf(test::runTask(InGameUsageStore::loadUsedWeaponCounts(u"L"_qs, true))),
              (Items{{u"u::e::w"_qs, 1}}));
    EXPECT_EQ(itemsOf(test::runTask(InGameUsageStore::loadUsedAbilityCounts(u"L"_qs, true))), Items{});

    // No list id: nothing is written.
    const QStringList before = plain->keys();
    // An empty list id turns the save into a no-op, which the unchanged key list confirms.
    test::runTask(player.saveUsedWeapons(false, QString()));
    EXPECT_EQ(plain->keys(), before);
}

TEST_F(StoredUsage, OlderKeyIsReadOnlyWhileTheSideKeyIsAbsent)
{
    // Older keys carry no side part. They are read for either side only while the side key is
    // missing.
    test::runTask(plain->setValue(u"used_weapons_L"_qs, Json("old::e::w:1")));
    test::runTask(plain->setValue(u"used_abilities_L"_qs, Json("old::e::a:2")));
    EXPECT_EQ(itemsOf(test::runTask(InGameUsageStore::loadUsedWeaponCounts(u"L"_qs, true))),
              (Items{{u"old::e::w"_qs, 1}}));
    EXPECT_EQ(itemsOf(test::runTask(InGameUsageStore::loadUsedAbilityCounts(u"L"_qs, false))),
              (Items{{u"old::e::a"_qs, 2}}));

    // Every count taken back and saved: the empty side key means none, the older key stays unread.
    InGameUsageStore emptied;
    // Saving empty counts writes an empty string rather than removing the key. That empty side key
    // then hides the older key.
    test::runTask(emptied.saveUsedWeapons(true, u"L"_qs));
    EXPECT_EQ(stored(u"used_weapons_opponent_L"_qs), QString());
    EXPECT_EQ(itemsOf(test::runTask(InGameUsageStore::loadUsedWeaponCounts(u"L"_qs, true))), Items{});
    EXPECT_EQ(stored(u"used_weapons_L"_qs), u"old::e::w:1");

    test::runTask(plain->setValue(u"used_weapons_player1_M"_qs, Json("keep:1")));
    // clearPersisted removes every key ending in _L, older keys and side keys alike, while keys of
    // list M survive.
    test::runTask(InGameUsageStore::clearPersisted(u"L"_qs));
    for (const QString &key : plain->keys())
        EXPECT_FALSE(key.endsWith(u"_L")) << key.toStdString();
    EXPECT_EQ(stored(u"used_weapons_player1_M"_qs), u"keep:1");
}

// With no PlainStore registered, loads log an error and return empty maps, and saves log without
// touching the in-memory counts. Exactly two severe messages are expected, the load's first.
TEST(InGameUsageStoreFailures, WithoutAStoreLoadsGiveEmptyMapsAndSavesLogKeepingCounts)
{
    ScopedServices services;
    test::LogCapture log;
    EXPECT_TRUE(test::runTask(InGameUsageStore::loadUsedWeaponCounts(u"L"_qs, false)).isEmpty());
    InGameUsageStore store;
    store.usedAbilityCounts.insert(u"a"_qs, 1);
    test::runTask(store.saveUsedAbilities(false, u"L"_qs));
    EXPECT_EQ(store.abilityUsedCount(u"a"_qs), 1);
    EXPECT_EQ(store.abilityUsedCount(u"missing"_qs), 0);
    const QStringList errors = log.messages(LogLevel::Severe);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(u"Error loading used weapons: "));
    EXPECT_TRUE(errors[1].startsWith(u"Error saving used abilities: "));
}

} // namespace
} // namespace kestrine
