/*
 * Tests the dialog that installs a game system from a repository link, against a FakeCodeHost
 * serving a commit and a tar.gz built from the shared data directory. The fixture clears any
 * installed copy and points a new GameSystemService and the game system links at that host, so
 * downloads run through the real service. Tests fill the link field, press the add button and wait
 * for a named QMessageBox to see success, an existing system, a bad link or an unreachable server.
 * GitHubRepositoryLink parsing is checked case by case.
 */
#include "app/ui/add_game_system_dialog.h"
#include "app/ui/home_screen.h"

#include "app/app_fixture.h"
#include "data_updates/game_system_links.h"
#include "fake_code_host.h"
#include "foundation/errors.h"
#include "support/screenshot.h"
#include "tar_gz_builder.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QApplication>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

// A fresh data directory, with the code host on 127.0.0.1 serving the real 10th-edition data.
class AddGameSystemTest : public AppFixture
{
protected:
    AddGameSystemTest()
    {
        QFile::remove(dataDir.filePath(u"BSData/"_s + kTenthMain));
        // The downloaded-systems cache is dropped so an earlier test's result is not reused.
        GameSystemService::invalidateDownloadedGameSystems();
        Services::add<ScreenAwakeLock>(std::make_shared<CountingScreenAwake>());
        Services::add<EditionReferenceRefresher>(std::make_shared<FakeReferenceRefresher>());
        // The GitHubService takes the fake host's settings, so downloads go to the local server.
        Services::replace<GameSystemService>(
            std::make_shared<GameSystemService>(std::make_shared<GitHubService>(host.settings())));
        GameSystemLinks::clearCache();
        // The links file also comes from the fake host; its cache is cleared before each test and
        // again in the destructor.
        GameSystemLinks::setAddress(QUrl(host.server.baseUrl().toString() + u"/links/game_system_links.json"_s));
        const QString shared = QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e");
        // A commit and an archive for branch main are registered up front, and the archive's top
        // directory is wh40k-10e-main.
        host.serveCommit(u"BSData"_s, u"wh40k-10e"_s, u"main"_s, u"c0ffee"_s, "\"etag-1\"");
        host.serveArchive(u"BSData"_s, u"wh40k-10e"_s, u"main"_s,
                          buildTarGz(entriesOfDirectory(shared, u"wh40k-10e-main"_s)));
    }

    ~AddGameSystemTest() override { GameSystemLinks::clearCache(); }

    // Polls for a QMessageBox child with this object name; the wait's result is dropped because a
    // null return already shows a timeout.
    static QMessageBox *waitForBox(QWidget &root, const QString &name, int timeoutMs = 60000)
    {
        QMessageBox *box = nullptr;
        static_cast<void>(QTest::qWaitFor([&] {
            box = root.findChild<QMessageBox *>(name);
            return box != nullptr;
        }, timeoutMs));
        return box;
    }

    FakeCodeHost host;
};

TEST_F(AddGameSystemTest, FreshHomeOffersTheDialogWhichInstallsFromTheCodeHost)
{
    AppController &app = makeController();
    runTask(app.loadArmyLists(true));
    HomeScreen screen(app);
    screen.resize(420, 760);
    screen.show();
    AddGameSystemDialog *dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.findChild<AddGameSystemDialog *>()) != nullptr; }, 3000));
    ASSERT_NE(dialog, nullptr);
    saveScreenshot(*dialog, u"add_game_system_empty"_s);

    // The padded link still installs, so the dialog trims it.
    dialog->linkField()->setText(u"  https://github.com/BSData/wh40k-10e  "_s);
    dialog->addButton()->click();
    EXPECT_TRUE(dialog->isDownloading());
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    EXPECT_TRUE(app.isLoading.value());
    // A later count-only message leaves the percentage on the label.
    dialog->handleProgress(u"Downloaded 3 of 40 files (8%)"_s);
    dialog->handleProgress(u"Found 40 files to download"_s);
    EXPECT_EQ(dialog->statusLabel()->text(), u"Downloaded 3 of 40 files (8%)"_s);
    saveScreenshot(*dialog, u"add_game_system_downloading"_s);

    // When the download ends, the success box appears, loading is off, the catalogue is on disk
    // and the dialog has closed.
    QMessageBox *done = waitForBox(screen, u"downloadCompleteDialog"_s);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), u"Game system has been successfully downloaded."_s);
    EXPECT_FALSE(app.isLoading.value());
    EXPECT_TRUE(QFileInfo::exists(dataDir.filePath(u"BSData/wh40k-10e_main/Imperium - Space Marines.cat"_s)));
    EXPECT_EQ(screen.findChild<AddGameSystemDialog *>(), nullptr);
}

TEST_F(AddGameSystemTest, AnInstalledSystemIsNotDownloadedAgainAndBadLinksFail)
{
    AppController &app = makeController();
    // The directory wh40k-10e_main counts as installed once the cache is invalidated, so the .git
    // link is refused before any download.
    QDir().mkpath(dataDir.filePath(u"BSData/wh40k-10e_main"_s));
    GameSystemService::invalidateDownloadedGameSystems();
    QWidget parent;
    parent.show();
    auto *dialog = new AddGameSystemDialog(app, u"https://github.com/BSData/wh40k-10e.git"_s, &parent);
    dialog->open();
    dialog->addButton()->click();
    QMessageBox *exists = waitForBox(parent, u"gameSystemExistsDialog"_s, 5000);
    ASSERT_NE(exists, nullptr);
    EXPECT_TRUE(exists->text().contains(u"\"wh40k-10e_main\" is already downloaded"_s));
    // The dialog stays open after the notice so the link can be changed.
    EXPECT_TRUE(dialog->isVisible());
    exists->accept();

    // An owner-only link fails to parse; the error reaches the box with an Exception: prefix, and
    // the dialog leaves its downloading state.
    dialog->linkField()->setText(u"https://github.com/BSData"_s);
    dialog->addButton()->click();
    QMessageBox *failed = waitForBox(parent, u"downloadFailedDialog"_s, 5000);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), u"Failed to download game system: Exception: Invalid GitHub URL format. Expected format: "
                              u"https://github.com/owner/repository"_s);
    EXPECT_FALSE(dialog->isDownloading());
}

TEST_F(AddGameSystemTest, AnUnreachableServerIsToldAsSuchWithADrawnDropDown)
{
    // A port that nothing listens on: the request fails before any server answers.
    quint16 closedPort = 0;
    {
        // Listening on the local host takes a free port; leaving the block closes the server, so
        // that port has no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    GitHubSettings settings = host.settings();
    settings.apiBase = QUrl(u"http://127.0.0.1:%1"_s.arg(closedPort));
    Services::replace<GameSystemService>(std::make_shared<GameSystemService>(std::make_shared<GitHubService>(settings)));
    AppController &app = makeController();
    // With the dark theme applied, the arrow must still stand out from the button.
    AppColors::setDarkTheme();
    applyAppTheme();
    QWidget parent;
    parent.show();
    auto *dialog = new AddGameSystemDialog(app, u"https://github.com/BSData/wh40k-10e"_s, &parent);
    dialog->open();
    QTest::qWait(50);
    // The arrow is drawn in a colour apart from the button's ground.
    const QImage button = dialog->systemsButton()->grab().toImage();
    // The pixel at (2, 2) stands for the ground; any pixel whose gray level is more than 100 away
    // from it counts as the arrow.
    const QColor ground = button.pixelColor(2, 2);
    bool arrow = false;
    for (int x = 0; x < button.width() && !arrow; ++x) {
        for (int y = 0; y < button.height() && !arrow; ++y)
            arrow = std::abs(qGray(button.pixel(x, y)) - qGray(ground.rgb())) > 100;
    }
    EXPECT_TRUE(arrow);
    saveScreenshot(*dialog, u"add_game_system_offline"_s);
    qApp->setStyleSheet(QString());
    dialog->addButton()->click();
    QMessageBox *failed = waitForBox(parent, u"downloadFailedDialog"_s, 30000);
    ASSERT_NE(failed, nullptr);
    // The failure names the unreachable server and does not mention authentication.
    EXPECT_TRUE(failed->text().startsWith(u"Failed to download game system: the server could not be reached"_s))
        << failed->text().toStdString();
    EXPECT_FALSE(failed->text().contains(u"authentication"_s)) << failed->text().toStdString();
}

TEST(GitHubRepositoryLinkTest, ReadsOwnerRepositoryAndBranch)
{
    struct Case
    {
        QString text;
        QString directory;
        QString error;
    };
    const QString host = u"github.com"_s;
    // Each case gives a link with either its directory or its FormatError message. The directory
    // is the repository name, an underscore and the branch, which is main unless a tree segment
    // names another, so blob paths and .git suffixes still give _main.
    const QList<Case> cases{
        {u"https://github.com/BSData/wh40k-10e"_s, u"wh40k-10e_main"_s, {}},
        {u"https://github.com/BSData/wh40k-10e/tree/dev"_s, u"wh40k-10e_dev"_s, {}},
        {u"https://github.com/BSData/wh40k-10e/blob/dev/x"_s, u"wh40k-10e_main"_s, {}},
        {u"https://github.com/BSData/wh40k-10e.git"_s, u"wh40k-10e_main"_s, {}},
        {u"https://github.com/BSData"_s, {},
         u"Invalid GitHub URL format. Expected format: https://github.com/owner/repository"_s},
        {u"r2:"_s, {}, u"Not a GitHub URL. Please enter a valid GitHub repository URL"_s},
        {u"   "_s, {}, u"Not a GitHub URL. Please enter a valid GitHub repository URL"_s},
        {u"https://example.com/BSData/wh40k-10e"_s, {}, u"Not a GitHub URL. Please enter a valid GitHub repository URL"_s},
        {u"https://github.com/BS$Data/wh40k"_s, {}, u"Invalid repository or owner name format"_s},
    };
    for (const Case &c : cases) {
        // A parse that throws goes to the catch; one that succeeds must have no expected error.
        try {
            EXPECT_EQ(GitHubRepositoryLink::parse(c.text, host).directory(), c.directory) << c.text.toStdString();
            EXPECT_TRUE(c.error.isEmpty()) << c.text.toStdString();
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), c.error) << c.text.toStdString();
        }
    }
    // bsdataLinkFor maps back: a bare name gives the plain repository link, and a _dev suffix
    // gives a /tree/dev path.
    EXPECT_EQ(AddGameSystemDialog::bsdataLinkFor(u"wh40k-10e"_s), u"https://github.com/BSData/wh40k-10e"_s);
    EXPECT_EQ(AddGameSystemDialog::bsdataLinkFor(u"wh40k-10e_dev"_s), u"https://github.com/BSData/wh40k-10e/tree/dev"_s);
}

} // namespace
