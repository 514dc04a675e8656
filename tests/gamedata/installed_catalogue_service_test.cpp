/*
 * Tests InstalledCatalogueService over catalogue trees written into a temporary data directory
 * under BSData/<system id>. It covers finding the game system file, listing catalogue names,
 * loading a faction catalogue together with the libraries it links, and reading raw catalogue
 * text. A fake homebrew store supplies compiled catalogues only for "sys_main" and hands back one
 * shared overlay, so the tests can see which libraries get patched. The last test runs the same
 * calls over installed 10th and 11th edition data.
 */
#include "gamedata/homebrew_catalogues.h"
#include "gamedata/installed_catalogue_service.h"

#include "foundation/errors.h"
#include "foundation/logger.h"
#include "support/installed_game_data.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <QDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;

// Builds a minimal catalogue document with one catalogueLink per (name, targetId) pair. Library
// defaults to true, so callers pass false to build a faction.
QByteArray catalogueXml(const char *id, const char *name, const QList<QPair<const char *, const char *>> &links = {},
                        bool library = true)
{
    QByteArray xml = "<catalogue xmlns=\"http://www.battlescribe.net/schema/catalogueSchema\" id=\"" + QByteArray(id)
        + "\" name=\"" + name + "\" revision=\"1\" library=\"" + (library ? "true" : "false") + "\" type=\"catalogue\">";
    if (!links.isEmpty()) {
        xml += "<catalogueLinks>";
        for (const auto &[linkName, target] : links)
            xml += "<catalogueLink type=\"catalogue\" name=\"" + QByteArray(linkName) + "\" targetId=\"" + target + "\"/>";
        xml += "</catalogueLinks>";
    }
    return xml + "</catalogue>";
}

const QByteArray kGameSystemXml =
    "<gameSystem xmlns=\"http://www.battlescribe.net/schema/gameSystemSchema\" id=\"sys-xml\" name=\"Xml System\" revision=\"3\"/>";
const QByteArray kGameSystemJson = R"({"gameSystem": {"id": "sys-json", "name": "Json System", "revision": "2"}})";
// Mentions "gameSystem" only as a value: a catalogue.
const QByteArray kCatalogueJson =
    R"({"catalogue": {"id": "cat-json", "name": "Json Faction", "revision": "1", "comment": "gameSystem", "library": false}})";

// Returns library names in service order; placeholders show up as empty names.
std::vector<QString> namesOf(const SharedList<Catalogue> &libraries)
{
    std::vector<QString> names;
    for (const auto &library : libraries)
        names.push_back(library->name);
    return names;
}

// Records each library it is applied to, in call order, and renames it so the patched copies are
// visible through libraryCatalogues.
class FakeOverlay final : public HomebrewOverlay
{
public:
    std::optional<QString> baseCatalogueId() const override { return u"cat-a"_s; }
    void applyToLibrary(Catalogue &library) override
    {
        patched.append(library.name);
        library.name += u" (patched)"_s;
    }
    QStringList patched;
};

// Only "sys_main" has compiled catalogues, kept as a map from name to file path. Lookups by target
// id never succeed, no pack is reported missing, and overlayFor returns the same overlay for every
// catalogue.
class FakeHomebrew final : public HomebrewPackStore
{
public:
    QCoro::Task<QStringList> compiledCatalogueNames(QString systemId) override
    {
        QStringList names;
        if (systemId == u"sys_main")
            names = compiled.keys();
        co_return names;
    }
    QCoro::Task<std::optional<QString>> findCompiledByName(QString systemId, QString name) override
    {
        std::optional<QString> file;
        if (systemId == u"sys_main" && compiled.contains(name))
            file = compiled.value(name);
        co_return file;
    }
    QCoro::Task<std::optional<QString>> findCompiledByTargetId(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::shared_ptr<HomebrewOverlay>> overlayFor(QString, std::shared_ptr<const Catalogue>) override
    {
        std::shared_ptr<HomebrewOverlay> given = overlay;
        co_return given;
    }
    [[nodiscard]] bool isPackMissing(const QString &, const QString &) const override { return false; }

    QMap<QString, QString> compiled;
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>();
};

class InstalledCatalogueServiceTest : public ::testing::Test
{
protected:
    void write(const QString &relative, const QByteArray &bytes) { test::writeFileBytes(data.filePath(relative), bytes); }
    QString system() const { return data.filePath(u"BSData/sys_main"_s); }

    test::TempDataDir data;
    std::shared_ptr<FakeHomebrew> homebrew = std::make_shared<FakeHomebrew>();
    // The service is built with the fake homebrew store, and its first entry is left empty.
    InstalledCatalogueService service{{std::nullopt, homebrew}};
};

TEST_F(InstalledCatalogueServiceTest, GameSystemFileIsTheGstBeforeAnyJsonGameSystem)
{
    // The .gst file is picked even though the JSON system sorts first by file name.
    write(u"BSData/sys_main/a system.json"_s, kGameSystemJson);
    write(u"BSData/sys_main/z system.gst"_s, kGameSystemXml);
    EXPECT_EQ(test::runTask(service.loadGameSystem(u"sys_main"_s))->name, u"Xml System");

    QFile::remove(system() + u"/z system.gst"_s);
    // Once the .gst is gone the JSON system is used. A JSON catalogue whose text mentions
    // "gameSystem" only as a value is not mistaken for a system.
    write(u"BSData/sys_main/b faction.json"_s, kCatalogueJson);
    EXPECT_EQ(test::runTask(service.loadGameSystem(u"sys_main"_s))->name, u"Json System");

    QFile::remove(system() + u"/a system.json"_s);
    // With no system file left, the existing directory, a missing one and a path with ".." each
    // throw IoError with the same message.
    for (const QString &id : {u"sys_main"_s, u"absent_main"_s, u"../BSData/sys_main"_s}) {
        try {
            test::runTask(service.loadGameSystem(id));
            ADD_FAILURE() << "loaded a game system for " << id.toStdString();
        } catch (const IoError &error) {
            EXPECT_EQ(error.message(), u"No .gst/.json game system file found");
        }
    }
}

TEST_F(InstalledCatalogueServiceTest, CataloguesAreCatAndNonSystemJsonFilesThenHomebrewNames)
{
    write(u"BSData/sys_main/Faction A.cat"_s, catalogueXml("cat-a", "Faction A"));
    write(u"BSData/sys_main/Json Faction.JSON"_s, kCatalogueJson);
    write(u"BSData/sys_main/System.json"_s, kGameSystemJson);
    write(u"BSData/sys_main/System.gst"_s, kGameSystemXml);
    write(u"BSData/sys_main/.r2version"_s, "7");
    write(u"BSData/sys_main/meta/ids.json"_s, "{}");
    write(u"BSData/sys_main/notes.txt"_s, "x");
    write(u"BSData/sys_main_temp/Staged.cat"_s, catalogueXml("staged", "Staged"));
    homebrew->compiled.insert(u"Mine [Homebrew]"_s, data.filePath(u"homebrew/sys_main/p/Mine [Homebrew].json"_s));

    // Only .cat files and .json files that are not game systems count, with the extension matched
    // regardless of case. The .gst, the version file, files in subfolders, other extensions and
    // the sibling _temp directory are left out, and homebrew names follow the installed ones.
    EXPECT_EQ(test::runTask(service.loadCatalogues(u"sys_main"_s)),
              (QStringList{u"Faction A"_s, u"Json Faction"_s, u"Mine [Homebrew]"_s}));
    QDir(system()).removeRecursively();
    // Homebrew names still appear when the installed directory is gone.
    EXPECT_EQ(test::runTask(service.loadCatalogues(u"sys_main"_s)), QStringList{u"Mine [Homebrew]"_s});
    // sys_main_temp lists nothing: its own Staged.cat is not reported, and the fake store has no
    // names for it.
    EXPECT_TRUE(test::runTask(service.loadCatalogues(u"sys_main_temp"_s)).isEmpty());
}

TEST_F(InstalledCatalogueServiceTest, LibrariesAreResolvedByNameThenIdHeldOnceWithSpaceMarinesFirst)
{
    // Faction A links, in order, an unknown id, Lib B, a link whose name matches no file but whose
    // target is lib-c, a second unknown id, and lib-sm under another name. Lib B in turn links a
    // further unknown id and Lib C again.
    write(u"BSData/sys_main/Faction A.cat"_s,
          catalogueXml("cat-a", "Faction A",
                       {{"Missing", "no-such-id"}, {"Lib B", "lib-b"}, {"Renamed", "lib-c"}, {"Missing 2", "gone-too"},
                        {"Astartes", "lib-sm"}},
                       false));
    write(u"BSData/sys_main/Lib B.cat"_s, catalogueXml("lib-b", "Lib B", {{"Gone", "gone"}, {"Lib C", "lib-c"}}));
    write(u"BSData/sys_main/Lib C.cat"_s, catalogueXml("lib-c", "Lib C"));
    write(u"BSData/sys_main/Marines.json"_s,
          R"({"catalogue": {"id": "lib-sm", "name": "Space Marines Lib", "revision": "1", "library": true}})");
    // Broken.cat claims id lib-sm but cannot be parsed. It is skipped with a warning, and the link
    // resolves to Marines.json instead.
    write(u"BSData/sys_main/Broken.cat"_s, "<catalogue id=\"lib-sm\"");

    test::LogCapture log;
    // Libraries are collected during loadCatalogue. The lib-sm library is placed first although it
    // is linked last, and Lib C, reached twice, is held once.
    const Shared<Catalogue> faction = test::runTask(service.loadCatalogue(u"sys_main"_s, u"Faction A"_s));
    EXPECT_EQ(faction->id, u"cat-a");
    EXPECT_FALSE(faction->homebrewBaseCatalogueId.has_value());
    // The nested "Gone" placeholder is dropped because the first-level "Missing" one is held; the
    // second first-level placeholder is kept; "Renamed" reaches Lib C, already held.
    EXPECT_EQ(namesOf(service.libraryCatalogues()),
              (std::vector<QString>{u"Space Marines Lib"_s, QString(), u"Lib B"_s, u"Lib C"_s, QString()}));
    // A placeholder is a library catalogue with an empty id and no links, and each miss is logged
    // as Severe.
    const Shared<Catalogue> placeholder = service.libraryCatalogues()[1];
    EXPECT_TRUE(placeholder->library);
    EXPECT_TRUE(placeholder->id.isEmpty() && placeholder->entryLinks.empty() && placeholder->catalogueLinks.empty());
    EXPECT_TRUE(log.messages(LogLevel::Severe).contains(u"Error loading library: Library not found"_s));
    const QString unreadable = u"Skipping unreadable catalogue "_s + system() + u"/Broken.cat: "_s;
    EXPECT_TRUE(std::any_of(log.records().begin(), log.records().end(), [&](const LogRecord &record) {
        return record.level == LogLevel::Warning && record.message.startsWith(unreadable);
    }));

    // loadLibrary falls back to the target id when the name matches nothing. An unknown id yields
    // a placeholder rather than an error.
    EXPECT_EQ(test::runTask(service.loadLibrary(u"sys_main"_s, u"Anything"_s, u"lib-c"_s))->name, u"Lib C");
    EXPECT_TRUE(test::runTask(service.loadLibrary(u"sys_main"_s, u"Anything"_s, u"nothing"_s))->id.isEmpty());
    // The file is found by the id inside it, so Marines.json is returned for lib-sm while the
    // broken file claiming the same id is passed over.
    EXPECT_EQ(test::runTask(service.findCatalogueFileByTargetId(u"lib-sm"_s, system())), system() + u"/Marines.json"_s);
}

TEST_F(InstalledCatalogueServiceTest, FailedFactionLoadKeepsTheLibrariesOfThePreviousOne)
{
    // Faction A is loaded first so that its libraries are the state the later failures must leave
    // alone.
    write(u"BSData/sys_main/Faction A.cat"_s, catalogueXml("cat-a", "Faction A", {{"Lib C", "lib-c"}}, false));
    write(u"BSData/sys_main/Lib C.cat"_s, catalogueXml("lib-c", "Lib C"));
    write(u"BSData/sys_main/Bad.cat"_s, "<catalogue");
    test::runTask(service.loadCatalogue(u"sys_main"_s, u"Faction A"_s));

    // An unparseable catalogue throws FormatError. An unknown name and a name reaching outside the
    // system directory both throw IoError.
    EXPECT_THROW(test::runTask(service.loadCatalogue(u"sys_main"_s, u"Bad"_s)), FormatError);
    for (const QString &name : {u"Nothing"_s, u"../sys_main/Faction A"_s}) {
        try {
            test::runTask(service.loadCatalogue(u"sys_main"_s, name));
            ADD_FAILURE() << "loaded " << name.toStdString();
        } catch (const IoError &error) {
            EXPECT_EQ(error.message(), u"No .cat file found");
        }
    }
    // After all three failures, the libraries from the successful load are still in place.
    EXPECT_EQ(namesOf(service.libraryCatalogues()), std::vector<QString>{u"Lib C"_s});
}

TEST_F(InstalledCatalogueServiceTest, HomebrewCatalogueIsFoundInItsPackAndPatchesItsLibraries)
{
    write(u"BSData/sys_main/Lib B.cat"_s, catalogueXml("lib-b", "Lib B", {{"Lib C", "lib-c"}}));
    write(u"BSData/sys_main/Lib C.cat"_s, catalogueXml("lib-c", "Lib C"));
    // The compiled homebrew file lives outside BSData and is found only through the store's name
    // lookup.
    const QString compiled = data.filePath(u"homebrew/sys_main/pack-1/Mine [Homebrew].json"_s);
    test::writeFileBytes(compiled, R"({"catalogue": {"id": "hb-1", "name": "Mine [Homebrew]", "revision": "1",
        "catalogueLinks": [{"name": "Lib B", "targetId": "lib-b", "type": "catalogue"}]}})");
    homebrew->compiled.insert(u"Mine [Homebrew]"_s, compiled);

    // homebrewBaseCatalogueId comes from the overlay's baseCatalogueId. The overlay is applied to
    // Lib B and then to Lib C, which is reached through Lib B's own link.
    const Shared<Catalogue> catalogue = test::runTask(service.loadCatalogue(u"sys_main"_s, u"Mine [Homebrew]"_s));
    EXPECT_EQ(catalogue->id, u"hb-1");
    EXPECT_EQ(catalogue->homebrewBaseCatalogueId, u"cat-a"_s);
    EXPECT_EQ(homebrew->overlay->patched, (QStringList{u"Lib B"_s, u"Lib C"_s}));
    EXPECT_EQ(namesOf(service.libraryCatalogues()),
              (std::vector<QString>{u"Lib B (patched)"_s, u"Lib C (patched)"_s}));
}

TEST_F(InstalledCatalogueServiceTest, RawCataloguesComeOnlyFromTheEleventhEditionSystem)
{
    // A catalogue of the same name under another system does not count.
    write(u"BSData/sys_main/Necrons.json"_s, "{\"other\": true}");
    EXPECT_FALSE(test::runTask(service.readCatalogueRaw(u"Necrons"_s)).has_value());
    write(u"BSData/wh40k-11e_main/Necrons.json"_s, "{\"eleventh\": true}");
    // The raw text comes back unparsed, exactly as it was written.
    EXPECT_EQ(test::runTask(service.readCatalogueRaw(u"Necrons"_s)), u"{\"eleventh\": true}"_s);
}

TEST(InstalledCatalogueServiceRealData, LoadsBothEditionsFromAnInstalledTree)
{
    test::TempDataDir data;
    const QString root = data.filePath(u"BSData"_s);
    // Copies installed 10th and 11th edition data into the tree; the assertions below depend on
    // that data, not on anything written here.
    ASSERT_TRUE(test::installSharedEdition(u"wh40k-10e"_s, root, u"wh40k-10e_main"_s));
    ASSERT_TRUE(test::installSharedEdition(u"wh40k-11e"_s, root, u"wh40k-11e_main"_s));
    // Default-constructed, so no homebrew store is involved.
    InstalledCatalogueService service;

    EXPECT_EQ(test::runTask(service.loadGameSystem(u"wh40k-10e_main"_s))->id, u"sys-352e-adc2-7639-d6a9");
    // The name used to list and load the catalogue differs from the name stored in the catalogue
    // it returns.
    EXPECT_TRUE(test::runTask(service.loadCatalogues(u"wh40k-10e_main"_s)).contains(u"Imperium - Space Marines"_s));
    const Shared<Catalogue> marines =
        test::runTask(service.loadCatalogue(u"wh40k-10e_main"_s, u"Imperium - Space Marines"_s));
    EXPECT_EQ(marines->name, u"Imperium - Adeptus Astartes - Space Marines");
    EXPECT_FALSE(marines->sharedSelectionEntries.empty());
    EXPECT_EQ(namesOf(service.libraryCatalogues()),
              (std::vector<QString>{u"Imperium - Agents of the Imperium"_s, u"Unaligned Forces"_s, u"Library - Titans"_s,
                                    u"Imperium - Imperial Knights - Library"_s, u"Library - Astartes Heresy Legends"_s}));

    // Loading a second faction replaces the library set, and the catalogue loaded before becomes
    // its first library.
    test::runTask(service.loadCatalogue(u"wh40k-10e_main"_s, u"Imperium - Ultramarines"_s));
    ASSERT_FALSE(service.libraryCatalogues().empty());
    EXPECT_EQ(service.libraryCatalogues().front()->name, u"Imperium - Adeptus Astartes - Space Marines");

    // The 11th edition tree lists only two catalogues, and its faction pulls in a single library.
    EXPECT_EQ(test::runTask(service.loadGameSystem(u"wh40k-11e_main"_s))->name, u"Warhammer 40,000 11th Edition");
    EXPECT_EQ(test::runTask(service.loadCatalogues(u"wh40k-11e_main"_s)),
              (QStringList{u"Necrons"_s, u"Unaligned Forces"_s}));
    const Shared<Catalogue> necrons = test::runTask(service.loadCatalogue(u"wh40k-11e_main"_s, u"Necrons"_s));
    EXPECT_EQ(necrons->name, u"Xenos - Necrons");
    EXPECT_FALSE(necrons->sharedSelectionEntries.empty());
    EXPECT_EQ(namesOf(service.libraryCatalogues()), std::vector<QString>{u"Unaligned Forces"_s});
    // readCatalogueRaw reads from the 11th edition directory installed above.
    EXPECT_TRUE(test::runTask(service.readCatalogueRaw(u"Necrons"_s))->contains(u"b654-a18a-ea1-3bf2"));
}

} // namespace
} // namespace kestrine
