/*
 * Runs each settings journey as two phases: an outer RoadHome test starts one disabled
 * SettingsRoadPhase test in a child process, checks the shared log, and only if that phase passed
 * starts a second phase, which is a fresh application over the same home directory. What the first
 * phase chose reaches the second only through that directory: the stored preferences and the log
 * file. Inside a phase, openSettings leads from the home screen to the settings screen. The other
 * helpers poll the visible widgets or watch events, because every result of a click appears
 * asynchronously.
 */
#include "road_support.h"
#include "road_cloud.h"

#include "cloud/cloud_list_sync.h"
#include "foundation/log_file_writer.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "foundation/ui/message_bar_overlay.h"
#include "settings/settings_account_session.h"
#include "settings/ui/about_screen.h"
#include "settings/ui/feedback_dialog.h"
#include "settings/ui/settings_account_view.h"
#include "settings/ui/settings_rail_controller.h"
#include "settings/ui/settings_screen.h"
#include "settings/ui/settings_section.h"
#include "settings/ui/settings_sync_view.h"
#include "support/memory_secure_store.h"
#include "support/screenshot.h"
#include "uikit/app_colors.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QSlider>
#include <QToolButton>

// Settings in the running application: opened from the home screen, the font size applied and
// wide layouts switched off, the about screen opened; after a restart both choices hold. Then the
// account road over fake servers: a refused and an accepted sign-in in the account section, the
// list sync section with its status and "Sync Now", and a sign-out that empties the account's
// stores.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using road::RunningApplication;
using road::shown;
using road::waitUntil;

SettingsScreen *openSettings(RunningApplication &app)
{
    // app.home() waits up to the limit and records a failure if no home screen shows; returning
    // null lets the caller stop with an ASSERT.
    HomeScreen *home = app.home();
    if (!home)
        return nullptr;
    // The button is looked up by object name, so renaming it makes this return null.
    auto *button = home->findChild<QToolButton *>(u"settingsButton"_s);
    if (!button)
        return nullptr;
    button->click();
    // Waits for a visible SettingsScreen under the main window, which is the screen the click
    // opened.
    return app.screen<SettingsScreen>("the settings screen");
}

// A distinctive string, so the phase and the outer test can search the request header, the
// report's attached logs and kestrine.log for it.
const QString kFeedbackToken = u"road-feedback-token-0123456789"_s;

// Points the feedback form at a fake feedback service with a dummy token.
void configureFeedback(const FakeHttpServer &feedback)
{
    // In a phase, QDir::home() is the outer test's temporary home, so the environment file sits
    // beside the data installed there.
    const QString envFile = QDir::home().filePath(u"feedback.env"_s);
    const QString lines = u"KESTRINE_FEEDBACK_URL="_s + feedback.baseUrl().toString() + u"\nKESTRINE_FEEDBACK_TOKEN="_s
                          + kFeedbackToken + u'\n';
    writeFileBytes(envFile, lines.toUtf8());
    // runTask waits for the load to finish, so the feedback address and token are in place before
    // the caller constructs RunningApplication.
    runTask(AppEnvironment::load(envFile));
}

// The first half of the font and layout journey: it leaves a font multiplier of 1.5 and wide
// layouts off for ChoicesHoldAfterARestart to read.
TEST(SettingsRoadPhase, DISABLED_ChangeFontSizeAndWideLayouts)
{
    FakeHttpServer feedback;
    // The fake answers with 201 and a report id; after the send, the test expects the form to
    // close.
    feedback.on("/v1/feedback", FakeResponse::json(Json{{"id", "road-report"}}, 201));
    configureFeedback(feedback);
    RunningApplication app;
    SettingsScreen *settings = openSettings(app);
    ASSERT_NE(settings, nullptr);
    const QStringList titles = settings->sectionTitles();
    // While signed out, Account comes first, and neither List Sync nor Admin Tools is listed.
    EXPECT_EQ(titles.first(), u"Account"_s);
    EXPECT_FALSE(titles.contains(u"List Sync"_s));
    EXPECT_FALSE(titles.contains(u"Admin Tools"_s));
    // The screenshot waits for the email field, which appears only once the account view has
    // loaded.
    EXPECT_TRUE(waitUntil([&] {
        auto *email = settings->findChild<QLineEdit *>(u"email_field"_s);
        return email && email->isVisible();
    }));
    saveScreenshot(app.window(), u"settings_road_narrow"_s);

    // The size is read before the change so that the result can be compared with it: slider value
    // 30 must be stored as multiplier 1.5, so a 10 pt base font must become 15 pt.
    const double textSize = QApplication::font().pointSizeF();
    settings->fontSlider()->setValue(30);
    settings->applyFontButton()->click();
    ASSERT_TRUE(waitUntil([] { return PreferenceStore::to().get(Prefs::fontSizeMultiplier) == 1.5; }));
    // qFuzzyCompare absorbs the rounding of the multiplied point size, which an exact
    // floating-point comparison would not.
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(QApplication::font().pointSizeF(), textSize * 1.5); }))
        << "the text size did not change at once: " << QApplication::font().pointSizeF();

    // Wide layouts off and on again on a wide window: each switch takes effect at once.
    auto *wide = settings->findChild<QCheckBox *>(u"wide_layouts_switch"_s);
    ASSERT_NE(wide, nullptr);
    // The wide rail can only show on a wide window, so the switch is tried once the rail is
    // visible; otherwise turning it off would change nothing on screen.
    app.window().resize(1400, 900);
    ASSERT_TRUE(waitUntil([&] { return settings->isWideShown(); }));
    // Each click flips the preference. The waits check the store first and the layout second, so a
    // failure shows which of the two lagged.
    wide->click();
    ASSERT_TRUE(waitUntil([] { return !PreferenceStore::to().get(Prefs::wideLayoutsEnabled); }));
    EXPECT_TRUE(waitUntil([&] { return !settings->isWideShown(); })) << "the list did not come back at once";
    settle();
    saveScreenshot(app.window(), u"settings_road_wide_window_narrow_layout"_s);
    wide->click();
    ASSERT_TRUE(waitUntil([] { return PreferenceStore::to().get(Prefs::wideLayoutsEnabled); }));
    EXPECT_TRUE(waitUntil([&] { return settings->isWideShown(); })) << "the rail did not come back at once";
    settle();
    saveScreenshot(app.window(), u"settings_road_signed_out_wide_rail"_s);
    // Off once more, for the restart to find.
    wide->click();
    // The phase ends with the preference off and the narrow layout shown, which the restart phase
    // expects; the window then returns to its narrow size for the about screen.
    ASSERT_TRUE(waitUntil([&] { return !PreferenceStore::to().get(Prefs::wideLayoutsEnabled) && !settings->isWideShown(); }));
    app.window().resize(420, 800);

    settings->findChild<QToolButton *>(u"aboutButton"_s)->click();
    AboutScreen *about = app.screen<AboutScreen>("the about screen");
    ASSERT_NE(about, nullptr);
    // The version text ends in "Loading..." until it is filled in, so the screenshot waits for the
    // real value.
    EXPECT_TRUE(waitUntil([&] { return !about->versionText().endsWith(u"Loading..."_s); }));
    saveScreenshot(app.window(), u"settings_road_about"_s);

    // A bug report with the recent log goes to the feedback service.
    LoggingService::info(u"[Road] a line the report carries"_s);
    about->button(u"Report Bug"_s)->click();
    FeedbackDialog *form = road::waitShown<FeedbackDialog>("the feedback form");
    ASSERT_NE(form, nullptr);
    form->titleField()->setText(u"Road report"_s);
    form->messageField()->setPlainText(u"The road found something."_s);
    ASSERT_NE(form->attachLogsBox(), nullptr);
    form->attachLogsBox()->setChecked(true);
    settle();
    saveScreenshot(*form, u"settings_road_feedback_form"_s);
    // The send waits until the log file writer (if there is one) is idle, so that the marker line
    // is no longer queued when the report collects the recent log.
    ASSERT_TRUE(waitUntil([] { return !LoggingService::fileWriter() || LoggingService::fileWriter()->isIdle(); }));
    form->sendButton()->click();
    // Exactly one request must arrive; a second send would make the count 2, and the wait would
    // time out.
    ASSERT_TRUE(waitUntil([&] { return feedback.requestCount("/v1/feedback") == 1; }));
    EXPECT_TRUE(waitUntil([] { return shown<FeedbackDialog>() == nullptr; })) << "the form stayed open after a send";
    const RecordedRequest &sent = feedback.requests().back();
    // The token from the environment file must reach the service as a bearer header, but the last
    // check requires it to be absent from the attached logs.
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + kFeedbackToken.toUtf8());
    const Json body = parseJson(sent.body);
    EXPECT_EQ(body.value("kind", std::string()), "bug");
    EXPECT_EQ(body.value("body", std::string()), "The road found something.");
    // Missing keys fall back to an empty object or string, so an absent client_metadata or
    // recent_logs fails the contains check instead of throwing.
    const Json metadata = body.value("client_metadata", Json::object());
    const QString logs = QString::fromStdString(metadata.value("recent_logs", std::string()));
    EXPECT_TRUE(logs.contains(u"[Road] a line the report carries"_s)) << logs.right(800).toStdString();
    EXPECT_FALSE(logs.contains(kFeedbackToken));
}

// Runs in a new process after ChangeFontSizeAndWideLayouts. It passes only if both choices were
// stored in the shared home and applied at startup.
TEST(SettingsRoadPhase, DISABLED_ChoicesHoldAfterARestart)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    EXPECT_EQ(PreferenceStore::to().get(Prefs::fontSizeMultiplier), 1.5);
    EXPECT_FALSE(PreferenceStore::to().get(Prefs::wideLayoutsEnabled));
    SettingsScreen *settings = openSettings(app);
    ASSERT_NE(settings, nullptr);
    // The screen's own font control must also read back 1.5, not only the stored preference.
    EXPECT_TRUE(waitUntil([&] { return settings->fontSize() == 1.5; }));
}

// A message bar of the window shows the text.
bool barShows(QMainWindow &window, const QString &text)
{
    // Only visible bars with exactly this text count; a bar that has already hidden does not, so
    // callers poll while it shows.
    for (MessageBarOverlay *bar : window.findChildren<MessageBarOverlay *>()) {
        if (bar->isVisible() && bar->messageText() == text)
            return true;
    }
    return false;
}

bool syncDialogShown()
{
    // The dialog may be a child of a top-level window or a top-level window itself, so both are
    // matched by object name.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (auto *dialog : top->findChildren<QDialog *>(u"syncBlockingDialog"_s)) {
            if (dialog->isVisible())
                return true;
        }
        if (top->objectName() == u"syncBlockingDialog"_s && top->isVisible())
            return true;
    }
    return false;
}

// Whether the blocking sync dialog showed while it was watched, however briefly.
class SyncDialogWatch final : public QObject
{
public:
    // An event filter on the application object sees every object's events, so a dialog that opens
    // and closes between two polls is still recorded.
    SyncDialogWatch() { qApp->installEventFilter(this); }
    ~SyncDialogWatch() override { qApp->removeEventFilter(this); }
    [[nodiscard]] bool seen() const { return _seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The Show event of an object with this name sets the flag. Nothing clears it again, so
        // seen() reports any showing since construction.
        if (event->type() == QEvent::Show && watched->objectName() == u"syncBlockingDialog"_s)
            _seen = true;
        // Returning false lets every event continue to its target unchanged.
        return false;
    }

private:
    bool _seen = false;
};

// The secure-store keys that must all be gone after sign-out; auth_token is also checked as
// present after sign-in.
const QStringList kAccountKeys{u"auth_token"_s, u"refresh_token"_s, u"user_email"_s, u"user_username"_s,
                               u"sync_data"_s};

// Sign-in, sync and sign-out against the fake cloud. The phase ends with the ocean theme chosen,
// which ThemeHoldsAfterARestart checks.
TEST(SettingsRoadPhase, DISABLED_SignInSyncAndSignOut)
{
    road::FakeCloud cloud;
    cloud.lists.put(u"road-list-1"_s, road::rosterNamed(u"space_marines_2000.ros"_s, u"Gladius Strike"_s));
    // The roster arrives late, so the first sync and its dialog stay in view for a moment.
    cloud.slowPayloads(700ms);
    cloud.configure();
    // The memory store takes the keychain's place, so the test can inspect which secrets are
    // stored after sign-in and which remain after sign-out.
    auto store = std::make_shared<MemorySecureStore>();

    RunningApplication app(store);
    HomeScreen *home = app.home();
    ASSERT_NE(home, nullptr);
    SettingsScreen *settings = openSettings(app);
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->sectionTitles().contains(u"List Sync"_s));
    SettingsAccountView *account = settings->accountView();
    ASSERT_TRUE(waitUntil([&] { return account->emailField()->isVisible(); }));

    account->emailField()->setText(road::kCloudEmail);
    account->passwordField()->setText(u"wrong horse"_s);
    account->loginButton()->click();
    // A wrong password must bring up the refusal message and leave the session logged out, with no
    // List Sync section.
    ASSERT_TRUE(waitUntil([&] { return barShows(app.window(), u"Incorrect password."_s); }));
    EXPECT_FALSE(settings->session()->isLoggedIn.value());
    EXPECT_FALSE(settings->sectionTitles().contains(u"List Sync"_s));

    // The watch starts before the second sign-in, so the sync dialog's Show event is counted even
    // if the dialog closes before any poll.
    SyncDialogWatch dialogWatch;
    // Waits until the form can be used again after the refusal, then fills it in once more.
    ASSERT_TRUE(waitUntil([&] { return account->loginButton()->isEnabled() && account->emailField()->isVisible(); }));
    account->emailField()->setText(road::kCloudEmail);
    account->passwordField()->setText(road::kCloudPassword);
    account->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return barShows(app.window(), u"Successfully logged in"_s); }));
    EXPECT_TRUE(dialogWatch.seen()) << "the sync dialog did not show";
    EXPECT_TRUE(waitUntil([] { return !syncDialogShown(); })) << "the sync dialog stayed open";
    // A successful sign-in empties both credential fields.
    EXPECT_TRUE(account->emailField()->text().isEmpty());
    EXPECT_TRUE(account->passwordField()->text().isEmpty());
    EXPECT_TRUE(account->loggedInText().contains(road::kCloudEmail)) << account->loggedInText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return settings->sectionTitles().contains(u"List Sync"_s); }));
    // The stored keys go into the failure message, so a missing token shows what was stored
    // instead.
    EXPECT_TRUE(store->entries.contains(u"auth_token"_s)) << store->entries.keys().join(u", "_s).toStdString();
    // The single list put into the fake cloud must reach the home screen through the first sync
    // after sign-in.
    EXPECT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 1; }))
        << "the account's list did not arrive";

    SettingsSyncView *sync = settings->syncView();
    ASSERT_TRUE(waitUntil([&] { return sync->statusText() == u"Automatic Sync Active"_s; })) << sync->statusText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return sync->lastSyncedText().startsWith(u"Last synced"_s); }))
        << sync->lastSyncedText().toStdString();
    settings->playerNameField()->setText(u"Road Player"_s);
    // The player name is saved now so that sign-out can be checked to clear it.
    settings->savePlayerInfo();
    ASSERT_TRUE(waitUntil([] { return PreferenceStore::to().get(Prefs::playerName) == u"Road Player"_s; }));
    settings->section(u"List Sync"_s)->setExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return sync->syncNowButton()->isVisible(); }));
    // In the narrow layout the button can lie outside the scroll area's view; scrolling to it puts
    // it in the screenshot.
    if (auto *scroll = settings->findChild<QScrollArea *>(); scroll && scroll->isVisible())
        scroll->ensureWidgetVisible(sync->syncNowButton());
    settle();
    saveScreenshot(app.window(), u"settings_road_signed_in_narrow"_s);

    // "Sync Now" brings a list uploaded meanwhile.
    cloud.lists.put(u"road-list-2"_s, road::rosterNamed(u"space_marines_passes.ros"_s, u"Vanguard Patrol"_s));
    // The second list was put in the cloud after the first sync, so only this manual sync can
    // bring it in; two tiles prove that it did.
    sync->syncNowButton()->click();
    ASSERT_TRUE(waitUntil([&] { return home->tileIds(HomeScreen::allListsKey).size() == 2; }))
        << "Sync Now did not bring the new list";
    // Either the completion bar or the steady status is accepted, because the bar may already have
    // hidden when the poll runs.
    EXPECT_TRUE(waitUntil([&] { return barShows(app.window(), u"Sync Complete"_s) || sync->statusText() == u"Automatic Sync Active"_s; }));

    app.window().resize(1400, 900);
    ASSERT_TRUE(waitUntil([&] { return settings->isWideShown(); }));
    // In the wide layout, sections are chosen from the rail instead of expanded in place.
    settings->railController()->select(u"List Sync"_s);
    ASSERT_TRUE(waitUntil([&] { return sync->isVisible(); }));
    settle();
    saveScreenshot(app.window(), u"settings_road_signed_in_wide"_s);

    // Another theme, picked in the appearance pane, recolours the whole application at once.
    settings->railController()->select(u"Appearance"_s);
    QWidget *ocean = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ocean = settings->findChild<QWidget *>(u"theme-swatch-ocean"_s);
        return ocean && ocean->isVisible();
    }));
    // The window colour before the switch; afterwards the colour must differ from it and equal the
    // new theme's primary background.
    const QColor darkWindow = QApplication::palette().color(QPalette::Window);
    // The swatch is found as a plain QWidget, so it is clicked with a synthesised mouse press and
    // release.
    QTest::mouseClick(ocean, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return PreferenceStore::to().get(Prefs::theme) == u"ocean"_s; }));
    EXPECT_EQ(AppColors::currentThemeName(), u"ocean"_s);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppColors::primaryBackground());
    EXPECT_NE(QApplication::palette().color(QPalette::Window), darkWindow);
    settle();
    saveScreenshot(app.window(), u"settings_road_theme_ocean_wide"_s);

    // Sign-out from the account pane.
    settings->railController()->select(u"Account"_s);
    ASSERT_TRUE(waitUntil([&] { return account->logoutButton()->isVisible(); }));
    account->logoutButton()->click();
    ASSERT_TRUE(waitUntil([&] { return barShows(app.window(), u"Successfully logged out"_s); }));
    EXPECT_TRUE(waitUntil([&] { return !settings->sectionTitles().contains(u"List Sync"_s); }));
    EXPECT_FALSE(settings->session()->isLoggedIn.value());
    // Sign-out also removes the list sync service from the service registry.
    EXPECT_FALSE(Services::has<ListSyncService>());
    for (const QString &key : kAccountKeys)
        EXPECT_FALSE(store->entries.contains(key)) << key.toStdString() << " is still stored";
    // Sign-out clears the stored player name but keeps the theme.
    EXPECT_TRUE(PreferenceStore::to().get(Prefs::playerName).isEmpty());
    EXPECT_EQ(PreferenceStore::to().get(Prefs::theme), u"ocean"_s) << "the theme is kept at sign-out";
    // The fields were filled when the screen opened: they keep the old text, and saving stores it again.
    EXPECT_EQ(settings->playerNameField()->text(), u"Road Player"_s);
    // Saving again writes the field's old text back into the preferences; the test pins that
    // behaviour.
    settings->savePlayerInfo();
    EXPECT_TRUE(waitUntil([] { return PreferenceStore::to().get(Prefs::playerName) == u"Road Player"_s; }));
    EXPECT_TRUE(waitUntil([&] { return account->emailField()->isVisible(); })) << "the login form did not come back";
    // Waits until the sign-out has finished running, so the last screenshot and the process exit
    // follow it.
    EXPECT_TRUE(waitUntil([] { return !SettingsAccountSession::isLoggingOut(); }));
    settle();
    saveScreenshot(app.window(), u"settings_road_signed_out_wide"_s);
}

// Runs in a new process after SignInSyncAndSignOut. The ocean theme must be active from startup,
// palette included.
TEST(SettingsRoadPhase, DISABLED_ThemeHoldsAfterARestart)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    EXPECT_EQ(AppColors::currentThemeName(), u"ocean"_s);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppColors::primaryBackground());
}

using SettingsRoadTest = road::RoadHome;

TEST_F(SettingsRoadTest, SignInSyncAndSignOutInTheAccountSection)
{
    runPhase(u"SettingsRoadPhase"_s, u"SignInSyncAndSignOut"_s);
    if (HasFailure())
        return;
    // The sign-out steps must appear in this order: each step is searched for from where the
    // previous one was found, so a step logged earlier than its predecessor fails. A missing step
    // leaves the search position unchanged, so the later steps are still checked.
    const QStringList steps{u"Starting logout process"_s, u"Firebase signOut completed"_s, u"Local state cleared"_s,
                            u"Per-account local stores cleared"_s, u"Logout process completed successfully"_s};
    const QString text = log();
    qsizetype at = 0;
    for (const QString &step : steps) {
        const qsizetype found = text.indexOf(step, at);
        EXPECT_GE(found, 0) << step.toStdString() << " is not logged after the step before it";
        if (found >= 0)
            at = found;
    }
    // Only a failure of the first phase stops early, so the restart still runs when a log step is
    // missing.
    runPhase(u"SettingsRoadPhase"_s, u"ThemeHoldsAfterARestart"_s);
}

TEST_F(SettingsRoadTest, FontSizeAndWideLayoutsHoldAfterARestartAndABugReportIsSent)
{
    runPhase(u"SettingsRoadPhase"_s, u"ChangeFontSizeAndWideLayouts"_s);
    if (HasFailure())
        return;
    // Checked before the restart phase appends its own lines, so any hit comes from the feedback
    // phase.
    EXPECT_FALSE(log().contains(kFeedbackToken)) << "the feedback token reached the log";
    runPhase(u"SettingsRoadPhase"_s, u"ChoicesHoldAfterARestart"_s);
}

} // namespace
} // namespace kestrine::test
