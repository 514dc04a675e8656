/*
 * Checks the application theme built from AppColors: the palette and style sheet that
 * buildAppTheme returns, the text scale read from the stored multiplier, and what themed widgets
 * actually paint. Rendering tests grab widgets to images and compare single pixels against the
 * current theme's colours. KESTRINE_SCREENSHOTS can name a directory to keep those images. Some
 * tests register applyAppTheme as the theme-change callback so each switch restyles the
 * application, and the fixture clears the application style sheet afterwards.
 */
#include "uikit/app_theme.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "foundation/ui/message_bar_overlay.h"
#include "foundation/ui/widget_platform_dialogs.h"
#include "support/task_runner.h"
#include "uikit/app_colors.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine {

namespace {

class AppThemeTest : public ::testing::Test
{
protected:
    AppThemeTest() { Services::add(store); }
    // Empties the application-wide style sheet so a theme applied in one test does not style
    // widgets in the next.
    ~AppThemeTest() override { qApp->setStyleSheet(QString()); }

    ScopedServices services;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::memory();
};

// A null role leaves the "role" property unset, as for plain card text.
QLabel *label(const QString &text, const char *role, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    if (role)
        result->setProperty("role", QString::fromLatin1(role));
    return result;
}

// A page with the common building blocks of a screen.
struct SamplePage
{
    QMainWindow window;
    // Created with new because setCentralWidget hands ownership to the window, which deletes it.
    QWidget &page = *new QWidget;
    QFrame *card = nullptr;
    QLabel *chip = nullptr;

    SamplePage()
    {
        window.setCentralWidget(&page);
        page.setObjectName(QStringLiteral("page"));
        // Needed for a plain QWidget to paint the background its style sheet gives it.
        page.setAttribute(Qt::WA_StyledBackground);
        window.resize(480, 420);
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(label(QStringLiteral("Army lists"), "heading", &page));
        layout->addWidget(label(QStringLiteral("Secondary text"), "secondary", &page));
        layout->addWidget(label(QStringLiteral("A muted hint"), "muted", &page));
        layout->addWidget(label(QStringLiteral("Something went wrong"), "error", &page));
        card = new QFrame(&page);
        card->setObjectName(QStringLiteral("card"));
        card->setMinimumHeight(90);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->addWidget(label(QStringLiteral("Card title"), nullptr, card));
        auto *chips = new QHBoxLayout;
        chip = new QLabel(QStringLiteral("INFANTRY"), card);
        chip->setObjectName(QStringLiteral("chip"));
        chips->addWidget(chip);
        auto *points = new QLabel(QStringLiteral("120 pts"), card);
        points->setObjectName(QStringLiteral("pointsBadge"));
        chips->addWidget(points);
        chips->addStretch();
        cardLayout->addLayout(chips);
        layout->addWidget(card);
        auto *search = new QLineEdit(&page);
        search->setPlaceholderText(QStringLiteral("Search"));
        layout->addWidget(search);
        auto *check = new QCheckBox(QStringLiteral("Show faction folders"), &page);
        check->setChecked(true);
        layout->addWidget(check);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(new QPushButton(QStringLiteral("Create list"), &page));
        auto *action = new QPushButton(QStringLiteral("Primary"), &page);
        action->setProperty("role", QStringLiteral("primaryAction"));
        buttons->addWidget(action);
        auto *flat = new QPushButton(QStringLiteral("Cancel"), &page);
        flat->setFlat(true);
        buttons->addWidget(flat);
        layout->addLayout(buttons);
        layout->addStretch();
    }
};

// Forces full alpha, so a grabbed pixel compares equal whatever alpha the grab left.
QRgb pixel(const QImage &image, QPoint at)
{
    return image.pixel(at) | 0xFF000000;
}

} // namespace

// A hovered auto-raise tool button with white text must still sit on a dark panel. The corner
// pixel is held below grey level 110, both with and without a border rule in the button's own
// sheet.
TEST_F(AppThemeTest, HoveredFlatButtonsKeepTheirTextReadableInTheDarkTheme)
{
    AppColors::setDarkTheme();
    applyAppTheme();
    for (const QString &sheet : {QStringLiteral("QToolButton { color: white; }"),
                                 QStringLiteral("QToolButton { color: white; border: none; font-weight: bold; }")}) {
        SCOPED_TRACE(sheet.toStdString());
        QWidget page;
        page.setObjectName(QStringLiteral("page"));
        page.setAttribute(Qt::WA_StyledBackground);
        page.resize(200, 60);
        auto *button = new QToolButton(&page);
        button->setAutoRaise(true);
        button->setText(QStringLiteral("Forces"));
        button->setStyleSheet(sheet);
        button->setGeometry(10, 10, 160, 40);
        page.show();
        // Marks the button as hovered without a real mouse over it.
        button->setAttribute(Qt::WA_UnderMouse);
        const QImage image = button->grab().toImage();
        // A corner of the hovered panel, away from the text.
        EXPECT_LT(qGray(pixel(image, QPoint(4, 4))), 110);
    }
}

// Cream is the only light named theme, with buttons in dark 0xFF1A1A1A and white text. Every other
// named theme uses primary text for the button colour, dark text on it, and the fixed input
// background as Base.
TEST_F(AppThemeTest, CreamIsLightAndDrawsWhiteOnPrimaryText)
{
    AppColors::applyTheme(QStringLiteral("cream"));
    const AppTheme theme = buildAppTheme();
    EXPECT_TRUE(theme.light);
    EXPECT_EQ(theme.palette.color(QPalette::Button).rgba(), 0xFF1A1A1Au);
    EXPECT_EQ(theme.palette.color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(theme.palette.color(QPalette::Window).rgba(), 0xFFF1E3D3u);

    for (const auto &[name, label] : AppColors::namedThemes()) {
        if (name == QStringLiteral("cream"))
            continue;
        AppColors::applyTheme(name);
        const AppTheme dark = buildAppTheme();
        EXPECT_FALSE(dark.light) << name.toStdString();
        EXPECT_EQ(dark.palette.color(QPalette::ButtonText), AppColors::darkText());
        EXPECT_EQ(dark.palette.color(QPalette::Button), AppColors::primaryText());
        EXPECT_EQ(dark.palette.color(QPalette::Base).rgba(), 0xFF212121u);
    }
}

TEST_F(AppThemeTest, FactionThemeFillsInputsWithItsGround)
{
    AppColors::applyTheme(QStringLiteral("qv_verdant_mire"));
    const AppTheme theme = buildAppTheme();
    EXPECT_FALSE(theme.light);
    // A faction theme fills inputs with its primary ground rather than the fixed dark input
    // colour.
    EXPECT_EQ(theme.palette.color(QPalette::Base).rgba(), 0xFF060D14u);
    EXPECT_TRUE(theme.styleSheet.contains(QStringLiteral("QWidget#page { background-color: transparent")))
        << "faction pages stay transparent";
}

TEST_F(AppThemeTest, TextIsScaledByTheStoredMultiplier)
{
    test::runTask(store->set(Prefs::fontSizeMultiplier, 1.5));
    EXPECT_DOUBLE_EQ(TextStyleHelpers::scaledFontSize(14), 21);
    EXPECT_FALSE(TextStyleHelpers::textStyle(Qt::white).contains(QStringLiteral("font-size")));
    EXPECT_TRUE(TextStyleHelpers::textStyle(Qt::white, {.fontSize = 10})
                    .contains(QStringLiteral("font-size: 15pt")));

    test::runTask(store->setJson(Prefs::fontSizeMultiplier, Json(3)));
    EXPECT_DOUBLE_EQ(TextStyleHelpers::textScale(), 2.0);
    test::runTask(store->setJson(Prefs::fontSizeMultiplier, Json(0.2)));
    EXPECT_DOUBLE_EQ(TextStyleHelpers::textScale(), 0.5);
}

// Renders the sample page in every theme; KESTRINE_SCREENSHOTS=dir keeps the images.
TEST_F(AppThemeTest, EveryThemeRendersTheSamplePageInItsColours)
{
    QStringList names;
    for (const auto &[name, label] : AppColors::namedThemes())
        names << name;
    for (const auto &faction : AppColors::factionThemes())
        names << faction.key;
    // Each applyTheme below then restyles the application before the sample page is built.
    AppColors::registerThemeChangeCallback(applyAppTheme);
    const QString dir = qEnvironmentVariable("KESTRINE_SCREENSHOTS");

    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        AppColors::applyTheme(name);
        SamplePage sample;
        sample.window.show();
        QImage image = sample.window.grab().toImage();
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(dir + QStringLiteral("/theme_") + name + QStringLiteral(".png"));
        }
        // Faction pages are transparent over the window's backdrop, in the same colour.
        const QPoint pageCorner(2, sample.page.height() - 3);
        EXPECT_EQ(pixel(image, pageCorner), AppColors::primaryBackground().rgba());
        // Twelve pixels in from the card's right edge at mid height, clear of its text.
        const QPoint cardInside = sample.card->geometry().center() + QPoint(sample.card->width() / 2 - 12, 0);
        EXPECT_EQ(pixel(image, cardInside), AppColors::cardBackground().rgba() | 0xFF000000);
        // The chip lies inside the card, so its geometry is moved by the card's position before
        // stepping 3 pixels inside its corner.
        const QPoint chipInside = sample.chip->geometry().translated(sample.card->pos()).topLeft()
                                  + QPoint(3, 3);
        EXPECT_EQ(pixel(image, chipInside), AppColors::chipBackground().rgba() | 0xFF000000);
    }
    AppColors::registerThemeChangeCallback(nullptr);
}

// The right edge of the cream error bar, at mid height, must show cream's error background. After
// the switch to ocean, the share dialog's text area must use the theme's input background.
TEST_F(AppThemeTest, MessageBarsTakeTheirColoursFromTheTheme)
{
    AppColors::registerThemeChangeCallback(applyAppTheme);
    AppColors::applyTheme(QStringLiteral("cream"));
    QWidget window;
    window.resize(600, 300);
    MessageBarOverlay overlay(&window);
    window.show();
    AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Could not save"));
    const QImage image = overlay.grab().toImage();
    if (const QString dir = qEnvironmentVariable("KESTRINE_SCREENSHOTS"); !dir.isEmpty())
        window.grab().save(dir + QStringLiteral("/message_bar_error_cream.png"));
    EXPECT_EQ(pixel(image, QPoint(overlay.width() - 4, overlay.height() / 2)), 0xFFF5E0E0u);

    AppColors::applyTheme(QStringLiteral("ocean"));
    WidgetPlatformDialogs dialogs(&window);
    dialogs.showShareText(QStringLiteral("Army list"));
    auto *content = window.findChild<QPlainTextEdit *>(QStringLiteral("shareContent"));
    ASSERT_NE(content, nullptr);
    const QImage shared = content->viewport()->grab().toImage();
    EXPECT_EQ(pixel(shared, QPoint(shared.width() - 4, shared.height() - 4)),
              AppColors::inputBackground().rgba());
    // Unregisters the callback so later theme switches in other tests do not restyle the
    // application.
    AppColors::registerThemeChangeCallback(nullptr);
}

} // namespace kestrine
