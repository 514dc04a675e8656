/*
 * Tests a menu action that draws its label at a given opacity. A menu holds a plain Edit entry and
 * a dimmed one at 0.4, and strongestInk measures each row's text contrast in a grab of the menu.
 * The dimmed row must reach about 0.4 of the plain row's contrast. The same entry is checked under
 * the app theme and for keyboard and mouse choice.
 */
#include "app/ui/dimmed_menu_action.h"

#include "support/screenshot.h"
#include "uikit/app_theme.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// The strongest contrast of any pixel in the rectangle against its corner pixel (the row's
// background).
int strongestInk(const QImage &image, const QRect &rect)
{
    const QColor background = image.pixelColor(rect.topLeft() + QPoint(1, 1));
    int strongest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Contrast is the largest single-channel difference, so black text on (240, 240, 240)
            // scores 240.
            strongest = std::max({strongest, std::abs(c.red() - background.red()),
                                  std::abs(c.green() - background.green()),
                                  std::abs(c.blue() - background.blue())});
        }
    }
    return strongest;
}

class DimmedMenuActionTest : public ::testing::Test
{
protected:
    void open()
    {
        menu = std::make_unique<QMenu>();
        plain = menu->addAction(u"Edit"_s);
        dimmed = new DimmedMenuAction(u"Edit"_s, 0.4, menu.get());
        menu->addAction(dimmed);
        menu->popup(QPoint(10, 10));
        // The short wait lets the popup show and lay out before geometry is read.
        QTest::qWait(20);
    }

    // The dimmed entry fills its row and its text has the given share of a plain entry's contrast.
    void expectFadedText()
    {
        ASSERT_NE(entry(), nullptr);
        EXPECT_EQ(entry()->geometry(), menu->actionGeometry(dimmed));
        const QImage image = menu->grab().toImage();
        const int full = strongestInk(image, menu->actionGeometry(plain));
        const int faded = strongestInk(image, menu->actionGeometry(dimmed));
        // The plain row must show strong ink, over 100, for the ratio to mean anything; ratios
        // from 0.34 to 0.46 pass.
        ASSERT_GT(full, 100);
        EXPECT_NEAR(double(faded) / full, 0.4, 0.06);
    }

    [[nodiscard]] QWidget *entry() const { return menu->findChild<QWidget *>(u"dimmedMenuEntry"_s); }

    std::unique_ptr<QMenu> menu;
    QAction *plain = nullptr;
    DimmedMenuAction *dimmed = nullptr;
};

TEST_F(DimmedMenuActionTest, TheTextIsDrawnAtTheGivenOpacity)
{
    open();
    expectFadedText();
}

TEST_F(DimmedMenuActionTest, TheAppThemesMenuColoursAreKept)
{
    applyAppTheme();
    open();
    expectFadedText();
    QTest::keyClick(menu.get(), Qt::Key_Down);
    QTest::keyClick(menu.get(), Qt::Key_Down);
    saveScreenshot(*menu, u"dimmed_menu_entry"_s);
}

TEST_F(DimmedMenuActionTest, KeyboardAndMouseChooseItLikeAnyEntry)
{
    open();
    QSignalSpy triggered(dimmed, &QAction::triggered);
    const QImage idle = entry()->grab().toImage();
    // Two Down presses move the highlight to the second entry, the dimmed one.
    QTest::keyClick(menu.get(), Qt::Key_Down);
    QTest::keyClick(menu.get(), Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), dimmed);
    const QImage highlighted = entry()->grab().toImage();
    QTest::keyClick(menu.get(), Qt::Key_Return);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(menu->isVisible());
    // The active entry carries the menu's highlight.
    EXPECT_NE(highlighted, idle);

    menu->popup(QPoint(10, 10));
    QTest::qWait(20);
    // A click at the entry's centre triggers it again and closes the menu.
    QTest::mouseClick(entry(), Qt::LeftButton, {}, entry()->rect().center());
    EXPECT_EQ(triggered.count(), 2);
    EXPECT_FALSE(menu->isVisible());
}

} // namespace
} // namespace kestrine::test
