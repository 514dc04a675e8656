/*
 * Checks that the roster editor's split-pane prompt text and its divider stay readable against the
 * roster editor background in both the dark and the cream theme. It also saves wide and narrow
 * screenshots for each theme. `contrast` turns two colours into a WCAG contrast ratio. The
 * fixture's destructor puts the dark theme back, because the loop leaves the cream theme applied.
 */
#include "editor_fixture.h"

#include "support/screenshot.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <cmath>

#include <QLabel>

namespace kestrine::test {
namespace {

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        // Each sRGB channel in 0..1 is linearised: values up to 0.03928 are divided by 12.92, and
        // larger ones go through the 2.4 power curve, so 0 maps to 0 and 1 maps to 1.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Adding 0.05 to both luminances and dividing the larger by the smaller makes the ratio at
    // least 1 whatever the argument order; white against black gives 1.05 / 0.05 = 21.
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

class EditRosterLookTest : public EditorFixture
{
protected:
    // The test ends on the cream theme, so without this restore any later test in the same process
    // would start with cream colours.
    ~EditRosterLookTest() override
    {
        AppColors::setDarkTheme();
        applyAppTheme();
    }
};

TEST_F(EditRosterLookTest, ThePaneHintAndDividerReadInDarkAndLightThemes)
{
    AppController &app = makeLoadedController();
    Shared<ForceEntry> army;
    for (const auto &entry : app.gameSystem().value()->forceEntries) {
        if (entry->name == u"Army Roster")
            army = entry;
    }
    const ArmyListPtr list = runTask(app.createRoster(u"Look"_qs, kTenthMain, kSpaceMarines, army));
    app.loadArmyList(list);
    for (const QString &theme : {u"dark"_qs, u"cream"_qs}) {
        if (theme == u"dark")
            AppColors::setDarkTheme();
        else
            AppColors::setCreamTheme();
        applyAppTheme();
        // The screen is built after the theme is applied, so it is created with that theme's
        // palette.
        EditRosterScreen screen(app, QVariant::fromValue(list));
        screen.resize(1200, 800);
        screen.show();
        runTask(screen.load());
        settle();
        ASSERT_TRUE(screen.pane()->isSplit());
        auto *prompt = screen.findChild<QWidget *>(u"panePrompt"_qs);
        ASSERT_NE(prompt, nullptr);
        const QLabel *hint = prompt->findChild<QLabel *>();
        ASSERT_NE(hint, nullptr);
        const QColor back = AppColors::rosterEditorBackground();
        // 4.5 is the WCAG threshold for normal-size text; the theme name is streamed so a failure
        // says which theme broke.
        EXPECT_GE(contrast(hint->palette().color(hint->foregroundRole()), back), 4.5) << theme.toStdString();
        SplitPaneDivider *divider = screen.pane()->divider();
        const QImage line = divider->grab().toImage();
        // The grabbed divider image is sampled at its centre pixel, and a lower bar of 1.5 is used
        // for this non-text line.
        EXPECT_GE(contrast(line.pixelColor(line.width() / 2, line.height() / 2), back), 1.5) << theme.toStdString();
        saveScreenshot(screen, u"look_wide_"_qs + theme);
        screen.resize(420, 800);
        settle();
        saveScreenshot(screen, u"look_narrow_"_qs + theme);
    }
    // Lets pending writes of the roster finish before the fixture tears the controller down.
    waitForSaves(list->id);
}

} // namespace
} // namespace kestrine::test
