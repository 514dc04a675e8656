/*
 * Tests PreferenceStore, which keeps typed preferences in a JSON file in the preferences directory
 * of the data dir. Each entry holds a value, an optional updatedAt stamp, and deleted and dirty
 * flags. PreferenceFixture supplies the data dir, a manual clock, captured logs, an import source
 * used when no file exists, and helpers to build, load and read the file. The tests cover decoding
 * stored values against each key's type, skipping writes that change nothing, the stamp rule,
 * observables, keyed collections with deletion markers, recovery from unreadable files, coalesced
 * writes and the fallback store from to().
 */
#include "preference_test_support.h"

#include <QDir>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Builds a UTC timestamp from microseconds, for comparing with stored stamps.
Timestamp at(std::int64_t micros)
{
    return Timestamp::utc(Micros(micros));
}

} // namespace

using PreferenceStoreTest = PreferenceFixture;

TEST_F(PreferenceStoreTest, WronglyTypedStoredValuesReadAsDefault)
{
    QDir().mkpath(dataDir.filePath(QStringLiteral("preferences")));
    // Each entry is mistyped or malformed in a different way; the checks below show which ones
    // read as the default and which are kept.
    writeFileBytes(filePath(), R"({"version":1,"ownerUid":"","entries":{
        "wideLayoutsEnabled":{"value":"false"},
        "hideStatusBar":{"value":1},
        "fontSizeMultiplier":{"value":5},
        "overlayPort":{"value":8080.5},
        "theme":{"value":["ocean"]},
        "playerName":{"value":"Ann","updatedAt":"not a date","deleted":"true","dirty":true},
        "teamName":{"value":"T","updatedAt":"2024-05-01T12:00:00+02:00"},
        "broken":"not an object",
        "someday/unknown":{"value":{"b":1,"a":2}}}})");
    auto store = loadedStore();

    // The string false is not a boolean, so the key reads as its default, true.
    EXPECT_TRUE(store->get(Prefs::wideLayoutsEnabled));
    EXPECT_FALSE(store->get(Prefs::hideStatusBar));
    // A stored 5 reads as 2.0, the same ceiling that setting 5.0 hits in EqualWritesDoNothing.
    EXPECT_EQ(store->get(Prefs::fontSizeMultiplier), 2.0);
    // 8080.5 reads as 8080, not as the default.
    EXPECT_EQ(store->get(Prefs::overlayPort), 8080);
    // A list is not a string, so theme falls back to standard_dark.
    EXPECT_EQ(store->get(Prefs::theme), QStringLiteral("standard_dark"));
    EXPECT_EQ(store->get(Prefs::playerName), QStringLiteral("Ann")); // "true" is not true
    // The stored ownerUid is empty, and that reads as no owner.
    EXPECT_EQ(store->ownerUid(), std::nullopt);
    // The file existed and parsed, so the import from older storage did not run.
    EXPECT_EQ(importRuns, 0);
    EXPECT_TRUE(
        logs.messages(LogLevel::Info).contains(QStringLiteral("Preferences loaded: 8 set")));

    const PrefEntry *player = store->entries().find(QStringLiteral("playerName"));
    ASSERT_NE(player, nullptr);
    // An unparseable updatedAt becomes no stamp, and the string true does not set deleted; dirty
    // true is kept.
    EXPECT_EQ(player->updatedAt, std::nullopt);
    EXPECT_FALSE(player->deleted);
    EXPECT_TRUE(player->dirty);
    const PrefEntry *team = store->entries().find(QStringLiteral("teamName"));
    ASSERT_TRUE(team && team->updatedAt);
    // The +02:00 offset is normalized to UTC with milliseconds.
    EXPECT_EQ(team->updatedAt->toIsoString(), QStringLiteral("2024-05-01T10:00:00.000Z"));

    // Unknown keys are held and written back unchanged, in their place.
    runTask(store->set(Prefs::hideStatusBar, true));
    const Json written = fileJson();
    EXPECT_EQ(written["entries"]["someday/unknown"].dump(), R"({"value":{"b":1,"a":2}})");
    // teamName is written back with its normalized stamp; deleted and dirty are left out because
    // both are false.
    EXPECT_EQ(written["entries"]["teamName"].dump(),
              R"({"value":"T","updatedAt":"2024-05-01T10:00:00.000Z"})");
}

TEST_F(PreferenceStoreTest, EqualWritesDoNothing)
{
    auto store = loadedStore();
    // The file is deleted so that its absence later proves nothing was written.
    QFile::remove(filePath());
    int hookCalls = 0;
    store->setPushHook([&] { ++hookCalls; });
    int notified = 0;
    auto rx = store->doubleRx();
    // Counts notifications, so that the equal writes can be shown to emit nothing.
    auto subscription = rx.subscribe(nullptr, [&](const double &) { ++notified; });

    runTask(store->set(Prefs::fontSizeMultiplier, 1.0));
    // setByKey compares after decoding, so this is skipped like the typed set above.
    runTask(store->setByKey(QStringLiteral("fontSizeMultiplier"), 1)); // decodes to 1.0
    runTask(store->set(Prefs::theme, QStringLiteral("standard_dark")));
    // Values equal to what is already read create no entry, no file, no hook call and no
    // notification.
    EXPECT_TRUE(store->entries().empty());
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(notified, 0);

    // 5.0 is clamped to 2.0 before storing, and the file holds 2.0 written as a double.
    runTask(store->set(Prefs::fontSizeMultiplier, 5.0));
    EXPECT_EQ(store->get(Prefs::fontSizeMultiplier), 2.0);
    EXPECT_EQ(rx.value(), 2.0);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(fileJson()["entries"]["fontSizeMultiplier"].dump(), R"({"value":2.0})");

    // Setting the default while another value is stored stores the default explicitly.
    runTask(store->set(Prefs::theme, QStringLiteral("ocean")));
    runTask(store->set(Prefs::theme, QStringLiteral("standard_dark")));
    ASSERT_NE(store->entries().find(QStringLiteral("theme")), nullptr);
    EXPECT_EQ(store->entries().find(QStringLiteral("theme"))->value, Json("standard_dark"));
    // fontSizeMultiplier is device-scoped, so only the two theme sets count: ocean makes 1 and
    // standard_dark makes 2.
    EXPECT_EQ(hookCalls, 2);

    // A map with the same members in another order is a change; the same order is not.
    runTask(store->set(Prefs::overlaySettings, Json::parse(R"({"a":1,"b":2})")));
    QFile::remove(filePath());
    runTask(store->set(Prefs::overlaySettings, Json::parse(R"({"a":1,"b":2})")));
    EXPECT_FALSE(QFile::exists(filePath()));
    runTask(store->set(Prefs::overlaySettings, Json::parse(R"({"b":2,"a":1})")));
    EXPECT_EQ(store->get(Prefs::overlaySettings).dump(), R"({"b":2,"a":1})");
    // Inside a map 1 and 1.0 differ.
    runTask(store->set(Prefs::overlaySettings, Json::parse(R"({"b":2.0,"a":1})")));
    EXPECT_EQ(store->get(Prefs::overlaySettings).dump(), R"({"b":2.0,"a":1})");
}

TEST_F(PreferenceStoreTest, StampRule)
{
    auto store = loadedStore();
    int hookCalls = 0;
    store->setPushHook([&] { ++hookCalls; });
    // The manual clock's microseconds are the base for the expected stamps.
    const std::int64_t now = manualClock.now().count();

    runTask(store->set(Prefs::playerName, QStringLiteral("a")));
    runTask(store->set(Prefs::playerName, QStringLiteral("b")));
    const PrefEntry *entry = store->entries().find(QStringLiteral("playerName"));
    ASSERT_NE(entry, nullptr);
    // The clock has not moved, so the second set is stamped one millisecond past the first: now +
    // 1000.
    EXPECT_EQ(entry->updatedAt, at(now + 1000));
    EXPECT_TRUE(entry->dirty);
    EXPECT_EQ(hookCalls, 2);

    // The clock going back does not make the stamp go back.
    manualClock.setNow(Micros(now - 5'000'000));
    runTask(store->set(Prefs::playerName, QStringLiteral("c")));
    // With the clock 5 s behind, the stamp is the last one plus 1 ms: now + 2000.
    EXPECT_EQ(store->entries().find(QStringLiteral("playerName"))->updatedAt, at(now + 2000));

    // Once the clock is ahead of the last stamp, the stamp is the clock's time.
    manualClock.setNow(Micros(now + 10'000'123));
    runTask(store->set(Prefs::playerName, QStringLiteral("d")));
    EXPECT_EQ(store->entries().find(QStringLiteral("playerName"))->updatedAt, at(now + 10'000'123));
    // The stamp is written with microsecond precision, together with dirty.
    EXPECT_EQ(fileJson()["entries"]["playerName"].dump(),
              R"({"value":"d","updatedAt":"2023-11-14T22:13:30.000123Z","dirty":true})");

    // Device-scoped values carry no stamp, are never dirty and never call the hook.
    runTask(store->set(Prefs::keepScreenAwake, false));
    const PrefEntry *device = store->entries().find(QStringLiteral("keepScreenAwake"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->updatedAt, std::nullopt);
    EXPECT_FALSE(device->dirty);
    // Only the four playerName sets, a to d, call the hook; keepScreenAwake adds none.
    EXPECT_EQ(hookCalls, 4);
}

TEST_F(PreferenceStoreTest, FutureStoredStampIsFollowedByOneMillisecond)
{
    QDir().mkpath(dataDir.filePath(QStringLiteral("preferences")));
    writeFileBytes(filePath(), R"({"version":1,"entries":{
        "theme":{"value":"ocean","updatedAt":"2030-01-01T00:00:00.000Z"}}})");
    auto store = loadedStore();
    // The stored stamp is ahead of the manual clock, so the new stamp is that stamp plus 1 ms, not
    // the clock's time.
    runTask(store->set(Prefs::theme, QStringLiteral("berry")));
    EXPECT_EQ(store->entries().find(QStringLiteral("theme"))->updatedAt->toIsoString(),
              QStringLiteral("2030-01-01T00:00:00.001Z"));
}

TEST_F(PreferenceStoreTest, ObservablesFollowTheStore)
{
    auto store = loadedStore();
    // boolRx starts at the key's current value, false.
    Rx<bool> rx = store->boolRx(Prefs::showHobbyStatus);
    EXPECT_FALSE(rx.value());
    std::vector<bool> seen;
    auto subscription = rx.subscribe(nullptr, [&](const bool &v) { seen.push_back(v); });
    runTask(store->set(Prefs::showHobbyStatus, true));
    runTask(store->set(Prefs::showHobbyStatus, true));
    // The second set is equal and emits nothing.
    EXPECT_EQ(seen, std::vector<bool>{true});
    // A second boolRx call returns the observable that already has the one subscriber.
    EXPECT_EQ(store->boolRx(Prefs::showHobbyStatus).listenerCount(), 1u); // the same observable

    // Assigning to the observable does not write the store.
    rx.setValue(false);
    EXPECT_TRUE(store->get(Prefs::showHobbyStatus));
}

TEST_F(PreferenceStoreTest, CollectionsAndMarkers)
{
    auto store = loadedStore();
    // Members are stored under the collection key, a slash and the member id, as the file key
    // mathhammer.target/t1 shows.
    const auto &targets = Prefs::mathhammerTarget;
    runTask(store->setEntry(targets, QStringLiteral("t1"), Json::parse(R"({"name":"A"})")));
    runTask(store->setEntry(targets, QStringLiteral("t2"), Json::parse(R"({"name":"B"})")));
    const Timestamp firstStamp =
        *store->entries().find(targets.keyFor(QStringLiteral("t1")))->updatedAt;

    int hookCalls = 0;
    store->setPushHook([&] { ++hookCalls; });
    runTask(store->removeEntry(targets, QStringLiteral("t1")));
    runTask(store->removeEntry(targets, QStringLiteral("t1"))); // already a marker
    // Only the first remove calls the hook.
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(store->entryOf(targets, QStringLiteral("t1")), std::nullopt);
    EXPECT_EQ(store->entriesOf(targets).dump(), R"({"t2":{"name":"B"}})");
    // The marker keeps the entry: null value, deleted and dirty, stamped later than the first set.
    const PrefEntry marker = *store->entries().find(targets.keyFor(QStringLiteral("t1")));
    EXPECT_TRUE(marker.deleted && marker.dirty);
    EXPECT_TRUE(marker.value.is_null());
    EXPECT_GT(*marker.updatedAt, firstStamp);
    EXPECT_EQ(
        fileJson()["entries"]["mathhammer.target/t1"].dump(),
        R"({"value":null,"updatedAt":"2023-11-14T22:13:20.001Z","deleted":true,"dirty":true})");

    // Setting the member again replaces the marker with a still later stamp.
    runTask(store->setEntry(targets, QStringLiteral("t1"), Json::parse(R"({"name":"A2"})")));
    EXPECT_GT(*store->entries().find(targets.keyFor(QStringLiteral("t1")))->updatedAt,
              *marker.updatedAt);

    // A device-scoped member is dropped without a marker.
    runTask(store->setEntry(Prefs::pane, QStringLiteral("p.tab"), "rules"));
    runTask(store->removeEntry(Prefs::pane, QStringLiteral("p.tab")));
    EXPECT_FALSE(store->entries().contains(Prefs::pane.keyFor(QStringLiteral("p.tab"))));
    // pane is device-scoped, so neither its set nor its remove adds to the hook count.
    EXPECT_EQ(hookCalls, 2);
}

TEST_F(PreferenceStoreTest, ReplaceEntries)
{
    auto store = loadedStore();
    const Json held = Json::parse(R"({"a":{"n":1},"b":{"n":2}})");
    // The held map becomes the whole mathhammerTarget collection.
    runTask(store->replaceEntries(held));
    EXPECT_EQ(store->entriesOf(Prefs::mathhammerTarget), held);

    QFile::remove(filePath());
    // Replacing with an identical map writes nothing.
    runTask(store->replaceEntries(held));
    EXPECT_FALSE(QFile::exists(filePath()));

    runTask(store->replaceEntries(Json::parse(R"({"c":{"n":3},"b":{"n":2}})")));
    // Members come back as b then c; the dropped a turns into a deleted marker, so the file holds
    // three entries.
    EXPECT_EQ(store->entriesOf(Prefs::mathhammerTarget).dump(), R"({"b":{"n":2},"c":{"n":3}})");
    EXPECT_TRUE(store->entries().find(QStringLiteral("mathhammer.target/a"))->deleted);
    EXPECT_EQ(fileJson()["entries"].size(), 3u);
}

TEST_F(PreferenceStoreTest, MissingFileImportsAndWrites)
{
    // The import hands over this entry when no file exists: stamped with legacyStamp and dirty.
    PrefEntry imported;
    imported.value = "Bob";
    imported.updatedAt = PrefEntry::legacyStamp;
    imported.dirty = true;
    importEntries.insertOrAssign(QStringLiteral("playerName"), imported);
    auto store = loadedStore();
    EXPECT_EQ(importRuns, 1);
    EXPECT_EQ(store->get(Prefs::playerName), QStringLiteral("Bob"));
    // The imported entry is written at once, with legacyStamp shown as 1970-01-01T00:00:00.000Z.
    EXPECT_EQ(
        readFileBytes(filePath()),
        R"({"version":1,"entries":{"playerName":{"value":"Bob","updatedAt":"1970-01-01T00:00:00.000Z","dirty":true}}})");
    EXPECT_TRUE(logs.messages(LogLevel::Info)
                    .contains(QStringLiteral("Preferences imported from older storage: 1 set")));
}

TEST_F(PreferenceStoreTest, UnreadableFileIsMovedAsideThenImported)
{
    QDir().mkpath(dataDir.filePath(QStringLiteral("preferences")));
    const QString aside = filePath() + QStringLiteral(".corrupt");
    // An older .corrupt file is already there, and each new set of unreadable bytes overwrites it.
    writeFileBytes(aside, "older corrupt file");
    // One input is valid JSON that is not an object, the other a truncated object.
    for (const QByteArray &bad : {QByteArray("[]"), QByteArray("{\"entries\": ")}) {
        writeFileBytes(filePath(), bad);
        importRuns = 0;
        logs.clear();
        auto store = loadedStore();
        EXPECT_EQ(importRuns, 1);
        EXPECT_EQ(readFileBytes(aside), bad);
        // After the move, the import runs and a file with no entries is written.
        EXPECT_EQ(readFileBytes(filePath()), R"({"version":1,"entries":{}})");
        const QStringList errors = logs.messages(LogLevel::Severe);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(
            errors[0].startsWith(QStringLiteral("Preferences file unreadable, rebuilding: ")))
            << errors[0].toStdString();
        // Only the not-an-object case has a fixed reason; the parser's text for the truncated case
        // is not pinned.
        if (bad == "[]") {
            EXPECT_EQ(errors[0],
                      QStringLiteral("Preferences file unreadable, rebuilding: not an object"));
        }
    }
}

TEST_F(PreferenceStoreTest, EntriesThatAreNotAnObjectLoadNothingAndWriteNothing)
{
    QDir().mkpath(dataDir.filePath(QStringLiteral("preferences")));
    const QByteArray content = R"({"version":1,"entries":[1,2]})";
    writeFileBytes(filePath(), content);
    auto store = loadedStore();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_EQ(importRuns, 0);
    // The file parsed but its entries are not an object, so nothing is imported and its bytes stay
    // unchanged.
    EXPECT_EQ(readFileBytes(filePath()), content);
}

TEST_F(PreferenceStoreTest, BurstsOfWritesCoalesce)
{
    auto store = loadedStore();
    // Reset after load, so that only signals from the burst are counted.
    flushSignals = 0;
    std::vector<QCoro::Task<>> pending;
    // All ten sets are started before any is awaited.
    for (int i = 0; i < 10; ++i)
        pending.push_back(store->set(Prefs::playerName, QStringLiteral("name %1").arg(i)));
    for (auto &task : pending)
        runTask(std::move(task));
    // One signal per write and one when the writing stops.
    EXPECT_GE(flushSignals - 1, 1);
    EXPECT_LE(flushSignals - 1, 2);
    EXPECT_EQ(fileJson()["entries"]["playerName"]["value"], "name 9");
}

TEST_F(PreferenceStoreTest, FailedWriteIsLoggedAndMemoryStands)
{
    // A file where the preferences directory should be makes every write fail.
    writeFileBytes(dataDir.filePath(QStringLiteral("preferences")), "in the way");
    auto store = makeStore();
    runTask(store->load());
    runTask(store->set(Prefs::teamName, QStringLiteral("Blue")));
    EXPECT_EQ(store->get(Prefs::teamName), QStringLiteral("Blue"));
    const QStringList errors = logs.messages(LogLevel::Severe);
    // The second severe message is the failed save, while memory still holds Blue.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Preferences save failed: ")));
}

TEST_F(PreferenceStoreTest, UnregisteredKeyIsRefused)
{
    auto store = loadedStore();
    // A key that is not in the registry is refused with a warning and leaves no entry.
    runTask(store->setByKey(QStringLiteral("noSuchKey"), true));
    EXPECT_FALSE(store->entries().contains(QStringLiteral("noSuchKey")));
    EXPECT_EQ(logs.messages(LogLevel::Warning),
              QStringList{QStringLiteral("Preference not in the registry, not saved: noSuchKey")});
}

TEST_F(PreferenceStoreTest, ToGivesOneMemoryStoreUntilOneIsRegistered)
{
    // With no store registered, to() returns the same in-memory store on every call.
    PreferenceStore &fallback = PreferenceStore::to();
    EXPECT_EQ(&fallback, &PreferenceStore::to());
    runTask(fallback.set(Prefs::hideStatusBar, true));
    EXPECT_TRUE(fallback.get(Prefs::hideStatusBar));
    runTask(fallback.set(Prefs::hideStatusBar, false));
    EXPECT_EQ(fallback.get(Prefs::playerName), QString());

    auto registered = makeStore();
    // Once a store is added to Services, to() returns that store instead.
    Services::add(registered);
    EXPECT_EQ(&PreferenceStore::to(), registered.get());
}
