/*
 * Drives each export of the export dialog through the live application and checks what each one
 * leaves: copied text, saved files and the share card. Every check opens the dialog again with
 * chooseEntry, which finds a category header and then an entry by its label. Text styles come back
 * through exportText, which reads the share window and checks the clipboard against it. Files come
 * back through saveFile, which relies on a SaveAsAnswerer made before the first save to answer the
 * save-as dialog. The saved files are then read with bsdtar, pdftotext and pdffonts and compared
 * with the list the editor holds and the roster stored under the home directory.
 */
#include "road_support.h"

#include "app/app_controller.h"
#include "app/ui/list_import_road.h"
#include "app/ui/list_tile.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/export_dialog.h"
#include "foundation/services.h"
#include "gamedata/roster_xml.h"
#include "support/screenshot.h"
#include "support/test_files.h"

#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

// Exports as a user reaches them in the running application: a list opened from the home screen,
// the roster editor's export button, "Export Options", each text style shown and copied, the
// roster JSON, the roster file and both PDFs saved through the save-as dialog, and the army
// summary's share card copied. A 10th-edition Space Marines list and an 11th-edition Necrons list.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using road::RunningApplication;
using road::shown;
using road::waitShown;
using road::waitUntil;

// Answers every save-as dialog that shows with its suggested file name in one folder.
class SaveAsAnswerer final
{
public:
    // Polling starts in the constructor, so the answerer must exist before any save is chosen and
    // stays active for as long as it lives.
    explicit SaveAsAnswerer(QString folder)
        : _folder(std::move(folder))
    {
        // Every 50 ms the top-level widgets are scanned, because the save-as dialog may be modal
        // and a blocking call here would never return.
        _poll.setInterval(50);
        QObject::connect(&_poll, &QTimer::timeout, [this] { answer(); });
        _poll.start();
    }

    // Paths are recorded in the order the dialogs were answered, before the application has
    // written them, so callers must still wait for the file to appear.
    [[nodiscard]] const QStringList &saved() const { return _saved; }

private:
    // Answers at most one visible save-mode QFileDialog per tick and leaves open and other dialogs
    // alone.
    void answer()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(top);
            if (!dialog || !dialog->isVisible() || dialog->acceptMode() != QFileDialog::AcceptSave)
                continue;
            // A folder per save, so that no save meets an earlier file and its overwrite question.
            const QString name = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            // The folder is numbered by the count of earlier saves plus one, so the first save
            // goes to "1" and the third to "3".
            const QString folder = QDir(_folder).filePath(QString::number(_saved.size() + 1));
            QDir().mkpath(folder);
            const QString path = QDir(folder).filePath(name);
            _saved << path;
            // The suggested file name is kept and only its folder is replaced; accept is then
            // invoked by name on the dialog.
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
            return;
        }
    }

    QString _folder;
    QTimer _poll;
    QStringList _saved;
};

// Runs an external tool, waits up to 60 seconds for it and returns only its standard output as
// UTF-8; standard error is dropped.
QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Two leaders attached: a Captain to the Intercessors and a Chaplain to the Terminators.
ArmyListPtr spaceMarinesList(AppController &app)
{
    return road::buildSavedSpaceMarines(app, u"Export Road"_s,
                                        {u"Intercessor Squad"_s, u"Captain"_s, u"Terminator Squad"_s,
                                         u"Chaplain in Terminator Armour"_s, u"Repulsor"_s},
                                        [](QHash<QString, SelectionPtr> &units, ArmyList &) {
                                            // A leader points at the unit it leads through that
                                            // unit's id in attached.
                                            units[u"Captain"_s]->attached = units[u"Intercessor Squad"_s]->id;
                                            units[u"Chaplain in Terminator Armour"_s]->attached =
                                                units[u"Terminator Squad"_s]->id;
                                        });
}

ArmyListPtr necronsList(AppController &app)
{
    // Imports the same list text that the import road uses, through the import task rather than
    // through screens.
    const QString text =
        QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/list_texts/gw_english.txt")));
    const ImportRoadOutcome outcome =
        runTask(ListImportRoad::importListText(app, text, u"Export Road"_s, std::nullopt));
    // The import's message, when there is one, is printed to explain a failed import.
    EXPECT_TRUE(outcome.list) << (outcome.message ? outcome.message->text.toStdString() : std::string());
    // Reloads the lists after the import, before openFromHome waits for exactly one tile.
    runTask(app.loadArmyLists());
    return outcome.list;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot return a pointer. Every
// failed step returns null instead, and the caller asserts on that.
EditRosterScreen *openFromHome(RunningApplication &app)
{
    HomeScreen *home = app.home();
    if (!home)
        return nullptr;
    // The home screen must show exactly one list before its tile is opened, so a leftover list
    // fails here.
    EXPECT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 1; }));
    home->setSectionExpanded(HomeScreen::allListsKey, true);
    ListTile *tile = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (tile = shown<ListTile>(home)) != nullptr; }));
    if (!tile)
        return nullptr;
    Q_EMIT tile->activated();
    EditRosterScreen *editor = waitShown<EditRosterScreen>("the roster editor");
    if (!editor)
        return nullptr;
    // The editor is only returned once loading has ended and an army list is present.
    EXPECT_TRUE(waitUntil([editor] { return !editor->isLoading() && editor->controller().armyList().value(); }));
    settle();
    return editor;
}

// The export dialog opened by the roster's export button.
ExportDialog *openExportDialog(EditRosterScreen &editor)
{
    // The export button is clicked without a null check, so a missing button crashes the phase
    // rather than failing it.
    editor.findChild<QToolButton *>(u"exportButton"_s)->click();
    return waitShown<ExportDialog>("Export Options");
}

// Finds the first visible push button with that object name that the predicate accepts, or null.
QPushButton *visibleButton(QWidget &root, const char *name, const std::function<bool(QPushButton *)> &match)
{
    for (QPushButton *button : root.findChildren<QPushButton *>(QString::fromLatin1(name))) {
        if (button->isVisible() && match(button))
            return button;
    }
    return nullptr;
}

// Opens the category and runs its entry, as a tap does.
void chooseEntry(EditRosterScreen &editor, const QString &category, const QString &label,
                 const QString &screenshot = {})
{
    // A fresh dialog is opened on every call, because running an entry leaves the dialog.
    ExportDialog *dialog = openExportDialog(editor);
    ASSERT_NE(dialog, nullptr);
    QPushButton *header = visibleButton(*dialog, "exportCategoryHeader",
                                        [&](QPushButton *b) { return b->text().endsWith(category); });
    ASSERT_NE(header, nullptr) << category.toStdString();
    header->click();
    QPushButton *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Entries are matched by their "label" property rather than their shown text, and are
        // waited for because they appear only after the header opens.
        entry = visibleButton(*dialog, "exportEntry", [&](QPushButton *b) { return b->property("label") == label; });
        return entry != nullptr;
    })) << label.toStdString();
    settle();
    // The screenshot is taken before the click, so it shows the opened category.
    if (!screenshot.isEmpty())
        saveScreenshot(*dialog, screenshot);
    entry->click();
}

// Runs a text style from the dialog, copies the shown text and gives it.
QString exportText(EditRosterScreen &editor, const QString &label, const QString &screenshot = {})
{
    // An early ASSERT failure in chooseEntry only returns from it, so the wait below then fails
    // and an empty string is returned.
    chooseEntry(editor, u"Text"_s, label);
    QPlainTextEdit *content = nullptr;
    // Only a shown text box named shareContent counts, so another visible QPlainTextEdit is not
    // mistaken for the share text.
    EXPECT_TRUE(waitUntil([&] { return (content = shown<QPlainTextEdit>()) && content->objectName() == u"shareContent"_s; }))
        << label.toStdString() << " showed no text";
    if (!content)
        return {};
    QWidget *share = content->window();
    if (!screenshot.isEmpty())
        saveScreenshot(*share, screenshot);
    const QString text = content->toPlainText();
    share->findChild<QPushButton *>(u"copyToClipboard"_s)->click();
    // Copying must put exactly the shown text on the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), text) << label.toStdString();
    share->findChild<QPushButton *>(u"close"_s)->click();
    // Waiting for the window to hide keeps the next exportText from finding this share window.
    EXPECT_TRUE(waitUntil([content] { return !content->isVisible(); }));
    return text;
}

// Saves through an entry of "Files" and gives the saved file once it is there.
QString saveFile(EditRosterScreen &editor, SaveAsAnswerer &answerer, const QString &label, const QString &suffix)
{
    // The count of saves before this one is taken so that only a save answered after the click
    // counts.
    const qsizetype before = answerer.saved().size();
    chooseEntry(editor, u"Files"_s, label);
    EXPECT_TRUE(waitUntil([&] {
        // A non-empty file is required because the answerer records the path before the
        // application writes it.
        return answerer.saved().size() > before && QFileInfo(answerer.saved().last()).size() > 0;
    })) << label.toStdString() << " saved nothing";
    // Null is returned when no save was answered, so the suffix check below fails instead of
    // reading past the list.
    const QString path = answerer.saved().size() > before ? answerer.saved().last() : QString();
    // The suffix tells the entries apart. For example, the summary PDF must end in "_summary.pdf"
    // and not just ".pdf".
    EXPECT_TRUE(path.endsWith(suffix)) << path.toStdString();
    return path;
}

// Unit names are listed force by force in order, so the comparison also checks their order.
QStringList unitNames(const ArmyList &list)
{
    QStringList names;
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &unit : force->selections)
            names << unit->name;
    }
    return names;
}

QString storedPath(const QString &listId)
{
    // This is where the roster of a list with this id is read from under the home directory.
    return QDir::home().filePath(u"Documents/army_lists/"_s + listId + u".xml"_s);
}

void expectRoszHoldsTheList(const QString &archive, const ArmyList &list)
{
    // bsdtar -tf lists the archive's entries one per line, and the archive must hold exactly one
    // entry, a .ros file.
    const QStringList entries = toolOutput(u"bsdtar"_s, {u"-tf"_s, archive}).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.front().endsWith(u".ros"_s));
    // bsdtar -xOf writes the extracted entry to standard output, so the parsed text is that .ros
    // file.
    const ArmyList read = ArmyListParser::parseArmyList(toolOutput(u"bsdtar"_s, {u"-xOf"_s, archive}));
    EXPECT_EQ(read.name, list.name);
    EXPECT_EQ(unitNames(read), unitNames(list));
    // The list stored under the home directory is parsed as well, to compare against the exported
    // one.
    const ArmyList saved = ArmyListParser::parseArmyList(QString::fromUtf8(readFileBytes(storedPath(list.id))));
    // The export gives the selections fresh ids; everything else is the saved roster.
    static const QRegularExpression ids(uR"( id="[^"]*")"_s);
    const QString fromFile = ArmyListParser::generateXml(read).replace(ids, uR"( id="")"_s);
    const QString fromSaved = ArmyListParser::generateXml(saved).replace(ids, uR"( id="")"_s);
    // at becomes the index of the first differing character, and the failure prints up to 400
    // characters around it from each side.
    qsizetype at = 0;
    while (at < fromFile.size() && at < fromSaved.size() && fromFile[at] == fromSaved[at])
        ++at;
    EXPECT_EQ(fromFile, fromSaved) << "the roster file differs from the saved list at " << at << ":\n"
                                   << fromFile.mid(at - 200, 400).toStdString() << "\n---\n"
                                   << fromSaved.mid(at - 200, 400).toStdString();
}

void expectPdfNames(const QString &pdf, const QStringList &names)
{
    // pdftotext -layout with "-" as output prints the PDF's text to standard output for the name
    // search.
    const QString text = toolOutput(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    for (const QString &name : names)
        EXPECT_TRUE(text.contains(name)) << name.toStdString() << " is not in " << pdf.toStdString();
    // pdffonts lists the PDF's fonts, and Roboto must be among them.
    EXPECT_TRUE(toolOutput(u"pdffonts"_s, {pdf}).contains(u"Roboto"_s)) << pdf.toStdString();
}

// Copies the army summary's share card and its text from "Profiles Summary".
void copyShareCard(EditRosterScreen &editor, const QString &screenshot)
{
    chooseEntry(editor, u"Bespoke"_s, u"Profiles Summary"_s);
    QDialog *summary = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        summary = shown<QDialog>();
        return summary && summary->objectName() == u"armySummaryShareDialog"_s;
    }));
    settle();
    saveScreenshot(*summary, screenshot);
    // The clipboard is cleared first, so an image left by an earlier copy cannot satisfy the wait
    // below.
    QApplication::clipboard()->clear();
    summary->findChild<QToolButton *>(u"Share/Copy Image"_s)->click();
    ASSERT_TRUE(waitUntil([] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data && data->hasFormat(u"image/png"_s);
    }));
    QImage card;
    // The copied PNG must decode and be more than 300 pixels wide.
    EXPECT_TRUE(card.loadFromData(QApplication::clipboard()->mimeData()->data(u"image/png"_s), "PNG"));
    EXPECT_GT(card.width(), 300);
    summary->findChild<QToolButton *>(u"Share/Copy Text"_s)->click();
    // The copied text must contain the name of the list open in the editor.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(editor.controller().armyList().value()->name));
    summary->close();
}

// The DISABLED_ prefix keeps this phase out of a default gtest run, so it runs only through
// runPhase from the fixture test below.
TEST(ExportRoadPhase, DISABLED_SpaceMarinesThroughTheExportDialog)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    const ArmyListPtr built = spaceMarinesList(*controller);
    EditRosterScreen *editor = openFromHome(app);
    ASSERT_NE(editor, nullptr);
    const ArmyListPtr list = editor->controller().armyList().value();
    // The editor must hold the list that was just built, not some other list.
    ASSERT_EQ(list->id, built->id);
    // The stored roster is read before any export, so the end of the test can check that no export
    // rewrote it.
    const QByteArray storedBefore = readFileBytes(storedPath(list->id));
    SaveAsAnswerer answerer(QDir::home().filePath(u"saved"_s));

    // This first run only captures the narrow dialog with its Text category open. Its share window
    // is then closed unchecked, and Simple Text is exported again with checks.
    chooseEntry(*editor, u"Text"_s, u"Simple Text"_s, u"export_road_dialog_narrow"_s);
    {
        QPlainTextEdit *content = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (content = shown<QPlainTextEdit>()) != nullptr; }));
        content->window()->findChild<QPushButton *>(u"close"_s)->click();
    }
    const QString simple = exportText(*editor, u"Simple Text"_s, u"export_road_simple_text"_s);
    const QString shortText = exportText(*editor, u"Short Text"_s);
    const QString detailed = exportText(*editor, u"Detailed Text"_s);
    const QString wtc = exportText(*editor, u"WTC Text"_s, u"export_road_wtc_text"_s);
    for (const QString &text : {simple, shortText, detailed, wtc}) {
        EXPECT_TRUE(text.contains(u"Export Road"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"Intercessor Squad"_s) && text.contains(u"Terminator Squad"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"Captain"_s)) << text.toStdString();
    }
    // Four distinct texts in the set means no two styles produced the same output.
    EXPECT_EQ(QSet<QString>({simple, shortText, detailed, wtc}).size(), 4) << "two styles gave one text";

    const QString json = saveFile(*editor, answerer, u"JSON"_s, u".json"_s);
    const Json roster = Json::parse(readFileBytes(json).toStdString(), nullptr, false);
    ASSERT_TRUE(roster.is_object());
    EXPECT_EQ(roster["roster"]["name"], "Export Road");
    // Saves follow a fixed order, JSON, ROSZ, Detailed PDF and Summary PDF, which makes the
    // answerer's saved paths 0 to 3 in that order.
    expectRoszHoldsTheList(saveFile(*editor, answerer, u"ROSZ"_s, u".rosz"_s), *list);
    expectPdfNames(saveFile(*editor, answerer, u"Detailed PDF"_s, u".pdf"_s),
                   {u"Export Road"_s, u"Intercessor Squad"_s, u"Terminator Squad"_s, u"Repulsor"_s});
    expectPdfNames(saveFile(*editor, answerer, u"Summary PDF"_s, u"_summary.pdf"_s), {u"Export Road"_s});
    // With KESTRINE_SCREENSHOTS set, page 1 of the Detailed PDF, saved()[2], is rendered to PNG at
    // 50 dpi into that folder.
    if (const QString shots = qEnvironmentVariable("KESTRINE_SCREENSHOTS"); !shots.isEmpty())
        toolOutput(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"50"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, answerer.saved()[2],
                                   shots + u"/export_road_pdf"_s});
    copyShareCard(*editor, u"export_road_summary_narrow"_s);

    // The rest repeats the dialog and the summary in a wide window for screenshots.
    app.window().resize(1400, 900);
    settle();
    chooseEntry(*editor, u"Files"_s, u"JSON"_s, u"export_road_dialog_wide"_s);
    // The JSON chosen for the wide screenshot is the fifth save, and the test waits for the
    // answerer to take it.
    ASSERT_TRUE(waitUntil([&] { return answerer.saved().size() == 5; }));
    copyShareCard(*editor, u"export_road_summary_wide"_s);
    saveScreenshot(app.window(), u"export_road_editor_wide"_s);

    // The stored roster must be byte for byte what it was before the exports.
    EXPECT_EQ(readFileBytes(storedPath(list->id)), storedBefore) << "an export changed the saved list";
}

TEST(ExportRoadPhase, DISABLED_NecronsThroughTheExportDialog)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(necronsList(*controller));
    EditRosterScreen *editor = openFromHome(app);
    ASSERT_NE(editor, nullptr);
    const ArmyListPtr list = editor->controller().armyList().value();
    SaveAsAnswerer answerer(QDir::home().filePath(u"saved"_s));

    // Only Detailed and WTC text are checked for content here. Simple and Short Text below are run
    // for the copy and close checks inside exportText.
    const QString detailed = exportText(*editor, u"Detailed Text"_s, u"export_road_necrons_detailed"_s);
    const QString wtc = exportText(*editor, u"WTC Text"_s);
    for (const QString &text : {detailed, wtc}) {
        EXPECT_TRUE(text.contains(u"Overlord"_s) && text.contains(u"Royal Warden"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"Awakened Dynasty"_s)) << text.toStdString();
    }
    exportText(*editor, u"Simple Text"_s);
    exportText(*editor, u"Short Text"_s);
    // Unlike the Space Marines phase, no JSON is saved here.
    expectRoszHoldsTheList(saveFile(*editor, answerer, u"ROSZ"_s, u".rosz"_s), *list);
    expectPdfNames(saveFile(*editor, answerer, u"Detailed PDF"_s, u".pdf"_s),
                   {u"Export Road"_s, u"Overlord"_s, u"Immortals"_s});
    copyShareCard(*editor, u"export_road_necrons_summary"_s);
}

using ExportRoadTest = road::RoadHome;

// Runs the Space Marines phase with the fixture's default game data.
TEST_F(ExportRoadTest, SpaceMarinesListLeavesThroughEveryExport)
{
    runPhase(u"ExportRoadPhase"_s, u"SpaceMarinesThroughTheExportDialog"_s);
}

class EleventhExportRoadTest : public road::RoadHome
{
protected:
    // Installs the 11th-edition data that the Necrons text needs.
    EleventhExportRoadTest()
        : RoadHome(u"wh40k-11e"_s)
    {}
};

TEST_F(EleventhExportRoadTest, NecronsListLeavesThroughEveryExport)
{
    runPhase(u"ExportRoadPhase"_s, u"NecronsThroughTheExportDialog"_s);
}

} // namespace
} // namespace kestrine::test
