/*
 * Tests the controller's list-sorting preferences, its public-profile list ids and captions, and
 * its folder storage. They run on the fixture's in-memory preference store and memory secure
 * store.
 */
#include "app_fixture.h"

namespace kestrine::test {
namespace {

class FoldersPreferencesTest : public AppFixture
{};

TEST_F(FoldersPreferencesTest, SortPreferenceTakesOnlyTheSevenValues)
{
    AppController &app = makeController();
    // Values are case-sensitive: Points is refused and the setting stays lastModified, while
    // points is taken. A foreign value written straight to the store also reads back as
    // lastModified.
    runTask(app.setAllListsSortBy(u"Points"_qs));
    EXPECT_EQ(app.allListsSortBy().value(), u"lastModified");
    runTask(app.setAllListsSortBy(u"points"_qs));
    EXPECT_EQ(app.allListsSortBy().value(), u"points");
    runTask(PreferenceStore::to().setByKey(u"allListsSortBy"_qs, Json("elsewhere")));
    EXPECT_EQ(PreferenceStore::to().get(Prefs::allListsSortBy), u"lastModified");
    runTask(app.setAllListsSortAscending(true));
    EXPECT_TRUE(app.allListsSortAscending().value());
}

TEST_F(FoldersPreferencesTest, TogglingAPublicListTwiceMovesItToTheEndWithoutCaption)
{
    AppController &app = makeController();
    runTask(app.ensurePublicListIdsLoaded());
    runTask(app.addPublicListWithCaption(u"a"_qs, u"  Best list  "_qs));
    // Trace: a then b gives a, b. Toggling a removes it and its caption, leaving b, and toggling
    // again appends it, giving b, a.
    app.togglePublicListId(u"b"_qs);
    app.togglePublicListId(u"a"_qs);
    app.togglePublicListId(u"a"_qs);
    // Lets queued work run before the ids are checked.
    processEvents(10);
    EXPECT_EQ(app.publicListIds.value(), (QStringList{u"b"_qs, u"a"_qs}));
    EXPECT_FALSE(app.publicListCaptions.value().contains(u"a"_qs));
    EXPECT_EQ(runTask(Services::find<SecureStorageService>().getPublicProfileListIds()), (QStringList{u"b"_qs, u"a"_qs}));
}

TEST_F(FoldersPreferencesTest, BlankCaptionsAreStoredEmptyAndTheIdListedOnce)
{
    AppController &app = makeController();
    runTask(app.addPublicListWithCaption(u"a"_qs, u"   "_qs));
    // Whitespace-only captions are stored as the empty string, and adding the same id again does
    // not list it twice.
    runTask(app.addPublicListWithCaption(u"a"_qs, u"   "_qs));
    processEvents(10);
    EXPECT_EQ(app.publicListIds.value(), QStringList{u"a"_qs});
    EXPECT_EQ(app.publicListCaptions.value().value(u"a"_qs, u"missing"_qs), u"");
}

TEST_F(FoldersPreferencesTest, PublicListIdsAreReadOncePerRun)
{
    runTask(Services::find<SecureStorageService>().setPublicProfileListIds({u"x"_qs}));
    AppController &app = makeController();
    runTask(app.ensurePublicListIdsLoaded());
    runTask(Services::find<SecureStorageService>().setPublicProfileListIds({u"y"_qs}));
    // The second call does not read storage again, so the value stored before the first call
    // stays.
    runTask(app.ensurePublicListIdsLoaded());
    EXPECT_EQ(app.publicListIds.value(), QStringList{u"x"_qs});
}

TEST_F(FoldersPreferencesTest, FoldersAreStoredWithoutTheAllFolder)
{
    AppController &app = makeController();
    runTask(app.loadFolders());
    runTask(app.addFolder(u"Tournament"_qs));
    const Folder folder = app.folderRepo().currentFolders().back();
    runTask(app.renameFolder(folder.id, u"Events"_qs));
    const QString stored = QString::fromUtf8(readFileBytes(dataDir.filePath(u"folders.json"_qs)));
    EXPECT_TRUE(stored.contains(u"Events"_qs));
    // The built-in all folder is not written to folders.json; renaming and deleting rewrite the
    // file.
    EXPECT_FALSE(stored.contains(u"\"all\""_qs));
    runTask(app.deleteFolder(folder.id));
    EXPECT_FALSE(QString::fromUtf8(readFileBytes(dataDir.filePath(u"folders.json"_qs))).contains(u"Events"_qs));
}

} // namespace
} // namespace kestrine::test
