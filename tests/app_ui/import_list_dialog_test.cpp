/*
 * Tests importing army lists from the home screen's import dialog: four list text formats saved
 * into a chosen folder and opened in the editor, the share code page, a staged deep link, the
 * messages for texts and codes that cannot be imported, and a failed save. Further tests cover the
 * warnings and completion dialogs, show that an import leaves the open list's data untouched, and
 * show how the imported detachments decide the disposition. The fakes fill in parts of the app's
 * services: ShareAccount serves, fails or holds shared lists; StagedLinks stages a deep link;
 * OfflineConnection reports no connection; GrantedDispositions answers disposition lookups from a
 * table. The fixture installs an 11th edition game system before each test.
 */
#include "home_fixture.h"

#include "app/ui/import_list_dialog.h"
#include "app/ui/list_import_road.h"
#include "text_import/roster_lookup.h"
#include "text_import/text_import_11e_service.h"

#include "data_updates/game_system_service.h"
#include "rules/reference/empty_reference_provider.h"
#include "foundation/connectivity_utils.h"
#include "gamedata/roster_xml.h"
#include "shell/route_names.h"
#include "uikit/busy_spinner.h"
#include "foundation/errors.h"
#include "support/installed_game_data.h"
#include "support/screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

QString listText(const QString &name)
{
    // Reads a sample list text from the list_texts test data folder as UTF-8.
    return QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/list_texts/") + name));
}

// An account whose shares the test lays out: a roster, a failure, or a fetch held until released.
class ShareAccount final : public FirebaseRestService
{
public:
    QCoro::Task<std::optional<Json>> getCurrentUser() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> refreshIdToken() override { co_return std::nullopt; }
    void resetOfflineFlag() override {}
    // Records the id first, so failing and held calls are counted too. It then waits on hold if
    // one is set, throws the failure text as an IoError if one is set, and otherwise returns the
    // stored share, or nullopt for an id that is not stored.
    QCoro::Task<std::optional<SharedArmyList>> getSharedList(QString shareId) override
    {
        asked << shareId;
        if (hold)
            co_await *hold;
        if (failure)
            throw IoError(*failure);
        std::optional<SharedArmyList> share;
        if (shares.contains(shareId))
            share = shares.value(shareId);
        co_return share;
    }

    // Shares served, by share id.
    QHash<QString, SharedArmyList> shares;
    // When set, each fetch throws an IoError with this text.
    std::optional<QString> failure;
    // When set, each fetch waits until the test completes it, so the dialog's busy state can be
    // checked.
    std::shared_ptr<detail::CompletionSignal> hold;
    // Each share id asked for, in order.
    QStringList asked;
};

class StagedLinks final : public DeepLinkImports
{
public:
    Rx<std::optional<QString>> &stagedImport() override { return staged; }
    // Hands out the staged name once and clears it.
    std::optional<QString> takeStagedImportName() override { return std::exchange(name, std::nullopt); }
    Rx<std::optional<QString>> staged;
    std::optional<QString> name;
};

class OfflineConnection final : public ConnectivityChecker
{
public:
    // Always reports that no connection is available.
    QCoro::Task<ConnectivityResult> check() override { co_return ConnectivityResult{ConnectionKind::None}; }
};

// The dispositions each detachment grants, for every edition.
class GrantedDispositions final : public EmptyReferenceProvider, public ReferenceProviders
{
public:
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString name) override
    {
        // A detachment not in the table gets an empty list.
        QStringList dispositions = byDetachment.value(name);
        co_return dispositions;
    }
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &) override
    {
        // Built with the aliasing constructor and an empty owner, the pointer refers to this
        // object without owning it, so nothing is deleted through it. The same object answers for
        // every edition.
        return std::shared_ptr<ReferenceDataProvider>(std::shared_ptr<void>(), this);
    }
    QHash<QString, QStringList> byDetachment;
};

class ImportListDialogTest : public HomeFixture
{
protected:
    ImportListDialogTest()
    {
        // Installs the 11th edition data under dataDir's BSData folder, using the text import
        // service's game system id. The cache of downloaded systems is then invalidated so that
        // the new install is seen.
        installSharedEdition(u"wh40k-11e"_s, dataDir.filePath(u"BSData"_s), TextImport11eService::gameSystemId);
        GameSystemService::invalidateDownloadedGameSystems();
        shares = std::make_shared<ShareAccount>();
        Services::replace<FirebaseRestService>(shares);
    }

    // Loads lists and folders before any screen reads them.
    AppController &readyController(AppController::Dependencies dependencies = {})
    {
        AppController &app = makeController(std::move(dependencies));
        runTask(app.loadArmyLists());
        runTask(app.loadFolders());
        return app;
    }

    // Opens the dialog from the create options, as a user does.
    ImportListDialog *openFromMenu(HomeScreen &screen)
    {
        screen.showCreateOptions();
        auto *menu = waitForChild<QMenu>(screen, u"createOptions"_s);
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return nullptr;
        // Triggers every action whose text contains "Import List". Returns null when the menu
        // never appears, and otherwise waits up to three seconds for the screen's dialog to be
        // visible.
        for (QAction *action : menu->actions()) {
            if (action->text().contains(u"Import List"_s))
                action->trigger();
        }
        menu->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.importListDialog() && screen.importListDialog()->isVisible(); }, 3000));
        return screen.importListDialog();
    }

    static void pressImport(ImportListDialog &dialog) { dialog.importButton()->click(); }

    // Each poll scans every child of type D and keeps the last visible one. After the timeout it
    // returns null, and the caller asserts on that pointer, so the wait's own result is discarded.
    template <typename D> D *waitForDialog(HomeScreen &screen, int timeoutMs = 20000)
    {
        D *found = nullptr;
        static_cast<void>(QTest::qWaitFor([&] {
            for (D *dialog : screen.findChildren<D *>()) {
                if (dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        }, timeoutMs));
        return found;
    }

    std::shared_ptr<ShareAccount> shares;
};

TEST_F(ImportListDialogTest, EachTextFormatBecomesASavedListInTheChosenFolderAndOpensInTheEditor)
{
    AppController &app = readyController();
    runTask(app.addFolder(u"Imports"_s));
    QString folderId;
    for (const Folder &folder : *app.folders().value()) {
        if (folder.name == u"Imports")
            folderId = folder.id;
    }
    HomeScreen screen(app);
    screen.resize(420, 900);
    screen.show();
    // An empty typedName means the list gets the default name. bodyguard is the unit that the
    // Royal Warden should end up attached to.
    const struct
    {
        QString file;
        QString typedName;
        QString bodyguard;
    } cases[] = {
        {u"gw_english.txt"_s, u"From the App"_s, u"Immortals"_s},
        {u"nr_tournament.txt"_s, u""_s, u"Necron Warriors"_s},
        {u"ks_detailed.txt"_s, u"Detailed"_s, u"Immortals"_s},
        {u"ks_wtc.txt"_s, u"Wtc"_s, u"Necron Warriors"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Counting rows before each case makes the test check for exactly one new list, whatever
        // earlier cases saved.
        const std::size_t rowsBefore = app.armyListMetadata().value().size();
        // QPointer becomes null if the dialog is deleted once the import moves on, which the check
        // after pressing Import allows for.
        QPointer<ImportListDialog> dialog = openFromMenu(screen);
        ASSERT_NE(dialog, nullptr);
        // The dialog opens on the share code page, and the textMode button switches it to text.
        EXPECT_EQ(dialog->mode(), ImportListDialog::Mode::shareCode);
        dialog->findChild<QPushButton *>(u"textMode"_s)->click();
        EXPECT_EQ(dialog->mode(), ImportListDialog::Mode::text);
        dialog->pasteBox()->setPlainText(listText(c.file));
        dialog->nameField()->setText(c.typedName);
        dialog->chooseFolder(folderId);
        // Screenshots are taken for the first file only, at the screen's size and at 900 wide.
        if (c.file == u"gw_english.txt") {
            saveScreenshot(*dialog, u"import_text_page"_s);
            dialog->resize(900, 600);
            saveScreenshot(*dialog, u"import_text_page_wide"_s);
        }
        pressImport(*dialog);

        auto *warnings = waitForDialog<ImportWarningsDialog>(screen);
        ASSERT_NE(warnings, nullptr);
        EXPECT_FALSE(dialog && dialog->isVisible());
        if (c.file == u"gw_english.txt") {
            saveScreenshot(*warnings, u"import_warnings"_s);
            warnings->resize(900, 500);
            saveScreenshot(*warnings, u"import_warnings_wide"_s);
        }
        warnings->accept();
        auto *complete = waitForDialog<ImportCompleteDialog>(screen);
        ASSERT_NE(complete, nullptr);
        // Worked through: nr_tournament.txt has no typed name, so the list is named "Necrons
        // Import".
        const QString expectedName = c.typedName.isEmpty() ? u"Necrons Import"_s : c.typedName;
        EXPECT_EQ(complete->message()->text(), u"\""_s + expectedName + u"\" was imported successfully."_s);
        if (c.file == u"gw_english.txt")
            saveScreenshot(*complete, u"import_complete"_s);

        ASSERT_EQ(app.armyListMetadata().value().size(), rowsBefore + 1);
        QString id;
        // Looks the new list up by name; the four expected names are all different.
        for (const ArmyListMetadata &row : app.armyListMetadata().value()) {
            if (row.name == expectedName)
                id = row.id;
        }
        ASSERT_FALSE(id.isEmpty());
        const ArmyListPtr saved = runTask(app.loadFullArmyList(id));
        // Every format resolves to the installed 11th edition system and the Necrons catalogue.
        EXPECT_EQ(saved->gameSystemId, u"wh40k-11e_main"_s);
        EXPECT_EQ(saved->catalogue, u"Necrons"_s);
        ASSERT_TRUE(unitNamed(*saved, u"Detachment"_s) && unitNamed(*saved, u"Overlord"_s));
        EXPECT_TRUE(holds(*unitNamed(*saved, u"Detachment"_s), u"Awakened Dynasty"_s));
        EXPECT_TRUE(holds(*unitNamed(*saved, u"Battle Size"_s), u"2. Strike Force (2000 Point limit)"_s));
        EXPECT_TRUE(holds(*unitNamed(*saved, u"Overlord"_s), u"Warlord"_s));
        EXPECT_TRUE(holds(*unitNamed(*saved, u"Overlord"_s), u"Veil of Darkness"_s));
        ASSERT_TRUE(unitNamed(*saved, u"Royal Warden"_s) && unitNamed(*saved, c.bodyguard));
        // The Royal Warden's attached field must hold the id of that case's bodyguard unit.
        EXPECT_EQ(unitNamed(*saved, u"Royal Warden"_s)->attached, unitNamed(*saved, c.bodyguard)->id);
        bool filed = false;
        for (const Folder &folder : *app.folders().value())
            filed = filed || (folder.id == folderId && folder.listIds().contains(id));
        EXPECT_TRUE(filed);

        // Records the push count so that only a push caused by the Edit button counts.
        const qsizetype pushes = navigator.pushes.size();
        complete->findChild<QPushButton *>(u"editButton"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.pushes.size() > pushes; }, 10000));
        EXPECT_EQ(navigator.pushes.back().first, routes::editRoster);
    }
}

TEST_F(ImportListDialogTest, TheSharePageAndAStagedLinkOpenWithTheirInputs)
{
    auto links = std::make_shared<StagedLinks>();
    Services::add<DeepLinkImports>(links);
    AppController &app = readyController();
    HomeScreen screen(app);
    screen.resize(420, 900);
    screen.show();
    ImportListDialog *dialog = openFromMenu(screen);
    ASSERT_NE(dialog, nullptr);
    saveScreenshot(*dialog, u"import_share_page"_s);
    dialog->resize(900, 600);
    saveScreenshot(*dialog, u"import_share_page_wide"_s);
    // An empty code does nothing.
    pressImport(*dialog);
    QTest::qWait(50);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(shares->asked.isEmpty());
    dialog->close();

    // The name is set before the text is staged. The dialog then opens in text mode with the
    // pasted text and keeps the name exactly as typed, markup included. The staged value is
    // cleared.
    links->name = u"Staged <b>Name</b>"_s;
    links->staged.setValue(u"Necron text"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screen.importListDialog() && screen.importListDialog()->isVisible()
               && screen.importListDialog()->mode() == ImportListDialog::Mode::text;
    }, 5000));
    EXPECT_EQ(screen.importListDialog()->pastedText(), u"Necron text"_s);
    EXPECT_EQ(screen.importListDialog()->listName(), u"Staged <b>Name</b>"_s);
    EXPECT_FALSE(links->staged.value().has_value());
}

TEST_F(ImportListDialogTest, TextsThatCannotBeImportedShowTheirMessageAndStoreNothing)
{
    AppController &app = readyController();
    HomeScreen screen(app);
    screen.show();
    // Swaps the faction line and the detachment name so that no catalogue matches.
    const QString unknownFaction = listText(u"gw_english.txt"_s)
                                       .replace(u"\nNecrons\n"_s, u"\nOrks\n"_s)
                                       .replace(u"Awakened Dynasty"_s, u"Waaagh Tribe"_s);
    const struct
    {
        QString text;
        QString name;
        QString title;
        QString message;
        bool withoutSystem;
    } cases[] = {
        {u"   "_s, u""_s, u"Missing Text"_s, u"Please paste a list text export."_s, false},
        {listText(u"gw_english.txt"_s), u"a/b"_s, u"Invalid Name"_s, {}, false},
        {u"A shopping list"_s, u""_s, u"Unsupported Format"_s, {}, false},
        {unknownFaction, u""_s, u"Import Failed"_s, u"No catalogue matches \"Waaagh Tribe, Orks"_s, false},
        {listText(u"gw_english.txt"_s), u""_s, u"Game System Required"_s,
         u"Please download the wh40k-11e_main game system first."_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        if (c.withoutSystem) {
            QDir(dataDir.filePath(u"BSData/wh40k-11e_main"_s)).removeRecursively();
            GameSystemService::invalidateDownloadedGameSystems();
        }
        // Clearing the bars makes the wait below see only this case's message.
        presenter.bars.clear();
        screen.showImportListDialog({}, c.text);
        ImportListDialog *dialog = screen.importListDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->nameField()->setText(c.name);
        pressImport(*dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.bars.empty(); }, 20000));
        EXPECT_EQ(presenter.bars.back().title, c.title);
        EXPECT_TRUE(presenter.bars.back().message.startsWith(c.message)) << presenter.bars.back().message.toStdString();
        // After a failure the dialog stays open, is no longer importing, keeps the pasted text,
        // and nothing is saved.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isImporting());
        EXPECT_EQ(dialog->pastedText(), c.text);
        EXPECT_TRUE(app.armyListMetadata().value().empty());
        dialog->close();
    }
}

TEST_F(ImportListDialogTest, ShareCodesImportTheSharedRosterOrTellWhyNot)
{
    AppController &app = readyController();
    SharedArmyList found;
    found.gameSystemName = u"wh40k-10e"_s;
    // The found share carries roster XML generated from a plain list, under the 10th edition name;
    // the "old" copy names the 9th edition.
    found.rosterData = ArmyListParser::generateXml(*plainList(u"shared-1"_s, u"Shared Marines"_s));
    shares->shares.insert(u"abc123"_s, found);
    SharedArmyList elsewhere = found;
    elsewhere.gameSystemName = u"wh40k-9e"_s;
    shares->shares.insert(u"old"_s, elsewhere);
    HomeScreen screen(app);
    screen.show();
    OfflineConnection offline;

    const struct
    {
        QString code;
        std::optional<QString> failure;
        bool offline;
        QString title;
        QString message;
    } cases[] = {
        {u"https://share.kestrine.app/s/nothing"_s, {}, false, u"Error"_s, u"List not found."_s},
        {u"old"_s, {}, false, u"Game System Required"_s, u"Please download the wh40k-9e_main game system first."_s},
        {u"abc123"_s, u"Failed to fetch shared list - HTTP 401"_s, false, u"Import Failed"_s,
         u"Authentication error. Please try again."_s},
        {u"abc123"_s, u"Failed to fetch share payload - HTTP 404"_s, false, u"Import Failed"_s,
         u"List not found. Please check the ID and try again."_s},
        {u"abc123"_s, {}, true, u"No Internet"_s, u"Please connect to the internet to import a list."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The offline checker is installed only for its case and is removed at the end of each
        // iteration, when the optional is destroyed.
        std::optional<ScopedConnectivityChecker> connection;
        if (c.offline)
            connection.emplace(offline);
        shares->failure = c.failure;
        presenter.bars.clear();
        screen.showImportListDialog();
        ImportListDialog *dialog = screen.importListDialog();
        dialog->codeField()->setText(c.code);
        pressImport(*dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.bars.empty(); }, 5000));
        EXPECT_EQ(presenter.bars.back().title, c.title);
        EXPECT_EQ(presenter.bars.back().message, c.message);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->code(), c.code);
        EXPECT_TRUE(app.armyListMetadata().value().empty());
        dialog->close();
    }
    EXPECT_EQ(shares->asked.first(), u"nothing"_s);

    // Found: stored, filed and announced; the fetch holds the dialog busy meanwhile.
    shares->failure.reset();
    // Holding the fetch keeps the dialog busy: importing, both buttons disabled, spinner shown.
    // Completing the hold lets the import finish.
    shares->hold = std::make_shared<detail::CompletionSignal>();
    screen.showImportListDialog();
    ImportListDialog *dialog = screen.importListDialog();
    dialog->codeField()->setText(u"https://share.kestrine.app/s/abc123"_s);
    pressImport(*dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isImporting(); }, 3000));
    EXPECT_FALSE(dialog->importButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_TRUE(dialog->spinner()->isVisible());
    shares->hold->complete();
    auto *complete = waitForDialog<ImportCompleteDialog>(screen);
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->message()->text(), u"\"Shared Marines\" was imported successfully."_s);
    ASSERT_EQ(app.armyListMetadata().value().size(), 1u);
    EXPECT_EQ(app.armyListMetadata().value().front().name, u"Shared Marines"_s);
}

TEST_F(ImportListDialogTest, AFailedSaveKeepsTheDialogOpenAndAddsNoList)
{
    AppController::Dependencies dependencies;
    // The co_return makes the lambda a coroutine, so the IoError is thrown when the write is
    // awaited.
    dependencies.writeFile = [](QString, QString) -> QCoro::Task<> {
        throw IoError(u"disk full"_s);
        co_return;
    };
    AppController &app = readyController(std::move(dependencies));
    HomeScreen screen(app);
    screen.show();
    screen.showImportListDialog({}, listText(u"gw_english.txt"_s));
    ImportListDialog *dialog = screen.importListDialog();
    pressImport(*dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.titles().contains(u"Import Failed"_s); }, 20000));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isImporting());
    EXPECT_TRUE(app.armyListMetadata().value().empty());
}

TEST(ImportWarningsDialogTest, ShowsTwentyLinesThenTheRestAsACountAndTextAsTyped)
{
    QStringList warnings;
    // Worked through: 23 warnings show as 20 bulleted lines plus "and 3 more", which makes 21
    // lines.
    for (int i = 1; i <= 23; ++i)
        warnings << u"Unit <b>%1</b>: not found"_s.arg(i);
    ImportWarningsDialog dialog(warnings, nullptr);
    const QStringList lines = dialog.shownLines();
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines.first(), u"\u2022 Unit <b>1</b>: not found"_s);
    EXPECT_EQ(lines.at(19), u"\u2022 Unit <b>20</b>: not found"_s);
    EXPECT_EQ(lines.last(), u"and 3 more"_s);
    // Every label shows plain text, so markup in warnings and list names appears as typed.
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    ImportCompleteDialog complete(u"<i>Mine</i>"_s, nullptr);
    EXPECT_EQ(complete.message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(complete.message()->text(), u"\"<i>Mine</i>\" was imported successfully."_s);
}

TEST_F(ImportListDialogTest, AnImportLeavesTheOpenListItsCatalogueAndPointsInPlace)
{
    AppController &app = makeLoadedController();
    runTask(app.loadArmyLists());
    const ArmyListPtr marines = saveSpaceMarines2000(app, u"Open Marines"_s);
    app.loadArmyList(marines);
    // Recalculates without persisting, so the open list gets its points before the state is
    // recorded.
    ArmyListUpdateOptions update;
    update.recalculate = true;
    update.persist = false;
    app.updateArmyList(marines, update);
    auto selected = marines->forces().front()->selections.back();
    app.selectedSelection().setValue(selected);
    const qint64 points = app.currentPoints.value();
    const QString catalogueName = app.catalogue().value()->name;
    const QStringList catalogues = app.catalogueNames.value();
    const QString activeSystem = app.activeGameSystemId.value();
    ASSERT_GT(points, 1000);

    const QString unknownFaction = listText(u"gw_english.txt"_s)
                                       .replace(u"\nNecrons\n"_s, u"\nOrks\n"_s)
                                       .replace(u"Awakened Dynasty"_s, u"Waaagh Tribe"_s);
    // The first text imports as Necrons. The text with the swapped faction throws an error whose
    // message starts with "No catalogue matches". Either way the open list, selection, points,
    // active system, catalogue, game system and catalogue names must stay as recorded.
    for (const QString &text : {listText(u"gw_english.txt"_s), unknownFaction}) {
        try {
            const ImportResult result = runTask(ListImportRoad::textImportService().importText(text));
            EXPECT_EQ(result.list->catalogue, u"Necrons"_s);
        } catch (const KestrineError &error) {
            EXPECT_TRUE(error.message().startsWith(u"No catalogue matches"_s)) << error.message().toStdString();
        }
        EXPECT_EQ(app.armyList().value(), marines);
        EXPECT_EQ(app.selectedSelection().value(), selected);
        EXPECT_EQ(app.currentPoints.value(), points);
        EXPECT_EQ(app.activeGameSystemId.value(), activeSystem);
        ASSERT_TRUE(app.catalogue().value());
        EXPECT_EQ(app.catalogue().value()->name, catalogueName);
        EXPECT_EQ(app.gameSystem().value()->id, u"sys-352e-adc2-7639-d6a9"_s);
        EXPECT_EQ(app.catalogueNames.value(), catalogues);
        // The open list still evaluates against its own data.
        app.updateArmyList(marines, update);
        EXPECT_EQ(app.currentPoints.value(), points);
    }
}

TEST_F(ImportListDialogTest, TheDetachmentsGrantTheDispositionTheTextNames)
{
    auto dispositions = std::make_shared<GrantedDispositions>();
    Services::add<ReferenceProviders>(dispositions);
    // Called only to set up the fixture; the controller it returns is not used.
    readyController();
    const QString text = listText(u"gw_english.txt"_s);
    // The same text with the "Purge the Foe" line removed, so it names no disposition.
    const QString unnamed = QString(text).replace(u"Purge the Foe\n"_s, u""_s);
    const struct
    {
        QStringList granted;
        QString text;
        std::optional<QString> disposition;
        QStringList warnings;
    } cases[] = {
        {{u"Take and Hold"_s, u"Purge the Foe"_s}, text, u"Purge the Foe"_s, {}},
        {{u"Take and Hold"_s}, text, u"Take and Hold"_s,
         {u"Disposition \"Purge the Foe\" is not granted by the imported detachments"_s}},
        {{u"Take and Hold"_s, u"Hunt"_s}, text, std::nullopt,
         {u"Disposition \"Purge the Foe\" is not granted by the imported detachments"_s,
          u"Disposition left unset; choose one in the list editor"_s}},
        {{u"Take and Hold"_s}, unnamed, u"Take and Hold"_s, {}},
        {{u"Take and Hold"_s, u"Hunt"_s}, unnamed, std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.granted.join(u',').toStdString());
        dispositions->byDetachment = {{u"Awakened Dynasty"_s, c.granted}};
        const ImportResult result = runTask(ListImportRoad::textImportService().importText(c.text));
        EXPECT_EQ(result.list->disposition, c.disposition);
        QStringList told;
        // Only header-stage warnings that start with "Disposition" are compared.
        for (const ImportWarning &warning : result.warnings) {
            if (warning.stage == ImportStage::header && warning.message.startsWith(u"Disposition"_s))
                told << warning.message;
        }
        EXPECT_EQ(told, c.warnings);
    }
}

} // namespace
} // namespace kestrine::test
