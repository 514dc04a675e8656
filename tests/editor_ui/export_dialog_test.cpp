/*
 * Drives the export options dialog through a shown host widget and checks what it lists and what
 * it runs. SwitchBoard supplies the visibility switches and counts refreshes. RecordingExports
 * logs every export call with the list id it got and whether any ExportDialog under the host was
 * still visible. QuietHobby and FakeHobbyExport feed the hobby-status entry. Each test opens the
 * dialog with openFor, which sets the controller's list and runs showExportDialog, then reads it
 * through shown and tap, which rely on the object names exportCategory, exportEntry and
 * exportCategoryHeader and on the tiles' title, open and label properties.
 */
#include "rows_fixture.h"

#include "editor/hobby_collection_service.h"
#include "editor/hobby_list_export.h"
#include "editor/ui/export_dialog.h"

#include "app/export_service.h"
#include "app/quiet_visibility.h"

#include "support/screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kestrine::test {
namespace {

// Stands in for the visibility service. A test chooses what an online refresh writes through
// remoteVisible and remoteEleventh, or sets offline so that a refresh leaves the flags exactly as
// they were.
class SwitchBoard final : public QuietVisibility
{
public:
    // Online, a refresh takes the remote values; offline it leaves the last ones.
    QCoro::Task<> refreshExportVisibility() override
    {
        // Counted online and offline alike; the first test expects exactly one refresh per dialog
        // opened.
        ++refreshes;
        if (!offline)
            setAll(remoteVisible, remoteEleventh);
        // The co_return makes this a coroutine, so the returned Task finishes as soon as the
        // synchronous update is done.
        co_return;
    }
    Rx<bool> &quillbrookVisible() override { return quillbrook; }

    // Writes one value to all seven tool ...Visible flags and another to all seven ...Eleventh
    // flags, matching the two groups the expected tables depend on.
    void setAll(bool visible, bool eleventh)
    {
        // The flags belong to the base class's exportToolSwitches, which the offline tests also
        // set by hand.
        ExportToolSwitches &s = exportToolSwitches();
        for (Rx<bool> *flag : {&s.armyAssistVisible, &s.war40kVisible, &s.auspexArrayVisible, &s.adeptusMinimusVisible,
                               &s.daimonUnitCrunchVisible, &s.gameDatacardsVisible, &s.findMyListVisible})
            flag->setValue(visible);
        for (Rx<bool> *flag : {&s.armyAssistEleventh, &s.war40kEleventh, &s.auspexArrayEleventh,
                               &s.adeptusMinimusEleventh, &s.daimonUnitCrunchEleventh, &s.gameDatacardsEleventh,
                               &s.findMyListEleventh})
            flag->setValue(eleventh);
    }

    // While true, a refresh keeps the last flags, which stands for an unreachable remote.
    bool offline = false;
    bool remoteVisible = false;
    bool remoteEleventh = false;
    // Incremented on every refresh.
    int refreshes = 0;
    Rx<bool> quillbrook{false};
};

// Records each operation with the list it got and whether an export dialog was still shown.
class RecordingExports final : public ExportService, public QvForceCodeActions
{
public:
    // Behavior and the undeployed flag are folded into one operation string. For example, behavior
    // "detailed" with includeUndeployed true records "text detailed undeployed", the value the
    // editor test expects for Full Army Text.
    QCoro::Task<> exportText(ArmyListPtr list, QString behavior, bool includeUndeployed) override
    {
        return record(list, u"text "_qs + behavior + (includeUndeployed ? u" undeployed"_qs : QString()));
    }
    QCoro::Task<> exportRoszFile(ArmyListPtr list) override { return record(list, u"rosz"_qs); }
    QCoro::Task<> exportRosterJson(ArmyListPtr list) override { return record(list, u"json"_qs); }
    QCoro::Task<> exportPdf(ArmyListPtr list) override { return record(list, u"pdf"_qs); }
    QCoro::Task<> exportArmySummaryPdf(ArmyListPtr list) override { return record(list, u"summary pdf"_qs); }
    QCoro::Task<> showWebSharingDialog(ArmyListPtr list) override { return record(list, u"web link"_qs); }
    QCoro::Task<> showArmySummaryShareDialog(QWidget *context, ArmyListPtr list) override
    {
        // Only the operations that take a context widget record it; the others record a null
        // context, which the entry table's getsContext column checks.
        return record(list, u"profiles summary"_qs, context);
    }
    QCoro::Task<> exportToYellowScribe(ArmyListPtr list) override { return record(list, u"yellowscribe"_qs); }
    QCoro::Task<> exportToAuspexArray(ArmyListPtr list, QWidget *context) override
    {
        return record(list, u"auspex array"_qs, context);
    }
    QCoro::Task<> exportToDaimonUnitCrunch(ArmyListPtr list, QWidget *context) override
    {
        return record(list, u"daimon"_qs, context);
    }
    QCoro::Task<> exportToFindMyList(ArmyListPtr list, QWidget *context) override
    {
        return record(list, u"find my list"_qs, context);
    }
    QCoro::Task<> exportToArmyAssist(ArmyListPtr list, QWidget *context) override
    {
        return record(list, u"army assist"_qs, context);
    }
    QCoro::Task<> exportToAdeptusMinimus(ArmyListPtr list, QWidget *context) override
    {
        return record(list, u"adeptus minimus"_qs, context);
    }
    QCoro::Task<> exportToGameDatacards(ArmyListPtr list, QWidget *context) override
    {
        return record(list, u"game datacards"_qs, context);
    }
    QCoro::Task<> exportRosterJsonEncodedTest(ArmyListPtr list, QWidget *context) override
    {
        // The WAR 40K entry arrives here, so it is recorded as "war40k".
        return record(list, u"war40k"_qs, context);
    }
    QCoro::Task<> copyCode(ArmyListPtr list) override { return record(list, u"copy code"_qs); }
    QCoro::Task<> shareLink(ArmyListPtr list) override { return record(list, u"share link"_qs); }

    // One service call as the test sees it.
    struct Call
    {
        QString operation;
        QString listId;
        // True if any ExportDialog under host was visible when the call arrived. The tests expect
        // false, meaning the dialog was already hidden before the service ran.
        bool dialogShown = false;
        QWidget *context = nullptr;
    };
    // Kept in call order; the entry test clears it before each case.
    std::vector<Call> calls;
    // Must be set before any call, because record dereferences it. SetUp points it at the
    // fixture's host, and the editor test repoints it at the editor's window.
    QWidget *host = nullptr;

private:
    // Visibility is sampled on entry, before the call is appended, so the flag reflects the moment
    // the service was reached. A null list is recorded with an empty id.
    QCoro::Task<> record(const ArmyListPtr &list, const QString &operation, QWidget *context = nullptr)
    {
        bool shown = false;
        // findChildren searches recursively by default, so a dialog nested deeper under host still
        // counts.
        for (auto *dialog : host->findChildren<ExportDialog *>())
            shown = shown || dialog->isVisible();
        calls.push_back({operation, list ? list->id : QString(), shown, context});
        co_return;
    }
};

// Hobby collection service that stores nothing and knows no units. Registering it together with
// FakeHobbyExport takes the hobby-status entry past the "not available yet" message.
class QuietHobby final : public HobbyCollectionService
{
public:
    void backfillHobbyPointsFromList(const ArmyList &) override {}
    std::optional<QStringList> knownUnitIds(const ArmyList &) override { return std::nullopt; }
    void updateStaleUnits(const QString &, const QString &, const QStringList &) override {}
    HobbyUnitTotals unallocatedStageTotals(const ArmyList &) override { return {}; }
    QList<HobbyStage> activeStages() override { return builtInHobbyStages(); }
    Rx<int> &changeCount() override { return count; }
    Rx<int> count{0};
};

class FakeHobbyExport final : public HobbyListExport
{
public:
    // Reports totalModels as the list's model count, so a test chooses between the "No models
    // found" bar (0) and the export-dialog path (12).
    HobbyListBuckets aggregateListHobbyBuckets(const ArmyList &, HobbyCollectionService &) override
    {
        return {Json::array(), totalModels};
    }
    // Records which list was shown and over which widget; the hobby test expects list-1 over host.
    void showListHobbyExportDialog(QWidget *context, ArmyListPtr list, const HobbyListBuckets &) override
    {
        shown << list->id;
        shownOver = context;
    }
    int totalModels = 0;
    QStringList shown;
    QWidget *shownOver = nullptr;
};

// Game system ids used beside the fixture's kTenthMain. The expected tables show that kGeneric
// gets only a Text entry and a JSON entry, whatever the switches say.
const QString kEleventh = u"wh40k-11e_main"_qs;
const QString kQuorvane = u"quorvane_core"_qs;
const QString kGeneric = u"horus-heresy_main"_qs;

// A category's title and its entries, each "label" or "label | subtitle".
using Shown = std::vector<std::pair<QString, QStringList>>;

class ExportDialogTest : public RowsFixture
{
protected:
    // The switch board is registered before any dialog opens, because each open runs a refresh.
    // The host is shown because showExportDialog opens nothing once the screen is hidden, as
    // NotOpenedOnceTheScreenIsGone checks.
    void SetUp() override
    {
        switches = std::make_shared<SwitchBoard>();
        Services::add<IntegrationVisibilityService>(switches);
        exports = std::make_shared<RecordingExports>();
        exports->host = &host;
        host.resize(480, 800);
        host.show();
    }

    // Deletes every dialog still under host, whether it was rejected or left open (for example the
    // last dialog in OfflineOpensAtOnceWithTheLastSwitches), before the fixture's own teardown
    // runs.
    void TearDown() override
    {
        for (auto *dialog : host.findChildren<ExportDialog *>())
            delete dialog;
        RowsFixture::TearDown();
    }

    // Registers one recorder for both interfaces. The aliasing shared_ptr constructor shares
    // ownership with exports while pointing at its QvForceCodeActions base, so both registrations
    // keep the same object alive and every call lands in one calls list.
    void registerExports()
    {
        Services::add<ExportService>(exports);
        Services::add<QvForceCodeActions>(std::shared_ptr<QvForceCodeActions>(exports, exports.get()));
    }

    // Opens the dialog as the viewer does, over host, for a list of the game system.
    ExportDialog *openFor(const QString &gameSystemId, const QString &id = u"list-1"_qs)
    {
        // Reuses the fixture's controller if there is one; otherwise it makes a new one.
        AppController &app = controller ? *controller : makeController();
        // The list is set before the dialog opens, because the dialog's categories follow this
        // list's game system.
        app.armyList().setValue(plainList(id, u"Export Me"_qs, gameSystemId));
        // runTask waits for showExportDialog to finish, including its visibility refresh.
        runTask(showExportDialog(&host, app));
        return shownDialog();
    }

    // Settles first so that pending shows and closes take effect, then returns the first visible
    // dialog under host, or null if none is visible.
    ExportDialog *shownDialog()
    {
        settle();
        for (auto *dialog : host.findChildren<ExportDialog *>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    static QList<QWidget *> categoryTiles(ExportDialog &dialog)
    {
        // shown and tap pass these positions to toggleCategory, so the tile order must match the
        // dialog's category order.
        return dialog.findChildren<QWidget *>(u"exportCategory"_qs);
    }

    // Matches the button's label property, not its displayed text, so a subtitle does not affect
    // the match. Returns null when the entry's category is closed, since collapsed categories hold
    // no entry buttons.
    static QPushButton *entry(ExportDialog &dialog, const QString &label)
    {
        for (auto *button : dialog.findChildren<QPushButton *>(u"exportEntry"_qs)) {
            if (button->property("label").toString() == label)
                return button;
        }
        return nullptr;
    }

    // Every category with its entries, opening each one in turn.
    static Shown shown(ExportDialog &dialog)
    {
        Shown result;
        const int count = static_cast<int>(categoryTiles(dialog).size());
        for (int index = 0; index < count; ++index) {
            // Opening one index closes whichever category was open, so only this tile has entry
            // buttons while it is read.
            dialog.toggleCategory(index);
            settle();
            QWidget *tile = categoryTiles(dialog).at(index);
            QStringList entries;
            for (auto *button : tile->findChildren<QPushButton *>(u"exportEntry"_qs)) {
                // Each entry is read as its label, followed by " | " and the subtitle when it has
                // one, for example "Copy Force Code | Paste into Import in Quorvane".
                QString text = button->findChild<QLabel *>(u"exportEntryLabel"_qs)->text();
                if (auto *subtitle = button->findChild<QLabel *>(u"exportEntrySubtitle"_qs))
                    text += u" | "_qs + subtitle->text();
                entries << text;
            }
            result.emplace_back(tile->property("title").toString(), entries);
        }
        // Toggling the last opened index again closes it, leaving the dialog fully collapsed as it
        // started.
        dialog.toggleCategory(count - 1);
        settle();
        return result;
    }

    // Opens the named category only if it is closed, because toggling an open one would close it
    // and remove the entry. It then clicks the entry by label and settles, so the dialog's close
    // and the export have happened before the caller checks.
    void tap(ExportDialog &dialog, const QString &category, const QString &label)
    {
        const QList<QWidget *> tiles = categoryTiles(dialog);
        for (int index = 0; index < tiles.size(); ++index) {
            if (tiles[index]->property("title").toString() == category && !tiles[index]->property("open").toBool()) {
                dialog.toggleCategory(index);
                settle();
                break;
            }
        }
        QPushButton *button = entry(dialog, label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        button->click();
        settle();
    }

    // Parent of every dialog the tests open; SetUp sizes it to 480 by 800 and shows it.
    QWidget host;
    std::shared_ptr<SwitchBoard> switches;
    std::shared_ptr<RecordingExports> exports;
};

// Labels in the order the dialog lists them; the 10th and 11th cases expect the same lists.
const QStringList kTenthText{u"Simple Text"_qs, u"Short Text"_qs, u"Detailed Text"_qs, u"WTC Text"_qs};
const QStringList kTenthBespoke{u"Web Link & QR Code"_qs, u"Profiles Summary"_qs, u"Hobby Status"_qs};
const QStringList kTenthFiles{u"ROSZ"_qs, u"JSON"_qs, u"Detailed PDF"_qs, u"Summary PDF"_qs};
const QStringList kAllTools{u"YellowScribe (TTS)"_qs, u"Auspex Array"_qs, u"Daimon (UnitCrunch)"_qs, u"Find My List"_qs};
const QStringList kReferenceTools{u"Army Assist"_qs, u"Adeptus Minimus"_qs, u"Game Datacards"_qs, u"WAR 40K"_qs};

TEST_F(ExportDialogTest, CategoriesAndEntriesFollowProfileEditionAndSwitches)
{
    // Every category, expected when the tools are visible for the edition.
    const Shown tenthAll{{u"Text"_qs, kTenthText}, {u"Bespoke"_qs, kTenthBespoke}, {u"Files"_qs, kTenthFiles},
                         {u"Integrations"_qs, kAllTools}, {u"Reference Integrations"_qs, kReferenceTools}};
    // With the tools hidden, Integrations still lists YellowScribe (TTS) and Reference
    // Integrations disappears.
    const Shown fortyKNoTools{{u"Text"_qs, kTenthText}, {u"Bespoke"_qs, kTenthBespoke}, {u"Files"_qs, kTenthFiles},
                              {u"Integrations"_qs, {u"YellowScribe (TTS)"_qs}}};
    // The table shows that the ...Eleventh flags matter only for kEleventh. With visible on and
    // eleventh off, kTenthMain still gets every tool, while kEleventh gets only YellowScribe.
    // kGeneric ignores both switches.
    const struct
    {
        const char *name;
        QString system;
        bool visible;
        bool eleventh;
        Shown expected;
    } cases[] = {
        {"generic, switches on", kGeneric, true, true, {{u"Text"_qs, {u"Text"_qs}}, {u"Files"_qs, {u"JSON"_qs}}}},
        {"generic, switches off", kGeneric, false, false, {{u"Text"_qs, {u"Text"_qs}}, {u"Files"_qs, {u"JSON"_qs}}}},
        {"quorvane",
         kQuorvane,
         true,
         true,
         {{u"Text"_qs, {u"Text"_qs}},
          {u"Bespoke"_qs,
           {u"Copy Force Code | Paste into Import in Quorvane"_qs, u"Share Force Link | Opens this force on the Quorvane site"_qs,
            u"Web Link & QR Code | Opens this list on the Kestrine site"_qs}},
          {u"Files"_qs, {u"JSON"_qs}}}},
        {"10th, every switch on", kTenthMain, true, true, tenthAll},
        {"10th, 11th switches off", kTenthMain, true, false, tenthAll},
        {"10th, switches off", kTenthMain, false, false, fortyKNoTools},
        {"11th, 11th switches off", kEleventh, true, false, fortyKNoTools},
        {"11th, every switch on", kEleventh, true, true, tenthAll},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // These take effect through the refresh that openFor triggers, not here.
        switches->remoteVisible = c.visible;
        switches->remoteEleventh = c.eleventh;
        ExportDialog *dialog = openFor(c.system);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), u"Export Options"_qs);
        // Every category starts collapsed.
        EXPECT_EQ(dialog->openCategory(), -1);
        EXPECT_TRUE(dialog->findChildren<QPushButton *>(u"exportEntry"_qs).isEmpty());
        EXPECT_EQ(shown(*dialog), c.expected);
        // Screenshots Quorvane's Bespoke category, the second of its three categories.
        if (c.system == kQuorvane) {
            dialog->toggleCategory(1);
            settle();
            saveScreenshot(*dialog, u"export_dialog_quorvane_bespoke"_qs);
        }
        // Rejected so that the next case's shownDialog finds the new dialog rather than this one.
        dialog->reject();
        settle();
    }
    // One refresh per opening, even when consecutive cases use the same remote values.
    EXPECT_EQ(switches->refreshes, static_cast<int>(std::size(cases)));
}

TEST_F(ExportDialogTest, OneToolOnlyShowsThatTool)
{
    ExportToolSwitches &s = switches->exportToolSwitches();
    // Offline, the refresh leaves these hand-set flags alone. For kEleventh, Auspex Array has both
    // of its flags and joins YellowScribe, but war40kVisible without war40kEleventh does not bring
    // back Reference Integrations, which leaves four categories.
    switches->offline = true;
    s.auspexArrayVisible.setValue(true);
    s.auspexArrayEleventh.setValue(true);
    s.war40kVisible.setValue(true);
    ExportDialog *dialog = openFor(kEleventh);
    ASSERT_NE(dialog, nullptr);
    const Shown categories = shown(*dialog);
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[3].second, (QStringList{u"YellowScribe (TTS)"_qs, u"Auspex Array"_qs}));
}

TEST_F(ExportDialogTest, AtMostOneCategoryIsOpen)
{
    ExportDialog *dialog = openFor(kTenthMain);
    ASSERT_NE(dialog, nullptr);
    // Titles of the tiles whose open property is true.
    auto openTitles = [&] {
        QStringList titles;
        for (QWidget *tile : categoryTiles(*dialog)) {
            if (tile->property("open").toBool())
                titles << tile->property("title").toString();
        }
        return titles;
    };
    // Headers are clicked by position: 0 is Text and 2 is Files.
    dialog->findChildren<QPushButton *>(u"exportCategoryHeader"_qs).at(0)->click();
    settle();
    EXPECT_EQ(openTitles(), QStringList{u"Text"_qs});
    EXPECT_NE(entry(*dialog, u"WTC Text"_qs), nullptr);
    dialog->findChildren<QPushButton *>(u"exportCategoryHeader"_qs).at(2)->click();
    settle();
    EXPECT_EQ(openTitles(), QStringList{u"Files"_qs});
    // Opening Files closed Text, so its WTC Text entry no longer exists.
    EXPECT_EQ(entry(*dialog, u"WTC Text"_qs), nullptr);
    EXPECT_EQ(dialog->openCategory(), 2);
    saveScreenshot(*dialog, u"export_dialog_files_open"_qs);
    // A second click on the open header closes it, and openCategory returns to -1.
    dialog->findChildren<QPushButton *>(u"exportCategoryHeader"_qs).at(2)->click();
    settle();
    EXPECT_TRUE(openTitles().isEmpty());
    EXPECT_EQ(dialog->openCategory(), -1);
}

TEST_F(ExportDialogTest, EachEntryClosesTheDialogThenRunsOnTheCurrentList)
{
    registerExports();
    // Both switches are on so that every tool entry exists in either edition.
    switches->remoteVisible = true;
    switches->remoteEleventh = true;
    const struct
    {
        QString system;
        QString category;
        QString label;
        QString operation;
        bool getsContext;
    } cases[] = {
        {kGeneric, u"Text"_qs, u"Text"_qs, u"text short"_qs, false},
        {kTenthMain, u"Text"_qs, u"Simple Text"_qs, u"text simple"_qs, false},
        {kTenthMain, u"Text"_qs, u"Short Text"_qs, u"text short"_qs, false},
        {kTenthMain, u"Text"_qs, u"Detailed Text"_qs, u"text detailed"_qs, false},
        {kTenthMain, u"Text"_qs, u"WTC Text"_qs, u"text wtc"_qs, false},
        {kQuorvane, u"Bespoke"_qs, u"Copy Force Code"_qs, u"copy code"_qs, false},
        {kQuorvane, u"Bespoke"_qs, u"Share Force Link"_qs, u"share link"_qs, false},
        {kQuorvane, u"Bespoke"_qs, u"Web Link & QR Code"_qs, u"web link"_qs, false},
        {kTenthMain, u"Bespoke"_qs, u"Profiles Summary"_qs, u"profiles summary"_qs, true},
        {kTenthMain, u"Files"_qs, u"ROSZ"_qs, u"rosz"_qs, false},
        {kGeneric, u"Files"_qs, u"JSON"_qs, u"json"_qs, false},
        {kTenthMain, u"Files"_qs, u"Detailed PDF"_qs, u"pdf"_qs, false},
        {kTenthMain, u"Files"_qs, u"Summary PDF"_qs, u"summary pdf"_qs, false},
        {kTenthMain, u"Integrations"_qs, u"YellowScribe (TTS)"_qs, u"yellowscribe"_qs, false},
        {kTenthMain, u"Integrations"_qs, u"Auspex Array"_qs, u"auspex array"_qs, true},
        {kTenthMain, u"Integrations"_qs, u"Daimon (UnitCrunch)"_qs, u"daimon"_qs, true},
        {kEleventh, u"Integrations"_qs, u"Find My List"_qs, u"find my list"_qs, true},
        {kTenthMain, u"Reference Integrations"_qs, u"Army Assist"_qs, u"army assist"_qs, true},
        {kTenthMain, u"Reference Integrations"_qs, u"Adeptus Minimus"_qs, u"adeptus minimus"_qs, true},
        {kTenthMain, u"Reference Integrations"_qs, u"Game Datacards"_qs, u"game datacards"_qs, true},
        {kEleventh, u"Reference Integrations"_qs, u"WAR 40K"_qs, u"war40k"_qs, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        exports->calls.clear();
        // Opened for the list id "opened" so the check below can show that the dialog does not
        // capture the list it was opened for.
        ExportDialog *dialog = openFor(c.system, u"opened"_qs);
        ASSERT_NE(dialog, nullptr);
        // The operation takes the list that is current when the entry is chosen.
        controller->armyList().setValue(plainList(u"current"_qs, u"Current"_qs, c.system));
        tap(*dialog, c.category, c.label);
        // Exactly one call per tap.
        ASSERT_EQ(exports->calls.size(), 1u);
        const RecordingExports::Call &call = exports->calls.front();
        EXPECT_EQ(call.operation, c.operation);
        EXPECT_EQ(call.listId, u"current"_qs);
        EXPECT_FALSE(call.dialogShown);
        // Only the profiles summary and tool operations receive host as their context.
        EXPECT_EQ(call.context, c.getsContext ? &host : nullptr);
        EXPECT_EQ(shownDialog(), nullptr);
    }
}

TEST_F(ExportDialogTest, EntriesWithoutTheirServiceSayExportFailed)
{
    // No export services are registered here, so tapping JSON on kTenthMain or Copy Force Code on
    // kQuorvane still closes the dialog, and a single error bar reports the failure.
    for (const auto &[system, category, label] :
         {std::tuple{kTenthMain, u"Files"_qs, u"JSON"_qs}, std::tuple{kQuorvane, u"Bespoke"_qs, u"Copy Force Code"_qs}}) {
        presenter.bars.clear();
        ExportDialog *dialog = openFor(system);
        ASSERT_NE(dialog, nullptr);
        tap(*dialog, category, label);
        EXPECT_EQ(shownDialog(), nullptr);
        ASSERT_EQ(presenter.bars.size(), 1u) << label.toStdString();
        EXPECT_EQ(presenter.bars[0].title, u"Export Failed"_qs);
        EXPECT_EQ(presenter.bars[0].style, MessageBar::Style::Error);
        EXPECT_FALSE(presenter.bars[0].message.isEmpty());
    }
}

TEST_F(ExportDialogTest, HobbyStatusMessagesAndSummary)
{
    // Each run clears the bars, opens a kTenthMain dialog and taps Hobby Status.
    auto runHobby = [&] {
        presenter.bars.clear();
        ExportDialog *dialog = openFor(kTenthMain);
        ASSERT_NE(dialog, nullptr);
        tap(*dialog, u"Bespoke"_qs, u"Hobby Status"_qs);
    };
    // With no hobby services registered, the entry shows a two-second error bar instead.
    runHobby();
    ASSERT_EQ(presenter.bars.size(), 1u);
    EXPECT_EQ(presenter.bars[0].title, u"Hobby Status"_qs);
    EXPECT_EQ(presenter.bars[0].message, u"Hobby collection is not available yet."_qs);
    EXPECT_EQ(presenter.bars[0].style, MessageBar::Style::Error);
    EXPECT_EQ(presenter.bars[0].duration, std::chrono::milliseconds(2000));

    // With both services in place but totalModels at 0, the aggregate reports no models.
    Services::add<HobbyCollectionService>(std::make_shared<QuietHobby>());
    auto hobbyExport = std::make_shared<FakeHobbyExport>();
    Services::add<HobbyListExport>(hobbyExport);
    runHobby();
    ASSERT_EQ(presenter.bars.size(), 1u);
    EXPECT_EQ(presenter.bars[0].message, u"No models found in this list."_qs);
    EXPECT_EQ(presenter.bars[0].duration, std::chrono::milliseconds(2000));

    // With 12 models, no bar appears and the hobby export dialog opens for list-1 over host.
    hobbyExport->totalModels = 12;
    runHobby();
    EXPECT_TRUE(presenter.bars.empty());
    EXPECT_EQ(hobbyExport->shown, QStringList{u"list-1"_qs});
    EXPECT_EQ(hobbyExport->shownOver, &host);
}

TEST_F(ExportDialogTest, OfflineOpensAtOnceWithTheLastSwitches)
{
    switches->remoteVisible = true;
    switches->remoteEleventh = true;
    ExportDialog *online = openFor(kTenthMain);
    ASSERT_NE(online, nullptr);
    // Online with every switch on, kTenthMain shows all five categories.
    EXPECT_EQ(shown(*online).size(), 5u);
    // Not settled here; the next openFor settles through shownDialog.
    online->reject();

    // The remote switches went off, but offline the last read values stay.
    switches->offline = true;
    switches->remoteVisible = false;
    ExportDialog *offline = openFor(kTenthMain);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(shown(*offline).size(), 5u);
    offline->reject();

    // Back online, the refresh applies remoteVisible false, so Reference Integrations goes and
    // four categories remain.
    switches->offline = false;
    ExportDialog *back = openFor(kTenthMain);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(shown(*back).size(), 4u);
}

TEST_F(ExportDialogTest, NotOpenedOnceTheScreenIsGone)
{
    // Built directly, without openFor, so that the host can be hidden before the dialog is
    // requested.
    AppController &app = makeController();
    app.armyList().setValue(plainList(u"l"_qs, u"L"_qs));
    host.hide();
    runTask(showExportDialog(&host, app));
    settle();
    // No dialog is created at all, hidden or otherwise.
    EXPECT_TRUE(host.findChildren<ExportDialog *>().isEmpty());
}

TEST_F(ExportDialogTest, EditorShareActionOpensItForTheEditedList)
{
    registerExports();
    switches->remoteVisible = true;
    EditRosterScreen &editor = openEditor(u"Crusade Force"_qs);
    editor.show();
    // Repointed so that dialogShown inspects the editor's window, where this dialog opens.
    exports->host = editor.window();
    QToolButton *share = editor.findChild<QToolButton *>(u"exportButton"_qs);
    ASSERT_NE(share, nullptr);
    // The last action of the app bar.
    const QList<QToolButton *> actions = editor.findChild<QWidget *>(u"editRosterBar"_qs)->findChildren<QToolButton *>(
        QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(actions.last(), share);
    share->click();
    ExportDialog *dialog = nullptr;
    QElapsedTimer timer;
    timer.start();
    // Polls for up to ten seconds because the dialog appears only after the click's work has run
    // through the event loop.
    while (!dialog && timer.elapsed() < 10000) {
        settle();
        for (auto *candidate : editor.window()->findChildren<ExportDialog *>()) {
            if (candidate->isVisible())
                dialog = candidate;
        }
    }
    ASSERT_NE(dialog, nullptr);
    const Shown categories = shown(*dialog);
    ASSERT_FALSE(categories.empty());
    // The edited list's Text category has five entries, with Full Army Text between Detailed Text
    // and WTC Text.
    EXPECT_EQ(categories[0].second,
              (QStringList{u"Simple Text"_qs, u"Short Text"_qs, u"Detailed Text"_qs, u"Full Army Text"_qs, u"WTC Text"_qs}));
    // Opens Text for the screenshot; tap then finds it already open and does not toggle it shut.
    dialog->toggleCategory(0);
    settle();
    saveScreenshot(*dialog, u"export_dialog_crusade_text"_qs);
    tap(*dialog, u"Text"_qs, u"Full Army Text"_qs);
    ASSERT_EQ(exports->calls.size(), 1u);
    // Full Army Text runs the detailed text export with undeployed units included.
    EXPECT_EQ(exports->calls[0].operation, u"text detailed undeployed"_qs);
    // The call gets the controller's current list, which is the one being edited.
    EXPECT_EQ(exports->calls[0].listId, controller->armyList().value()->id);
    EXPECT_FALSE(exports->calls[0].dialogShown);
}

} // namespace
} // namespace kestrine::test
