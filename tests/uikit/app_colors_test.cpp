/*
 * Pins the global colour state that AppColors keeps: the palette read before any theme, the
 * colours of the eight named themes and of the faction themes, and how unknown names are handled.
 * Applying a theme records its name in the registered preference store, while loadSavedTheme only
 * reads it. A successful switch calls the single registered callback and emits
 * ThemeNotifier::themeChanged. A preference effect links the store back to the colours, so a theme
 * stored from elsewhere gets applied. The last test checks every role of every named theme against
 * one table.
 */
#include "uikit/app_colors.h"

#include "foundation/preference_effects.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "support/task_runner.h"
#include "uikit/theme_notifier.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kestrine {

namespace {

// Each test gets an empty in-memory store, which is where applyTheme records the chosen name.
class AppColorsTest : public ::testing::Test
{
protected:
    AppColorsTest() { Services::add(store); }

    ScopedServices services;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::memory();
};

// One sampled role: the theme applied before reading it, the role, and its expected ARGB value.
struct RoleCase
{
    const char *theme;
    ColorRole role;
    QRgb expected;
};

// Compares colours as 32-bit ARGB integers, so alpha counts and the expected values can be written
// as hex literals.
QRgb rgba(const QColor &color)
{
    return color.rgba();
}

} // namespace

// With no theme applied, primary text already reads the standard dark value, yet no name is set
// and the theme counts as dark.
TEST_F(AppColorsTest, BeforeAnyThemeReadsTheStandardDarkPalette)
{
    EXPECT_EQ(rgba(AppColors::primaryText()), 0xFFF5F5F5u);
    EXPECT_FALSE(AppColors::currentThemeName().has_value());
    EXPECT_FALSE(AppColors::isLightTheme());
}

// Samples roles across all eight named themes. Every pass also checks what named themes share: no
// faction accent, no chip border and a fixed input background. A named theme also returns any page
// background it is given, fills with its accent and uses primary text for headings.
TEST_F(AppColorsTest, NamedThemesFillTheirColumn)
{
    using R = ColorRole;
    const RoleCase cases[] = {
        {"standard_dark", R::primaryBackground, 0xFF121212},
        {"standard_dark", R::rosterEditorBackground, 0xFF232323},
        {"standard_dark", R::accentColor, 0xFF4A90D9},
        {"standard_dark", R::shadowColor, 0x4D000000},
        {"cream", R::primaryBackground, 0xFFF1E3D3},
        {"cream", R::primaryText, 0xFF1A1A1A},
        {"cream", R::errorBackground, 0xFFF5E0E0},
        {"cream", R::errorText, 0xFFB71C1C},
        {"cream", R::chipBackground, 0xFFD88C9A},
        {"cream", R::lightShadowColor, 0x1A1A1A1A},
        {"cream", R::yourTurnStratagem, 0xFF3B7A9A},
        {"ocean", R::dropdownBackground, 0xFF3A5A75},
        {"ocean", R::listItemBorder, 0xFF689EC0},
        {"berry", R::secondaryText, 0xFFEFAAC4},
        {"berry", R::secondaryTextWithOpacity30, 0x4DEFAAC4},
        {"brick", R::listItemBackground, 0xFFE6A98D},
        {"brick", R::gray, 0xFFB0A47B},
        {"forest", R::darkBackground, 0xFF1A2A1A},
        {"forest", R::accentColor, 0xFFCFA379},
        {"cyberpunk", R::cardBackground, 0xFF764D5F},
        {"cyberpunk", R::tooltipBorder, 0xFF3A0CA3},
        {"cyberpunk", R::mutedText, 0xFFCFC1D6},
        {"matrix", R::primaryText, 0xFF00EE00},
        {"matrix", R::chipBackground, 0xFF000000},
        {"matrix", R::primaryTextWithOpacity10, 0x1A00EE00},
        {"matrix", R::eitherPlayerStratagem, 0xFF25634C},
    };
    for (const auto &c : cases) {
        AppColors::applyTheme(QString::fromLatin1(c.theme));
        EXPECT_EQ(rgba(AppColors::role(c.role)), c.expected)
            << c.theme << " role " << static_cast<int>(c.role);
        EXPECT_EQ(AppColors::currentThemeName(), QString::fromLatin1(c.theme));
        EXPECT_FALSE(AppColors::qvThemeAccent().has_value());
        EXPECT_FALSE(AppColors::chipBorder().has_value());
        EXPECT_EQ(rgba(AppColors::inputBackground()), 0xFF212121u);
        EXPECT_EQ(AppColors::pageBackground(Qt::red), QColor(Qt::red));
        EXPECT_EQ(AppColors::accentFill(), AppColors::accentColor());
        EXPECT_EQ(AppColors::headingText(), AppColors::primaryText());
    }
}

// The four faction themes share their card borders, error text and muted text. They differ in the
// accent, whose red, green and blue the list and chip borders reuse.
TEST_F(AppColorsTest, FactionPalettesMixTheAccentOverTheSurface)
{
    struct FactionCase
    {
        const char *key;
        QRgb accent, listItem, points, pointsAlt, chip, accentFill;
    };
    const FactionCase cases[] = {
        {"qv_hushed_lattice", 0xFFBFE6FF, 0xFF1D2936, 0xFF455868, 0xFF374857, 0xFF293745, 0xFF526776},
        {"qv_copper_drift", 0xFFF2DC7A, 0xFF21292D, 0xFF545540, 0xFF434539, 0xFF313633, 0xFF676341},
        {"qv_verdant_mire", 0xFF74D99A, 0xFF18282F, 0xFF2F544A, 0xFF274540, 0xFF1F3637, 0xFF34624E},
        {"qv_the_hollowmarch", 0xFFB9A2F5, 0xFF1D2435, 0xFF434465, 0xFF363954, 0xFF292E44, 0xFF504C72},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        AppColors::applyTheme(QString::fromLatin1(c.key));
        EXPECT_EQ(rgba(AppColors::listItemBackground()), c.listItem);
        EXPECT_EQ(rgba(AppColors::pointsBackground()), c.points);
        EXPECT_EQ(rgba(AppColors::pointsBackgroundAlt()), c.pointsAlt);
        EXPECT_EQ(rgba(AppColors::chipBackground()), c.chip);
        EXPECT_EQ(rgba(AppColors::accentFill()), c.accentFill);
        EXPECT_EQ(rgba(AppColors::accentColor()), c.accent);
        // Keeps the accent's colour bytes and replaces its alpha with 0x73, so 0xFFBFE6FF becomes
        // 0x73BFE6FF.
        EXPECT_EQ(rgba(AppColors::listItemBorder()), (c.accent & 0x00FFFFFF) | 0x73000000);
        EXPECT_EQ(rgba(AppColors::cardBorder()), 0x3D5FD4E0u);
        EXPECT_EQ(rgba(AppColors::secondaryCardBorder()), 0x4D5FD4E0u);
        EXPECT_EQ(rgba(AppColors::tooltipBorder()), 0x595FD4E0u);
        EXPECT_EQ(rgba(AppColors::errorText()), 0xFFFF9C88u);
        EXPECT_EQ(rgba(AppColors::mutedText()), 0xFF6F8C96u);
        ASSERT_TRUE(AppColors::chipBorder().has_value());
        // Unlike a named theme, a faction theme has a chip border: the accent at alpha 0x80, so
        // 0xFFF2DC7A gives 0x80F2DC7A.
        EXPECT_EQ(rgba(AppColors::chipBorder()->color), (c.accent & 0x00FFFFFF) | 0x80000000);
    }
}

// In a faction theme, headings take the accent and inputs take the primary ground. pageBackground
// returns no value instead of echoing its argument as named themes do.
TEST_F(AppColorsTest, FactionThemeDerivedGetters)
{
    AppColors::applyTheme(QStringLiteral("qv_copper_drift"));
    EXPECT_EQ(rgba(AppColors::primaryBackground()), 0xFF060D14u);
    EXPECT_EQ(rgba(AppColors::accentColor()), 0xFFF2DC7Au);
    EXPECT_TRUE(AppColors::isQvTheme());
    EXPECT_EQ(rgba(AppColors::headingText()), 0xFFF2DC7Au);
    EXPECT_EQ(rgba(AppColors::inputBackground()), 0xFF060D14u);
    EXPECT_EQ(rgba(AppColors::primaryAction()), 0xFFF5A524u);
    EXPECT_EQ(rgba(AppColors::onPrimaryAction()), 0xFF1A1203u);
    EXPECT_FALSE(AppColors::pageBackground(Qt::blue).has_value());
    EXPECT_EQ(AppColors::currentThemeName(), QStringLiteral("qv_copper_drift"));
}

// Cream is applied first so that the fallback shows as a change. Lookup is case-sensitive: "Cream"
// fails like "neon" and both land on standard dark. The name is still stored verbatim, and loading
// that stored name later falls back the same way.
TEST_F(AppColorsTest, UnknownOrMiscasedNamesFallBackToDarkButAreStored)
{
    for (const QString &name : {QStringLiteral("neon"), QStringLiteral("Cream")}) {
        AppColors::setCreamTheme();
        AppColors::applyTheme(name);
        EXPECT_EQ(rgba(AppColors::primaryBackground()), 0xFF121212u);
        EXPECT_EQ(AppColors::currentThemeName(), QStringLiteral("standard_dark"));
        EXPECT_EQ(store->get(Prefs::theme), name);
        AppColors::setCreamTheme();
        AppColors::loadSavedTheme();
        EXPECT_EQ(AppColors::currentThemeName(), QStringLiteral("standard_dark"));
    }
}

TEST_F(AppColorsTest, LoadSavedThemeSelectsWithoutStoring)
{
    // A stored cream name is enough for loadSavedTheme to select the light theme.
    test::runTask(store->set(Prefs::theme, QStringLiteral("cream")));
    AppColors::loadSavedTheme();
    EXPECT_TRUE(AppColors::isLightTheme());
    EXPECT_EQ(rgba(AppColors::primaryBackground()), 0xFFF1E3D3u);

    test::runTask(store->set(Prefs::theme, QStringLiteral("standard_dark")));
    // From here any push from the store fails the test, which shows that loading a saved name
    // never writes it back.
    store->setPushHook([] { FAIL() << "loadSavedTheme must not write"; });
    AppColors::loadSavedTheme();
    EXPECT_EQ(AppColors::currentThemeName(), QStringLiteral("standard_dark"));
}

// Registering a callback replaces the previous one. first counts only the first ocean switch,
// while second counts the repeated ocean switch and the matrix switch. Re-applying the current
// theme still notifies. The unknown faction key returns false, changes nothing and notifies no
// one, so the signal fires three times and the name stays matrix.
TEST_F(AppColorsTest, EverySwitchNotifiesTheLatestCallbackAndTheViews)
{
    int first = 0;
    int second = 0;
    int announced = 0;
    auto *notifier = static_cast<ThemeNotifier *>(AppColors::notifier());
    const auto connection =
        QObject::connect(notifier, &ThemeNotifier::themeChanged, [&] { ++announced; });
    AppColors::registerThemeChangeCallback([&] { ++first; });
    AppColors::applyTheme(QStringLiteral("ocean"));
    AppColors::registerThemeChangeCallback([&] { ++second; });
    AppColors::applyTheme(QStringLiteral("ocean"));
    AppColors::setMatrixTheme();
    EXPECT_FALSE(AppColors::setFactionTheme(QStringLiteral("qv_unknown")));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(AppColors::currentThemeName(), QStringLiteral("matrix"));
    // The callback and the connection both capture locals by reference, so both are removed before
    // those locals go out of scope.
    AppColors::registerThemeChangeCallback(nullptr);
    QObject::disconnect(connection);
}

// The effect gets a getter for the current name and applyTheme as its setter. Installing it does
// not re-apply the theme, but a later store change to another name switches the theme once.
TEST_F(AppColorsTest, AThemeChangedElsewhereIsAppliedThroughThePreferenceEffect)
{
    AppColors::loadSavedTheme();
    int switches = 0;
    AppColors::registerThemeChangeCallback([&] { ++switches; });
    PreferenceEffects::install(
        *store, [] { return AppColors::currentThemeName().value_or(QString()); },
        AppColors::applyTheme);
    EXPECT_EQ(switches, 0) << "the current theme is not re-applied";

    test::runTask(store->set(Prefs::theme, QStringLiteral("qv_the_hollowmarch")));
    EXPECT_EQ(AppColors::currentThemeName(), QStringLiteral("qv_the_hollowmarch"));
    EXPECT_EQ(rgba(AppColors::accentColor()), 0xFFB9A2F5u);
    EXPECT_EQ(switches, 1);
    // Removes the effect and the callback, whose lambda references switches, before the test
    // returns.
    PreferenceEffects::uninstall();
    AppColors::registerThemeChangeCallback(nullptr);
}

// Every role of every named theme, in the order of the theme list: standard_dark, cream, ocean,
// berry, brick, forest, cyberpunk, matrix.
TEST_F(AppColorsTest, EveryRoleOfEveryNamedTheme)
{
    using R = ColorRole;
    // One role with its value in each named theme, indexed in the order of the themes array below.
    struct Row
    {
        ColorRole role;
        std::array<QRgb, 8> values;
    };
    const Row rows[] = {
        {R::primaryBackground,
         {0xFF121212, 0xFFF1E3D3, 0xFF0A1419, 0xFF2A1A2A,
          0xFF2A1A1A, 0xFF1A2A1A, 0xFF0A0A1A, 0xFF000000}},
        {R::secondaryBackground,
         {0xFF1A1A1A, 0xFFD4B89A, 0xFF1A2A35, 0xFF3A2A3A,
          0xFF3A1A1A, 0xFF2A3A2A, 0xFF1A0A2A, 0xFF0A0A0A}},
        {R::cardBackground,
         {0xFF141318, 0xFFF5E8D8, 0xFF1E2A35, 0xFF3A2A3A,
          0xFF3A1A1A, 0xFF2A3A2A, 0xFF764D5F, 0xFF0A0A0A}},
        {R::cardBorder,
         {0xFF1D1C22, 0xFFD8C8B8, 0xFF2A3A45, 0xFF4A3A4A,
          0xFF4A2A2A, 0xFF3A4A3A, 0xFF4B2B61, 0xFF00DD00}},
        {R::secondaryCardBackground,
         {0xFF222222, 0xFFF2D0A9, 0xFF2A3A45, 0xFF4A3A4A,
          0xFF4A2A2A, 0xFF3A4A3A, 0xFF7D6B89, 0xFF0A0A0A}},
        {R::secondaryCardBorder,
         {0xFF292929, 0xFFE0C099, 0xFF3A4A55, 0xFF5A4A5A,
          0xFF5A3A3A, 0xFF4A5A4A, 0xFF8973A0, 0xFF00DD00}},
        {R::primaryText,
         {0xFFF5F5F5, 0xFF1A1A1A, 0xFFE8F4F8, 0xFFD4DCCD,
          0xFFF8F0E8, 0xFFF8F0E8, 0xFFF8F0E8, 0xFF00EE00}},
        {R::secondaryText,
         {0xFFE0E0E0, 0xFF3A3A3A, 0xFFB8D4E0, 0xFFEFAAC4,
          0xFFE0C8B8, 0xFFE0C8B8, 0xFFA8E6F0, 0xFF00AA00}},
        {R::darkText,
         {0xFF121212, 0xFF1A1A1A, 0xFF0A1419, 0xFF2A1A2A,
          0xFF2A1A1A, 0xFF1A2A1A, 0xFF0A0A1A, 0xFF00AA00}},
        {R::listItemBackground,
         {0xFFCCCCCC, 0xFFF2D0A9, 0xFF9AC0D8, 0xFFCC92A9,
          0xFFE6A98D, 0xFFCFA379, 0xFFBAC3C7, 0xFF0A0A0A}},
        {R::listItemBorder,
         {0xFFE0E0E0, 0xFFE0C099, 0xFF689EC0, 0xFFBD939C,
          0xFFB0A47B, 0xFFB69877, 0xFF98B1B8, 0xFF00DD00}},
        {R::modalBackground,
         {0xFF222222, 0xFFF5E8D8, 0xFF2A3A45, 0xFF3A2A3A,
          0xFF3A1A1A, 0xFF2A3A2A, 0xFF1A0A2A, 0xFF0A0A0A}},
        {R::gray,
         {0xFFD0D0D0, 0xFF6B6B6B, 0xFF7BA4C0, 0xFF8B919E,
          0xFFB0A47B, 0xFFB0A47B, 0xFF4361EE, 0xFF00AA00}},
        {R::darkBackground,
         {0xFF1A1A1A, 0xFFD4B89A, 0xFF1A2A35, 0xFF2A1A2A,
          0xFF2A1A1A, 0xFF1A2A1A, 0xFF0A0A1A, 0xFF000000}},
        {R::dropdownBackground,
         {0xFF222222, 0xFFF5E8D8, 0xFF3A5A75, 0xFF4A3A4A,
          0xFF4A2A2A, 0xFF3A4A3A, 0xFF7209B7, 0xFF0A0A0A}},
        {R::rosterEditorBackground,
         {0xFF232323, 0xFFF1E3D3, 0xFF2A3A45, 0xFF3A2A3A,
          0xFF3A1A1A, 0xFF2A3A2A, 0xFF1A0A2A, 0xFF0A0A0A}},
        {R::errorBackground,
         {0xFF391111, 0xFFF5E0E0, 0xFF391111, 0xFF391111,
          0xFF391111, 0xFF391111, 0xFF391111, 0xFF391111}},
        {R::errorText,
         {0xFFFF5252, 0xFFB71C1C, 0xFFFF5252, 0xFFFF5252,
          0xFFFF5252, 0xFFFF5252, 0xFFFF5252, 0xFFFF5252}},
        {R::pointsBackground,
         {0xFFCACACA, 0xFF99C1B9, 0xFFAAAAAA, 0xFFAAAAAA,
          0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFF0A0A0A}},
        {R::pointsBackgroundAlt,
         {0xFFAAAAAA, 0xFF8EB3AB, 0xFFAAAAAA, 0xFFAAAAAA,
          0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFF0A0A0A}},
        {R::tooltipBackground,
         {0xFF2A2A2A, 0xFFD4B89A, 0xFF3A4A55, 0xFF4A3A4A,
          0xFF4A2A2A, 0xFF3A4A3A, 0xFF7209B7, 0xFF0A0A0A}},
        {R::tooltipBorder,
         {0xFF383838, 0xFFC4A88A, 0xFF4A5A65, 0xFF5A4A5A,
          0xFF5A3A3A, 0xFF4A5A4A, 0xFF3A0CA3, 0xFF00DD00}},
        {R::tooltipText,
         {0xFFF5F5F5, 0xFF1A1A1A, 0xFFE8F4F8, 0xFFD4DCCD,
          0xFFF8F0E8, 0xFFF8F0E8, 0xFFF8F0E8, 0xFF00EE00}},
        {R::shadowColor,
         {0x4D000000, 0x331A1A1A, 0x4D0A1419, 0x4D2A1A2A,
          0x4D2A1A1A, 0x4D1A2A1A, 0x4D0A0A1A, 0x4D000000}},
        {R::lightShadowColor,
         {0x33000000, 0x1A1A1A1A, 0x330A1419, 0x332A1A2A,
          0x332A1A1A, 0x331A2A1A, 0x330A0A1A, 0x33000000}},
        {R::chipBackground,
         {0xFFD6D6D6, 0xFFD88C9A, 0xFFD6D6D6, 0xFFD6D6D6,
          0xFFD6D6D6, 0xFFD6D6D6, 0xFFD6D6D6, 0xFF000000}},
        {R::accentColor,
         {0xFF4A90D9, 0xFF8E7DBE, 0xFF9AC0D8, 0xFFCC92A9,
          0xFFE6A98D, 0xFFCFA379, 0xFFBAC3C7, 0xFF00AA00}},
        {R::opponentTurnStratagem,
         {0xFF6A2A2D, 0xFF9F4D52, 0xFF6A2A2D, 0xFF6A2A2D,
          0xFF6A2A2D, 0xFF6A2A2D, 0xFF6A2A2D, 0xFF6A2A2D}},
        {R::eitherPlayerStratagem,
         {0xFF25634C, 0xFF3B9A76, 0xFF25634C, 0xFF25634C,
          0xFF25634C, 0xFF25634C, 0xFF25634C, 0xFF25634C}},
        {R::yourTurnStratagem,
         {0xFF255063, 0xFF3B7A9A, 0xFF255063, 0xFF255063,
          0xFF255063, 0xFF255063, 0xFF255063, 0xFF255063}},
        {R::mutedText,
         {0xFF757575, 0xFF5A5A5A, 0xFF757575, 0xFF757575,
          0xFF757575, 0xFF757575, 0xFFCFC1D6, 0xFF757575}},
        {R::primaryTextWithOpacity30,
         {0x4DF5F5F5, 0x4D1A1A1A, 0x4DE8F4F8, 0x4DD4DCCD,
          0x4DF8F0E8, 0x4DF8F0E8, 0x4DF8F0E8, 0x4D00EE00}},
        {R::primaryTextWithOpacity10,
         {0x1AF5F5F5, 0x1A1A1A1A, 0x1AE8F4F8, 0x1AD4DCCD,
          0x1AF8F0E8, 0x1AF8F0E8, 0x1AF8F0E8, 0x1A00EE00}},
        {R::secondaryTextWithOpacity30,
         {0x4DE0E0E0, 0x4D3A3A3A, 0x4DB8D4E0, 0x4DEFAAC4,
          0x4DE0C8B8, 0x4DE0C8B8, 0x4DA8E6F0, 0x4D00AA00}},
    };
    const char *themes[] = {"standard_dark", "cream", "ocean", "berry",
                            "brick", "forest", "cyberpunk", "matrix"};
    // Requires exactly one row per colour role, so a role added without a row stops the test here
    // before any lookup.
    ASSERT_EQ(std::size(rows), kColorRoleCount);
    for (std::size_t t = 0; t < std::size(themes); ++t) {
        // Reads each theme's palette by name and indexes it by role; the loop never applies a
        // theme.
        const PaletteColors palette = AppColors::namedPalette(QString::fromLatin1(themes[t]));
        for (const Row &row : rows) {
            // Reports the theme and the numeric role of a failing cell.
            SCOPED_TRACE(std::string(themes[t]) + " role " +
                         std::to_string(static_cast<std::size_t>(row.role)));
            EXPECT_EQ(palette[row.role].rgba(), row.values[t]);
        }
    }
}

} // namespace kestrine
