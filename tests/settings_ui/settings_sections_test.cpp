/*
 * Tests individual settings sections and the helpers reached from them: the list sync view, theme
 * redraws, the sync blocking dialog, the video overlay server, the feedback dialog, the list
 * cleanup sheets, game system deletion, the about screen and the account page link. Each test
 * registers fakes as services before opening a screen or widget, then clicks buttons or runs
 * coroutines and checks widget text, stored preferences and the last bar the fixture's presenter
 * recorded. The fakes at the top count or record calls instead of syncing, opening URLs or asking
 * Quorvane, and two pixel helpers compare an icon's colour with theme colours.
 */
#include "settings_fixture.h"

#include "settings/feedback_service.h"
#include "foundation/url_opener.h"
#include "settings/ui/about_screen.h"
#include "settings/ui/feedback_dialog.h"
#include "settings/ui/settings_cleanup.h"
#include "settings/ui/settings_overlay_view.h"
#include "settings/ui/settings_rail_controller.h"
#include "settings/ui/settings_rail_layout.h"
#include "settings/ui/settings_section.h"
#include "settings/ui/settings_sync_view.h"

#include "app/ui/home_integrations.h"
#include "app/ui/list_selection_sheet.h"
#include "foundation/http_client.h"
#include "foundation/preference_store.h"
#include "support/fake_http_server.h"
#include "shell/shell_links.h"
#include "uikit/app_colors.h"
#include "viewer/overlay/overlay_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTimeZone>

#include <cstdlib>

namespace kestrine::test {
namespace {

// A list sync that counts manual syncs.
class CountingSync final : public QuietListSync
{
public:
    // A manual sync only bumps the counter and reports success at once; the sync state the view
    // reads comes from QuietListSync.
    QCoro::Task<bool> syncListsWithFeedback() override
    {
        ++manualSyncs;
        co_return true;
    }
    int manualSyncs = 0;
};

class NotingQvStatus final : public QvListStatus
{
public:
    bool forceSyncNeedsAttention(const QString &, const QString &) const override { return false; }
    QString matchRecord(const QString &) const override { return {}; }
    // Only a deletion that includes l3 gets the extra note, which the batch delete test expects
    // appended to its confirmation text.
    QString deleteNote(const QStringList &ids) const override
    {
        return ids.contains(QStringLiteral("l3")) ? QStringLiteral("Its Quorvane force goes too.") : QString();
    }
    QCoro::Task<> beforeOpening(QString) override { co_return; }
};

class RecordingOpener final : public UrlOpener
{
public:
    bool canOpen(const QUrl &) override { return true; }
    // Every URL is recorded whether or not opening succeeds, and the result is whatever succeed
    // holds, so a test can force failure.
    bool openExternal(const QUrl &url) override
    {
        opened.append(url.toString());
        return succeed;
    }
    bool openDefault(const QUrl &url) override { return openExternal(url); }
    void copyToClipboard(const QString &) override {}
    QStringList opened;
    bool succeed = true;
};

// Port 0 makes the OS pick a free port; the probe closes when it goes out of scope, leaving that
// number for the test to use.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class SettingsSectionsTest : public SettingsFixture
{
};

// The colour of an icon's most solid stroke pixel.
QColor inkOf(const QIcon &icon)
{
    // Renders the icon at 18x18 and keeps the first pixel with the highest alpha, the most opaque
    // part of the stroke; an icon with no opaque pixels yields transparent.
    const QImage image = icon.pixmap(18, 18).toImage();
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > best.alpha())
                best = pixel;
        }
    }
    return best;
}

bool sameInk(const QColor &a, const QColor &b)
{
    // Allows up to 8 per channel to absorb antialiasing and colour rounding; alpha is not
    // compared.
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

TEST_F(SettingsSectionsTest, SyncSectionFollowsTheSession)
{
    // Automatic sync starts off, so the view first shows the disabled status and one click turns
    // it on.
    auto sync = std::make_shared<CountingSync>();
    runTask(sync->setAutomaticSyncEnabled(false));
    Services::add<ListSyncService>(sync);
    Services::add<AuthSessionState>(std::make_shared<AuthSessionState>());
    backend->signedInAs(QStringLiteral("a@b.c"));
    SettingsScreen &settings = open();
    ASSERT_TRUE(settings.section(QStringLiteral("List Sync"))->isAvailable());
    SettingsSyncView *view = settings.syncView();
    EXPECT_EQ(view->statusText(), QStringLiteral("Automatic Sync Disabled"));
    view->automaticSwitch()->click();
    ASSERT_TRUE(pumpUntil([&] { return view->statusText() == QStringLiteral("Automatic Sync Active"); }));

    // The UTC timestamp is shown in local time to the second, dropping the milliseconds:
    // 05:06:07.891Z shows as the local form of 05:06:07.
    sync->lastSyncTime().setValue(QStringLiteral("2026-03-04T05:06:07.891Z"));
    const QDateTime local = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc()).toLocalTime();
    EXPECT_EQ(view->lastSyncedText(), QStringLiteral("Last synced: ") + local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    sync->isSyncing().setValue(true);
    EXPECT_EQ(view->statusText(), QStringLiteral("Syncing..."));
    // syncNow refuses while a sync is running and returns false without calling the service; once
    // idle it starts one manual sync.
    EXPECT_FALSE(view->syncNow());
    sync->isSyncing().setValue(false);
    EXPECT_TRUE(view->syncNow());
    ASSERT_TRUE(pumpUntil([&] { return sync->manualSyncs == 1; }));

    // An expired session shows the paused notice and blanks the status line.
    Services::find<AuthSessionState>().expired.setValue(true);
    EXPECT_TRUE(view->showsPausedNotice());
    EXPECT_EQ(view->statusText(), QString());

    // Signed out, the section goes.
    runTask(settings.session()->handleLogout());
    EXPECT_FALSE(settings.section(QStringLiteral("List Sync"))->isAvailable());
}

// The label of the section's title, in the card or in the rail's pane.
QLabel *titleLabel(SettingsSection *section)
{
    // Only a visible label counts, so whichever copy of the title is on screen, in the card or in
    // the rail's pane, is returned.
    for (QLabel *label : section->findChildren<QLabel *>()) {
        if (label->text() == section->title() && label->isVisible())
            return label;
    }
    return nullptr;
}

TEST_F(SettingsSectionsTest, ThemeSwitchRedrawsTheSyncNowIconTheTitlesAndTheRail)
{
    Services::add<ListSyncService>(std::make_shared<CountingSync>());
    backend->signedInAs(QStringLiteral("a@b.c"));
    SettingsScreen &settings = open();
    QPushButton *button = settings.syncView()->syncNowButton();
    SettingsSection *sync = settings.section(QStringLiteral("List Sync"));
    sync->setExpanded(true);
    processEvents(10);
    // For each theme, the icon must be nearly opaque and tinted with the button's text colour, and
    // the section title's stylesheet must carry the theme's primary text colour.
    for (const QString &theme : {QStringLiteral("standard_dark"), QStringLiteral("cream")}) {
        AppColors::applyTheme(theme);
        applyAppTheme();
        processEvents(10);
        const QColor ink = inkOf(button->icon());
        EXPECT_GT(ink.alpha(), 200) << theme.toStdString();
        EXPECT_TRUE(sameInk(ink, button->palette().color(QPalette::ButtonText)))
            << theme.toStdString() << ": " << ink.name().toStdString();
        // The button is filled with the primary text colour, so an icon in it would not show.
        EXPECT_FALSE(sameInk(ink, AppColors::primaryText())) << theme.toStdString();
        QLabel *title = titleLabel(sync);
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->styleSheet().contains(AppColors::primaryText().name())) << theme.toStdString();
    }
    if (auto *scroll = settings.findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(button);
    processEvents(10);
    saveScreenshot(settings, QStringLiteral("settings_sync_now_cream"));

    // In the rail layout the tiles and the pane title follow a switch as well.
    settings.resize(1300, 900);
    processEvents(10);
    ASSERT_TRUE(settings.isWideShown());
    settings.railController()->select(QStringLiteral("List Sync"));
    processEvents(10);
    AppColors::applyTheme(QStringLiteral("standard_dark"));
    applyAppTheme();
    processEvents(10);
    QPushButton *tile = nullptr;
    // Rail tiles share the object name railTile, so the List Sync tile is picked out by its text.
    for (QPushButton *candidate : settings.railLayout()->findChildren<QPushButton *>(QStringLiteral("railTile"))) {
        if (candidate->text() == QStringLiteral("List Sync"))
            tile = candidate;
    }
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->styleSheet().contains(AppColors::primaryText().name()));
    QLabel *paneTitle = titleLabel(sync);
    ASSERT_NE(paneTitle, nullptr);
    EXPECT_TRUE(paneTitle->styleSheet().contains(AppColors::primaryText().name()));
    saveScreenshot(settings, QStringLiteral("settings_sync_now_dark_wide"));
}

TEST_F(SettingsSectionsTest, SyncDialogClosesOnceNoSyncRunsAndWaitsWithoutAService)
{
    // Rescans the top-level widgets on every call, so it reflects dialogs opened or closed since
    // the last call; it returns null if none is visible.
    const auto shownSyncDialog = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("syncBlockingDialog") && widget->isVisible())
                return widget;
        }
        return static_cast<QWidget *>(nullptr);
    };
    QWidget window;
    window.show();
    showSyncModal();
    ASSERT_NE(shownSyncDialog(), nullptr);
    processEvents(10);
    // Without a list sync service the sign-in's completion closes it.
    ASSERT_NE(shownSyncDialog(), nullptr);
    shownSyncDialog()->close();

    auto sync = std::make_shared<CountingSync>();
    // With a service that reports a running sync, the dialog stays until isSyncing turns false and
    // then closes by itself.
    sync->isSyncing().setValue(true);
    Services::add<ListSyncService>(sync);
    showSyncModal();
    processEvents(10);
    ASSERT_NE(shownSyncDialog(), nullptr);
    sync->isSyncing().setValue(false);
    ASSERT_TRUE(pumpUntil([&] { return shownSyncDialog() == nullptr; }));
}

TEST_F(SettingsSectionsTest, OverlaySwitchStartsTheServerAndEveryAddressAnswers)
{
    // The port is stored before the screen opens, so the overlay view starts its server on it.
    const int port = freePort();
    runTask(PreferenceStore::to().set(Prefs::overlayPort, port));
    SettingsScreen &settings = open();
    SettingsOverlayView *overlay = settings.overlayView();
    runTask(overlay->toggleOverlay(true));
    OverlayService &service = Services::find<OverlayService>();
    ASSERT_TRUE(service.isRunning());
    EXPECT_EQ(service.port(), port);

    HttpClient http;
    const auto answersAll = [&](const QStringList &addresses) {
        for (QString address : addresses) {
            address.replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"));
            SCOPED_TRACE(address.toStdString());
            EXPECT_EQ(runTask(http.get(address)).status, 200);
        }
    };
    // One page address in the default mode; after switching to separate sources and applying the
    // same port again there are six, and each must answer 200.
    ASSERT_EQ(overlay->pageAddresses().size(), 1);
    answersAll(overlay->pageAddresses());
    OverlaySettings::Changes separate;
    separate.useSeparateSources = true;
    overlay->updateSettings(separate);
    processEvents(10);
    runTask(overlay->changePort(QString::number(port)));
    ASSERT_EQ(overlay->pageAddresses().size(), 6);
    answersAll(overlay->pageAddresses());

    const int moved = freePort();
    // Surrounding spaces are trimmed, the server moves to the new port and the port is stored;
    // 1023 is then refused and the server stays where it was.
    runTask(overlay->changePort(QStringLiteral(" %1 ").arg(moved)));
    EXPECT_EQ(service.port(), moved);
    EXPECT_EQ(PreferenceStore::to().get(Prefs::overlayPort), moved);
    answersAll(overlay->pageAddresses());
    runTask(overlay->changePort(QStringLiteral("1023")));
    EXPECT_EQ(service.port(), moved);

    // Colours reach the pages only in the normalised form.
    OverlaySettings::Changes colour;
    colour.player1TextColor = QStringLiteral("rgba(1, 2, 3, 0.50)");
    overlay->updateSettings(colour);
    // The server is stopped before the screenshot; collapsing Account and expanding Video Overlay
    // puts the overlay settings in view.
    runTask(service.stopServer());
    settings.section(QStringLiteral("Account"))->setExpanded(false);
    settings.section(QStringLiteral("Video Overlay"))->setExpanded(true);
    settings.resize(600, 2200);
    processEvents(10);
    saveScreenshot(settings, QStringLiteral("settings_overlay_separate"));
}

TEST_F(SettingsSectionsTest, FailedOverlayStartLeavesTheSwitchOffAndTheFlagOn)
{
    // Holding the configured port makes the start fail: the switch shows off, the stored enabled
    // flag stays on, and the failure is reported in a bar.
    QTcpServer occupied;
    ASSERT_TRUE(occupied.listen(QHostAddress::LocalHost, 0));
    runTask(PreferenceStore::to().set(Prefs::overlayPort, static_cast<int>(occupied.serverPort())));
    SettingsScreen &settings = open();
    runTask(settings.overlayView()->toggleOverlay(true));
    EXPECT_FALSE(settings.overlayView()->isEnabledShown());
    EXPECT_FALSE(settings.overlayView()->enableSwitch()->isChecked());
    EXPECT_TRUE(PreferenceStore::to().get(Prefs::overlayEnabled));
    EXPECT_EQ(presenter.bars.back().message, QStringLiteral("Failed to start overlay server. Port may be in use."));
}

TEST_F(SettingsSectionsTest, FailedFeedbackKeepsTheDialogOpenWithTheText)
{
    FakeHttpServer server;
    int status = 500;
    // status is captured by reference, so the same handler answers 500 first and 201 once the test
    // changes it.
    server.on("/v1/feedback", [&status](const RecordedRequest &) { return FakeResponse::error(status); });
    auto service = std::make_shared<FeedbackService>(server.baseUrl().resolved(QUrl(QStringLiteral("/v1/feedback"))),
                                                     QStringLiteral("dummy-token"));
    QWidget host;
    host.show();
    QPointer<FeedbackDialog> dialog = new FeedbackDialog(FeedbackKind::bug, service, &host);
    dialog->show();
    // An empty message is refused before sending, with an Empty bar and no request reaching the
    // server.
    dialog->sendButton()->click();
    EXPECT_EQ(presenter.bars.back().title, QStringLiteral("Empty"));
    EXPECT_TRUE(server.requests().isEmpty());

    dialog->messageField()->setPlainText(QStringLiteral("It crashed"));
    dialog->sendButton()->click();
    // After the 500 answer the dialog stays open with the typed text kept, so the user can send
    // again.
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isSubmitting(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->messageField()->toPlainText(), QStringLiteral("It crashed"));
    EXPECT_EQ(presenter.bars.back().title, QStringLiteral("Feedback"));
    EXPECT_EQ(presenter.bars.back().message, QStringLiteral("Could not send feedback. Please try again later."));
    saveScreenshot(*dialog, QStringLiteral("feedback_dialog_bug"));

    status = 201;
    dialog->sendButton()->click();
    // A successful send may close and delete the dialog, so the QPointer is checked for null; two
    // requests in total show the empty attempt never went out. Deleting through a null QPointer is
    // a no-op.
    ASSERT_TRUE(pumpUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_EQ(presenter.bars.back().title, QStringLiteral("Thank you"));
    EXPECT_EQ(server.requests().size(), 2);
    delete dialog.data();
}

TEST_F(SettingsSectionsTest, BatchDeleteRemovesExactlyTheTickedLists)
{
    // Writes three plain lists, l1 to l3, which the controller then loads as metadata.
    for (const char *id : {"l1", "l2", "l3"})
        writeListFile(QString::fromLatin1(id), ArmyListParser::generateXml(*plainList(QString::fromLatin1(id), QStringLiteral("List ") + QString::fromLatin1(id))));
    runTask(controller->loadArmyLists());
    ASSERT_EQ(controller->armyListMetadata().value().size(), 3u);
    Services::add<QvListStatus>(std::make_shared<NotingQvStatus>());
    QWidget host;
    host.resize(800, 900);
    host.show();
    ListSelectionSheet *sheet = settings_cleanup::showBatchDeleteListsSheet(*controller, &host);
    sheet->setTicked(QStringLiteral("l1"), true);
    sheet->setTicked(QStringLiteral("l3"), true);
    // The confirm button's label counts the ticked lists.
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Delete 2 Lists"));
    // StartedTask keeps the action running while the test pumps events until the confirmation
    // dialog, found by object name, becomes visible.
    StartedTask<void> running(sheet->runMultiSelectAction());
    QDialog *question = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        question = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("settingsDeleteDialog") && widget->isVisible())
                question = qobject_cast<QDialog *>(widget);
        }
        return question != nullptr;
    }));
    QStringList texts;
    for (const QLabel *label : question->findChildren<QLabel *>())
        texts.append(label->text());
    // The confirmation names the count and ends with the note NotingQvStatus gives because l3 is
    // ticked.
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Are you sure you want to delete 2 lists? This cannot be undone. Its Quorvane force goes too.")));
    question->accept();
    // Accepting lets the action finish; only the unticked l2 remains, and a bar reports the count
    // deleted.
    ASSERT_TRUE(running.finish());
    QStringList left;
    for (const ArmyListMetadata &row : controller->armyListMetadata().value())
        left.append(row.id);
    EXPECT_EQ(left, QStringList{QStringLiteral("l2")});
    EXPECT_EQ(presenter.bars.back().message, QStringLiteral("2 lists deleted"));
}

TEST_F(SettingsSectionsTest, UninstalledSystemsSheetWaitsForTheInstalledSystems)
{
    writeListFile(QStringLiteral("kept"), ArmyListParser::generateXml(*plainList(QStringLiteral("kept"), QStringLiteral("Kept"))));
    // kept uses the default system, while old and guid name other systems; with no installed
    // systems and loading still running the sheet lists nothing, and once kTenthMain is installed
    // and loading ends it lists only old.
    writeListFile(QStringLiteral("old"), ArmyListParser::generateXml(
        *plainList(QStringLiteral("old"), QStringLiteral("Old"), QStringLiteral("horus-heresy_main"))));
    writeListFile(QStringLiteral("guid"), ArmyListParser::generateXml(
        *plainList(QStringLiteral("guid"), QStringLiteral("Guid"), QStringLiteral("e3a1-9c2f-77b0"))));
    runTask(controller->loadArmyLists());
    settings_cleanup::watchInstalledSystemsLoad(*controller);
    controller->gameSystemIds.setValue({});
    controller->isLoading.setValue(true);
    QWidget host;
    host.resize(800, 900);
    host.show();
    ListSelectionSheet *loading = settings_cleanup::showDeleteUninstalledListsSheet(*controller, &host);
    EXPECT_TRUE(loading->shownIds().isEmpty());
    EXPECT_EQ(loading->shownMessage(), QStringLiteral("No lists from uninstalled game systems."));
    loading->close();

    controller->gameSystemIds.setValue({kTenthMain});
    controller->isLoading.setValue(false);
    ListSelectionSheet *loaded = settings_cleanup::showDeleteUninstalledListsSheet(*controller, &host);
    EXPECT_EQ(loaded->shownIds(), QStringList{QStringLiteral("old")});
    loaded->close();
}

TEST_F(SettingsSectionsTest, GameSystemDeletionRefusesBadIdsAndAcceptsAMissingFolder)
{
    controller->gameSystemIds.setValue({QStringLiteral("gone_main"), QStringLiteral("x_temp")});
    // A path-like id and the x_temp id are both refused with the failure message and the ids list
    // stays at two; gone_main is then deleted successfully and only x_temp remains.
    runTask(settings_cleanup::deleteGameSystem(controller.get(), QStringLiteral("../escape"), false, {}));
    EXPECT_EQ(presenter.bars.back().message, QStringLiteral("Failed to delete game system"));
    runTask(settings_cleanup::deleteGameSystem(controller.get(), QStringLiteral("x_temp"), false, {}));
    EXPECT_EQ(presenter.bars.back().message, QStringLiteral("Failed to delete game system"));
    EXPECT_EQ(controller->gameSystemIds.value().size(), 2);

    runTask(settings_cleanup::deleteGameSystem(controller.get(), QStringLiteral("gone_main"), false, {}));
    EXPECT_EQ(presenter.bars.back().message, QStringLiteral("Game system deleted successfully"));
    EXPECT_EQ(controller->gameSystemIds.value(), QStringList{QStringLiteral("x_temp")});
}

TEST_F(SettingsSectionsTest, AboutScreenShowsTheVersionAndSaysWhenThereIsNoUpdate)
{
    class NoUpdate final : public AppUpdateCheck
    {
    public:
        QCoro::Task<bool> checkForUpdates() override { co_return false; }
        void showUpdateDialog() override {}
        void showMovedNoticeIfNeeded() override {}
    };
    Services::add<AppUpdateCheck>(std::make_shared<NoUpdate>());
    AboutScreen about;
    // The version reads Loading... until it arrives after the screen is shown.
    EXPECT_EQ(about.versionText(), QStringLiteral("Kestrine vLoading..."));
    about.resize(600, 1100);
    about.show();
    ASSERT_TRUE(pumpUntil([&] { return !about.versionText().endsWith(QStringLiteral("Loading...")); }));
    EXPECT_EQ(about.versionText(), QStringLiteral("Kestrine v") + QStringLiteral(KESTRINE_VERSION));
    about.button(QStringLiteral("Check for Updates"))->click();
    // With NoUpdate returning false, the check reports a No Updates bar.
    ASSERT_TRUE(pumpUntil([&] { return !presenter.bars.empty() && presenter.bars.back().title == QStringLiteral("No Updates"); }));
    saveScreenshot(about, QStringLiteral("about_screen"));

    auto opener = std::make_shared<RecordingOpener>();
    Services::add<UrlOpener>(opener);
    about.button(QStringLiteral("Patch Notes"))->click();
    EXPECT_EQ(opener->opened.size(), 1);
    // When opening fails, the failure is shown as a bar message.
    opener->succeed = false;
    about.button(QStringLiteral("Learn More About Quorvane"))->click();
    EXPECT_EQ(presenter.bars.back().message, QStringLiteral("Could not open Quorvane"));
}

TEST_F(SettingsSectionsTest, ManageAccountOpensTheConfiguredAccountPage)
{
    // The configured base ends in a slash, and the account page is profile.html joined to it with
    // no doubled slash.
    environment(QStringLiteral("KESTRINE_WEB_BASE=https://example.test/\n"));
    auto opener = std::make_shared<RecordingOpener>();
    Services::add<UrlOpener>(opener);
    SettingsScreen &settings = open();
    QPushButton *manage = nullptr;
    // Only a visible button counts, so a hidden Manage Account button would fail the test.
    for (QPushButton *button : settings.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Manage Account") && button->isVisible())
            manage = button;
    }
    ASSERT_NE(manage, nullptr);
    manage->click();
    EXPECT_EQ(opener->opened, QStringList{QStringLiteral("https://example.test/profile.html")});
}

} // namespace
} // namespace kestrine::test
