/*
 * Tests the settings screen's sections and its two layouts, plus the rail controller that chooses
 * the section shown in the wide layout. Screen tests go through SettingsFixture and switch between
 * the stacked narrow layout and the wide rail layout by resizing, checking section order,
 * expansion, visibility and stored preferences. Rail tests build a SettingsRailController alone
 * over an in-memory preference store, attaching plain ints as section keys, and check ordering,
 * fallback selection, coalesced notifications and what is written to the settings pane
 * preferences.
 */
#include "settings_fixture.h"

#include "settings/ui/settings_account_view.h"
#include "settings/ui/settings_rail_controller.h"
#include "settings/ui/settings_rail_layout.h"
#include "settings/ui/settings_section.h"

#include "foundation/preference_store.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/layout_utils.h"
#include "uikit/qv_account_rows.h"
#include "shell/start_up_services.h"
#include "uikit/split_pane_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace kestrine::test {
namespace {

// Builds a QStringList from UTF-8 literals so an expected title order reads as one brace list.
QStringList names(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

// Expected order for a signed-out user; List Sync, Admin Tools and Quorvane are absent from it.
const QStringList kSignedOut = names({"Account", "Player Information", "Appearance", "Controls", "List Building",
                                      "PDF Export", "Game Systems", "Homebrew Data", "Game Tracking", "Hobby Tracking",
                                      "Video Overlay", "Delete Lists"});

class SettingsScreenTest : public SettingsFixture
{
};

TEST_F(SettingsScreenTest, SignedOutShowsTheSectionsInOrderNarrowAndWide)
{
    applyAppTheme();
    // A width of 600 stays in the narrow layout, where Account starts expanded and the others
    // collapsed.
    SettingsScreen &settings = open(600, 1400);
    EXPECT_FALSE(settings.isWideShown());
    EXPECT_EQ(settings.sectionTitles(), kSignedOut);
    EXPECT_FALSE(settings.section(QStringLiteral("List Sync"))->isVisible());
    EXPECT_TRUE(settings.section(QStringLiteral("Account"))->isExpanded());
    EXPECT_FALSE(settings.section(QStringLiteral("Appearance"))->isExpanded());
    EXPECT_TRUE(settings.findChild<QLineEdit *>(QStringLiteral("email_field"))->isVisible());
    saveScreenshot(settings, QStringLiteral("settings_narrow_signed_out"));

    // Widening to 1300 switches to the rail; the rail's titles arrive through queued events, hence
    // the pump. In the wide layout only the selected section is visible, so Account shows and
    // Controls does not.
    settings.resize(1300, 900);
    processEvents(10);
    ASSERT_TRUE(settings.isWideShown());
    ASSERT_TRUE(pumpUntil([&] { return settings.railController()->titles() == kSignedOut; }));
    EXPECT_EQ(settings.railController()->selectedTitle(), QStringLiteral("Account"));
    EXPECT_TRUE(settings.section(QStringLiteral("Account"))->isVisible());
    EXPECT_FALSE(settings.section(QStringLiteral("Controls"))->isVisible());
    saveScreenshot(settings, QStringLiteral("settings_wide_signed_out"));
}

TEST_F(SettingsScreenTest, SignedInAddsListSyncAndAdminToolsOnlyForTheExactAddress)
{
    environment(QStringLiteral("KESTRINE_ADMIN_EMAIL=admin@example.com\n"));
    backend->signedInAs(QStringLiteral("Admin@example.com"));
    SettingsScreen &settings = open();
    ASSERT_TRUE(settings.session()->isLoggedIn.value());
    EXPECT_TRUE(settings.sectionTitles().contains(QStringLiteral("List Sync")));
    EXPECT_FALSE(settings.sectionTitles().contains(QStringLiteral("Admin Tools")));
    // The greeting uses the username ann that signedInAs stores, not the email.
    EXPECT_EQ(settings.accountView()->loggedInText(), QStringLiteral("Logged in as: ann"));
    // Destroying the screen and resetting the guards lets the next open run a fresh login check
    // for the new user.
    screen.reset();
    SettingsAccountSession::resetGuards();

    backend->signedInAs(QStringLiteral("admin@example.com"));
    SettingsScreen &admin = open(1300, 900);
    // Admin Tools is placed last in the section order.
    EXPECT_EQ(admin.sectionTitles().last(), QStringLiteral("Admin Tools"));
    ASSERT_TRUE(pumpUntil([&] { return admin.railController()->titles().contains(QStringLiteral("List Sync")); }));
    admin.railController()->select(QStringLiteral("Appearance"));
    processEvents(10);
    saveScreenshot(admin, QStringLiteral("settings_wide_signed_in"));
    admin.resize(600, 1400);
    processEvents(10);
    admin.section(QStringLiteral("Appearance"))->setExpanded(true);
    processEvents(10);
    saveScreenshot(admin, QStringLiteral("settings_narrow_signed_in"));
}

TEST_F(SettingsScreenTest, QuorvaneSectionShowsWhileItsAccountServiceIsRegistered)
{
    class Rows final : public QvAccountRowsProvider
    {
    public:
        QWidget *createRows(QWidget *parent) override { return new QLabel(QStringLiteral("Linked as Ann"), parent); }
    };
    Services::add<QvAccountRowsProvider>(std::make_shared<Rows>());
    // A registered rows provider alone is not enough; the section appears only once a
    // QvAccountService is also registered, and then it sits third.
    EXPECT_FALSE(open().sectionTitles().contains(QStringLiteral("Quorvane")));
    screen.reset();
    Services::add<QvAccountService>(std::make_shared<QvAccountService>());
    const QStringList titles = open().sectionTitles();
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.at(2), QStringLiteral("Quorvane"));
}

TEST_F(SettingsScreenTest, TypingKeepsFocusAndTextWhileTheScreenChanges)
{
    SettingsScreen &settings = open();
    // The window must be active for setFocus to give the field keyboard focus, which the pump
    // waits for before typing.
    QApplication::setActiveWindow(&settings);
    QLineEdit *email = settings.accountView()->emailField();
    email->setFocus();
    ASSERT_TRUE(pumpUntil([email] { return email->hasFocus(); }));
    QTest::keyClicks(email, QStringLiteral("ann@exa"));
    // A preference written elsewhere and a status check both redraw parts of the screen.
    runTask(controller->savePreference(QStringLiteral("showFactionFolders"), true));
    runTask(settings.session()->checkLoginStatus());
    processEvents(10);
    EXPECT_EQ(email->text(), QStringLiteral("ann@exa"));
    EXPECT_TRUE(email->hasFocus());
    EXPECT_EQ(settings.accountView()->emailField(), email);
}

TEST_F(SettingsScreenTest, FontSizeAppliesOnlyWithApplyAndPlayerFieldsAreSanitised)
{
    SettingsScreen &settings = open();
    // Moving the slider to 30 shows a scale of 1.5 at once, but the stored multiplier stays at 1.0
    // until Apply is clicked.
    settings.fontSlider()->setValue(30);
    EXPECT_DOUBLE_EQ(settings.fontSize(), 1.5);
    EXPECT_DOUBLE_EQ(PreferenceStore::to().get(Prefs::fontSizeMultiplier), 1.0);
    settings.applyFontButton()->click();
    ASSERT_TRUE(pumpUntil([] { return PreferenceStore::to().get(Prefs::fontSizeMultiplier) == 1.5; }));
    // The application restyles itself with the new scale; the section titles grow with it.
    applyAppTheme();
    processEvents(10);
    QLabel *title = nullptr;
    for (QLabel *label : settings.section(QStringLiteral("Appearance"))->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Appearance") && label->isVisible())
            title = label;
    }
    ASSERT_NE(title, nullptr);
    // With the 1.5 scale applied, the visible Appearance title is drawn at a pixel size of 27.
    EXPECT_EQ(title->font().pixelSize(), 27);

    // Saving turns the newline into a space and trims trailing spaces but keeps the leading ones,
    // giving "  Ann Lee", and cuts the 150-character team name to 100; the field shows the cleaned
    // name too.
    settings.playerNameField()->setText(QStringLiteral("  Ann\nLee   "));
    settings.teamNameField()->setText(QString(150, u't'));
    settings.savePlayerInfo();
    ASSERT_TRUE(pumpUntil([] { return PreferenceStore::to().get(Prefs::teamName).size() == 100; }));
    EXPECT_EQ(PreferenceStore::to().get(Prefs::playerName), QStringLiteral("  Ann Lee"));
    EXPECT_EQ(settings.playerNameField()->text(), QStringLiteral("  Ann Lee"));
}

TEST_F(SettingsScreenTest, WideLayoutsSwitchTakesEffectAtOnce)
{
    SettingsScreen &settings = open(1300, 900);
    ASSERT_TRUE(settings.isWideShown());
    // The switch writes the preference and relayouts straight away, with no resize needed.
    settings.setWideLayoutsEnabled(false);
    ASSERT_TRUE(pumpUntil([&] { return !settings.isWideShown(); }));
    EXPECT_FALSE(PreferenceStore::to().get(Prefs::wideLayoutsEnabled));
    settings.setWideLayoutsEnabled(true);
    ASSERT_TRUE(pumpUntil([&] { return settings.isWideShown(); }));
}

TEST_F(SettingsScreenTest, ChoosingTheChosenThemeDoesNothingAndAnotherIsStored)
{
    backend->signedInAs(QStringLiteral("a@b.c"));
    SettingsScreen &settings = open();
    // standard_dark is already chosen, so the stored value stays the same; choosing ocean then
    // stores it and applies it as the current theme.
    settings.handleThemeChange(QStringLiteral("standard_dark"));
    EXPECT_EQ(PreferenceStore::to().get(Prefs::theme), QStringLiteral("standard_dark"));
    ASSERT_NE(settings.findChild<QWidget *>(QStringLiteral("theme-swatch-ocean")), nullptr);
    settings.handleThemeChange(QStringLiteral("ocean"));
    ASSERT_TRUE(pumpUntil([] { return PreferenceStore::to().get(Prefs::theme) == QStringLiteral("ocean"); }));
    EXPECT_EQ(AppColors::currentThemeName(), QStringLiteral("ocean"));
    // Restores the default theme, since the current theme is global and would otherwise leak into
    // later tests.
    AppColors::applyTheme(QStringLiteral("standard_dark"));
}

// Sections stand in for the rail's registrations.
TEST(SettingsRail, RememberedSectionFallsBackWhileHiddenAndComesBack)
{
    // ScopedServices isolates the registrations, and the memory store backs the settings pane
    // preferences that the rail reads and writes.
    ScopedServices services;
    Services::add<PreferenceStore>(PreferenceStore::memory());
    SettingsRailController rail;
    // Nothing is attached yet, so there is no selection.
    EXPECT_FALSE(rail.selectedTitle());
    int account = 0, sync = 0, appearance = 0, twin = 0;
    // Order follows the rank argument, not attach order; Twin ties Appearance at rank 2 and is
    // listed after it. Account, the only section attached with true, is what the selection falls
    // back to here.
    rail.attach(&appearance, QStringLiteral("Appearance"), 2, false);
    rail.attach(&account, QStringLiteral("Account"), 0, true);
    rail.attach(&twin, QStringLiteral("Twin"), 2, false);
    EXPECT_EQ(rail.titles(), names({"Account", "Appearance", "Twin"}));

    // Selecting a title that is not attached remembers it but shows the fallback Account;
    // attaching List Sync later selects it, and detaching it falls back again.
    rail.select(QStringLiteral("List Sync"));
    processEvents();
    EXPECT_EQ(rail.selectedTitle(), QStringLiteral("Account"));
    rail.attach(&sync, QStringLiteral("List Sync"), 1, false);
    EXPECT_EQ(rail.selectedTitle(), QStringLiteral("List Sync"));
    rail.detach(&sync);
    EXPECT_EQ(rail.selectedTitle(), QStringLiteral("Account"));
    // The fallback never overwrites the remembered choice.
    ASSERT_TRUE(pumpUntil([] { return PanePrefs::read(QStringLiteral("settings")).tab == QStringLiteral("List Sync"); }));
    // Re-attaching restores the remembered choice, since the fallback did not overwrite it.
    rail.attach(&sync, QStringLiteral("List Sync"), 1, false);
    EXPECT_EQ(rail.selectedTitle(), QStringLiteral("List Sync"));
}

TEST(SettingsRail, NotificationsAreCoalescedAndTheSelectedTileStoresNothing)
{
    ScopedServices services;
    Services::add<PreferenceStore>(PreferenceStore::memory());
    SettingsRailController rail;
    int notified = 0;
    // Counts the changed signals to check that notifications are coalesced.
    QObject::connect(&rail, &SettingsRailController::changed, [&notified] { ++notified; });
    int a = 0, b = 0;
    rail.attach(&a, QStringLiteral("Account"), 0, true);
    rail.attach(&b, QStringLiteral("Controls"), 1, false);
    // Three attaches, one a duplicate of the same key, emit nothing until the event loop runs and
    // then exactly one notification.
    rail.attach(&b, QStringLiteral("Controls"), 1, false);
    EXPECT_EQ(notified, 0);
    processEvents();
    EXPECT_EQ(notified, 1);
    rail.select(QStringLiteral("Controls"));
    // Selecting a different tile stores it as the tab and emits a second change.
    ASSERT_TRUE(pumpUntil([] { return PanePrefs::read(QStringLiteral("settings")).tab == QStringLiteral("Controls"); }));
    EXPECT_EQ(notified, 2);
    // After the stored tab is changed elsewhere, selecting the already selected tile emits nothing
    // and leaves "Elsewhere" stored.
    runTask(PanePrefs::save(QStringLiteral("settings"), std::nullopt, QStringLiteral("Elsewhere")));
    rail.select(QStringLiteral("Controls"));
    processEvents();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(PanePrefs::read(QStringLiteral("settings")).tab, QStringLiteral("Elsewhere"));
}

// The chosen section belongs to this device's layout, so a sign-out keeps it.
TEST(SettingsRail, RememberedSectionStaysAfterASignOut)
{
    ScopedServices services;
    Services::add<PreferenceStore>(PreferenceStore::memory());
    {
        // This rail stores its choice and is destroyed at the end of the block; the second rail
        // below starts from the stored value alone.
        SettingsRailController rail;
        rail.select(QStringLiteral("Hobby Tracking"));
        ASSERT_TRUE(pumpUntil([] { return PanePrefs::read(QStringLiteral("settings")).tab == QStringLiteral("Hobby Tracking"); }));
    }
    runTask(PreferenceStore::to().set(Prefs::playerName, QStringLiteral("Ann")));
    // resetForSignOut clears player data such as the name, but the pane tab survives, so the new
    // rail selects Hobby Tracking as soon as that section is attached.
    runTask(PreferenceStore::to().resetForSignOut());
    EXPECT_TRUE(PreferenceStore::to().get(Prefs::playerName).isEmpty());
    SettingsRailController rail;
    int section = 0;
    rail.attach(&section, QStringLiteral("Hobby Tracking"), 11, false);
    EXPECT_EQ(rail.selectedTitle(), QStringLiteral("Hobby Tracking"));
}

} // namespace
} // namespace kestrine::test
