/*
 * Checks how roster creation and editing react to broken game data: a Space Marines catalogue cut
 * off part-way, and the same catalogue left out altogether. The fixture links the shared
 * 10th-edition files into a fresh system directory, replacing or omitting one file, and then
 * invalidates the game system cache. The tests expect no roster file to be created, the saved file
 * to stay unchanged, and failure text or a missing-library banner on the editor screen. A global
 * message handler collects log lines so the test can confirm the success message was never logged.
 */
#include "editor_fixture.h"
#include "editor/ui/create_roster_screen.h"
#include "support/screenshot.h"
#include "support/test_files.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// A global because Qt message handlers are plain function pointers and cannot capture.
QStringList capturedLines;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLines << message;
}

// Installs the real 10th-edition files as <systemId>, with one file replaced by `damaged` or,
// when that is absent, left out.
class DamagedGameDataTest : public EditorFixture
{
protected:
    // Other files are symbolic links, not copies. A std::nullopt for the damaged file skips it
    // entirely.
    void install(const QString &systemId, const QString &file, const std::optional<QByteArray> &damaged)
    {
        const QDir source(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e"));
        const QDir target(dataDir.filePath(u"BSData/"_s + systemId));
        QDir().mkpath(target.path());
        for (const QString &name : source.entryList(QDir::Files)) {
            if (name != file)
                QFile::link(source.filePath(name), target.filePath(name));
            else if (damaged)
                writeFileBytes(target.filePath(name), *damaged);
        }
        // Without invalidation, later loads would not see the newly installed system.
        GameSystemService::invalidateDownloadedGameSystems();
    }

    static QByteArray truncatedSpaceMarines()
    {
        // The catalogue is cut off after its first 40000 bytes.
        return readFileBytes(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-10e/Imperium - Space Marines.cat")).left(40000);
    }

    [[nodiscard]] QStringList listFiles() const
    {
        // Lists whatever roster files have been written for this data directory.
        return QDir(dataDir.filePath(u"army_lists"_s)).entryList(QDir::Files);
    }
};

TEST_F(DamagedGameDataTest, ADamagedCatalogueCreatesNothingAndTheEditorSaysWhy)
{
    const QString system = u"wh40k-10e_damaged"_s;
    install(system, u"Imperium - Space Marines.cat"_s, truncatedSpaceMarines());
    AppController &app = makeController();
    runTask(app.loadGameSystems());

    CreateRosterScreen create(app);
    runTask(create.start());
    runTask(create.applyGameSystem(system));
    create.selectCatalogue(kSpaceMarines);
    create.nameField()->setText(u"Broken"_s);
    // A force entry is on offer, so the failure comes from loading the catalogue rather than an
    // incomplete form.
    ASSERT_FALSE(create.forceEntryBox()->currentText().isEmpty());
    // Create yields no roster, reports the catalogue error, writes no file and leaves the button
    // enabled for another try.
    EXPECT_EQ(runTask(create.create()), nullptr);
    ASSERT_FALSE(presenter.bars.empty());
    EXPECT_TRUE(presenter.bars.back().message.startsWith(
        u"Failed to create roster: The catalogue \"Imperium - Space Marines\" could not be loaded: "_s))
        << presenter.bars.back().message.toStdString();
    EXPECT_TRUE(listFiles().isEmpty()) << listFiles().join(u", "_s).toStdString();
    EXPECT_TRUE(create.createButton()->isEnabled());

    const ArmyListPtr list = plainList(u"damaged-list"_s, u"Old list"_s, system);
    ASSERT_TRUE(runTask(app.saveArmyList(list)));
    const QByteArray before = readFileBytes(listPath(list->id));
    capturedLines.clear();
    // The handler is installed only around the load, and the previous one is restored afterwards.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    EditRosterScreen screen(app, QVariant::fromValue(list));
    screen.resize(420, 760);
    screen.show();
    runTask(screen.load());
    settle();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(screen.isLoading());
    EXPECT_TRUE(screen.loadFailure().startsWith(u"The catalogue \"Imperium - Space Marines\" could not be loaded: "_s))
        << screen.loadFailure().toStdString();
    const auto *message = screen.findChild<QLabel *>(u"loadFailure"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_FALSE(screen.constraintButton()->isVisible());
    EXPECT_FALSE(screen.addButton()->isVisible());
    EXPECT_FALSE(capturedLines.contains(u"Catalogue and library loaded successfully."_s));
    // A roster that failed to load is not rewritten.
    EXPECT_EQ(readFileBytes(listPath(list->id)), before);
    saveScreenshot(screen, u"editor_damaged_catalogue"_s);
}

TEST_F(DamagedGameDataTest, AMissingLibraryIsNamedAboveTheRoster)
{
    const QString system = u"wh40k-10e_nolibrary"_s;
    install(system, u"Imperium - Space Marines.cat"_s, std::nullopt);
    AppController &app = makeController();
    ArmyListPtr list = plainList(u"ultra"_s, u"Ultramarines"_s, system);
    // The Ultramarines catalogue is used while the Space Marines file is absent, and that file is
    // the one reported as missing.
    list->catalogue = u"Imperium - Ultramarines"_s;
    ASSERT_TRUE(runTask(app.saveArmyList(list)));
    EditRosterScreen screen(app, QVariant::fromValue(list));
    screen.resize(420, 760);
    screen.show();
    runTask(screen.load());
    settle();
    // A missing library does not fail the load; it only shows a banner.
    EXPECT_TRUE(screen.loadFailure().isEmpty());
    EXPECT_EQ(screen.missingLibraries(), QStringList{u"Imperium - Space Marines"_s});
    const auto *banner = screen.findChild<QLabel *>(u"missingLibraries"_s);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->text().contains(u"Imperium - Space Marines"_s));
    saveScreenshot(screen, u"editor_missing_library"_s);

    // With every library installed nothing is reported.
    EditRosterScreen complete(app, QVariant::fromValue(plainList(u"sm"_s, u"Marines"_s)));
    // This list uses complete data, so no banner widget is created at all.
    runTask(complete.load());
    settle();
    EXPECT_TRUE(complete.missingLibraries().isEmpty());
    EXPECT_EQ(complete.findChild<QLabel *>(u"missingLibraries"_s), nullptr);
}

} // namespace
} // namespace kestrine::test
