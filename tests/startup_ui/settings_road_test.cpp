#include "road_support.h"

#include "foundation/preference_store.h"
#include "settings/ui/about_screen.h"
#include "settings/ui/settings_screen.h"
#include "support/screenshot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

// Settings in the running application: opened from the home screen, the font size applied and
// wide layouts switched off, the about screen opened; after a restart both choices hold.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using road::RunningApplication;
using road::shown;
using road::waitUntil;

SettingsScreen *openSettings(RunningApplication &app)
{
    HomeScreen *home = app.home();
    if (!home)
        return nullptr;
    auto *button = home->findChild<QToolButton *>(u"settingsButton"_s);
    if (!button)
        return nullptr;
    button->click();
    return app.screen<SettingsScreen>("the settings screen");
}

TEST(SettingsRoadPhase, DISABLED_ChangeFontSizeAndWideLayouts)
{
    RunningApplication app;
    SettingsScreen *settings = openSettings(app);
    ASSERT_NE(settings, nullptr);
    const QStringList titles = settings->sectionTitles();
    EXPECT_EQ(titles.first(), u"Account"_s);
    EXPECT_FALSE(titles.contains(u"List Sync"_s));
    EXPECT_FALSE(titles.contains(u"Admin Tools"_s));
    EXPECT_TRUE(waitUntil([&] {
        auto *email = settings->findChild<QLineEdit *>(u"email_field"_s);
        return email && email->isVisible();
    }));
    saveScreenshot(app.window(), u"settings_road_narrow"_s);

    settings->fontSlider()->setValue(30);
    settings->applyFontButton()->click();
    ASSERT_TRUE(waitUntil([] { return PreferenceStore::to().get(Prefs::fontSizeMultiplier) == 1.5; }));
    settings->findChild<QCheckBox *>(u"wide_layouts_switch"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !PreferenceStore::to().get(Prefs::wideLayoutsEnabled); }));

    settings->findChild<QToolButton *>(u"aboutButton"_s)->click();
    AboutScreen *about = app.screen<AboutScreen>("the about screen");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !about->versionText().endsWith(u"Loading..."_s); }));
    saveScreenshot(app.window(), u"settings_road_about"_s);
}

TEST(SettingsRoadPhase, DISABLED_ChoicesHoldAfterARestart)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    EXPECT_EQ(PreferenceStore::to().get(Prefs::fontSizeMultiplier), 1.5);
    EXPECT_FALSE(PreferenceStore::to().get(Prefs::wideLayoutsEnabled));
    SettingsScreen *settings = openSettings(app);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(waitUntil([&] { return settings->fontSize() == 1.5; }));
}

using SettingsRoadTest = road::RoadHome;

TEST_F(SettingsRoadTest, FontSizeAndWideLayoutsHoldAfterARestart)
{
    runPhase(u"SettingsRoadPhase"_s, u"ChangeFontSizeAndWideLayouts"_s);
    if (HasFailure())
        return;
    runPhase(u"SettingsRoadPhase"_s, u"ChoicesHoldAfterARestart"_s);
}

} // namespace
} // namespace kestrine::test
