/*
 * Builds the palettes of colour roles and keeps one of them as the current theme for the whole
 * application. Named themes take their colours from a table with one column per theme, and faction
 * themes derive theirs from a single accent colour. The current palette is created lazily as the
 * dark theme. install replaces it, records the theme's name and then tells the registered callback
 * and the shared notifier. Getters and derived colours read the current palette on every call, and
 * a few of them differ for faction palettes, which are marked by factionAccent.
 */
#include "uikit/app_colors.h"

#include "foundation/background_task.h"
#include "foundation/preference_store.h"
#include "uikit/theme_notifier.h"

#include <cmath>

namespace kestrine {

namespace {

// One row per role, one column per named theme: standard_dark, cream, ocean, berry, brick,
// forest, cyberpunk, matrix.
constexpr std::array<std::array<QRgb, 8>, kColorRoleCount> kNamedThemeTable{{
    {0xFF121212, 0xFFF1E3D3, 0xFF0A1419, 0xFF2A1A2A, 0xFF2A1A1A, 0xFF1A2A1A, 0xFF0A0A1A, 0xFF000000}, // primaryBackground
    {0xFF1A1A1A, 0xFFD4B89A, 0xFF1A2A35, 0xFF3A2A3A, 0xFF3A1A1A, 0xFF2A3A2A, 0xFF1A0A2A, 0xFF0A0A0A}, // secondaryBackground
    {0xFF141318, 0xFFF5E8D8, 0xFF1E2A35, 0xFF3A2A3A, 0xFF3A1A1A, 0xFF2A3A2A, 0xFF764D5F, 0xFF0A0A0A}, // cardBackground
    {0xFF1D1C22, 0xFFD8C8B8, 0xFF2A3A45, 0xFF4A3A4A, 0xFF4A2A2A, 0xFF3A4A3A, 0xFF4B2B61, 0xFF00DD00}, // cardBorder
    {0xFF222222, 0xFFF2D0A9, 0xFF2A3A45, 0xFF4A3A4A, 0xFF4A2A2A, 0xFF3A4A3A, 0xFF7D6B89, 0xFF0A0A0A}, // secondaryCardBackground
    {0xFF292929, 0xFFE0C099, 0xFF3A4A55, 0xFF5A4A5A, 0xFF5A3A3A, 0xFF4A5A4A, 0xFF8973A0, 0xFF00DD00}, // secondaryCardBorder
    {0xFFF5F5F5, 0xFF1A1A1A, 0xFFE8F4F8, 0xFFD4DCCD, 0xFFF8F0E8, 0xFFF8F0E8, 0xFFF8F0E8, 0xFF00EE00}, // primaryText
    {0xFFE0E0E0, 0xFF3A3A3A, 0xFFB8D4E0, 0xFFEFAAC4, 0xFFE0C8B8, 0xFFE0C8B8, 0xFFA8E6F0, 0xFF00AA00}, // secondaryText
    {0xFF121212, 0xFF1A1A1A, 0xFF0A1419, 0xFF2A1A2A, 0xFF2A1A1A, 0xFF1A2A1A, 0xFF0A0A1A, 0xFF00AA00}, // darkText
    {0xFFCCCCCC, 0xFFF2D0A9, 0xFF9AC0D8, 0xFFCC92A9, 0xFFE6A98D, 0xFFCFA379, 0xFFBAC3C7, 0xFF0A0A0A}, // listItemBackground
    {0xFFE0E0E0, 0xFFE0C099, 0xFF689EC0, 0xFFBD939C, 0xFFB0A47B, 0xFFB69877, 0xFF98B1B8, 0xFF00DD00}, // listItemBorder
    {0xFF222222, 0xFFF5E8D8, 0xFF2A3A45, 0xFF3A2A3A, 0xFF3A1A1A, 0xFF2A3A2A, 0xFF1A0A2A, 0xFF0A0A0A}, // modalBackground
    {0xFFD0D0D0, 0xFF6B6B6B, 0xFF7BA4C0, 0xFF8B919E, 0xFFB0A47B, 0xFFB0A47B, 0xFF4361EE, 0xFF00AA00}, // gray
    {0xFF1A1A1A, 0xFFD4B89A, 0xFF1A2A35, 0xFF2A1A2A, 0xFF2A1A1A, 0xFF1A2A1A, 0xFF0A0A1A, 0xFF000000}, // darkBackground
    {0xFF222222, 0xFFF5E8D8, 0xFF3A5A75, 0xFF4A3A4A, 0xFF4A2A2A, 0xFF3A4A3A, 0xFF7209B7, 0xFF0A0A0A}, // dropdownBackground
    {0xFF232323, 0xFFF1E3D3, 0xFF2A3A45, 0xFF3A2A3A, 0xFF3A1A1A, 0xFF2A3A2A, 0xFF1A0A2A, 0xFF0A0A0A}, // rosterEditorBackground
    {0xFF391111, 0xFFF5E0E0, 0xFF391111, 0xFF391111, 0xFF391111, 0xFF391111, 0xFF391111, 0xFF391111}, // errorBackground
    {0xFFFF5252, 0xFFB71C1C, 0xFFFF5252, 0xFFFF5252, 0xFFFF5252, 0xFFFF5252, 0xFFFF5252, 0xFFFF5252}, // errorText
    {0xFFCACACA, 0xFF99C1B9, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFF0A0A0A}, // pointsBackground
    {0xFFAAAAAA, 0xFF8EB3AB, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFAAAAAA, 0xFF0A0A0A}, // pointsBackgroundAlt
    {0xFF2A2A2A, 0xFFD4B89A, 0xFF3A4A55, 0xFF4A3A4A, 0xFF4A2A2A, 0xFF3A4A3A, 0xFF7209B7, 0xFF0A0A0A}, // tooltipBackground
    {0xFF383838, 0xFFC4A88A, 0xFF4A5A65, 0xFF5A4A5A, 0xFF5A3A3A, 0xFF4A5A4A, 0xFF3A0CA3, 0xFF00DD00}, // tooltipBorder
    {0xFFF5F5F5, 0xFF1A1A1A, 0xFFE8F4F8, 0xFFD4DCCD, 0xFFF8F0E8, 0xFFF8F0E8, 0xFFF8F0E8, 0xFF00EE00}, // tooltipText
    {0x4D000000, 0x331A1A1A, 0x4D0A1419, 0x4D2A1A2A, 0x4D2A1A1A, 0x4D1A2A1A, 0x4D0A0A1A, 0x4D000000}, // shadowColor
    {0x33000000, 0x1A1A1A1A, 0x330A1419, 0x332A1A2A, 0x332A1A1A, 0x331A2A1A, 0x330A0A1A, 0x33000000}, // lightShadowColor
    {0xFFD6D6D6, 0xFFD88C9A, 0xFFD6D6D6, 0xFFD6D6D6, 0xFFD6D6D6, 0xFFD6D6D6, 0xFFD6D6D6, 0xFF000000}, // chipBackground
    {0xFF4A90D9, 0xFF8E7DBE, 0xFF9AC0D8, 0xFFCC92A9, 0xFFE6A98D, 0xFFCFA379, 0xFFBAC3C7, 0xFF00AA00}, // accentColor
    {0xFF6A2A2D, 0xFF9F4D52, 0xFF6A2A2D, 0xFF6A2A2D, 0xFF6A2A2D, 0xFF6A2A2D, 0xFF6A2A2D, 0xFF6A2A2D}, // opponentTurnStratagem
    {0xFF25634C, 0xFF3B9A76, 0xFF25634C, 0xFF25634C, 0xFF25634C, 0xFF25634C, 0xFF25634C, 0xFF25634C}, // eitherPlayerStratagem
    {0xFF255063, 0xFF3B7A9A, 0xFF255063, 0xFF255063, 0xFF255063, 0xFF255063, 0xFF255063, 0xFF255063}, // yourTurnStratagem
    {0xFF757575, 0xFF5A5A5A, 0xFF757575, 0xFF757575, 0xFF757575, 0xFF757575, 0xFFCFC1D6, 0xFF757575}, // mutedText
    {0x4DF5F5F5, 0x4D1A1A1A, 0x4DE8F4F8, 0x4DD4DCCD, 0x4DF8F0E8, 0x4DF8F0E8, 0x4DF8F0E8, 0x4D00EE00}, // primaryTextWithOpacity30
    {0x1AF5F5F5, 0x1A1A1A1A, 0x1AE8F4F8, 0x1AD4DCCD, 0x1AF8F0E8, 0x1AF8F0E8, 0x1AF8F0E8, 0x1A00EE00}, // primaryTextWithOpacity10
    {0x4DE0E0E0, 0x4D3A3A3A, 0x4DB8D4E0, 0x4DEFAAC4, 0x4DE0C8B8, 0x4DE0C8B8, 0x4DA8E6F0, 0x4D00AA00}, // secondaryTextWithOpacity30
}};

// Shared base colours of the faction palettes, used by factionPalette and accentFill.
constexpr QRgb kHairline = 0xFF5FD4E0;
constexpr QRgb kFactionGround = 0xFF0A121B;
constexpr QRgb kFactionSurface = 0xFF111B27;

std::shared_ptr<const PaletteColors> &instance()
{
    // Function-local statics are created on first use, which avoids depending on the order in
    // which globals are initialised.
    static std::shared_ptr<const PaletteColors> current;
    return current;
}

std::optional<QString> &themeName()
{
    static std::optional<QString> name;
    return name;
}

std::function<void()> &themeCallback()
{
    static std::function<void()> callback;
    return callback;
}

// Returns the theme's position in namedThemes, which is also its column in kNamedThemeTable, or -1
// when the name is not a named theme.
int namedIndex(const QString &name)
{
    const auto &themes = AppColors::namedThemes();
    for (std::size_t i = 0; i < themes.size(); ++i) {
        if (themes[i].first == name)
            return static_cast<int>(i);
    }
    return -1;
}

const FactionTheme *factionOf(const QString &key)
{
    for (const auto &faction : AppColors::factionThemes()) {
        if (faction.key == key)
            return &faction;
    }
    return nullptr;
}

} // namespace

namespace color_math {

QRgb withOpacity(QRgb color, double opacity)
{
    // Only the alpha channel changes, and it is rounded: an opacity of 0.24 gives 61 and 0.5 gives
    // 128.
    const auto alpha = static_cast<int>(std::lround(255.0 * opacity));
    return qRgba(qRed(color), qGreen(color), qBlue(color), alpha);
}

// Blends each channel as opacity × top + (1 − opacity) × below. The alpha of color is ignored and
// the result is opaque. At 0.3, a top channel of 255 over 0 becomes round(76.5) = 77.
QRgb over(QRgb color, double opacity, QRgb below)
{
    const auto mix = [opacity](int top, int bottom) {
        return static_cast<int>(
            std::lround(255.0 * (opacity * top / 255.0 + (1.0 - opacity) * bottom / 255.0)));
    };
    return qRgb(mix(qRed(color), qRed(below)), mix(qGreen(color), qGreen(below)),
                mix(qBlue(color), qBlue(below)));
}

} // namespace color_math

const std::array<std::pair<QString, QString>, 8> &AppColors::namedThemes()
{
    // The order here must match the columns of kNamedThemeTable, because namedIndex turns a
    // position in this list into a table column.
    static const std::array<std::pair<QString, QString>, 8> themes{{
        {QStringLiteral("standard_dark"), QStringLiteral("Dark")},
        {QStringLiteral("cream"), QStringLiteral("Cream")},
        {QStringLiteral("ocean"), QStringLiteral("Ocean")},
        {QStringLiteral("berry"), QStringLiteral("Berry")},
        {QStringLiteral("brick"), QStringLiteral("Brick")},
        {QStringLiteral("forest"), QStringLiteral("Forest")},
        {QStringLiteral("cyberpunk"), QStringLiteral("Cyberpunk")},
        {QStringLiteral("matrix"), QStringLiteral("Matrix")},
    }};
    return themes;
}

const std::array<FactionTheme, 4> &AppColors::factionThemes()
{
    static const std::array<FactionTheme, 4> factions{{
        {QStringLiteral("qv_hushed_lattice"), QStringLiteral("Hushed Lattice"), 0xFFBFE6FF},
        {QStringLiteral("qv_copper_drift"), QStringLiteral("Copper Drift"), 0xFFF2DC7A},
        {QStringLiteral("qv_verdant_mire"), QStringLiteral("Verdant Mire"), 0xFF74D99A},
        {QStringLiteral("qv_the_hollowmarch"), QStringLiteral("The Hollowmarch"), 0xFFB9A2F5},
    }};
    return factions;
}

PaletteColors AppColors::namedPalette(const QString &name)
{
    // An unknown name gives -1, which is raised to 0, so it falls back to the first column.
    const int index = std::max(namedIndex(name), 0);
    PaletteColors colors;
    for (std::size_t role = 0; role < kColorRoleCount; ++role)
        colors.roles[role] = kNamedThemeTable[role][static_cast<std::size_t>(index)];
    return colors;
}

PaletteColors AppColors::factionPalette(QRgb accent)
{
    using color_math::over;
    using color_math::withOpacity;
    PaletteColors colors;
    // Each call gives one value to several roles, so roles that share a colour are listed
    // together.
    const auto set = [&colors](std::initializer_list<ColorRole> roles, QRgb value) {
        for (auto role : roles)
            colors.roles[static_cast<std::size_t>(role)] = value;
    };
    using R = ColorRole;
    set({R::primaryBackground, R::darkBackground, R::rosterEditorBackground}, 0xFF060D14);
    set({R::secondaryBackground, R::cardBackground, R::modalBackground}, kFactionGround);
    set({R::cardBorder}, withOpacity(kHairline, 0.24));
    set({R::secondaryCardBackground}, 0xFF16222F);
    set({R::secondaryCardBorder}, withOpacity(kHairline, 0.3));
    set({R::primaryText, R::darkText, R::tooltipText}, 0xFFE6F4F7);
    set({R::secondaryText, R::gray}, 0xFFA9C8D1);
    set({R::listItemBackground}, over(accent, 0.07, kFactionSurface));
    set({R::listItemBorder}, withOpacity(accent, 0.45));
    set({R::dropdownBackground, R::tooltipBackground}, kFactionSurface);
    set({R::errorBackground}, 0xFF391111);
    set({R::errorText}, 0xFFFF9C88);
    set({R::pointsBackground}, over(accent, 0.3, kFactionSurface));
    set({R::pointsBackgroundAlt}, over(accent, 0.22, kFactionSurface));
    set({R::tooltipBorder}, withOpacity(kHairline, 0.35));
    set({R::shadowColor}, 0x4D000000);
    set({R::lightShadowColor}, 0x33000000);
    set({R::chipBackground}, over(accent, 0.14, kFactionSurface));
    set({R::accentColor}, accent);
    set({R::opponentTurnStratagem}, 0xFF6A2A2D);
    set({R::eitherPlayerStratagem}, 0xFF25634C);
    set({R::yourTurnStratagem}, 0xFF255063);
    set({R::mutedText}, 0xFF6F8C96);
    set({R::primaryTextWithOpacity30}, 0x4DE6F4F7);
    set({R::primaryTextWithOpacity10}, 0x1AE6F4F7);
    set({R::secondaryTextWithOpacity30}, 0x4DA9C8D1);
    // Setting factionAccent marks this palette as a faction theme, which isQvTheme and the other
    // derived getters check.
    colors.factionAccent = accent;
    return colors;
}

const PaletteColors &AppColors::palette()
{
    auto &current = instance();
    // Until a theme is installed, the first read creates the dark palette. It is not recorded in
    // currentThemeName and no notification is sent.
    if (!current)
        current = std::make_shared<const PaletteColors>(namedPalette(QStringLiteral("standard_dark")));
    return *current;
}

QColor AppColors::role(ColorRole role)
{
    return palette()[role];
}

// Expands to one getter per role, each reading the current palette through role.
#define KESTRINE_ROLE_GETTER(name)                                                                 \
    QColor AppColors::name() { return role(ColorRole::name); }
KESTRINE_ROLE_GETTER(primaryBackground)
KESTRINE_ROLE_GETTER(secondaryBackground)
KESTRINE_ROLE_GETTER(cardBackground)
KESTRINE_ROLE_GETTER(cardBorder)
KESTRINE_ROLE_GETTER(secondaryCardBackground)
KESTRINE_ROLE_GETTER(secondaryCardBorder)
KESTRINE_ROLE_GETTER(primaryText)
KESTRINE_ROLE_GETTER(secondaryText)
KESTRINE_ROLE_GETTER(darkText)
KESTRINE_ROLE_GETTER(listItemBackground)
KESTRINE_ROLE_GETTER(listItemBorder)
KESTRINE_ROLE_GETTER(modalBackground)
KESTRINE_ROLE_GETTER(gray)
KESTRINE_ROLE_GETTER(darkBackground)
KESTRINE_ROLE_GETTER(dropdownBackground)
KESTRINE_ROLE_GETTER(rosterEditorBackground)
KESTRINE_ROLE_GETTER(errorBackground)
KESTRINE_ROLE_GETTER(errorText)
KESTRINE_ROLE_GETTER(pointsBackground)
KESTRINE_ROLE_GETTER(pointsBackgroundAlt)
KESTRINE_ROLE_GETTER(tooltipBackground)
KESTRINE_ROLE_GETTER(tooltipBorder)
KESTRINE_ROLE_GETTER(tooltipText)
KESTRINE_ROLE_GETTER(shadowColor)
KESTRINE_ROLE_GETTER(lightShadowColor)
KESTRINE_ROLE_GETTER(chipBackground)
KESTRINE_ROLE_GETTER(accentColor)
KESTRINE_ROLE_GETTER(opponentTurnStratagem)
KESTRINE_ROLE_GETTER(eitherPlayerStratagem)
KESTRINE_ROLE_GETTER(yourTurnStratagem)
KESTRINE_ROLE_GETTER(mutedText)
KESTRINE_ROLE_GETTER(primaryTextWithOpacity30)
KESTRINE_ROLE_GETTER(primaryTextWithOpacity10)
KESTRINE_ROLE_GETTER(secondaryTextWithOpacity30)
#undef KESTRINE_ROLE_GETTER

bool AppColors::isQvTheme()
{
    // True only while the current palette was built by factionPalette, since named palettes never
    // set factionAccent.
    return palette().factionAccent.has_value();
}

std::optional<QColor> AppColors::qvThemeAccent()
{
    if (const auto accent = palette().factionAccent)
        return QColor::fromRgba(*accent);
    return std::nullopt;
}

QColor AppColors::accentFill()
{
    if (!isQvTheme())
        return accentColor();
    // Under a faction theme the fill is the accent at 40% over the faction ground, giving an
    // opaque and darker colour than the plain accent.
    return QColor::fromRgba(color_math::over(accentColor().rgba(), 0.4, kFactionGround));
}

QColor AppColors::primaryAction()
{
    return isQvTheme() ? QColor::fromRgba(0xFFF5A524) : accentColor();
}

QColor AppColors::onPrimaryAction()
{
    return isQvTheme() ? QColor::fromRgba(0xFF1A1203) : primaryText();
}

QColor AppColors::inputBackground()
{
    return QColor::fromRgba(isQvTheme() ? 0xFF060D14 : 0xFF212121);
}

QColor AppColors::headingText()
{
    if (const auto accent = qvThemeAccent())
        return *accent;
    return primaryText();
}

QColor AppColors::selectedRowOutline()
{
    // When the accent matches the list item background, an accent outline would not show, so the
    // dark text colour is used.
    return accentColor() == listItemBackground() ? darkText() : accentColor();
}

std::optional<ChipBorder> AppColors::chipBorder()
{
    const auto accent = palette().factionAccent;
    if (!accent)
        return std::nullopt;
    // Only faction themes have a chip border: the accent at half opacity, with width 1.
    return ChipBorder{QColor::fromRgba(color_math::withOpacity(*accent, 0.5)), 1};
}

std::optional<QColor> AppColors::pageBackground(const QColor &color)
{
    // A faction theme gives no page background, so callers skip painting one; other themes return
    // the colour they were given.
    if (isQvTheme())
        return std::nullopt;
    return color;
}

const std::optional<QString> &AppColors::currentThemeName()
{
    return themeName();
}

void AppColors::install(PaletteColors colors, const QString &name)
{
    // The palette and the name are both replaced before anyone is notified, so callbacks already
    // read the new theme.
    instance() = std::make_shared<const PaletteColors>(std::move(colors));
    themeName() = name;
    notifyThemeChanged();
}

void AppColors::setDarkTheme() { install(namedPalette(QStringLiteral("standard_dark")), QStringLiteral("standard_dark")); }
void AppColors::setCreamTheme() { install(namedPalette(QStringLiteral("cream")), QStringLiteral("cream")); }
void AppColors::setOceanTheme() { install(namedPalette(QStringLiteral("ocean")), QStringLiteral("ocean")); }
void AppColors::setBerryTheme() { install(namedPalette(QStringLiteral("berry")), QStringLiteral("berry")); }
void AppColors::setBrickTheme() { install(namedPalette(QStringLiteral("brick")), QStringLiteral("brick")); }
void AppColors::setForestTheme() { install(namedPalette(QStringLiteral("forest")), QStringLiteral("forest")); }
void AppColors::setCyberpunkTheme() { install(namedPalette(QStringLiteral("cyberpunk")), QStringLiteral("cyberpunk")); }
void AppColors::setMatrixTheme() { install(namedPalette(QStringLiteral("matrix")), QStringLiteral("matrix")); }

bool AppColors::setFactionTheme(const QString &key)
{
    const auto *faction = factionOf(key);
    // An unknown key returns false and leaves the current theme as it is.
    if (!faction)
        return false;
    install(factionPalette(faction->accent), key);
    return true;
}

void AppColors::select(const QString &name)
{
    // A name is first tried as a named theme, then as a faction key, and if it is neither, the
    // dark theme is installed.
    if (namedIndex(name) >= 0)
        install(namedPalette(name), name);
    else if (!setFactionTheme(name))
        setDarkTheme();
}

void AppColors::applyTheme(const QString &name)
{
    select(name);
    // The theme is applied at once and saving runs in the background. The name is stored as given,
    // even when select fell back to the dark theme.
    startInBackground(PreferenceStore::to().set(Prefs::theme, name), QStringLiteral("AppColors"));
}

void AppColors::loadSavedTheme()
{
    // The saved name goes through the same fallbacks as applyTheme, so an unknown saved name loads
    // the dark theme.
    select(PreferenceStore::to().get(Prefs::theme));
}

void AppColors::registerThemeChangeCallback(std::function<void()> callback)
{
    // There is only one callback slot, so each registration replaces the previous callback.
    themeCallback() = std::move(callback);
}

QObject *AppColors::notifier()
{
    static ThemeNotifier notifier;
    return &notifier;
}

void AppColors::notifyThemeChanged()
{
    // The callback is copied before the call, so it can re-register or clear itself while running
    // without destroying the function being called. An empty slot is skipped.
    if (const auto callback = themeCallback())
        callback();
    // The shared notifier is told after the callback, on every theme change.
    static_cast<ThemeNotifier *>(notifier())->announce();
}

} // namespace kestrine
