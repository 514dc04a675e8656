/*
 * Tests the message bar overlay and the widget share dialog. A MessageBarOverlay created on a
 * window shows what AppSnackbar::show sends, hides it when its time runs out on the installed
 * clock, and stops receiving bars once destroyed. The share dialog from WidgetPlatformDialogs,
 * reached through the PlatformService in Services, copies its text and reports that through the
 * overlay.
 */
#include "foundation/ui/message_bar_overlay.h"
#include "foundation/ui/widget_platform_dialogs.h"
#include "foundation/services.h"
#include "support/manual_clock.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kestrine {

TEST(MessageBarOverlay, ShowsTheBarUntilItsTimeIsUp)
{
    test::ManualClock manual;
    ScopedClockOverride clockScope(manual);
    QWidget window;
    window.resize(800, 600);
    MessageBarOverlay overlay(&window);
    window.show();

    AppSnackbar::show(QStringLiteral("Saved"), QStringLiteral("Your list was saved"));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.titleText(), QStringLiteral("Saved"));
    EXPECT_EQ(overlay.messageText(), QStringLiteral("Your list was saved"));
    // The bar sits in the lower half of the window.
    EXPECT_GT(overlay.y(), window.height() / 2);
    test::saveScreenshot(window, QStringLiteral("message_bar"));

    // With no duration given the bar lasts 4000 ms: still shown at 3999 ms, gone one millisecond
    // later.
    manual.advance(3999ms);
    EXPECT_TRUE(overlay.isVisible());
    manual.advance(1ms);
    EXPECT_FALSE(overlay.isVisible());
}

TEST(MessageBarOverlay, ActionClosesTheBarThenRunsTheCallback)
{
    QWidget window;
    window.resize(800, 600);
    MessageBarOverlay overlay(&window);
    window.show();
    bool ran = false;
    AppSnackbar::show(QStringLiteral("Deleted"), QStringLiteral("List deleted"),
                      QStringLiteral("Undo"), 4000ms, [&] {
                          // The callback runs only after the bar is already hidden.
                          EXPECT_FALSE(overlay.isVisible());
                          ran = true;
                      });
    // The action button is looked up as the overlay's first push button.
    auto *action = overlay.findChild<QPushButton *>();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Undo"));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_TRUE(ran);
}

TEST(MessageBarOverlay, UninstallsItselfWhenDestroyed)
{
    QWidget window;
    {
        MessageBarOverlay overlay(&window);
    }
    // No presenter left: showing a bar must not touch the destroyed overlay.
    AppSnackbar::show(QStringLiteral("t"), QStringLiteral("m"));
    SUCCEED();
}

TEST(WidgetPlatformDialogs, ShareDialogCopiesTheTextAndStaysOpen)
{
    ScopedServices services;
    QWidget window;
    window.resize(800, 600);
    MessageBarOverlay overlay(&window);
    window.show();
    auto dialogs = std::make_shared<WidgetPlatformDialogs>(&window);
    Services::add(std::make_shared<PlatformService>(dialogs));

    // The dialog opens as a child of the window, so findChild on the window reaches it.
    Services::find<PlatformService>().shareText(QStringLiteral("Army list\n- Captain"));
    auto *dialog = window.findChild<QDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Share Content"));
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>()->toPlainText(),
              QStringLiteral("Army list\n- Captain"));
    test::saveScreenshot(*dialog, QStringLiteral("share_dialog"));

    // Buttons are found by object name; copying puts the text on the clipboard and shows a
    // confirmation bar while the dialog stays open.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("copyToClipboard")),
                      Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Army list\n- Captain"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(overlay.titleText(), QStringLiteral("Copied"));
    EXPECT_EQ(overlay.messageText(), QStringLiteral("Content copied to clipboard"));

    // The close button hides the dialog.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("close")), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace kestrine
