/*
 * Builds the overlay HTML pages from templates in the resource system. Each template is read once
 * with the shared CSS and script spliced in. Every request copies it and replaces marker strings:
 * CSS variables derived from the settings, the port, a logo version and, for section pages, the
 * size, panel class and id, and the escaped section and side. cssVariables turns the base font
 * size and scale factor into pixel values through fixed factor tables.
 */
#include "viewer/overlay/overlay_pages.h"

#include "foundation/errors.h"
#include "viewer/overlay/overlay_resources.h"

#include <QFile>
#include <QSize>

#include <array>
#include <charconv>
#include <cmath>

namespace kestrine::overlay_pages {

namespace {

QString readResource(const QString &name)
{
    ensureOverlayResources();
    QFile file(QStringLiteral(":/kestrine/overlay/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("overlay template %1 is missing").arg(name));
    return QString::fromUtf8(file.readAll());
}

// A template with the shared styles and script in place, read once.
QString pageTemplate(const QString &name)
{
    QString page = readResource(name);
    page.replace(QLatin1String("SHARED_STYLES_PLACEHOLDER"),
                 readResource(QStringLiteral("overlay_common.css")));
    page.replace(QLatin1String("SHARED_SCRIPT_PLACEHOLDER"),
                 readResource(QStringLiteral("overlay_common.js")));
    return page;
}

const QString &combinedTemplate()
{
    // Built on first use; if building throws, the static stays unset and the next call tries
    // again.
    static const QString page = pageTemplate(QStringLiteral("overlay.html"));
    return page;
}

const QString &sectionTemplate()
{
    static const QString page = pageTemplate(QStringLiteral("overlay_section.html"));
    return page;
}

struct FontSize
{
    const char *name;
    double factor;
};

// Each factor multiplies base font size times scale: with base 1 and scale 1.5, title becomes
// "42.0px".
constexpr std::array<FontSize, 23> fontSizes{{
    {"title", 28},
    {"detachment", 22},
    {"unit-expanded", 22},
    {"section", 20},
    {"unit", 20},
    {"profile-type-header", 20},
    {"profile-title", 18},
    {"notes", 18},
    {"killed-section-title", 18},
    {"stratagem", 16},
    {"rule", 16},
    {"skull-icon", 16},
    {"stratagem-detail", 15},
    {"rule-detail", 15},
    {"weapon-status-expanded", 15},
    {"profile-content", 14},
    {"counter", 14},
    {"weapon-status", 14},
    {"profile-item", 14},
    {"used-item", 13},
    {"sub-selection", 11},
    {"chip", 11},
    {"keyword-tag", 11},
}};

// These lengths follow the scale only, not the base font size: spacing-md at scale 1.5 gives
// "12.0px".
constexpr std::array<std::pair<const char *, double>, 10> scaledLengths{{
    {"spacing-xs", 2},
    {"spacing-sm", 4},
    {"spacing-md", 8},
    {"spacing-lg", 12},
    {"spacing-xl", 20},
    {"spacing-xxl", 40},
    {"border-radius-sm", 3},
    {"border-radius-md", 4},
    {"border-radius-lg", 6},
    {"border-radius-xl", 8},
}};

QString variable(const char *name, const QString &value)
{
    // Yields one custom-property line such as "  --spacing-md: 12.0px;".
    return QStringLiteral("  --%1: %2;\n").arg(QLatin1String(name), value);
}

QString colourBlock(const char *selector, const QString &background, const QString &text)
{
    return QStringLiteral(".%1 {\n  --bg-color: %2;\n  --text-color: %3;\n}\n")
        .arg(QLatin1String(selector), background, text);
}

QString fillCommon(QString page, const OverlaySettings &settings, int port,
                   const QString &logoVersion)
{
    page.replace(QLatin1String("CSS_VARIABLES_PLACEHOLDER"), cssVariables(settings));
    page.replace(QLatin1String("PORT_PLACEHOLDER"), QString::number(port));
    page.replace(QLatin1String("LOGO_VERSION_PLACEHOLDER"),
                 logoVersion.isEmpty() ? QStringLiteral("1") : logoVersion);
    return page;
}

bool isPlayerSide(const QString &side)
{
    // Every other side, including an empty one, gets the opponent panel.
    return side == QLatin1String("player") || side == QLatin1String("player1");
}

} // namespace

QString cssNumber(double value)
{
    std::array<char, 64> buffer{};
    // std::to_chars without a format gives the shortest text that reads back as the same value; on
    // error the text stays empty.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), error == std::errc() ? end - buffer.data() : 0);
    // 14 gives "14" and then "14.0"; 0.5 stays "0.5"; exponent forms such as "1e+20" and
    // non-finite values get no suffix.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

QString cssVariables(const OverlaySettings &settings)
{
    const double base = settings.baseFontSize;
    const double scale = settings.scaleFactor();
    const double font = base * scale;
    QString css = QStringLiteral(":root {\n");
    // The configured family comes first, quoted, with system fallbacks after it.
    css += variable("font-family",
                    QStringLiteral("'%1', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif")
                        .arg(settings.fontFamily));
    css += variable("font-size-base", cssNumber(base));
    css += variable("scale-factor", cssNumber(scale));
    for (const FontSize &size : fontSizes) {
        // The temporary QByteArray lives until the end of the full expression, so the pointer
        // stays valid inside variable().
        css += variable(QByteArray("font-size-").append(size.name).constData(),
                        cssNumber(size.factor * font) + QLatin1String("px"));
    }
    for (const auto &[name, factor] : scaledLengths)
        css += variable(name, cssNumber(factor * scale) + QLatin1String("px"));
    css += QStringLiteral("}\n");
    // Player 1 colours go to .player-list and player 2 colours to .opponent-list, the classes that
    // sectionPage picks from the side.
    css += colourBlock("player-list", settings.player1BackgroundColor, settings.player1TextColor);
    css += colourBlock("opponent-list", settings.player2BackgroundColor, settings.player2TextColor);
    return css;
}

QString combinedPage(const OverlaySettings &settings, int port, const QString &logoVersion)
{
    return fillCommon(combinedTemplate(), settings, port, logoVersion);
}

QSize sectionBaseSize(const QString &section)
{
    if (section == QLatin1String("title"))
        return {600, 180};
    if (section == QLatin1String("units"))
        return {800, 960};
    return {800, 600};
}

QString sectionPage(const OverlaySettings &settings, int port, const QString &logoVersion,
                    const QString &section, const QString &side)
{
    const QSize base = sectionBaseSize(section);
    const double scale = settings.scaleFactor();
    QString page = fillCommon(sectionTemplate(), settings, port, logoVersion);
    // Rounded to whole pixels: the units section at scale 1.25 is 1000 by 1200.
    page.replace(QLatin1String("PAGE_WIDTH_PLACEHOLDER"),
                 QString::number(std::lround(base.width() * scale)));
    page.replace(QLatin1String("PAGE_HEIGHT_PLACEHOLDER"),
                 QString::number(std::lround(base.height() * scale)));
    const bool player = isPlayerSide(side);
    page.replace(QLatin1String("PANEL_CLASS_PLACEHOLDER"),
                 player ? QLatin1String("player-list") : QLatin1String("opponent-list"));
    page.replace(QLatin1String("PANEL_ID_PLACEHOLDER"),
                 player ? QLatin1String("playerPanel") : QLatin1String("opponentPanel"));
    // The request's own texts go in last, so nothing in them is taken for a marker.
    page.replace(QLatin1String("SECTION_TITLE_PLACEHOLDER"), escapeHtml(section));
    // The section also goes into script strings, with their own escaping, and so does the side.
    page.replace(QLatin1String("SECTION_SCRIPT_PLACEHOLDER"), escapeScriptString(section));
    page.replace(QLatin1String("SIDE_SCRIPT_PLACEHOLDER"), escapeScriptString(side));
    return page;
}

QString escapeHtml(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // Switching on the UTF-16 unit copies every other character, surrogate halves included, as
        // is.
        switch (c.unicode()) {
        case '&': escaped += QLatin1String("&amp;"); break;
        case '<': escaped += QLatin1String("&lt;"); break;
        case '>': escaped += QLatin1String("&gt;"); break;
        case '"': escaped += QLatin1String("&quot;"); break;
        case '\'': escaped += QLatin1String("&#39;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

QString escapeScriptString(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\'': escaped += QLatin1String("\\'"); break;
        case '"': escaped += QLatin1String("\\\""); break;
        // Hex escapes for <, > and & keep a "</script>" or an entity in the text from being read
        // by the HTML parser inside an inline script.
        case '<': escaped += QLatin1String("\\x3C"); break;
        case '>': escaped += QLatin1String("\\x3E"); break;
        case '&': escaped += QLatin1String("\\x26"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        // U+2028 and U+2029 end lines in older JavaScript string literals, so they are escaped
        // too.
        case 0x2028: escaped += QLatin1String("\\u2028"); break;
        case 0x2029: escaped += QLatin1String("\\u2029"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace kestrine::overlay_pages
