/*
 * Renders a sample list page with a split pane in every named and faction theme and checks sampled
 * pixels against AppColors, saving screenshots through the support helper. Each fixture registers
 * an in-memory store and a fake QvTheme whose applied count the tests read, and it hooks
 * applyAppTheme to theme changes, so AppColors::applyTheme restyles the application before
 * SamplePage is built. The destructor undoes both hooks. The helpers tag widgets by object name or
 * a role property.
 */
#include "fake_qv_theme.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "support/screenshot.h"
#include "support/task_runner.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/layout_utils.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine {

namespace {

QLabel *label(const QString &text, const char *role, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    // A null role leaves the property unset, as for the plain card title.
    if (role)
        result->setProperty("role", QString::fromLatin1(role));
    return result;
}

QWidget *chipRow(const QStringList &keywords, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString &keyword : keywords) {
        // Each keyword becomes a label named chip, and the trailing stretch keeps the chips packed
        // to the left.
        auto *chip = new QLabel(keyword, row);
        chip->setObjectName(QStringLiteral("chip"));
        layout->addWidget(chip);
    }
    layout->addStretch();
    return row;
}

// The primary view of the sample: the blocks a list screen is built from.
QWidget *primaryView(QListWidget *&list)
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    auto *search = new QLineEdit(view);
    search->setPlaceholderText(QStringLiteral("Search lists"));
    layout->addWidget(search);
    list = new QListWidget(view);
    for (const char *name : {"Iron Vanguard - 2000 pts", "Ashen Host - 1000 pts",
                             "Tournament list", "Garrison patrol"})
        list->addItem(QString::fromLatin1(name));
    // Row 1 is made current so its outline can be sampled, while row 0 stays an unselected row.
    list->setCurrentRow(1);
    list->setSpacing(2);
    layout->addWidget(list, 1);
    auto *card = new QFrame(view);
    card->setObjectName(QStringLiteral("card"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->addWidget(label(QStringLiteral("Intercessor Squad"), nullptr, card));
    cardLayout->addWidget(label(QStringLiteral("5 models"), "secondary", card));
    auto *badges = chipRow({QStringLiteral("INFANTRY"), QStringLiteral("BATTLELINE")}, card);
    auto *points = new QLabel(QStringLiteral("90 pts"), badges);
    points->setObjectName(QStringLiteral("pointsBadge"));
    // Index 2 puts the points badge after the two keywords and before the stretch, which holds
    // because exactly two keywords are given.
    static_cast<QHBoxLayout *>(badges->layout())->insertWidget(2, points);
    cardLayout->addWidget(badges);
    layout->addWidget(card);
    layout->addWidget(label(QStringLiteral("Points limit exceeded by 15"), "error", view));
    auto *check = new QCheckBox(QStringLiteral("Show faction folders"), view);
    check->setChecked(true);
    layout->addWidget(check);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("Create list"), view));
    auto *action = new QPushButton(QStringLiteral("Add unit"), view);
    // The role property sets this button apart from the plain Create list button and the flat
    // Cancel.
    action->setProperty("role", QStringLiteral("primaryAction"));
    buttons->addWidget(action);
    auto *flat = new QPushButton(QStringLiteral("Cancel"), view);
    flat->setFlat(true);
    buttons->addWidget(flat);
    buttons->addStretch();
    layout->addLayout(buttons);
    return view;
}

QWidget *unitEntryView(QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(label(QStringLiteral("Intercessor Squad"), "heading", view));
    layout->addWidget(label(QStringLiteral("Bolt rifle, frag grenades"), "secondary", view));
    layout->addWidget(chipRow({QStringLiteral("IMPERIUM"), QStringLiteral("GRENADES")}, view));
    auto *rule = new QPushButton(QStringLiteral("Oath of Moment"), view);
    // The rule gets its own object name and is left-aligned so it keeps its natural width.
    rule->setObjectName(QStringLiteral("ruleChip"));
    layout->addWidget(rule, 0, Qt::AlignLeft);
    layout->addWidget(label(QStringLiteral("Tap a keyword to read its rule."), "muted", view));
    auto *notes = new QLineEdit(view);
    notes->setPlaceholderText(QStringLiteral("Notes"));
    layout->addWidget(notes);
    layout->addStretch();
    return view;
}

// A window with an app bar over a split pane of a list and a unit entry.
struct SamplePage
{
    // The controller is declared before the window, so it is destroyed after it and outlives the
    // pane inside it; the page is created with new and owned by the window once it becomes the
    // central widget.
    SplitPaneController controller{QStringLiteral("unit"), QStringLiteral("edit_roster")};
    // Faction pages are transparent: the window behind them is the backdrop.
    QMainWindow window;
    QWidget &page = *new QWidget;
    QListWidget *list = nullptr;
    SplitPane *pane = nullptr;

    explicit SamplePage(int width = 1100)
    {
        window.setCentralWidget(&page);
        page.setObjectName(QStringLiteral("page"));
        page.setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *bar = new QWidget(&page);
        bar->setObjectName(QStringLiteral("appBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        auto *barLayout = new QHBoxLayout(bar);
        barLayout->addWidget(label(QStringLiteral("Army lists"), "heading", bar));
        barLayout->addStretch();
        barLayout->addWidget(new SplitPaneToggleButton(&controller, bar));
        column->addWidget(bar);
        QWidget *primary = primaryView(list);
        // All three tabs are kept alive; only add's prompt carries an action, with a no-op
        // callback, so the prompt test has a button to sample.
        pane = new SplitPane(&controller, primary,
                             {.tabs = {{QStringLiteral("unit"), QStringLiteral("Unit"),
                                        panePrompt(QStringLiteral("Tap a unit to edit it here.")),
                                        true},
                                       {QStringLiteral("add"), QStringLiteral("Add units"),
                                        panePrompt(QStringLiteral("No units added yet."),
                                                   PanePrompt::Action{QStringLiteral("Add unit"),
                                                                      [] {}}),
                                        true},
                                       {QStringLiteral("datasheet"), QStringLiteral("Datasheet"),
                                        panePrompt(QStringLiteral("Tap a unit to see its "
                                                                  "datasheet here.")),
                                        true}}},
                             &page);
        column->addWidget(pane, 1);
        // An entry with a title and a route is opened on unit so the companion side shows content
        // and a full header.
        controller.open(QStringLiteral("unit"),
                        std::make_shared<PaneEntry>(
                            unitEntryView,
                            PaneEntry::Options{.title = paneTitle(QStringLiteral("Intercessors")),
                                               .route = QStringLiteral("/edit-selection")}),
                        false);
        // The default width of 1100 splits, as the gallery asserts, while the narrow test's 820
        // does not.
        window.resize(width, 660);
        window.show();
        QApplication::processEvents();
    }
};

QRgb opaque(const QImage &image, QPoint at)
{
    // Forces full alpha so a grabbed pixel compares by colour alone.
    return image.pixel(at) | 0xFF000000;
}

class ThemeGalleryTest : public ::testing::Test
{
protected:
    ThemeGalleryTest()
    {
        Services::add(store);
        Services::add<QvTheme>(qv);
        test::runTask(WideLayoutPreference::load());
        AppColors::registerThemeChangeCallback(applyAppTheme);
    }
    ~ThemeGalleryTest() override
    {
        // Unhooking the callback and clearing the application style sheet keeps one test's theme
        // from reaching the next.
        AppColors::registerThemeChangeCallback(nullptr);
        qApp->setStyleSheet(QString());
    }

    ScopedServices services;
    std::shared_ptr<PreferenceStore> store = PreferenceStore::memory();
    std::shared_ptr<test::FakeQvTheme> qv = std::make_shared<test::FakeQvTheme>();
};

} // namespace

// Renders the sample page in every theme; KESTRINE_SCREENSHOTS=dir keeps the images.
TEST_F(ThemeGalleryTest, EveryThemeRendersTheSplitSamplePageInItsColours)
{
    QStringList names;
    for (const auto &[name, label] : AppColors::namedThemes())
        names << name;
    for (const auto &faction : AppColors::factionThemes())
        names << faction.key;

    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const int restyled = qv->applied;
        AppColors::applyTheme(name);
        // The fake's count rises by one only for themes isQvTheme accepts, and by zero otherwise.
        EXPECT_EQ(qv->applied, restyled + (AppColors::isQvTheme() ? 1 : 0))
            << "faction themes are restyled in the companion game's look";
        SamplePage sample;
        ASSERT_TRUE(sample.pane->isSplit());
        test::saveScreenshot(sample.window, QStringLiteral("gallery_") + name);
        const QImage image = sample.window.grab().toImage();

        const QList<PaneTabChip *> chips = sample.pane->chips();
        ASSERT_EQ(chips.size(), 3);
        // Six pixels in from the left at mid height lands on the selected chip's fill rather than
        // its text.
        const QPoint chipFill = chips[0]->mapTo(&sample.window, QPoint(6, chips[0]->height() / 2));
        EXPECT_EQ(opaque(image, chipFill), AppColors::accentFill().rgba() | 0xFF000000)
            << "the selected chip";

        const QRect row = sample.list->visualItemRect(sample.list->item(0));
        // Sampling near the right end of row 0 avoids the item text, so the pixel shows the list
        // item background.
        const QPoint rowFill = sample.list->viewport()->mapTo(
            &sample.window, QPoint(row.right() - 6, row.center().y()));
        EXPECT_EQ(opaque(image, rowFill), AppColors::listItemBackground().rgba() | 0xFF000000);

        const QRect selected = sample.list->visualItemRect(sample.list->item(1));
        // One pixel in from the selected row's left edge falls on its outline.
        const QPoint outline = sample.list->viewport()->mapTo(
            &sample.window, QPoint(selected.left() + 1, selected.center().y()));
        EXPECT_EQ(opaque(image, outline), AppColors::selectedRowOutline().rgba() | 0xFF000000);
        EXPECT_NE(AppColors::selectedRowOutline(), AppColors::listItemBackground())
            << "the selected row stands out";

        // The divider line is compared only when the card border is fully opaque, since a
        // translucent border would blend with what lies behind it.
        if (AppColors::cardBorder().alpha() == 255) {
            const QWidget *divider = reinterpret_cast<QWidget *>(sample.pane->divider());
            const QPoint line = divider->mapTo(&sample.window, QPoint(4, divider->height() / 2));
            EXPECT_EQ(opaque(image, line), AppColors::cardBorder().rgba());
        }
    }
}

TEST_F(ThemeGalleryTest, NarrowWindowsAndEmptyTabsReadInLightAndDark)
{
    for (const QString &name : {QStringLiteral("cream"), QStringLiteral("standard_dark"),
                               QStringLiteral("qv_verdant_mire")}) {
        SCOPED_TRACE(name.toStdString());
        AppColors::applyTheme(name);
        // At 820 the pane does not split, and the primary view fills its whole width.
        SamplePage narrow(820);
        EXPECT_FALSE(narrow.pane->isSplit());
        EXPECT_EQ(narrow.pane->primaryView()->width(), narrow.pane->width());
        test::saveScreenshot(narrow.window, QStringLiteral("gallery_narrow_") + name);

        SamplePage wide;
        // The add tab has no entries, so its body shows the prompt, whose action button is sampled
        // 4 pixels in from its left edge.
        wide.controller.setTab(QStringLiteral("add"));
        auto *prompt = wide.pane->bodyOf(QStringLiteral("add"))->findChild<PanePrompt *>();
        ASSERT_NE(prompt, nullptr);
        ASSERT_NE(prompt->actionButton(), nullptr);
        // Turns the event loop so the tab switch is laid out before the screenshot and the grab.
        QApplication::processEvents();
        test::saveScreenshot(wide.window, QStringLiteral("gallery_prompt_") + name);
        const QImage image = wide.window.grab().toImage();
        QPushButton *action = prompt->actionButton();
        const QPoint fill = action->mapTo(&wide.window, QPoint(4, action->height() / 2));
        EXPECT_EQ(opaque(image, fill), AppColors::primaryAction().rgba());
    }
}

TEST_F(ThemeGalleryTest, OnlyFactionThemesAreHandedToTheCompanionLook)
{
    AppColors::applyTheme(QStringLiteral("qv_verdant_mire"));
    const AppTheme faction = buildAppTheme();
    // With the fake registered, the faction theme's style sheet carries this colour string; the
    // highlight changes while the base colour stays the base theme's.
    EXPECT_TRUE(faction.styleSheet.contains(QStringLiteral("#F5A524")));
    EXPECT_EQ(faction.palette.color(QPalette::Highlight).rgba(), 0xFF74D99Au);
    EXPECT_EQ(faction.palette.color(QPalette::Base).rgba(), 0xFF060D14u) << "the base theme's";
    EXPECT_EQ(qv->headingFamily(), test::FakeQvTheme::kHeadingFamily);

    // A non-faction theme leaves the string out and does not apply the fake again.
    AppColors::applyTheme(QStringLiteral("forest"));
    const int applied = qv->applied;
    EXPECT_FALSE(buildAppTheme().styleSheet.contains(QStringLiteral("#F5A524")));
    EXPECT_EQ(qv->applied, applied);

    // Inside a nested ScopedServices, the test expects the faction theme to build without the
    // string.
    ScopedServices without;
    AppColors::applyTheme(QStringLiteral("qv_verdant_mire"));
    EXPECT_FALSE(buildAppTheme().styleSheet.contains(QStringLiteral("#F5A524")))
        << "without the companion look the base theme stands";
}

} // namespace kestrine
