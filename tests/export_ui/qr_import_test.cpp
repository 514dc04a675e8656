/*
 * Tests importing a shared army list from a scanned QR code. The share id is taken from a link or
 * from bare text and looked up on a fake server, whose answer points to a payload holding the
 * roster; the owner is remembered. Each failure ends in exactly one message bar, and an offline
 * import sends no request. The scanner dialog takes frames from a QrFrameSource and returns the
 * first decoded text. The home screen's create menu drives the whole path into the library.
 */
#include "export_ui_fixture.h"

#include "../export/export_fixture.h"

#include "export/qr_import_service.h"
#include "export/qr_render.h"
#include "export/ui/qr_scan_list_import.h"
#include "export/ui/qr_scanner_dialog.h"

#include "app/app_controller.h"
#include "app/ui/home_screen.h"
#include "app/ui/import_list_dialog.h"

#include "data_updates/game_system_service.h"
#include "data_updates/github_service.h"
#include "gamedata/roster_xml.h"

#include "support/started_task.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// Shares of the fake server: "abc123" a 10th-edition list whose system name uses the legacy segment.
class QrImportTest : public ExportUiFixture
{
protected:
    // Creates the folder of the 10th-edition main system and drops cached game systems, so the
    // service rescans with that system present. The other systems named in the failure cases stay
    // missing.
    QrImportTest()
    {
        QDir().mkpath(dataDir.filePath(QStringLiteral("BSData/wh40k-10e_main")));
        GameSystemService::invalidateDownloadedGameSystems();
        // Counts lookups of this share only; its answer points at the payload route on the same
        // fake server.
        api.on("/api/shares/abc123", [this](const RecordedRequest &) {
            ++fetches;
            return FakeResponse::json(Json{{"payloadUrl", api.baseUrl().toString() + QStringLiteral("/payload/abc123")},
                                           {"ownerUserId", "owner-7"},
                                           {"ownerUsername", "Ann"}});
        });
        // Reads gameSystem and roster when the request arrives, so a case that changes gameSystem
        // changes what the next import receives.
        api.on("/payload/abc123", [this](const RecordedRequest &) {
            return FakeResponse::json(Json{{"name", "Dynasty"}, {"gameSystemName", gameSystem}, {"rosterData", roster}});
        });
        api.on("/api/shares/gone", FakeResponse::error(404));
        api.on("/api/shares/secret", FakeResponse::error(401));
        api.on("/api/shares/broken", FakeResponse::error(500));
        registerAccount();
    }

    // Drops the cache again so the folder created here does not carry into later tests.
    ~QrImportTest() override { GameSystemService::invalidateDownloadedGameSystems(); }

    QString gameSystem = QStringLiteral("wh40k-10e_Rattlekin");
    QString roster = ArmyListParser::generateXml(*necronsList());
    int fetches = 0;
    QrImportService importer;
};

TEST_F(QrImportTest, ShareLinksAndBareIdsFetchTheListAndRememberItsOwner)
{
    for (const QString &scanned : {QStringLiteral("https://share.kestrine.app/s/abc123"), QStringLiteral("  abc123 ")}) {
        SCOPED_TRACE(scanned.toStdString());
        // The full link and the bare id with surrounding spaces must reach the same share. The
        // imported list must serialize to exactly the served roster.
        const ArmyListPtr list = runTask(importer.importListFromQrCode(scanned));
        ASSERT_TRUE(list);
        EXPECT_EQ(ArmyListParser::generateXml(*list), roster);
        ASSERT_TRUE(importer.lastSharedList());
        EXPECT_EQ(importer.lastSharedList()->ownerUserId, QStringLiteral("owner-7"));
        EXPECT_EQ(importer.lastSharedList()->ownerUsername, QStringLiteral("Ann"));
    }
    // A successful import shows no message bar.
    EXPECT_TRUE(bars.bars.empty());
}

TEST_F(QrImportTest, EveryFailureEndsInItsMessageAndNoList)
{
    struct Case
    {
        const char *scanned;
        QString systemName;
        QString bar;
        bool remembered;
    } cases[] = {
        {"gone", gameSystem, QStringLiteral("Error / List not found."), false},
        {"secret", gameSystem, QStringLiteral("Import Failed / Authentication error. Please try again."), false},
        {"broken", gameSystem, QStringLiteral("Import Failed / Failed to import list from QR code"), false},
        {"abc123", QStringLiteral("aos_Rattlekin"), QStringLiteral("Game System Required / Please download the aos_main game system first."), true},
        {"abc123", QStringLiteral("horus"), QStringLiteral("Game System Required / Please download the horus_main game system first."), true},
    };
    // Each bar line reads title / message. A missing game system shows up only after the share
    // lookup succeeded, so those cases still remember the share, while the HTTP error cases leave
    // none.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scanned);
        bars.bars.clear();
        gameSystem = c.systemName;
        EXPECT_FALSE(runTask(importer.importListFromQrCode(QString::fromLatin1(c.scanned))));
        EXPECT_EQ(bars.lines(), QStringList{c.bar});
        EXPECT_EQ(importer.lastSharedList().has_value(), c.remembered);
    }
    // failureMessage maps raw error text: one with HTTP 401 gives the authentication text, 404 the
    // not-found text, and text with neither gives the network text.
    EXPECT_EQ(QrImportService::failureMessage(QStringLiteral("Failed to fetch shared list - HTTP 401")),
              QStringLiteral("Authentication error. Please try again."));
    EXPECT_EQ(QrImportService::failureMessage(QStringLiteral("HTTP 404")),
              QStringLiteral("List not found. Please check the QR code and try again."));
    EXPECT_EQ(QrImportService::failureMessage(QStringLiteral("connection refused")),
              QStringLiteral("Network error. Please check your connection and try again."));

    bars.bars.clear();
    // Offline, the import stops before any request, so fetches is unchanged. It also clears the
    // share that the previous case remembered.
    checker.online = false;
    const int before = fetches;
    EXPECT_FALSE(runTask(importer.importListFromQrCode(QStringLiteral("abc123"))));
    EXPECT_EQ(bars.lines(), QStringList{QStringLiteral("No Internet / Please connect to the internet to import a list.")});
    EXPECT_EQ(fetches, before);
    EXPECT_FALSE(importer.lastSharedList());
}

TEST_F(QrImportTest, AShareIdIsOnePathSegmentWhateverItHolds)
{
    // Counts any request that escapes the share path and reaches the health route.
    int healthHits = 0;
    api.on("/health", [&healthHits](const RecordedRequest &) {
        ++healthHits;
        return FakeResponse::json(Json::object());
    });
    // Encoded and plain parent-directory ids must fail as one unknown id and never resolve to
    // another route.
    for (const QString &scanned : {QStringLiteral("..%2F..%2Fhealth"), QStringLiteral("%2E%2E"), QStringLiteral("..")}) {
        SCOPED_TRACE(scanned.toStdString());
        EXPECT_FALSE(runTask(importer.importListFromQrCode(scanned)));
    }
    EXPECT_EQ(healthHits, 0);
}

// Frames of one picture, given when the scanner starts.
class PictureSource final : public QrFrameSource
{
public:
    explicit PictureSource(QList<QImage> frames) : _frames(std::move(frames)) {}
    // Emits every frame at once inside start, so the dialog sees them in order without a camera.
    void start() override
    {
        for (const QImage &frame : _frames)
            Q_EMIT frameReady(frame);
    }
    void stop() override { ++stops; }
    int stops = 0;

private:
    QList<QImage> _frames;
};

TEST_F(QrImportTest, TheScannerTakesTheFirstCodeSeenAndShowsWhyWithoutACamera)
{
    QImage code;
    code.loadFromData(renderQrPng(QStringLiteral("https://share.kestrine.app/s/abc123")), "PNG");
    QImage other;
    other.loadFromData(renderQrPng(QStringLiteral("second")), "PNG");
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // The blank frame decodes to nothing. The code is therefore the first text found, and the
    // later frame with other text is ignored.
    auto source = std::make_shared<PictureSource>(QList<QImage>{blank, code, other});
    const std::optional<QString> scanned = runTask(showQrScanner([source] { return source; }));
    EXPECT_EQ(scanned, QStringLiteral("https://share.kestrine.app/s/abc123"));
    EXPECT_TRUE(runTask(importer.importListFromQrCode(*scanned)));

    // Queued with zero delay, so it runs once runTask below has opened the dialog and spins the
    // event loop. With no source factory there is no camera, and closing the dialog ends the scan
    // with no text.
    QTimer::singleShot(0, [this] {
        auto *dialog = openDialog(QStringLiteral("qrScannerDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("cameraView"))->text(),
                  QStringLiteral("Camera unavailable (NoCamera). Close this dialog and try again."));
        saveScreenshot(*dialog, QStringLiteral("qr_scanner_no_camera"));
        dialog->findChild<QToolButton *>(QStringLiteral("closeScanner"))->click();
    });
    EXPECT_FALSE(runTask(showQrScanner()));
}

TEST_F(QrImportTest, TheHomeScreensScanImportsASharedListOrTellsWhyNot)
{
    Services::add(std::make_shared<GameSystemService>(std::make_shared<GitHubService>()));
    AppController controller;
    runTask(controller.loadArmyLists());
    runTask(controller.loadFolders());
    QImage code;
    // The factory captures code by reference, so each scan sees the image rendered just before it.
    Services::add<QrListImport>(std::make_shared<QrScanListImport>(
        [&code] { return std::make_shared<PictureSource>(QList<QImage>{code}); }));
    HomeScreen home(controller);
    home.resize(900, 700);
    home.show();
    // Renders the link into the frame and opens the create menu. It then triggers the action whose
    // text ends with Scan QR Code.
    const auto scanFromHome = [&](const QString &link) {
        code.loadFromData(renderQrPng(link), "PNG");
        home.findChild<QToolButton *>(QStringLiteral("createButton"))->click();
        QMenu *menu = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (menu = openDialog<QMenu>(QStringLiteral("createOptions"))) != nullptr; }, 10s));
        QAction *scan = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().endsWith(QStringLiteral("Scan QR Code")))
                scan = action;
        }
        ASSERT_NE(scan, nullptr);
        saveScreenshot(*menu, QStringLiteral("qr_home_create_options"));
        scan->trigger();
        menu->close();
    };

    // An unknown share must end with the not-found bar, no completion dialog and an empty library.
    scanFromHome(QStringLiteral("https://share.kestrine.app/s/gone"));
    ASSERT_TRUE(pumpUntil([&] { return !bars.bars.empty(); }, 20s));
    EXPECT_EQ(bars.lines(), QStringList{QStringLiteral("Error / List not found.")});
    EXPECT_EQ(home.findChild<ImportCompleteDialog *>(), nullptr);
    EXPECT_TRUE(controller.armyListMetadata().value().empty());

    scanFromHome(QStringLiteral("https://share.kestrine.app/s/abc123"));
    ImportCompleteDialog *complete = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (complete = home.findChild<ImportCompleteDialog *>()) && complete->isVisible(); }, 20s));
    EXPECT_EQ(complete->message()->text(), QStringLiteral("\"Dynasty\" was imported successfully."));
    // Only the second scan asked for this share, so the count is 1.
    EXPECT_EQ(fetches, 1);
    saveScreenshot(*complete, QStringLiteral("qr_home_import_complete"));
    QStringList names;
    for (const ArmyListMetadata &row : controller.armyListMetadata().value())
        names << row.name;
    EXPECT_EQ(names, QStringList{QStringLiteral("Dynasty")});
    complete->close();
    home.setSectionExpanded(HomeScreen::allListsKey, true);
    ASSERT_TRUE(pumpUntil([&] { return home.tileIds(HomeScreen::allListsKey).size() == 1; }, 10s));
    // The imported list gets an id of its own, not the id inside the served roster.
    EXPECT_NE(home.tileIds(HomeScreen::allListsKey).front(), necronsList()->id);
    // Lets events run for 300 ms before the screenshot; the predicate is always false, so the
    // result is discarded.
    static_cast<void>(pumpUntil([] { return false; }, 300ms));
    saveScreenshot(home, QStringLiteral("qr_home_import_library"));
}

TEST_F(QrImportTest, WithoutAQrImportTheCreateOptionsOfferNoScan)
{
    Services::add(std::make_shared<GameSystemService>(std::make_shared<GitHubService>()));
    AppController controller;
    HomeScreen home(controller);
    home.show();
    home.findChild<QToolButton *>(QStringLiteral("createButton"))->click();
    QMenu *menu = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (menu = openDialog<QMenu>(QStringLiteral("createOptions"))) != nullptr; }, 10s));
    // With no QrListImport service registered, no create option may mention scanning.
    for (QAction *action : menu->actions())
        EXPECT_FALSE(action->text().contains(QStringLiteral("Scan"))) << action->text().toStdString();
    menu->close();
}

} // namespace
} // namespace kestrine::test
