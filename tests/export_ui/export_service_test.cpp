/*
 * Drives RosterExportService through the recording fixture and checks what each export leaves
 * behind: shared text, saved JSON and archive files, and PDFs read back with command-line PDF
 * tools. It also covers the army summary share dialog with its clipboard copies, and the web share
 * flow. WebShareTest adds fake identity and share endpoints. decodeQr reads the QR image the share
 * dialog saves, so its link can be compared. Failures are checked through the message bars the
 * fixture records, not through dialogs.
 */
#include "export_ui_fixture.h"

#include "../export/export_fixture.h"

#include "export/ui/army_summary_share_dialog.h"

#include "gamedata/roster_xml.h"

#include "support/screenshot.h"

#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace kestrine::test {
namespace {

class ExportServiceTest : public ExportUiFixture
{
protected:
    // Every test here uses the Necrons list, so the fake host answers with its category names.
    ExportServiceTest() { host->categories = kNecronCategories; }

    // The Necrons list with unit and weapon profiles and a core rule.
    static ArmyListPtr necronsWithProfiles()
    {
        // Only the Warriors unit changes. Its first model gets the unit profile, that model's
        // first child gets the gun profile, and the unit gets the Reanimation Protocols rule.
        ArmyListPtr list = necronsList();
        auto unit = std::make_shared<Profile>();
        unit->name = QStringLiteral("Necron Warrior");
        unit->typeName = QStringLiteral("Unit");
        for (const auto &[name, value] : {std::pair{"M", "5\""}, {"T", "4"}, {"Sv", "4+"}, {"W", "1"}, {"Ld", "7+"}, {"OC", "2"}})
            unit->characteristics.emplace_back(QString::fromLatin1(name), QString(), QString::fromUtf8(value));
        auto gun = std::make_shared<Profile>();
        gun->name = QStringLiteral("Gauss flayer");
        gun->typeName = QStringLiteral("Ranged Weapons");
        for (const auto &[name, value] : {std::pair{"Range", "24\""}, {"A", "1"}, {"BS", "4+"}, {"S", "4"}, {"AP", "0"}, {"D", "1"},
                                          {"Keywords", "Lethal Hits, Rapid Fire 1"}})
            gun->characteristics.emplace_back(QString::fromLatin1(name), QString(), QString::fromUtf8(value));
        for (const SelectionPtr &top : list->forces().front()->selections) {
            if (top->name != u"Warriors")
                continue;
            SelectionPtr model = top->selections->front();
            model->profiles = ProfileList{unit};
            model->selections->front()->profiles = ProfileList{gun};
            top->rules = SharedList<Rule>{std::make_shared<Rule>(QStringLiteral("r1"), QStringLiteral("Reanimation Protocols"),
                                                                 QStringLiteral("Models return."), false)};
        }
        return list;
    }
};

TEST_F(ExportServiceTest, TextExportsAreSharedAndFailuresShownWithoutADialog)
{
    // The short format reaches the platform share call once and must match its golden file.
    runTask(service->exportText(necronsList(), QStringLiteral("short"), false));
    ASSERT_EQ(dialogs->texts.size(), 1);
    EXPECT_EQ(dialogs->texts.front(), golden(QStringLiteral("necrons_short.txt")));

    // A list whose roster cannot be prepared: the category source fails.
    class FailingHost final : public ExportHost
    {
    public:
        // Only the category lookup throws, which is enough to stop the roster from being prepared.
        QStringList displayCategoryNames(const ArmyList &) override { throw StateError(QStringLiteral("no data")); }
        QString playerName() override { return {}; }
        QString teamName() override { return {}; }
        SharedList<SelectionEntryGroup> sharedSelectionEntryGroups() override { return {}; }
        QSet<QString> coreRuleNames() override { return {}; }
        QSet<QString> coreRuleIds() override { return {}; }
    };
    RosterExportService failing(std::make_shared<FailingHost>(), ExportSettings(), opener);
    runTask(failing.exportText(necronsList(), QStringLiteral("simple"), false));
    // There is still one text, because the failed export shares nothing and only a bar carries the
    // exception's message.
    EXPECT_EQ(dialogs->texts.size(), 1);
    EXPECT_EQ(bars.lines(), QStringList{QStringLiteral("Export Failed / Failed to export roster text: Exception: no data")});
}

TEST_F(ExportServiceTest, RosterJsonIsSavedIndentedUnderItsCleanNameAndTheTemporaryFileGoes)
{
    ArmyListPtr list = necronsList();
    list->name = QStringLiteral("My list/One");
    runTask(service->exportRosterJson(list));
    // Both the space and the slash of the name become underscores in the suggested file name.
    ASSERT_EQ(dialogs->suggested, QStringList{QStringLiteral("My_list_One.json")});
    const QByteArray bytes = readFileBytes(savedFile(QStringLiteral("My_list_One.json")));
    // The file is indented by two spaces and keeps the name as written inside the JSON. It equals
    // buildRosterJson, and the temporary copy made on the way is removed.
    EXPECT_TRUE(bytes.startsWith("{\n  \"roster\": {\n    \"name\": \"My list/One\","));
    EXPECT_EQ(parseJson(bytes), service->buildRosterJson(list));
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + QStringLiteral("/My_list_One.json")));
}

TEST_F(ExportServiceTest, TheRosterArchiveHoldsTheStoredRosterAndUnsafeIdsFindNoFile)
{
    const ArmyListPtr list = necronsList();
    QDir().mkpath(dataDir.filePath(QStringLiteral("army_lists")));
    const QString xml = ArmyListParser::generateXml(*list);
    // The archive is built from the stored roster file named after the list's id, not from the
    // list in memory.
    writeFileBytes(dataDir.filePath(QStringLiteral("army_lists/necrons-1.xml")), xml.toUtf8());
    runTask(service->exportRoszFile(list));
    const QString archive = savedFile(QStringLiteral("Dynasty.rosz"));
    ASSERT_TRUE(QFile::exists(archive));
    // The archive holds one .ros entry named after the list, and its content parses back to the
    // same XML.
    EXPECT_EQ(runTool(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive}), QStringLiteral("Dynasty.ros\n"));
    const QString unpacked = runTool(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), archive});
    EXPECT_EQ(ArmyListParser::generateXml(ArmyListParser::parseArmyList(unpacked)), xml);

    // An id with a parent-folder step and an id never saved both end in the same not-found bar.
    for (const QString &id : {QStringLiteral("../necrons-1"), QStringLiteral("never-saved")}) {
        SCOPED_TRACE(id.toStdString());
        bars.bars.clear();
        list->id = id;
        runTask(service->exportRoszFile(list));
        EXPECT_EQ(bars.lines(),
                  QStringList{QStringLiteral("Export Failed / Failed to export roster: Exception: Roster file not found")});
    }
}

TEST_F(ExportServiceTest, TheRosterPdfHoldsTheHeaderAndMergedBlocksWithEmbeddedFonts)
{
    // Naming Reanimation Protocols a core rule keeps its name in the PDF but leaves out its text.
    host->coreNames = {QStringLiteral("Reanimation Protocols")};
    runTask(service->exportPdf(necronsWithProfiles()));
    const QString pdf = savedFile(QStringLiteral("Dynasty.pdf"));
    ASSERT_TRUE(QFile::exists(pdf)) << bars.lines().join(u'\n').toStdString();
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Dynasty - Necrons - Awakened - Awakened Dynasty (565 Points)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Immortals + Overlord")));
    EXPECT_TRUE(text.contains(QStringLiteral("Warriors x2")));
    // Warriors x2 shows 90 points for each and 180 in total.
    EXPECT_TRUE(text.contains(QStringLiteral("90 pts (180 pts total)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Reanimation Protocols")));
    EXPECT_FALSE(text.contains(QStringLiteral("Models return.")));
    // The Immortals + Overlord block comes before Warriors, and no line ends with the detachment
    // name.
    EXPECT_FALSE(text.contains(QStringLiteral("Awakened Dynasty\n")));
    EXPECT_LT(text.indexOf(QStringLiteral("Immortals + Overlord")), text.indexOf(QStringLiteral("Warriors x2")));
    const QString fonts = runTool(QStringLiteral("pdffonts"), {pdf});
    for (const char *face : {"Roboto-Regular", "Roboto-Bold", "Roboto-Italic"})
        EXPECT_TRUE(fonts.contains(QString::fromLatin1(face))) << fonts.toStdString();
    // Columns from the end: object number and generation, uni, sub, emb.
    for (const QString &line : fonts.split(u'\n')) {
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        // The size check skips the header and separator lines, and each Roboto row must read yes
        // under emb.
        if (line.contains(QStringLiteral("Roboto")) && columns.size() > 5) {
            EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << line.toStdString();
        }
    }
    // Setting KESTRINE_SCREENSHOTS renders page one at 110 dpi into that folder. Without it,
    // nothing is written.
    if (const QString dir = qEnvironmentVariable("KESTRINE_SCREENSHOTS"); !dir.isEmpty())
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                             pdf, dir + QStringLiteral("/roster_pdf")});
}

TEST_F(ExportServiceTest, TheArmySummaryPdfAndCardHoldTheThreeTables)
{
    const ArmyListPtr list = necronsWithProfiles();
    runTask(service->exportArmySummaryPdf(list));
    const QString pdf = savedFile(QStringLiteral("Dynasty_summary.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Dynasty - Summary")));
    EXPECT_TRUE(text.contains(QStringLiteral("Units")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ranged Weapons")));
    EXPECT_TRUE(text.contains(QStringLiteral("Lethal Hits, Rapid Fire 1")));

    bars.bars.clear();
    QWidget window;
    window.resize(300, 700);
    window.show();
    runTask(service->showArmySummaryShareDialog(&window, list));
    auto *dialog = openDialog<ArmySummaryShareDialog>(QStringLiteral("armySummaryShareDialog"));
    ASSERT_NE(dialog, nullptr);
    // In a 300 px window the card narrows to 276 px, and the copied PNG is 552 px, twice that
    // width.
    EXPECT_EQ(dialog->card()->width(), 276);
    saveScreenshot(*dialog, QStringLiteral("army_summary_card_narrow"));
    dialog->findChild<QToolButton *>(QStringLiteral("Share/Copy Image"))->click();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    QImage image;
    image.loadFromData(data->data(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(image.width(), 552);
    dialog->findChild<QToolButton *>(QStringLiteral("Share/Copy Text"))->click();
    // Each copy adds its own bar, in click order.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Kestrine Profiles Summary\nDynasty\n\nUnits\n")));
    EXPECT_EQ(bars.lines(), (QStringList{QStringLiteral("Copied / Image copied to clipboard"),
                                         QStringLiteral("Copied / Text copied to clipboard")}));
    // Deleting the dialog lets the next openDialog find the new one rather than this one.
    delete dialog;

    window.resize(1000, 700);
    runTask(service->showArmySummaryShareDialog(&window, list));
    dialog = openDialog<ArmySummaryShareDialog>(QStringLiteral("armySummaryShareDialog"));
    ASSERT_NE(dialog, nullptr);
    // In a 1000 px window the card stops at 400 px.
    EXPECT_EQ(dialog->card()->width(), 400);
    saveScreenshot(*dialog, QStringLiteral("army_summary_card_wide"));
}

// A share service answering health checks and uploads; the account signs in anonymously.
class WebShareTest : public ExportServiceTest
{
protected:
    WebShareTest()
    {
        // Sign-up answers with an anonymous token and a refresh token, so registerAccount below
        // needs no real account.
        identity.on("/v1/accounts:signUp",
                    FakeResponse::json(Json{{"idToken", makeToken(QStringLiteral("anon"), QString(), 1'900'000'000)},
                                            {"refreshToken", "anon-refresh-token-000000"}}));
        // Each health check records its User-Agent and answers with healthStatus, which tests
        // change to make the server unhealthy.
        api.on("/health", [this](const RecordedRequest &request) {
            healthAgents.append(request.header("User-Agent"));
            return FakeResponse::text("ok", healthStatus);
        });
        api.on("/api/shares", [this](const RecordedRequest &request) {
            uploads.append(parseJson(request.body));
            // Uploads record their JSON body and answer 201 with a fixed share link after
            // uploadDelay.
            return FakeResponse::slow(uploadDelay, FakeResponse::json(Json{{"shareUrl", "https://share.example/s/abc123"}}, 201));
        });
        registerAccount();
    }

    int healthStatus = 200;
    std::chrono::milliseconds uploadDelay{0};
    QList<QByteArray> healthAgents;
    QList<Json> uploads;
};

std::string decodeQr(const QByteArray &png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    // Grayscale8 gives one byte per pixel, matching ZXing's Lum format. bytesPerLine is passed
    // because Qt may pad rows.
    image = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    // An unreadable image gives an empty string, which never equals the expected link.
    return result.isValid() ? result.text() : std::string();
}

TEST_F(WebShareTest, AShareUploadsTheListAndShowsItsLinkWithAReadableQrCode)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    runTask(service->showWebSharingDialog(necronsList()));
    ASSERT_EQ(uploads.size(), 1);
    // One health check went out before the upload, carrying the app's User-Agent.
    EXPECT_EQ(healthAgents, QList<QByteArray>{"Kestrine/1.0"});
    EXPECT_EQ(uploads.front()["simpleText"].get<QString>(), golden(QStringLiteral("necrons_simple.txt")));
    // The uploaded tournament text has no Interactive List Link line, unlike the text
    // generateTextExport gives in the last test.
    EXPECT_FALSE(uploads.front()["wtcText"].get<QString>().contains(QStringLiteral("Interactive List Link")));
    auto *dialog = openDialog(QStringLiteral("shareLinkDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("shareTitle"))->text(), QStringLiteral("Share Dynasty"));
    const QPixmap qr = dialog->findChild<QLabel *>(QStringLiteral("shareQr"))->pixmap();
    EXPECT_EQ(qr.width(), 220);
    // The QR image is saved in the temp folder under the list id, and closing the dialog removes
    // it.
    const QString png = QDir(QDir::tempPath()).filePath(QStringLiteral("qr_necrons-1.png"));
    ASSERT_TRUE(QFile::exists(png));
    EXPECT_EQ(decodeQr(readFileBytes(png)), "https://share.example/s/abc123");
    saveScreenshot(*dialog, QStringLiteral("web_share_dialog"));
    dialog->findChild<QToolButton *>(QStringLiteral("copyLink"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://share.example/s/abc123"));
    dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(QFile::exists(png));
    EXPECT_EQ(bars.lines(), QStringList{QStringLiteral("Copied / Link copied to clipboard")});
}

TEST_F(WebShareTest, OfflineOrAnUnhealthyServerStopsBeforeAnyUpload)
{
    // Offline stops before any health check, so only the two status runs below record a
    // User-Agent.
    checker.online = false;
    runTask(service->showWebSharingDialog(necronsList()));
    auto *notice = openDialog(QStringLiteral("exportNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("No Internet Connection"));
    delete notice;
    checker.online = true;
    // 204 is refused like 500, so of these only a 200 answer lets a share go on.
    for (int status : {204, 500}) {
        healthStatus = status;
        runTask(service->showWebSharingDialog(necronsList()));
        notice = openDialog(QStringLiteral("exportNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->windowTitle(), QStringLiteral("Connection Issue"));
        delete notice;
    }
    EXPECT_TRUE(uploads.isEmpty());
    EXPECT_TRUE(healthAgents.size() == 2);
}

TEST_F(WebShareTest, AFailedUploadShowsShareFailedAndClosesTheLoadingDialog)
{
    // The share route answers 500 for this test only.
    api.on("/api/shares", FakeResponse::error(500, "broken"));
    runTask(service->showWebSharingDialog(necronsList()));
    EXPECT_EQ(openDialog(QStringLiteral("shareLoadingDialog")), nullptr);
    ASSERT_EQ(bars.bars.size(), 1u);
    EXPECT_EQ(bars.bars.front().title, QStringLiteral("Share Failed"));
    EXPECT_TRUE(bars.bars.front().message.startsWith(
        QStringLiteral("Failed to generate shareable content: Exception: Error creating shared list: ")));
    // The message carries the server error but not the Bearer text of the authorization header.
    EXPECT_FALSE(bars.bars.front().message.contains(QStringLiteral("Bearer")));
}

TEST_F(WebShareTest, TheTournamentTextCarriesTheLinkOfANewShare)
{
    // The wtc text triggers a fresh upload and puts the new share's link on a line of its own.
    const QString wtc = runTask(service->generateTextExport(necronsList(), QStringLiteral("wtc"), false, false, false));
    EXPECT_TRUE(wtc.contains(QStringLiteral("\nInteractive List Link: https://share.example/s/abc123\n")));
    EXPECT_EQ(uploads.size(), 1);
}

} // namespace
} // namespace kestrine::test
