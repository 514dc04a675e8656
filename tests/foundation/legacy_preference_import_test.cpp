/*
 * Tests how preferences from older storage become PrefEntry records. LegacyPreferenceImport::build
 * maps a LegacyPreferenceSources snapshot to new keys, and LegacyPreferenceSources::read gathers
 * that snapshot from the LegacySecureSettings and LegacyKeyValueFile services.
 * PreferenceStore::load runs the import when its own file is absent or unparseable, then writes
 * the file. The two fakes implement the services with fixed values, plus flags that make chosen
 * getters throw IoError. Later tests use PreferenceFixture for a data directory, log capture and
 * the store's file path.
 */
#include "foundation/errors.h"
#include "foundation/legacy_preference_import.h"

#include "preference_test_support.h"

#include <QDir>
#include <QRegularExpression>

using namespace kestrine;
using namespace kestrine::test;

namespace {

class FakeSecureSettings final : public LegacySecureSettings
{
public:
    Json deviceSettings = Json::object();
    std::vector<Json> customTargets;
    std::optional<QString> sortBy;
    std::optional<QString> sortAscending;
    bool failDeviceSettings = false;
    bool failSortAscending = false;

    QCoro::Task<Json> getAllDeviceSettings() override
    {
        // The throw happens inside the coroutine, so it reaches whoever awaits the task.
        if (failDeviceSettings)
            throw IoError(QStringLiteral("locked"));
        co_return deviceSettings;
    }
    QCoro::Task<std::vector<Json>> getCustomTargetsData() override { co_return customTargets; }
    QCoro::Task<std::optional<QString>> getAllListsSortBy() override { co_return sortBy; }
    QCoro::Task<std::optional<QString>> getAllListsSortAscending() override
    {
        if (failSortAscending)
            throw IoError(QStringLiteral("gone"));
        co_return sortAscending;
    }
};

class FakeKeyValueFile final : public LegacyKeyValueFile
{
public:
    Json values = Json::object();
    bool fail = false;
    QCoro::Task<Json> readAll() override
    {
        if (fail)
            throw IoError(QStringLiteral("unreadable"));
        co_return values;
    }
};

PrefEntry account(Json value)
{
    // Account entries carry PrefEntry::legacyStamp and a true last flag; device() below has no
    // stamp and both flags false. The store test further down shows stamped entries written with
    // updatedAt and dirty.
    return {std::move(value), PrefEntry::legacyStamp, false, true};
}
PrefEntry device(Json value)
{
    return {std::move(value), std::nullopt, false, false};
}

} // namespace

TEST(LegacyPreferenceImport, RegisteredKeys)
{
    LegacyPreferenceSources sources;
    sources.deviceSettings = Json::parse(R"({
        "fontSizeMultiplier": 1, "playerName": "Ann", "teamName": "", "overlayPort": 8080.0,
        "keepScreenAwake": false, "wtcScoring": "true", "active_game_system_id": "wh40k-11e",
        "autoAcceptDataUpdatesDefaultOnMigrated": true, "autoAcceptDataUpdates": false})");
    sources.sharedPreferences =
        Json::parse(R"({"selected_theme": "ocean", "wide_layouts_enabled": true})");
    sources.allListsSortBy = QStringLiteral("points");
    sources.allListsSortAscending = QStringLiteral("TRUE");

    PrefEntryMap result = LegacyPreferenceImport::build(sources);
    // Only these six keys come out of the first snapshot, in this order. The second run shows that
    // fontSizeMultiplier, wideLayoutsEnabled and allListsSortAscending do appear for 1.4, false
    // and "true", so 1, true and "TRUE" were dropped here, as were teamName, overlayPort and
    // wtcScoring.
    EXPECT_EQ(result.keys(),
              (QStringList{QStringLiteral("playerName"), QStringLiteral("keepScreenAwake"),
                           QStringLiteral("dataUpdateMode"), QStringLiteral("activeGameSystemId"),
                           QStringLiteral("theme"), QStringLiteral("allListsSortBy")}));
    EXPECT_EQ(*result.find(QStringLiteral("playerName")), account("Ann"));
    EXPECT_EQ(*result.find(QStringLiteral("keepScreenAwake")), device(false));
    // With the migrated flag true and autoAcceptDataUpdates false, dataUpdateMode is derived as
    // "ask"; playerName and theme are account entries, the rest device entries.
    EXPECT_EQ(*result.find(QStringLiteral("dataUpdateMode")), device("ask"));
    EXPECT_EQ(*result.find(QStringLiteral("theme")), account("ocean"));

    sources.deviceSettings = Json::parse(R"({"fontSizeMultiplier": 1.4, "dataUpdateMode": "OFF"})");
    sources.sharedPreferences = Json::parse(R"({"wide_layouts_enabled": false})");
    sources.allListsSortAscending = QStringLiteral("true");
    result = LegacyPreferenceImport::build(sources);
    EXPECT_EQ(*result.find(QStringLiteral("fontSizeMultiplier")), device(1.4));
    // An explicit dataUpdateMode of "OFF" in the source produces no entry.
    EXPECT_FALSE(result.contains(QStringLiteral("dataUpdateMode")));
    EXPECT_EQ(*result.find(QStringLiteral("wideLayoutsEnabled")), device(false));
    EXPECT_EQ(*result.find(QStringLiteral("allListsSortAscending")), account(true));
}

TEST(LegacyPreferenceImport, DiceCalculatorSettingsAndTargets)
{
    ManualClock manualClock{Micros(1'700'000'000'123'000)};
    ScopedClockOverride clockOverride{manualClock};
    LegacyPreferenceSources sources;
    sources.deviceSettings = Json::parse(R"({
        "mathhammer_reroll": "ones", "mathhammer_cover": true,
        "mathhammer_target_order": "[\"a\", 1, \"b\"]",
        "mathhammer_hidden_targets": "{\"defaultTargets\": [\"x\"], \"customIndices\": [2, \"0\"]}",
        "unit_default_configs": "{\"e1\": {\"n\": 1}, \"\": {\"n\": 2}}"})");
    sources.customTargets = {Json::parse(R"({"id": "keep", "name": "A"})"),
                             Json::parse(R"({"id": 17, "name": "B"})"),
                             Json::parse(R"({"name": "C"})")};

    const PrefEntryMap result = LegacyPreferenceImport::build(sources);
    // The two mathhammer_ keys are gathered into one object under their old names.
    EXPECT_EQ(result.find(QStringLiteral("mathhammer.modifiers"))->value.dump(),
              R"({"mathhammer_reroll":"ones","mathhammer_cover":true})");
    // The order string is parsed as JSON, and the number 1 is dropped, leaving ["a","b"].
    EXPECT_EQ(result.find(QStringLiteral("mathhammer.targetOrder"))->value.dump(), R"(["a","b"])");
    EXPECT_EQ(*result.find(QStringLiteral("mathhammer.hiddenDefaultTargets")),
              account(Json::parse(R"(["x"])")));

    // Each target keeps its list index as position; the numeric id 17 becomes the string "17" in
    // both the key and the value.
    EXPECT_EQ(result.find(QStringLiteral("mathhammer.target/keep"))->value.dump(),
              R"({"id":"keep","name":"A","hidden":false,"position":0})");
    EXPECT_EQ(result.find(QStringLiteral("mathhammer.target/17"))->value.dump(),
              R"({"id":"17","name":"B","hidden":false,"position":1})");
    // The third target has no id, so one is made from the manual clock value divided by 1000
    // (1700000000123), its index 2 and a number of one to four digits.
    const QRegularExpression generated(
        QStringLiteral("^mathhammer\\.target/1700000000123_2_[0-9]{1,4}$"));
    QString generatedKey;
    for (const auto &[key, entry] : result) {
        if (generated.match(key).hasMatch())
            generatedKey = key;
    }
    ASSERT_FALSE(generatedKey.isEmpty());
    const PrefEntry target = *result.find(generatedKey);
    // mid(18) strips "mathhammer.target/", so the stored id equals the key suffix.
    EXPECT_EQ(target.value["id"].get<QString>(), generatedKey.mid(18));
    // Index 2 is listed in customIndices, so this target is hidden; the string "0" does not hide
    // target 0, which showed hidden false above.
    EXPECT_EQ(target.value["hidden"], true);
    EXPECT_EQ(target.value["position"], 2);
    EXPECT_EQ(target.updatedAt, PrefEntry::legacyStamp);

    EXPECT_EQ(*result.find(QStringLiteral("unitDefault/e1")), account(Json::parse(R"({"n":1})")));
    // The config under an empty unit id is skipped.
    EXPECT_FALSE(result.contains(QStringLiteral("unitDefault/")));
}

TEST(LegacyPreferenceImport, CustomIndicesThatAreNotAListCountAsAbsent)
{
    LegacyPreferenceSources sources;
    sources.deviceSettings = Json::parse(
        R"({"mathhammer_hidden_targets": "{\"defaultTargets\": [\"x\"], \"customIndices\": 0}",
            "playerName": "Ann"})");
    sources.customTargets = {Json::parse(R"({"id": "t"})")};
    const PrefEntryMap result = LegacyPreferenceImport::build(sources);
    // customIndices of 0 is not a list, so no target is hidden, yet the default targets and the
    // other keys still import.
    EXPECT_EQ(result.find(QStringLiteral("mathhammer.target/t"))->value["hidden"], false);
    EXPECT_TRUE(result.contains(QStringLiteral("mathhammer.hiddenDefaultTargets")));
    EXPECT_TRUE(result.contains(QStringLiteral("playerName")));
}

TEST(LegacyPreferenceImport, KeyValueFileFamilies)
{
    LegacyPreferenceSources sources;
    sources.sharedPreferences = Json::parse(R"({
        "qv_calc_modifiers": "{\"m\": 1}",
        "qv_calc_targets_abc_1": "[{\"t\": 1}]",
        "qv_calc_targets_abc_2": "[{\"t\": 2}]",
        "qv_calc_targets_solo": "[{\"t\": 3}]",
        "qv_calc_targets_empty": "[]",
        "qv_calc_targets_bad": "not json",
        "pane.view_roster.tab": "rules",
        "pane.editor.ratio": 0.4,
        "view_roster_companion_tab": "units",
        "view_roster_companion_visible": false})");
    const PrefEntryMap result = LegacyPreferenceImport::build(sources);
    // The modifiers text is parsed into an object and stored as a device entry.
    EXPECT_EQ(*result.find(QStringLiteral("qvCalc.modifiers")), device(Json::parse(R"({"m":1})")));
    // abc_1 and abc_2 share the family abc, and the entry holds the _1 list; an empty list and
    // text that is not JSON yield no entry.
    EXPECT_EQ(result.find(QStringLiteral("qvCalc.targets/abc"))->value.dump(), R"([{"t":1}])");
    EXPECT_EQ(result.find(QStringLiteral("qvCalc.targets/solo"))->value.dump(), R"([{"t":3}])");
    EXPECT_FALSE(result.contains(QStringLiteral("qvCalc.targets/empty")));
    EXPECT_FALSE(result.contains(QStringLiteral("qvCalc.targets/bad")));
    // A "pane." key maps to "pane/" with the rest kept. The explicit pane key wins over the
    // "units" of view_roster_companion_tab, while view_roster_companion_visible becomes
    // pane/view_roster.visible.
    EXPECT_EQ(*result.find(QStringLiteral("pane/view_roster.tab")), device("rules"));
    EXPECT_EQ(*result.find(QStringLiteral("pane/editor.ratio")), device(0.4));
    EXPECT_EQ(*result.find(QStringLiteral("pane/view_roster.visible")), device(false));
}

TEST(LegacyPreferenceSources, EachSourceFailsAlone)
{
    ScopedServices services;
    LogCapture logs;
    {
        // With no services registered, read() yields empty sources instead of failing.
        const LegacyPreferenceSources empty = runTask(LegacyPreferenceSources::read());
        EXPECT_TRUE(empty.deviceSettings.empty());
        EXPECT_TRUE(empty.customTargets.empty());
    }
    auto secure = std::make_shared<FakeSecureSettings>();
    secure->failDeviceSettings = true;
    secure->failSortAscending = true;
    secure->customTargets = {Json::parse(R"({"id": "t"})")};
    secure->sortBy = QStringLiteral("name");
    auto file = std::make_shared<FakeKeyValueFile>();
    file->fail = true;
    Services::add<LegacySecureSettings>(secure);
    Services::add<LegacyKeyValueFile>(file);
    // Cleared so that only the warnings from the second read are compared.
    logs.clear();

    const LegacyPreferenceSources sources = runTask(LegacyPreferenceSources::read());
    // Device settings and the ascending flag fail and stay empty, while custom targets and sortBy
    // from the same service still arrive; the key-value file fails too, giving three warnings in
    // this order.
    EXPECT_TRUE(sources.deviceSettings.empty());
    EXPECT_EQ(sources.customTargets.size(), 1u);
    EXPECT_EQ(sources.allListsSortBy, QStringLiteral("name"));
    EXPECT_EQ(sources.allListsSortAscending, std::nullopt);
    EXPECT_EQ(logs.messages(LogLevel::Warning),
              (QStringList{QStringLiteral("Old device settings not read: locked"),
                           QStringLiteral("Old list sort not read: gone"),
                           QStringLiteral("Old shared preferences not read: unreadable")}));
}

using LegacyImportIntoStore = PreferenceFixture;

TEST_F(LegacyImportIntoStore, CorruptFileIsMovedAsideAndOlderSettingsImported)
{
    auto secure = std::make_shared<FakeSecureSettings>();
    secure->deviceSettings = Json::parse(R"({"playerName": "Ann", "fontSizeMultiplier": 1.2})");
    auto file = std::make_shared<FakeKeyValueFile>();
    file->values = Json::parse(R"({"selected_theme": "cream"})");
    Services::add<LegacySecureSettings>(secure);
    Services::add<LegacyKeyValueFile>(file);
    QDir().mkpath(dataDir.filePath(QStringLiteral("preferences")));
    // An unparseable store file makes load() run the import.
    writeFileBytes(filePath(), "{broken");

    PreferenceStore store; // the real file location and the real importer
    runTask(store.load());
    // The broken bytes are kept beside the store under a .corrupt suffix.
    EXPECT_EQ(readFileBytes(filePath() + QStringLiteral(".corrupt")), "{broken");
    EXPECT_EQ(store.get(Prefs::playerName), QStringLiteral("Ann"));
    EXPECT_EQ(store.get(Prefs::theme), QStringLiteral("cream"));
    EXPECT_EQ(store.get(Prefs::fontSizeMultiplier), 1.2);
    // Keys are written in sorted order; the device entry holds only its value, while account
    // entries carry the legacy stamp as updatedAt and dirty true.
    EXPECT_EQ(readFileBytes(filePath()),
              R"({"version":1,"entries":{"fontSizeMultiplier":{"value":1.2},)"
              R"("playerName":{"value":"Ann","updatedAt":"1970-01-01T00:00:00.000Z","dirty":true},)"
              R"("theme":{"value":"cream","updatedAt":"1970-01-01T00:00:00.000Z","dirty":true}}})");
    // Three preferences were set, so the info line reports 3.
    EXPECT_TRUE(logs.messages(LogLevel::Info)
                    .contains(QStringLiteral("Preferences imported from older storage: 3 set")));

    // The next start reads the new file and imports nothing.
    secure->deviceSettings = Json::parse(R"({"playerName": "Other"})");
    PreferenceStore next;
    runTask(next.load());
    // The second store finds a valid file and does not import, so the changed playerName is
    // ignored.
    EXPECT_EQ(next.get(Prefs::playerName), QStringLiteral("Ann"));
}

TEST_F(LegacyImportIntoStore, PlainKeyValueFileIsTheDefaultSource)
{
    PlainStoreLegacyKeyValueFile file;
    // With no plain_store.json, readAll yields an empty object rather than throwing.
    EXPECT_TRUE(runTask(file.readAll()).empty()); // no file yet
    writeFileBytes(
        dataDir.filePath(QStringLiteral("plain_store.json")),
        R"({"wide_layouts_enabled": false, "pane.a.tab": "x", "selected_theme": "ocean"})");
    const PrefEntryMap result = runTask(LegacyPreferenceImport::run());
    // Keys come out in import order: theme, then wideLayoutsEnabled, then the pane key.
    EXPECT_EQ(result.keys(),
              (QStringList{QStringLiteral("theme"), QStringLiteral("wideLayoutsEnabled"),
                           QStringLiteral("pane/a.tab")}));
    // The older file is only read.
    EXPECT_EQ(readFileBytes(dataDir.filePath(QStringLiteral("plain_store.json"))),
              R"({"wide_layouts_enabled": false, "pane.a.tab": "x", "selected_theme": "ocean"})");

    writeFileBytes(dataDir.filePath(QStringLiteral("plain_store.json")), "[1]");
    // A top-level array is a FormatError when read directly, but run() absorbs it, returns nothing
    // and logs one warning.
    EXPECT_THROW(runTask(file.readAll()), FormatError);
    EXPECT_TRUE(runTask(LegacyPreferenceImport::run()).empty());
    EXPECT_EQ(logs.messages(LogLevel::Warning),
              QStringList{QStringLiteral("Old shared preferences not read: not an object")});
}

TEST_F(LegacyImportIntoStore, NoOlderStorageStillWritesTheFile)
{
    EXPECT_TRUE(runTask(LegacyPreferenceImport::run()).empty());
    PreferenceStore store;
    runTask(store.load());
    // The store writes its file with version 1 even when nothing was imported.
    EXPECT_EQ(readFileBytes(filePath()), R"({"version":1,"entries":{}})");
}
