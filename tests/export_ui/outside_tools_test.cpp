/*
 * Checks the exports that hand a roster to outside tools, and the links that come back in. It
 * covers confirmed opens of the datacards tool, Auspex Array uploads with an optional opponent,
 * and YellowScribe uploads of a reshaped archive. It also runs timeouts against servers that never
 * answer, the HTML redirect page, and how LinkStagingService stages import and live-game links.
 * Uploads go to the fixture's tools server, whose handlers record each request and reply with
 * bodies and status codes the tests vary in loops.
 */
#include "export_ui_fixture.h"

#include "../export/export_fixture.h"

#include "export/list_tool_payload.h"
#include "foundation/plain_store.h"
#include "games/opponent_list_store.h"
#include "export/redirect_page.h"
#include "export/ui/deep_link_service.h"

#include "shell/shell_links.h"

#include "gamedata/roster_xml.h"

#include "support/screenshot.h"
#include "support/started_task.h"

#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QUrlQuery>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

namespace kestrine::test {
namespace {

class OutsideToolsTest : public ExportUiFixture
{
protected:
    OutsideToolsTest() { host->categories = kNecronCategories; }

    void pressOpen()
    {
        // A failed ASSERT here leaves only this helper, so the calling test carries on after it.
        auto *dialog = openDialog(QStringLiteral("externalExportConfirmation"));
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton *>(QStringLiteral("openButton"))->click();
    }
};

TEST_F(OutsideToolsTest, ConfirmedToolsOpenTheEncodedRosterJsonAndFallBackToTheClipboard)
{
    QWidget context;
    context.show();
    const ArmyListPtr list = necronsList();
    // Nothing opens until the confirmation's open button is pressed.
    runTask(service->exportToGameDatacards(list, &context));
    EXPECT_TRUE(opener->opened.isEmpty());
    pressOpen();
    ASSERT_EQ(opener->opened.size(), 1);
    const QString url = opener->opened.front().toString(QUrl::FullyEncoded);
    const QString prefix = QStringLiteral("https://datacards.test/#/kestrine/");
    ASSERT_TRUE(url.startsWith(prefix));
    // The address is the datacards base and a fixed path, followed by the compact roster JSON
    // passed through ListToolPayload::encode.
    EXPECT_EQ(url.mid(prefix.size()), ListToolPayload::encode(dumpCompact(service->buildRosterJson(list))));

    // Without a browser the same address is copied, and a bar asks the user to paste it.
    opener->browser = false;
    runTask(service->exportToGameDatacards(list, &context));
    pressOpen();
    EXPECT_EQ(opener->copied, QStringList{url});
    EXPECT_EQ(bars.lines().last(),
              QStringLiteral("URL Copied / Export URL copied to clipboard. Please paste it in your browser."));
}

TEST_F(OutsideToolsTest, AClosedExportDialogOpensNothingForTheSharedPath)
{
    // With no context widget, neither export shows a confirmation, opens anything or reports a
    // bar.
    runTask(service->exportToArmyAssist(necronsList(), nullptr));
    runTask(service->exportToGameDatacards(necronsList(), nullptr));
    EXPECT_EQ(openDialog(QStringLiteral("externalExportConfirmation")), nullptr);
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_TRUE(bars.bars.empty());
}

TEST_F(OutsideToolsTest, AuspexArrayUploadsBothListsAndOpensOnlyWebAddresses)
{
    QList<Json> bodies;
    QByteArray answer = R"({"url":"https://auspex.test/r/1"})";
    int status = 200;
    tools.on("/api/share-roster", [&](const RecordedRequest &request) {
        bodies.append(parseJson(request.body));
        return FakeResponse::text(answer, status);
    });
    QWidget context;
    context.show();
    runTask(service->exportToAuspexArray(necronsList(), &context));
    ASSERT_EQ(bodies.size(), 1);
    // The list goes as Dynasty.json with utf8 encoding, and with no opponent saved the body has no
    // defender.
    EXPECT_EQ(bodies.front()["attacker"]["filename"], "Dynasty.json");
    EXPECT_EQ(bodies.front()["attacker"]["encoding"], "utf8");
    EXPECT_FALSE(bodies.front().contains("defender"));
    pressOpen();
    // Only the address from the answer is opened, and only after confirming.
    EXPECT_EQ(opener->opened, QList<QUrl>{QUrl(QStringLiteral("https://auspex.test/r/1"))});

    // The opponent saved in the versus slot of the list's game goes along as the defender.
    auto plain = std::make_shared<PlainStore>();
    // The store is loaded before it is registered, so the slot can save into it.
    runTask(plain->load());
    Services::add<PlainStore>(plain);
    const ArmyListPtr opponent = std::make_shared<ArmyList>(*legionList());
    // The legion copy takes the Necrons list's system id so both fall in the same game's slot.
    opponent->gameSystemId = necronsList()->gameSystemId;
    OpponentListStore slot(OpponentListStore::gameOf(opponent->gameSystemId));
    ASSERT_TRUE(runTask(slot.save(opponent)));
    // Each answer fails its own way. An error field's text is shown, a non-JSON answer gives its
    // HTTP status, a reply without url is refused, and a file address is not launched.
    struct Case
    {
        QByteArray body;
        int status;
        QString bar;
    } cases[] = {
        {R"({"error":"quota"})", 429, QStringLiteral("Failed to export to Auspex Array: Exception: quota")},
        {"<html>", 502, QStringLiteral("Failed to export to Auspex Array: Exception: HTTP 502")},
        {"{}", 200, QStringLiteral("Failed to export to Auspex Array: Exception: Missing share URL from Auspex Array.")},
        {R"({"url":"file:///etc/passwd"})", 200, QStringLiteral("Failed to export to Auspex Array: Exception: Cannot launch URL")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bar.toStdString());
        answer = c.body;
        status = c.status;
        bars.bars.clear();
        runTask(service->exportToAuspexArray(necronsList(), &context));
        EXPECT_EQ(bars.lines(), QStringList{QStringLiteral("Export Failed / ") + c.bar});
        // Every failing run still sends the saved opponent as Legion.json.
        EXPECT_EQ(bodies.last()["defender"]["filename"], "Legion.json");
    }
    // No failing answer opened anything, so the first confirmed address is still the only one.
    EXPECT_EQ(opener->opened.size(), 1);
}

TEST(RedirectPage, TheTargetStaysOneScriptLiteral)
{
    // The target holds a closing script tag, markup, an ampersand and U+2028.
    const QString page = redirectPageHtml(QStringLiteral("https://x.test/?q=</script><b>&a\u2028"));
    EXPECT_TRUE(page.contains(
        QStringLiteral(R"(const target = "https://x.test/?q=\u003C/script\u003E\u003Cb\u003E\u0026a\u2028";)")));
    EXPECT_EQ(page.count(QStringLiteral("</script>")), 1);
}

class RecordingLiveGame final : public LiveGameLink
{
public:
    // Only the join code matters here, and the other calls do nothing.
    void onNetworkChanged() override {}
    const Rx<std::optional<QString>> &pendingJoinCode() const override { return code; }
    void clearPendingJoinCode() override { code.setValue(std::nullopt); }
    void stagePendingJoinCode(const QString &value) override { code.setValue(value); }
    void joinLiveGame(const QString &) override {}
    Rx<std::optional<QString>> code;
};

TEST(LinkStaging, ImportLinksStageTextAndNameAndLiveLinksTheCode)
{
    ScopedServices services;
    BarRecorder bars;
    ScopedMessageBarPresenter presented(bars);
    auto live = std::make_shared<RecordingLiveGame>();
    Services::add<LiveGameLink>(live);
    LinkStagingService links(QStringLiteral("kestrine.app"));
    QStringList seen;
    QObject context;
    RxSubscription subscription = links.stagedImport().subscribe(&context, [&](const std::optional<QString> &text) {
        if (text)
            seen << *text + u'|' + links.pendingImportListName().value().value_or(QString());
    });

    const QByteArray text = "Necrons list";
    // zlib's compress needs a large enough output buffer. 64 bytes holds this short text, and size
    // comes back as the compressed length used to trim it.
    QByteArray packed(64, '\0');
    uLongf size = uLongf(packed.size());
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(text.constData()), text.size());
    packed.truncate(qsizetype(size));
    // The payload travels as URL-safe base64 without padding.
    const QString d = QString::fromLatin1(packed.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    links.handleUri(QUrl(QStringLiteral("https://www.kestrine.app/import?d=%1&listname=Mine&src=site").arg(d)));
    // Staging emits once, with text and name available together.
    EXPECT_EQ(seen, QStringList{QStringLiteral("Necrons list|Mine")});
    EXPECT_EQ(links.consumePendingImportText(), QStringLiteral("Necrons list"));
    EXPECT_EQ(links.consumePendingImportListName(), QStringLiteral("Mine"));
    // Consuming clears the text, so a second take gives nothing.
    EXPECT_FALSE(links.consumePendingImportText());

    // A d value that cannot be decoded shows the bar and stages no text.
    links.handleUri(QUrl(QStringLiteral("kestrine://import?d=%%%")));
    EXPECT_EQ(bars.lines(), QStringList{QStringLiteral(
                                "Invalid Import Link / This import link could not be read. Please try again from the source site.")});
    EXPECT_FALSE(links.pendingImportText().value());

    links.handleUri(QUrl(QStringLiteral("kestrine://live?c=ABCD")));
    EXPECT_EQ(live->code.value(), QStringLiteral("ABCD"));
    // A blank code is ignored and ABCD stays staged.
    links.handleUri(QUrl(QStringLiteral("kestrine://live?c=%20")));
    EXPECT_EQ(live->code.value(), QStringLiteral("ABCD"));
}

} // namespace
} // namespace kestrine::test

namespace kestrine::test {
namespace {

QStringList zipEntries(const QByteArray &zip, QByteArray &contents)
{
    // Reads the bytes as a zip from memory and returns the entry names. Each entry's data is
    // appended to contents in turn. An archive that cannot be opened gives an empty list and
    // leaves contents alone.
    archive *reader = archive_read_new();
    archive_read_support_format_zip(reader);
    QStringList names;
    if (archive_read_open_memory(reader, zip.constData(), size_t(zip.size())) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            names << QString::fromUtf8(archive_entry_pathname(entry));
            char buffer[8192];
            la_ssize_t n = 0;
            while ((n = archive_read_data(reader, buffer, sizeof buffer)) > 0)
                contents.append(buffer, qsizetype(n));
        }
    }
    archive_read_free(reader);
    return names;
}

TEST_F(OutsideToolsTest, YellowScribeGetsOneReshapedRosAndItsCodeIsShown)
{
    ExportSettings settings;
    settings.yellowScribe = tools.baseUrl().toString();
    // A separate service is needed so that YellowScribe's address points at the tools server.
    RosterExportService yellow(host, settings, opener);
    QByteArray answer = R"({"code":"YS-4821"})";
    int status = 200;
    QList<RecordedRequest> uploads;
    tools.on("/makeArmyAndReturnCode", [&](const RecordedRequest &request) {
        uploads.append(request);
        return FakeResponse::text(answer, status);
    });
    const ArmyListPtr list = necronsList();
    list->name = QStringLiteral("My Dynasty");
    QDir().mkpath(dataDir.filePath(QStringLiteral("army_lists")));
    // The upload is built from the stored roster file, so that file is written under the list's id
    // first.
    writeFileBytes(dataDir.filePath(QStringLiteral("army_lists/necrons-1.xml")),
                   ArmyListParser::generateXml(*list).toUtf8());
    runTask(yellow.exportToYellowScribe(list));
    ASSERT_EQ(uploads.size(), 1);
    // The name's space becomes an underscore in the .rosz file name of the query, and the body is
    // raw bytes.
    EXPECT_EQ(uploads.front().target, "/makeArmyAndReturnCode?filename=My_Dynasty.rosz");
    EXPECT_EQ(uploads.front().header("Content-Type"), "application/octet-stream");
    QByteArray ros;
    EXPECT_EQ(zipEntries(uploads.front().body, ros), QStringList{QStringLiteral("My_Dynasty.ros")});
    // The single .ros inside carries the game system id set by the reshape.
    EXPECT_TRUE(ros.contains("gameSystemId=\"sys-352e-adc2-7639-d610\""));
    auto *dialog = openDialog(QStringLiteral("yellowScribeCodeDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("yellowScribeCode"))->text(), QStringLiteral("YS-4821"));
    saveScreenshot(*dialog, QStringLiteral("yellowscribe_code"));
    delete dialog;
    // The modified XML written to the temp folder on the way is gone afterwards.
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + QStringLiteral("/My_Dynasty_modified.xml")));

    // A 202 answer counts as failure and quotes the body, while a 200 answer with err shows that
    // text.
    struct Case
    {
        QByteArray body;
        int status;
        QString bar;
    } cases[] = {
        {"busy", 202, QStringLiteral("Failed to export to YellowScribe: Exception: Failed to upload roster: busy")},
        {R"({"err":"bad roster"})", 200, QStringLiteral("Failed to export to YellowScribe: Exception: bad roster")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bar.toStdString());
        answer = c.body;
        status = c.status;
        bars.bars.clear();
        runTask(yellow.exportToYellowScribe(list));
        EXPECT_EQ(bars.lines(), QStringList{QStringLiteral("Export Failed / ") + c.bar});
    }
}

// A tool that takes the upload and never answers ends in the failure bar 30 s after the request
// went out, on the fixture's clock.
TEST_F(OutsideToolsTest, SilentToolServersEndInExportFailedAfterTheirAnswerLimit)
{
    tools.on("/api/share-roster", FakeResponse::neverAnswer());
    tools.on("/makeArmyAndReturnCode", FakeResponse::neverAnswer());
    ExportSettings settings;
    settings.auspexArray = tools.baseUrl().toString();
    settings.yellowScribe = tools.baseUrl().toString();
    RosterExportService silent(host, settings, opener);
    const ArmyListPtr list = necronsList();
    QDir().mkpath(dataDir.filePath(QStringLiteral("army_lists")));
    writeFileBytes(dataDir.filePath(QStringLiteral("army_lists/necrons-1.xml")),
                   ArmyListParser::generateXml(*list).toUtf8());
    QWidget context;
    context.show();
    const auto runSilent = [&](QCoro::Task<> task, qsizetype requests) {
        // Starts the export without waiting, so the clock can be driven by hand.
        StartedTask<void> export_(std::move(task));
        // Requests add up on the shared server, so the second run waits for 2.
        ASSERT_TRUE(pumpUntil([&] { return tools.requests().size() == requests; }));
        // The client has seen its request sent: the connection limit gave way to the answer limit.
        ASSERT_TRUE(pumpUntil([&] {
            // The nearest due timer lying more than 15 s ahead is what marks that switch here.
            const std::optional<Micros> due = manualClock.nextDue();
            return due && *due - manualClock.now() > std::chrono::seconds(15);
        }));
        // After 29 s the export still waits. The last second reaches the 30 s limit and the task
        // finishes with a failure bar.
        manualClock.advance(std::chrono::seconds(29));
        processEvents();
        EXPECT_FALSE(export_.done());
        manualClock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(export_.finish());
    };

    runSilent(silent.exportToAuspexArray(list, &context), 1);
    runSilent(silent.exportToYellowScribe(list), 2);

    EXPECT_EQ(bars.lines(),
              (QStringList{QStringLiteral("Export Failed / Failed to export to Auspex Array: Exception: Auspex Array did not answer in time"),
                           QStringLiteral("Export Failed / Failed to export to YellowScribe: Exception: YellowScribe did not answer in time")}));
    // The timed-out Auspex export never reached its confirmation.
    EXPECT_EQ(openDialog(QStringLiteral("externalExportConfirmation")), nullptr);
}

} // namespace
} // namespace kestrine::test

namespace kestrine::test {
namespace {

// The redirect page in a real browser: headless Chromium loads the file and lands on the target,
// whose closing script tag stayed part of the address.
TEST(RedirectPageInBrowser, ChromiumArrivesAtTheTargetWithTheScriptTagAsText)
{
    // Skipped where chromium is not on the PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    FakeHttpServer landing;
    QList<RecordedRequest> hits;
    landing.on("/landing", [&hits](const RecordedRequest &request) {
        hits.append(request);
        return FakeResponse::text("<html><body>arrived</body></html>");
    });
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("redirect.html"));
    // The query holds a closing script tag that must reach the server as part of the address.
    const QString target = landing.baseUrl().toString() + QStringLiteral("/landing?t=</script><b>x");
    writeFileBytes(page, redirectPageHtml(target).toUtf8());
    QProcess browser;
    browser.start(QStringLiteral("chromium"), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                               QStringLiteral("--disable-gpu"), QStringLiteral("--dump-dom"),
                                               QUrl::fromLocalFile(page).toString()});
    QElapsedTimer timer;
    timer.start();
    // Waits up to 60 s for chromium to exit while the event loop serves the landing request.
    while (browser.state() != QProcess::NotRunning && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Exactly one hit arrives, and its decoded target still holds the tag in the query. The dumped
    // DOM shows the landing page was reached.
    ASSERT_EQ(hits.size(), 1) << browser.readAllStandardError().toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(hits.front().target), QStringLiteral("/landing?t=</script><b>x"));
    EXPECT_TRUE(browser.readAllStandardOutput().contains("arrived"));
}

} // namespace
} // namespace kestrine::test
