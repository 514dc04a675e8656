#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace kestrine {

// The colour roles of a palette, in record order.
enum class ColorRole : std::size_t {
    primaryBackground,
    secondaryBackground,
    cardBackground,
    cardBorder,
    secondaryCardBackground,
    secondaryCardBorder,
    primaryText,
    secondaryText,
    darkText,
    listItemBackground,
    listItemBorder,
    modalBackground,
    gray,
    darkBackground,
    dropdownBackground,
    rosterEditorBackground,
    errorBackground,
    errorText,
    pointsBackground,
    pointsBackgroundAlt,
    tooltipBackground,
    tooltipBorder,
    tooltipText,
    shadowColor,
    lightShadowColor,
    chipBackground,
    accentColor,
    opponentTurnStratagem,
    eitherPlayerStratagem,
    yourTurnStratagem,
    mutedText,
    primaryTextWithOpacity30,
    primaryTextWithOpacity10,
    secondaryTextWithOpacity30,
};

inline constexpr std::size_t kColorRoleCount = 34;

// One filled palette: every role as 0xAARRGGBB, plus the faction accent of faction themes.
struct PaletteColors
{
    std::array<QRgb, kColorRoleCount> roles{};
    std::optional<QRgb> factionAccent;

    [[nodiscard]] QColor operator[](ColorRole role) const
    {
        return QColor::fromRgba(roles[static_cast<std::size_t>(role)]);
    }
};

// A theme of the companion game: its preference key, label and accent.
struct FactionTheme
{
    QString key;
    QString label;
    QRgb accent;
};

// A border drawn on all four sides.
struct ChipBorder
{
    QColor color;
    int width = 1;
};

// The process-wide palette. Views read the role getters whenever they build and keep no colours;
// a theme switch replaces the palette (a filled palette never changes) and notifies.
class AppColors final
{
public:
    AppColors() = delete;

    static QColor primaryBackground();
    static QColor secondaryBackground();
    static QColor cardBackground();
    static QColor cardBorder();
    static QColor secondaryCardBackground();
    static QColor secondaryCardBorder();
    static QColor primaryText();
    static QColor secondaryText();
    static QColor darkText();
    static QColor listItemBackground();
    static QColor listItemBorder();
    static QColor modalBackground();
    static QColor gray();
    static QColor darkBackground();
    static QColor dropdownBackground();
    static QColor rosterEditorBackground();
    static QColor errorBackground();
    static QColor errorText();
    static QColor pointsBackground();
    static QColor pointsBackgroundAlt();
    static QColor tooltipBackground();
    static QColor tooltipBorder();
    static QColor tooltipText();
    static QColor shadowColor();
    static QColor lightShadowColor();
    static QColor chipBackground();
    static QColor accentColor();
    static QColor opponentTurnStratagem();
    static QColor eitherPlayerStratagem();
    static QColor yourTurnStratagem();
    static QColor mutedText();
    static QColor primaryTextWithOpacity30();
    static QColor primaryTextWithOpacity10();
    static QColor secondaryTextWithOpacity30();

    // The current palette; created with the standard dark colours on first use.
    static const PaletteColors &palette();
    static QColor role(ColorRole role);

    static bool isQvTheme();
    static std::optional<QColor> qvThemeAccent();
    static QColor accentFill();
    static QColor primaryAction();
    static QColor onPrimaryAction();
    static QColor inputBackground();
    static QColor headingText();
    // The outline of a selected row: the accent, or dark text in themes whose rows are filled
    // with the accent itself (where an accent outline would not show).
    static QColor selectedRowOutline();
    static std::optional<ChipBorder> chipBorder();
    // Faction themes leave pages transparent so that the backdrop shows.
    static std::optional<QColor> pageBackground(const QColor &color);

    // Unset until the first theme is applied.
    static const std::optional<QString> &currentThemeName();
    static bool isLightTheme() { return currentThemeName() == QStringLiteral("cream"); }

    // Selects the palette by name and stores the name in the "theme" preference (not awaited).
    static void applyTheme(const QString &name);
    // Selects the palette named by the "theme" preference; stores nothing.
    static void loadSavedTheme();

    static void setDarkTheme();
    static void setCreamTheme();
    static void setOceanTheme();
    static void setBerryTheme();
    static void setBrickTheme();
    static void setForestTheme();
    static void setCyberpunkTheme();
    static void setMatrixTheme();
    static bool setFactionTheme(const QString &key);

    // The single slot: a later registration replaces the earlier one.
    static void registerThemeChangeCallback(std::function<void()> callback);

    // The named themes in selector order, with their labels, and the faction themes.
    static const std::array<std::pair<QString, QString>, 8> &namedThemes();
    static const std::array<FactionTheme, 4> &factionThemes();

    // The filled palettes, for tests and swatches.
    static PaletteColors namedPalette(const QString &name);
    static PaletteColors factionPalette(QRgb accent);

    // Emits themeChanged() after every switch, so that mounted views rebuild.
    static QObject *notifier();

private:
    static void select(const QString &name);
    static void install(PaletteColors colors, const QString &name);
    static void notifyThemeChanged();
};

// Colour arithmetic of the palette.
namespace color_math {
// X with alpha round(255 × opacity).
[[nodiscard]] QRgb withOpacity(QRgb color, double opacity);
// X at opacity over the opaque colour below, per channel.
[[nodiscard]] QRgb over(QRgb color, double opacity, QRgb below);
} // namespace color_math

} // namespace kestrine
