/*
 * Exercises the update flow's dialogs end to end against a fake HTTP server. A scheduled check
 * installs UpdateDialogs as the AppUpdateCheck service, which announces a newer release, asks for
 * confirmation, downloads the program, verifies the published SHA-256 digest and restarts. The
 * fixture points UpdateSettings at the server's URLs. It fills UpdatePlatform with lambdas that
 * report the installed version and AppImage path, and that record started programs and exit codes
 * instead of acting on them. Helpers find dialogs by scanning visible top-level widgets, so each
 * test clicks a button and then pumps events until the next dialog appears.
 */
#include "settings/ui/update_dialogs.h"

#include "foundation/connectivity_utils.h"
#include "foundation/services.h"
#include "shell/app_update_schedule.h"
#include "support/fake_http_server.h"
#include "support/screenshot.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/test_files.h"
#include "uikit/app_theme.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Connectivity checker that always reports a Wi-Fi connection, so the scheduled check sees a
// network without touching a real one.
class OnlineChecker final : public ConnectivityChecker
{
public:
    QCoro::Task<ConnectivityResult> check() override
    {
        ConnectivityResult result{ConnectionKind::Wifi};
        co_return result;
    }
};

// Returns the first visible top-level widget that qobject_cast accepts as Dialog, or null. Hidden
// dialogs are skipped, so a dialog that was closed but not deleted counts as gone. With Dialog =
// QDialog, any dialog subclass matches.
template <typename Dialog> Dialog *shown()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Collects the text of every QLabel below the widget; findChildren searches recursively, so labels
// in nested layouts count too.
QStringList labelsOf(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// Download body: the four-byte ELF signature followed by 2000 filler bytes, 2004 bytes in all.
const QByteArray kProgram = QByteArray("\x7F" "ELF", 4) + QByteArray(2000, 'n');

class UpdateDialogsTest : public ::testing::Test
{
protected:
    UpdateDialogsTest()
    {
        settings.latestVersionUrl = QUrl(server.baseUrl().toString() + u"/latest-version.txt"_s);
        settings.releaseDownloadBase = server.baseUrl().toString() + u"/download"_s;
        settings.apiBase = server.baseUrl().toString();
        settings.releaseRepository = u"me/app"_s;
        // The installed 1.4.2 is below the 1.5.0 the tests publish, so a "1.5.0" answer counts as
        // newer.
        platform.installedVersion = [] { return u"1.4.2"_s; };
        // Captures this, so a test can set appImage after construction and the next call sees it;
        // std::nullopt stands for running without an AppImage.
        platform.appImagePath = [this]() -> std::optional<QString> { return appImage; };
        // Records the program instead of starting it and reports success. It also snapshots the
        // visible progress dialog's text and bar maximum at that moment. A maximum of 0 (with
        // minimum 0) is Qt's busy indicator, which the verified-update test expects for the
        // installing step.
        platform.startDetached = [this](const QString &program) {
            started.append(program);
            // What the progress dialog shows while the new program is started.
            if (const UpdateProgressDialog *progress = shown<UpdateProgressDialog>())
                progressAtStart = std::make_pair(progress->text(), progress->bar()->maximum());
            return true;
        };
        // Records the exit code instead of quitting, so the test process keeps running and can
        // wait on exitCodes.
        platform.exit = [this](int code) { exitCodes.append(code); };
    }

    // Dialogs are gathered as QPointers first and deleted afterwards. Deleting one dialog also
    // deletes dialogs parented to it, such as the extra dialog in the progress test. Its QPointer
    // then reads null, so the later delete is a no-op instead of a double free.
    ~UpdateDialogsTest() override
    {
        QList<QPointer<QWidget>> dialogs;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget))
                dialogs.append(widget);
        }
        for (const QPointer<QWidget> &dialog : dialogs)
            delete dialog.data();
    }

    // Serves the given answer for the version file and installs a fresh UpdateDialogs, built on
    // the fixture's settings and platform, as the AppUpdateCheck service. It then runs one
    // scheduled check to completion and processes a few event rounds so any dialog it opens can
    // show.
    void runCheck(FakeResponse latest)
    {
        server.on("/latest-version.txt", std::move(latest));
        Services::replace<AppUpdateCheck>(
            std::make_shared<UpdateDialogs>(std::make_shared<const UpdateService>(settings, platform)));
        AppUpdateSchedule schedule;
        runTask(schedule.check());
        processEvents(10);
    }

    // Runs a check with the given version text and waits up to five seconds for the announcement.
    // Returns null if it never shows, which callers assert against.
    UpdateAvailableDialog *announcement(const QByteArray &latest)
    {
        runCheck(FakeResponse::text(latest));
        pumpUntil([] { return shown<UpdateAvailableDialog>() != nullptr; }, std::chrono::seconds(5));
        return shown<UpdateAvailableDialog>();
    }

    // Serves program as the v1.5.0 AppImage download and publishes a release whose single asset
    // carries "sha256:" plus the hex digest of digestOf. Passing the same bytes twice makes
    // verification pass; different bytes make the digest mismatch.
    void publish(const QByteArray &program, const QByteArray &digestOf)
    {
        server.on("/download/v1.5.0/kestrine-x86_64.AppImage", FakeResponse::text(program));
        const std::string digest =
            "sha256:" + QCryptographicHash::hash(digestOf, QCryptographicHash::Sha256).toHex().toStdString();
        server.on("/repos/me/app/releases/tags/v1.5.0",
                  FakeResponse::json(Json{{"assets", Json::array({Json{{"name", "kestrine-x86_64.AppImage"},
                                                                       {"digest", digest}}})}}));
    }

    // Presses the announcement's and then the confirmation's "Update Now".
    void confirmUpdate(UpdateAvailableDialog *dialog)
    {
        dialog->updateButton()->click();
        // ASSERT_ in a void helper only returns from the helper, so the calling test goes on and
        // fails at its own later assertions.
        ASSERT_TRUE(pumpUntil([] { return shown<UpdateConfirmDialog>() != nullptr; }));
        UpdateConfirmDialog *confirm = shown<UpdateConfirmDialog>();
        // The confirmation names the file it will replace; the dereference needs appImage set
        // before the call.
        EXPECT_TRUE(labelsOf(confirm).contains(*appImage));
        confirm->updateButton()->click();
    }

    ScopedServices services;
    OnlineChecker checker;
    ScopedConnectivityChecker installed{checker};
    FakeHttpServer server;
    QTemporaryDir directory;
    UpdateSettings settings;
    UpdatePlatform platform;
    std::optional<QString> appImage;
    QStringList started;
    std::optional<std::pair<QString, int>> progressAtStart;
    QList<int> exitCodes;
};

TEST_F(UpdateDialogsTest, NewerReleaseIsAnnouncedAfterCheckingAgain)
{
    applyAppTheme();
    UpdateAvailableDialog *dialog = announcement("1.5.0\n");
    ASSERT_NE(dialog, nullptr);
    // The version file is fetched twice before the announcement shows.
    EXPECT_EQ(server.requestCount("/latest-version.txt"), 2);
    const QStringList texts = labelsOf(dialog);
    EXPECT_TRUE(texts.contains(u"A new version of Kestrine is available!"_s));
    EXPECT_TRUE(texts.contains(u"Latest version: 1.5.0"_s));
    saveScreenshot(*dialog, u"update_available_dialog"_s);
}

TEST_F(UpdateDialogsTest, InstalledReleaseOrFailedCheckShowsNothing)
{
    // Each answer must be ignored: the installed version itself, text that is not a version, and
    // an HTTP 404. A failure names the answer's body.
    for (const FakeResponse &answer : {FakeResponse::text("1.4.2"), FakeResponse::text("not a version"),
                                       FakeResponse::error(404)}) {
        runCheck(answer);
        EXPECT_EQ(shown<UpdateAvailableDialog>(), nullptr) << answer.body.toStdString();
    }
}

TEST_F(UpdateDialogsTest, WithoutAnAppImageTheErrorShowsOverTheAnnouncement)
{
    // No appImage is set, so the platform reports none and Update Now fails before any
    // confirmation.
    UpdateAvailableDialog *dialog = announcement("1.5.0");
    ASSERT_NE(dialog, nullptr);
    dialog->updateButton()->click();
    ASSERT_TRUE(pumpUntil([] { return shown<UpdateErrorDialog>() != nullptr; }));
    EXPECT_EQ(shown<UpdateErrorDialog>()->message(), UpdateAvailableDialog::kNoAppImageText);
    // The error opens on top while the announcement stays visible and no confirmation appears.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(shown<UpdateConfirmDialog>(), nullptr);
}

TEST_F(UpdateDialogsTest, DigestMismatchFailsAndKeepsTheRunningFile)
{
    appImage = directory.filePath(u"Kestrine.AppImage"_s);
    writeFileBytes(*appImage, "old program");
    // The digest is computed over "something else", so it cannot match kProgram.
    publish(kProgram, "something else");
    UpdateAvailableDialog *dialog = announcement("1.5.0");
    ASSERT_NE(dialog, nullptr);
    confirmUpdate(dialog);
    ASSERT_TRUE(pumpUntil([] { return shown<UpdateErrorDialog>() != nullptr; }));
    const QString message = shown<UpdateErrorDialog>()->message();
    EXPECT_TRUE(message.startsWith(u"The update could not be installed: Update could not be verified\n\n"_s))
        << message.toStdString();
    EXPECT_EQ(shown<UpdateProgressDialog>(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // After a failed verification the running file keeps its old bytes and nothing is started.
    EXPECT_EQ(readFileBytes(*appImage), "old program");
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdateDialogsTest, ProgressDialogClosesThroughItsOwnHandleOnly)
{
    appImage = directory.filePath(u"Kestrine.AppImage"_s);
    writeFileBytes(*appImage, "old program");
    // The download fails slowly, so another dialog can open on top of the progress dialog.
    server.on("/download/v1.5.0/kestrine-x86_64.AppImage",
              FakeResponse::slow(std::chrono::milliseconds(300), FakeResponse::error(500)));
    UpdateAvailableDialog *dialog = announcement("1.5.0");
    ASSERT_NE(dialog, nullptr);
    confirmUpdate(dialog);
    ASSERT_TRUE(pumpUntil([] { return shown<UpdateProgressDialog>() != nullptr; }));
    UpdateProgressDialog *progress = shown<UpdateProgressDialog>();
    EXPECT_TRUE(progress->text().startsWith(u"Downloading update..."_s));
    // reject() is refused: the progress dialog stays visible while the download runs.
    progress->reject();
    EXPECT_TRUE(progress->isVisible());
    saveScreenshot(*progress, u"update_progress_dialog"_s);
    // An unrelated dialog is opened on top while the progress dialog is up. When the download
    // fails, only the progress dialog may close, so this one and the announcement must stay
    // visible.
    auto *onTop = new QDialog(dialog);
    onTop->setObjectName(u"unrelatedDialog"_s);
    onTop->show();

    ASSERT_TRUE(pumpUntil([] { return shown<UpdateErrorDialog>() != nullptr; }));
    EXPECT_EQ(shown<UpdateProgressDialog>(), nullptr);
    EXPECT_TRUE(onTop->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    saveScreenshot(*shown<UpdateErrorDialog>(), u"update_error_dialog"_s);
}

TEST_F(UpdateDialogsTest, MovedNoticeShowsNothingOnLinux)
{
    QWidget window;
    window.show();
    // Built directly with the window as parent, not through the schedule; the notice must neither
    // show a dialog nor contact the server.
    UpdateDialogs dialogs(std::make_shared<const UpdateService>(settings, platform), &window);
    dialogs.showMovedNoticeIfNeeded();
    processEvents(20);
    EXPECT_EQ(shown<QDialog>(), nullptr);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateDialogsTest, VerifiedUpdateReplacesTheFileAndRestarts)
{
    appImage = directory.filePath(u"Kestrine.AppImage"_s);
    writeFileBytes(*appImage, "old program");
    // The digest is over the same bytes, so verification succeeds.
    publish(kProgram, kProgram);
    UpdateAvailableDialog *dialog = announcement("1.5.0");
    ASSERT_NE(dialog, nullptr);
    confirmUpdate(dialog);
    // Exit is the last step, so once an exit code is recorded the file has been replaced and the
    // new program started.
    ASSERT_TRUE(pumpUntil([this] { return !exitCodes.isEmpty(); }));
    EXPECT_EQ(started, QStringList{*appImage});
    EXPECT_EQ(readFileBytes(*appImage), kProgram);
    ASSERT_TRUE(progressAtStart) << "no progress dialog while installing";
    EXPECT_EQ(progressAtStart->first, u"Installing update..."_s);
    EXPECT_EQ(progressAtStart->second, 0) << "the installing step has an indeterminate bar";
}

} // namespace
} // namespace kestrine::test
