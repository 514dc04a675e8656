/*
 * Builds the application-wide look from the current AppColors palette: a QPalette, a style sheet
 * and the font. buildAppTheme combines buildPalette with the main and pane style sheets. When the
 * palette has a faction accent and a QvTheme service is registered, it passes the result to that
 * service to adjust. applyAppTheme installs AppStyle once, then sets the font, palette and style
 * sheet on the application; every colour is read at build time. TextStyleHelpers scale point sizes
 * by the font-size multiplier preference.
 */
#include "uikit/app_theme.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "uikit/app_colors.h"
#include "uikit/app_style.h"
#include "uikit/qv_theme.h"

#include <QApplication>
#include <QWidget>

namespace kestrine {

namespace {

// The alpha is written as an integer from 0 to 255, which Qt style sheets accept in rgba(). For
// example, alpha 0x80 gives "rgba(r, g, b, 128)".
QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QPalette buildPalette(bool light)
{
    const QColor text = AppColors::primaryText();
    // The light theme puts white on text-coloured fills, and the other themes put dark text on
    // them.
    const QColor onFill = light ? QColor(Qt::white) : AppColors::darkText();
    QPalette palette;
    palette.setColor(QPalette::Window, AppColors::primaryBackground());
    palette.setColor(QPalette::WindowText, text);
    // withOpacity gives alpha round(255 × 0.8) = 204, so light inputs are white at 0xCC.
    palette.setColor(QPalette::Base,
                     light ? QColor::fromRgba(color_math::withOpacity(0xFFFFFFFF, 0.8))
                           : AppColors::inputBackground());
    palette.setColor(QPalette::AlternateBase, AppColors::secondaryBackground());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, AppColors::mutedText());
    // Buttons are filled with the text colour, which is why ButtonText and HighlightedText take
    // onFill.
    palette.setColor(QPalette::Button, text);
    palette.setColor(QPalette::ButtonText, onFill);
    palette.setColor(QPalette::BrightText, AppColors::errorText());
    palette.setColor(QPalette::Highlight, AppColors::accentColor());
    palette.setColor(QPalette::HighlightedText, onFill);
    palette.setColor(QPalette::ToolTipBase, AppColors::tooltipBackground());
    palette.setColor(QPalette::ToolTipText, AppColors::tooltipText());
    palette.setColor(QPalette::Link, AppColors::accentColor());
    palette.setColor(QPalette::Light, AppColors::secondaryCardBorder());
    palette.setColor(QPalette::Midlight, AppColors::cardBorder());
    palette.setColor(QPalette::Mid, AppColors::gray());
    palette.setColor(QPalette::Dark, AppColors::darkBackground());
    palette.setColor(QPalette::Shadow, AppColors::shadowColor());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, AppColors::mutedText());
    palette.setColor(QPalette::Disabled, QPalette::Text, AppColors::mutedText());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, AppColors::mutedText());
    return palette;
}

QString buildStyleSheet(bool light)
{
    // pageBackground is empty for faction themes, and the page is then written as transparent.
    const auto page = AppColors::pageBackground(AppColors::primaryBackground());
    const QString pageFill = page ? css(*page) : QStringLiteral("transparent");
    // Faction palettes draw their dark text in the primary text colour, so their buttons sit on
    // the accent fill instead of on the text colour.
    const bool faction = AppColors::isQvTheme();
    const QString onFill = css(light     ? QColor(Qt::white)
                               : faction ? AppColors::primaryText()
                                         : AppColors::darkText());
    const QString buttonFill = css(faction ? AppColors::accentFill() : AppColors::primaryText());
    const QString inputFill =
        light ? css(QColor::fromRgba(color_math::withOpacity(0xFFFFFFFF, 0.8)))
              : css(AppColors::inputBackground());
    const auto chipBorder = AppColors::chipBorder();
    // A width of 1 yields "1px solid rgba(…)". With no chip border the value is "none".
    const QString chipOutline = chipBorder ? QStringLiteral("%1px solid %2")
                                                 .arg(chipBorder->width)
                                                 .arg(css(chipBorder->color))
                                           : QStringLiteral("none");

    // Each multi-argument arg() replaces the lowest-numbered remaining markers in one pass, so
    // four calls fill %1–%9, %10–%18, %19–%27 and %28–%35. Inserted text is not scanned again. Of
    // two equally specific rules, the later one wins, so QDialog takes %11 over %31.
    QString sheet = QStringLiteral(R"(
QMainWindow, QDialog { background-color: %31; color: %2; }
QWidget#page { background-color: %1; color: %2; }
QWidget { color: %2; }
QLabel { background: transparent; }
QLabel[role="heading"] { color: %3; font-weight: bold; }
QLabel[role="secondary"] { color: %4; }
QLabel[role="muted"] { color: %5; }
QLabel[role="error"] { color: %6; }
QFrame#card { background-color: %7; border: 1px solid %8; border-radius: 12px; }
QFrame#secondaryCard { background-color: %9; border: 1px solid %10; border-radius: 12px; }
QDialog { background-color: %11; }
QPushButton { background-color: %32; color: %12; border: none; border-radius: 4px;
              padding: 6px 16px; }
QPushButton:disabled { background-color: %13; color: %5; }
QPushButton:flat { background: transparent; color: %14; }
QPushButton[role="primaryAction"] { background-color: %15; color: %16; }
QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {
    background-color: %17; color: %2; border: 1px solid %8; border-radius: 4px; padding: 4px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus,
QComboBox:focus { border: 2px solid %2; }
QComboBox QAbstractItemView, QMenu { background-color: %18; color: %2; }
QMenu::item:selected { background-color: %19; }
QToolTip { background-color: %20; color: %21; border: 1px solid %22; }
QListView, QTreeView, QTableView { background-color: %23; color: %2; border: 1px solid %8; }
QListView::item { background-color: %24; color: %25; border: 1px solid %26; }
QListView::item:selected { border: 2px solid %35; }
QLabel#chip, QPushButton#keywordChip { background-color: %27; color: %25; border: %28;
    border-radius: 4px; padding: 4px 8px; font-size: %34pt; }
QPushButton#ruleChip { background: transparent; color: %2; border: 1.5px solid %2;
    border-radius: 4px; padding: 4px 8px; font-weight: bold; font-size: %34pt; }
QLabel#pointsBadge { background-color: %29; color: %25; border-radius: 4px; padding: 2px 6px; }
#messageBar { background-color: %7; border: 1px solid %8; border-radius: 4px; }
#messageBar[barStyle="error"] { background-color: %30; border: none; }
#messageBar[barStyle="plain"] { background-color: %20; border: none; }
#messageBar[barStyle="modal"] { background-color: %11; }
#messageBar[barStyle="error"] QLabel { color: %6; }
#messageBar[barStyle="plain"] QLabel { color: %21; }
QPlainTextEdit#shareContent { background-color: %17; color: %2; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
QDialog#ruleDialog { background-color: %33; border: 1px solid %22; border-radius: 8px; }
QLabel#keyHint { background-color: %23; border: 1px solid %8; border-radius: 4px;
                 padding: 3px 8px; }
QDialog#ruleDialog QTextBrowser { background: transparent; border: none; }
)");
    // The arguments' order must follow the marker numbers. Inserting a colour in the middle shifts
    // every later marker in that call.
    return sheet.arg(pageFill, css(AppColors::primaryText()), css(AppColors::headingText()),
                     css(AppColors::secondaryText()), css(AppColors::mutedText()),
                     css(AppColors::errorText()), css(AppColors::cardBackground()),
                     css(AppColors::cardBorder()), css(AppColors::secondaryCardBackground()))
        .arg(css(AppColors::secondaryCardBorder()), css(AppColors::modalBackground()), onFill,
             css(AppColors::primaryTextWithOpacity30()), css(AppColors::accentColor()),
             css(AppColors::primaryAction()), css(AppColors::onPrimaryAction()), inputFill,
             css(AppColors::dropdownBackground()))
        .arg(css(AppColors::accentFill()), css(AppColors::tooltipBackground()),
             css(AppColors::tooltipText()), css(AppColors::tooltipBorder()),
             css(AppColors::secondaryBackground()), css(AppColors::listItemBackground()),
             css(AppColors::darkText()), css(AppColors::listItemBorder()),
             css(AppColors::chipBackground()))
        .arg(chipOutline, css(AppColors::pointsBackground()), css(AppColors::errorBackground()),
             css(AppColors::primaryBackground()), buttonFill, css(AppColors::cardBackground()),
             QString::number(TextStyleHelpers::scaledFontSize(9)),
             css(AppColors::selectedRowOutline()));
}

// The split pane's chips, header bar and empty states.
QString paneStyleSheet()
{
    // This sheet has its own markers, %1–%7, filled by a single arg() call.
    return QStringLiteral(R"(
QPushButton#paneTabChip { background-color: %1; color: %2; border: 1px solid %3;
    border-radius: 14px; padding: 5px 14px; }
QPushButton#paneTabChip[selected="true"] { background-color: %4; color: %5;
    border: 1px solid %6; }
QWidget#paneHeader { border-bottom: 1px solid %3; }
QWidget#paneHeader QToolButton, QToolButton#splitPaneToggle { background: transparent;
    border: none; border-radius: 4px; padding: 4px; }
QWidget#paneHeader QToolButton:hover, QToolButton#splitPaneToggle:hover { background-color: %7; }
)")
        .arg(css(AppColors::secondaryBackground()), css(AppColors::secondaryText()),
             css(AppColors::cardBorder()), css(AppColors::accentFill()),
             css(AppColors::primaryText()), css(AppColors::accentColor()),
             css(AppColors::primaryTextWithOpacity10()));
}

} // namespace

AppTheme buildAppTheme()
{
    const bool light = AppColors::isLightTheme();
    // The pane sheet is appended after the main sheet, so its rules come later.
    AppTheme theme{light, buildPalette(light), buildStyleSheet(light) + paneStyleSheet()};
    // Without an accent, or when no QvTheme service is found, the theme is returned as built.
    if (const auto accent = AppColors::qvThemeAccent()) {
        if (const auto *qv = Services::tryFind<QvTheme>())
            return qv->apply(std::move(theme), *accent);
    }
    return theme;
}

QString appFontFamily()
{
    return QStringLiteral("DejaVu Sans");
}

void applyAppTheme()
{
    // When the application is not a QApplication, for example with only a QCoreApplication, the
    // function does nothing.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // The style is installed once per process. QApplication takes ownership of the style object.
    static bool styleInstalled = false;
    if (!styleInstalled) {
        QApplication::setStyle(new AppStyle);
        styleInstalled = true;
    }
    const AppTheme theme = buildAppTheme();
    QFont font(appFontFamily());
    // For example, a multiplier of 1.2 gives a base font of 12 pt.
    font.setPointSizeF(TextStyleHelpers::scaledFontSize(10));
    QApplication::setFont(font);
    QApplication::setPalette(theme.palette);
    app->setStyleSheet(theme.styleSheet);
}

double TextStyleHelpers::textScale()
{
    // Any std::exception thrown while reading the preference gives a scale of 1.0, so sizes stay
    // unscaled.
    try {
        return PreferenceStore::to().get(Prefs::fontSizeMultiplier);
    } catch (const std::exception &) {
        return 1.0;
    }
}

double TextStyleHelpers::scaledFontSize(double size)
{
    // For example, 9 at a multiplier of 1.2 gives 10.8.
    return size * textScale();
}

QString TextStyleHelpers::textStyle(const QColor &color, const TextStyle &style)
{
    // The result is inline style-sheet declarations joined by "; ". Color always comes first, and
    // each optional field is added only when set. For example, size 12 at scale 1 gives "color:
    // rgba(…); font-size: 12pt".
    QStringList parts{QStringLiteral("color: %1").arg(css(color))};
    if (style.fontFamily)
        parts << QStringLiteral("font-family: \"%1\"").arg(*style.fontFamily);
    if (style.fontSize)
        parts << QStringLiteral("font-size: %1pt").arg(scaledFontSize(*style.fontSize));
    if (style.fontStyle)
        parts << QStringLiteral("font-style: %1")
                     .arg(*style.fontStyle == QFont::StyleItalic ? QStringLiteral("italic")
                                                                 : QStringLiteral("normal"));
    if (style.fontWeight)
        parts << QStringLiteral("font-weight: %1").arg(*style.fontWeight);
    // line-height is written without a unit.
    if (style.height)
        parts << QStringLiteral("line-height: %1").arg(*style.height);
    return parts.join(QStringLiteral("; "));
}

} // namespace kestrine
