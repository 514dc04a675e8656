/*
 * Tests how PreferenceStore takes part in sync. pendingPush snapshots the dirty account-scoped
 * entries, and confirmPushed clears dirty only when the entry still equals what was sent.
 * applyServerRow merges incoming rows by the verdict of preference_merge::resolveServerRow. Server
 * rows for device-scoped keys are ignored; unscoped rows are stored but neither emitted nor
 * pushed; account-scoped rows update observables and emit remoteChanges. Further tests cover
 * markMissingForPush, resetForSignOut, owner changes and push-hook ids, each on a store loaded in
 * SetUp.
 */
#include "preference_test_support.h"

#include <QSignalSpy>

using namespace kestrine;
using namespace kestrine::test;

namespace {

Timestamp at(std::int64_t micros)
{
    return Timestamp::utc(Micros(micros));
}

} // namespace

class PreferenceSyncTest : public PreferenceFixture
{
protected:
    void SetUp() override { store = loadedStore(); }

    // Returns null when the key has no entry.
    const PrefEntry *entry(const QString &key) const { return store->entries().find(key); }

    std::shared_ptr<PreferenceStore> store;
};

TEST_F(PreferenceSyncTest, MergeVerdicts)
{
    using preference_merge::resolveServerRow;
    // Fields in order are value, stamp, deleted and dirty; sentOther differs from dirty only by
    // its older stamp.
    PrefEntry clean{Json("a"), at(5), false, false};
    PrefEntry dirty{Json("a"), at(5), false, true};
    PrefEntry sentSame{Json("a"), at(5), false, true};
    PrefEntry sentOther{Json("a"), at(4), false, true};
    // With no local entry, or a clean one, the row is adopted; a dirty entry is kept unless the
    // entry that was sent equals it exactly.
    EXPECT_EQ(resolveServerRow(nullptr, nullptr), ServerRowAction::adopt);
    EXPECT_EQ(resolveServerRow(&clean, nullptr), ServerRowAction::adopt);
    EXPECT_EQ(resolveServerRow(&dirty, nullptr), ServerRowAction::keepLocal);
    EXPECT_EQ(resolveServerRow(&dirty, &sentSame), ServerRowAction::adopt);
    EXPECT_EQ(resolveServerRow(&dirty, &sentOther), ServerRowAction::keepLocal);
}

TEST_F(PreferenceSyncTest, ChangeAfterSnapshotStaysDirty)
{
    runTask(store->set(Prefs::playerName, QStringLiteral("old")));
    runTask(store->set(Prefs::theme, QStringLiteral("ocean")));
    runTask(store->set(Prefs::keepScreenAwake, false));
    // keepScreenAwake is device-scoped, so it is absent from the snapshot.
    const PrefEntryMap pending = store->pendingPush();
    EXPECT_EQ(pending.keys(), (QStringList{QStringLiteral("playerName"), QStringLiteral("theme")}));
    const PrefEntry sent = *pending.find(QStringLiteral("playerName"));

    runTask(store->set(Prefs::playerName, QStringLiteral("new")));
    // The entry changed after the snapshot, so confirming the old send leaves it dirty.
    store->confirmPushed(QStringLiteral("playerName"), sent);
    EXPECT_TRUE(entry(QStringLiteral("playerName"))->dirty);
    // A rejected push answered with the server's row is ignored for the newer change.
    store->applyServerRow(QStringLiteral("playerName"), false, at(1), "server", sent);
    EXPECT_EQ(store->get(Prefs::playerName), QStringLiteral("new"));

    // The unchanged theme is confirmed.
    const PrefEntry sentTheme = *pending.find(QStringLiteral("theme"));
    store->confirmPushed(QStringLiteral("theme"), sentTheme);
    // The confirmed entry equals what was sent, with dirty cleared.
    EXPECT_EQ(*entry(QStringLiteral("theme")), sentTheme.copyWith(false));
}

TEST_F(PreferenceSyncTest, MarkersAndDeletedRows)
{
    const auto &defaults = Prefs::unitDefault;
    runTask(store->setEntry(defaults, QStringLiteral("u1"), Json::parse(R"({"n":1})")));
    runTask(store->removeEntry(defaults, QStringLiteral("u1")));
    const PrefEntry marker = *store->pendingPush().find(defaults.keyFor(QStringLiteral("u1")));
    EXPECT_TRUE(marker.deleted);
    // Confirming a pushed marker drops the entry entirely, and the later commit writes the file
    // without it.
    store->confirmPushed(defaults.keyFor(QStringLiteral("u1")), marker);
    EXPECT_FALSE(store->entries().contains(defaults.keyFor(QStringLiteral("u1"))));
    runTask(store->commit());
    EXPECT_FALSE(fileJson()["entries"].contains("unitDefault/u1"));

    // A deleted row removes a clean entry and leaves no marker.
    store->applyServerRow(defaults.keyFor(QStringLiteral("u2")), false, at(10), Json::object());
    ASSERT_NE(entry(defaults.keyFor(QStringLiteral("u2"))), nullptr);
    // A server row for an entry is adopted first; a deleted row for the same key then removes it
    // outright.
    store->applyServerRow(defaults.keyFor(QStringLiteral("u2")), true, at(11), nullptr);
    EXPECT_FALSE(store->entries().contains(defaults.keyFor(QStringLiteral("u2"))));
}

TEST_F(PreferenceSyncTest, ServerRowsByScope)
{
    // Records remoteChanges; each emission carries the key as its first argument.
    QSignalSpy remote(store.get(), &PreferenceStore::remoteChanges);
    int hookCalls = 0;
    store->setPushHook([&] { ++hookCalls; });
    Rx<QString> theme = store->stringRx(Prefs::theme);

    // Device-scoped: ignored.
    store->applyServerRow(QStringLiteral("fontSizeMultiplier"), false, at(1), 1.5);
    EXPECT_FALSE(store->entries().contains(QStringLiteral("fontSizeMultiplier")));

    // Without a scope: stored, not emitted, never pushed.
    store->applyServerRow(QStringLiteral("legacyThing"), false, at(1), 3);
    EXPECT_EQ(entry(QStringLiteral("legacyThing"))->value, Json(3));
    EXPECT_EQ(remote.count(), 0);
    // Unscoped entries are never pushed, so even an empty server list marks nothing.
    EXPECT_EQ(store->markMissingForPush({}), 0);
    EXPECT_TRUE(store->pendingPush().empty());

    // Account-scoped live row: notified and emitted, in UTC.
    store->applyServerRow(QStringLiteral("theme"), false, Timestamp::local(Micros(7)), "berry");
    EXPECT_EQ(theme.value(), QStringLiteral("berry"));
    ASSERT_EQ(remote.count(), 1);
    EXPECT_EQ(remote.at(0).at(0).toString(), QStringLiteral("theme"));
    EXPECT_EQ(*entry(QStringLiteral("theme")), (PrefEntry{Json("berry"), at(7), false, false}));

    // The same value with a newer stamp: adopted silently.
    runTask(store->set(Prefs::theme, QStringLiteral("ocean")));
    const PrefEntry sent = *entry(QStringLiteral("theme"));
    // The sent entry equals the local one, so the row is adopted; the value is the same, so
    // nothing is emitted and the newer stamp is taken.
    store->applyServerRow(QStringLiteral("theme"), false, at(99), "ocean", sent);
    EXPECT_EQ(*entry(QStringLiteral("theme")), (PrefEntry{Json("ocean"), at(99), false, false}));
    EXPECT_EQ(remote.count(), 1);
    EXPECT_EQ(hookCalls, 1); // only the local set
}

TEST_F(PreferenceSyncTest, MarkMissingForPush)
{
    EXPECT_EQ(store->markMissingForPush({}), 0);
    store->applyServerRow(QStringLiteral("theme"), false, at(1), "ocean");
    store->applyServerRow(QStringLiteral("teamName"), false, at(1), "T");
    store->applyServerRow(QStringLiteral("unscoped"), false, at(1), "x");
    runTask(store->set(Prefs::playerName, QStringLiteral("dirty")));
    runTask(store->setEntry(Prefs::unitDefault, QStringLiteral("u"), 1));
    runTask(store->removeEntry(Prefs::unitDefault, QStringLiteral("u")));
    runTask(store->set(Prefs::keepScreenAwake, false));
    int hookCalls = 0;
    store->setPushHook([&] { ++hookCalls; });

    // Of the clean account-scoped entries, only theme is missing from the server list, so it alone
    // is marked dirty and counted; the hook is not called.
    EXPECT_EQ(store->markMissingForPush({QStringLiteral("teamName")}), 1);
    const PrefEntry *theme = entry(QStringLiteral("theme"));
    EXPECT_EQ(*theme, (PrefEntry{Json("ocean"), at(1), false, true}));
    EXPECT_FALSE(entry(QStringLiteral("teamName"))->dirty);
    EXPECT_FALSE(entry(QStringLiteral("unscoped"))->dirty);
    EXPECT_EQ(hookCalls, 0);
}

TEST_F(PreferenceSyncTest, ResetForSignOut)
{
    runTask(store->setOwner(QStringLiteral("uid-1")));
    EXPECT_EQ(fileJson()["ownerUid"], "uid-1");
    runTask(store->set(Prefs::theme, QStringLiteral("forest")));
    runTask(store->set(Prefs::playerName, QStringLiteral("Ann")));
    runTask(store->set(Prefs::activeGameSystemId, QStringLiteral("wh40k-11e")));
    runTask(store->setEntry(Prefs::unitDefault, QStringLiteral("a"), 1));
    runTask(store->setEntry(Prefs::unitDefault, QStringLiteral("b"), 2));
    runTask(store->removeEntry(Prefs::unitDefault, QStringLiteral("b")));
    runTask(store->setEntry(Prefs::pane, QStringLiteral("roster.tab"), "rules"));
    store->applyServerRow(QStringLiteral("unscoped"), false, at(1), "x");
    store->applyServerRow(QStringLiteral("teamName"), false, at(1), "Blue"); // clean clear key
    const PrefEntry device = *entry(QStringLiteral("activeGameSystemId"));
    const PrefEntry pane = *entry(QStringLiteral("pane/roster.tab"));

    Rx<QString> player = store->stringRx(Prefs::playerName);
    std::vector<QString> seen;
    auto subscription = player.subscribe(nullptr, [&](const QString &v) { seen.push_back(v); });
    int hookCalls = 0;
    store->setPushHook([&] { ++hookCalls; });

    // theme is kept, rewritten dirty with legacyStamp, and the device-scoped entries stay
    // unchanged; every other entry is removed and the owner is cleared.
    runTask(store->resetForSignOut());

    EXPECT_EQ(store->entries().keys(),
              (QStringList{QStringLiteral("theme"), QStringLiteral("activeGameSystemId"),
                           QStringLiteral("pane/roster.tab")}));
    EXPECT_EQ(*entry(QStringLiteral("theme")),
              (PrefEntry{Json("forest"), PrefEntry::legacyStamp, false, true}));
    EXPECT_EQ(*entry(QStringLiteral("activeGameSystemId")), device);
    EXPECT_EQ(*entry(QStringLiteral("pane/roster.tab")), pane);
    EXPECT_EQ(store->get(Prefs::playerName), QString());
    // The subscriber sees playerName reset to the empty default once.
    EXPECT_EQ(seen, std::vector<QString>{QString()});
    EXPECT_EQ(store->ownerUid(), std::nullopt);
    EXPECT_EQ(hookCalls, 0);
    const Json written = fileJson();
    // With no owner, the ownerUid field is left out of the file.
    EXPECT_FALSE(written.contains("ownerUid"));
    EXPECT_EQ(written["entries"]["theme"].dump(),
              R"({"value":"forest","updatedAt":"1970-01-01T00:00:00.000Z","dirty":true})");
}

TEST_F(PreferenceSyncTest, OwnerTransitions)
{
    runTask(store->setOwner(QStringLiteral("uid-1")));
    QFile::remove(filePath());
    // Setting the same owner again writes nothing.
    runTask(store->setOwner(QStringLiteral("uid-1")));
    EXPECT_FALSE(QFile::exists(filePath()));

    // Another account found signed in: reset, then take the new owner.
    runTask(store->set(Prefs::playerName, QStringLiteral("Ann")));
    runTask(store->resetForSignOut());
    runTask(store->setOwner(QStringLiteral("uid-2")));
    EXPECT_EQ(store->ownerUid(), QStringLiteral("uid-2"));
    EXPECT_EQ(fileJson()["ownerUid"], "uid-2");
    // The reset before taking uid-2 removed playerName.
    EXPECT_FALSE(store->entries().contains(QStringLiteral("playerName")));

    // The owner survives a reload; an empty owner reads as none.
    auto reloaded = loadedStore();
    EXPECT_EQ(reloaded->ownerUid(), QStringLiteral("uid-2"));
}

TEST_F(PreferenceSyncTest, PushHookRemovedOnlyByItsOwner)
{
    int first = 0;
    int second = 0;
    const auto firstId = store->setPushHook([&] { ++first; });
    const auto secondId = store->setPushHook([&] { ++second; });
    // Clearing with the first id leaves the second hook in place, and only the second hook fires.
    store->clearPushHook(firstId);
    runTask(store->set(Prefs::teamName, QStringLiteral("x")));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // The hook's own id removes it.
    store->clearPushHook(secondId);
    EXPECT_FALSE(store->hasPushHook());
}
