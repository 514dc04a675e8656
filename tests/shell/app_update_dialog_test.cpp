/*
 * Tests the single-dialog update flow. A scheduled check installs AppUpdateDialogs as the
 * AppUpdateCheck service, and a newer release opens one AppUpdateDialog whose status text reports
 * each outcome of Update Now. The fixture points UpdateSettings at a fake HTTP server and replaces
 * every platform action with a recording lambda, so restarting and exiting only append to started
 * and exitCodes. Tests poll the event loop with waitFor until a dialog or a recorded exit appears.
 */
#include "foundation/connectivity_utils.h"
#include "foundation/services.h"
#include "shell/app_update_schedule.h"
#include "shell/ui/app_update_dialog.h"
#include "support/fake_http_server.h"
#include "support/screenshot.h"
#include "support/task_runner.h"
#include "uikit/app_theme.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// Always reports a Wi-Fi connection, so the check sees a network.
class OnlineChecker final : public ConnectivityChecker
{
public:
    QCoro::Task<ConnectivityResult> check() override
    {
        ConnectivityResult result{ConnectionKind::Wifi};
        co_return result;
    }
};

// First visible AppUpdateDialog among the top-level widgets, or null.
AppUpdateDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<AppUpdateDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Runs the event loop until the condition holds or 5 seconds have passed.
template <typename Condition> bool waitFor(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    // Each round processes events for at most 20 ms. The condition is evaluated once more on
    // return, so a result that arrives in the last round is not missed.
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class AppUpdateDialogTest : public ::testing::Test
{
protected:
    AppUpdateDialogTest()
    {
        settings.latestVersionUrl = QUrl(server.baseUrl().toString() + u"/latest-version.txt"_s);
        settings.releaseDownloadBase = server.baseUrl().toString() + u"/download"_s;
        settings.apiBase = server.baseUrl().toString();
        settings.releaseRepository = u"me/app"_s;
        platform.installedVersion = [] { return u"1.4.2"_s; };
        platform.appImagePath = [this]() -> std::optional<QString> { return appImage; };
        platform.startDetached = [this](const QString &program) {
            started.append(program);
            return true;
        };
        platform.exit = [this](int code) { exitCodes.append(code); };
    }

    // Deletes visible prompts one at a time, asking again after each delete because deletion
    // changes the top-level list; hidden dialogs are not found and are left alone.
    ~AppUpdateDialogTest() override
    {
        while (AppUpdateDialog *dialog = openDialog())
            delete dialog;
    }

    // Publishes the answer and runs the Build tab's check through the update dialogs.
    void runCheck(FakeResponse latest)
    {
        server.on("/latest-version.txt", std::move(latest));
        Services::replace<AppUpdateCheck>(std::make_shared<AppUpdateDialogs>(
            std::make_shared<const UpdateService>(settings, platform)));
        AppUpdateSchedule schedule;
        runTask(schedule.check());
        processEvents(10);
    }

    AppUpdateDialog *promptAfterCheck(const QByteArray &latest)
    {
        runCheck(FakeResponse::text(latest));
        waitFor([] { return openDialog() != nullptr; });
        return openDialog();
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
    QList<int> exitCodes;
};

TEST_F(AppUpdateDialogTest, ANewerReleaseOpensThePromptWithBothVersionsAfterCheckingAgain)
{
    applyAppTheme();
    AppUpdateDialog *dialog = promptAfterCheck("1.5.0\n");
    ASSERT_NE(dialog, nullptr);
    // The version file is fetched twice here, while the test below expects one fetch per check
    // when nothing is newer.
    EXPECT_EQ(server.requestCount("/latest-version.txt"), 2);
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"Update Available"_s));
    // The installed 1.4.2 is shown as 1.4.2.0.
    EXPECT_TRUE(texts.contains(u"Kestrine 1.5.0 is available. You have 1.4.2.0."_s));
    saveScreenshot(*dialog, u"app_update_dialog"_s);
}

TEST_F(AppUpdateDialogTest, TheInstalledReleaseOrAFailedCheckOpensNothing)
{
    // Four answers that must open nothing: the installed version, the same version with a fourth
    // zero part, text that is not a version, and an HTTP 404.
    for (const FakeResponse &answer :
         {FakeResponse::text("1.4.2"), FakeResponse::text("1.4.2.0"),
          FakeResponse::text("not a version"), FakeResponse::error(404)}) {
        runCheck(answer);
        EXPECT_EQ(openDialog(), nullptr) << answer.body.toStdString();
    }
    // Four checks, one fetch each.
    EXPECT_EQ(server.requestCount("/latest-version.txt"), 4);
}

TEST_F(AppUpdateDialogTest, UpdateNowIsRefusedWithoutAnAppImageShowsAFailureAndRestartsOnSuccess)
{
    AppUpdateDialog *dialog = promptAfterCheck("1.5.0");
    ASSERT_NE(dialog, nullptr);
    // No appImage yet, so the click is refused in the status text and nothing starts.
    dialog->updateButton()->click();
    EXPECT_EQ(dialog->statusText(), AppUpdateDialog::kNoAppImageText);
    EXPECT_TRUE(started.isEmpty());

    // With a path set but nothing served at the download URL, the download fails and the button is
    // enabled again for a retry.
    appImage = directory.filePath(u"Kestrine.AppImage"_s);
    dialog->updateButton()->click();
    ASSERT_TRUE(waitFor([dialog] { return dialog->statusText().startsWith(u"Download failed"_s); }))
        << dialog->statusText().toStdString();
    EXPECT_TRUE(dialog->updateButton()->isEnabled());

    const QByteArray program = QByteArray("\x7F"
                                          "ELF",
                                          4) +
                               QByteArray(2000, 'n');
    // The download and a release with the matching digest are now served, so the third click
    // verifies the file, starts the AppImage path and exits with code 0.
    server.on("/download/v1.5.0/kestrine-x86_64.AppImage", FakeResponse::text(program));
    const std::string digest =
        "sha256:" +
        QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex().toStdString();
    server.on(
        "/repos/me/app/releases/tags/v1.5.0",
        FakeResponse::json(Json{{"assets", Json::array({Json{{"name", "kestrine-x86_64.AppImage"},
                                                             {"digest", digest}}})}}));
    dialog->updateButton()->click();
    ASSERT_TRUE(waitFor([this] { return !exitCodes.isEmpty(); }))
        << dialog->statusText().toStdString();
    EXPECT_EQ(started, QStringList{*appImage});
    EXPECT_EQ(exitCodes, QList<int>{0});
}

} // namespace
} // namespace kestrine::test
