/*
 * Tests ListFreezeDialog::confirmToggle, which asks the user to freeze or unfreeze a list. On
 * confirm it saves through the registered RosterController, then invokes the given callback. The
 * fixture registers a fake controller and seeds it with the generated XML of list "l1", so a
 * freeze shows up as a frozenAt attribute in that stored text. The dialog is gone once it closes,
 * so tests hold it in a QPointer and pump events until the pointer is null.
 */
#include "gamedata/ui/list_freeze_dialog.h"

#include "gamedata/fake_roster_controller.h"

#include "support/screenshot.h"
#include "support/task_runner.h"

#include "foundation/services.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

class ListFreezeDialogTest : public ::testing::Test
{
protected:
    ListFreezeDialogTest()
    {
        Services::add<RosterController>(controller);
        ArmyList list({.id = QStringLiteral("l1"),
                       .name = QStringLiteral("Strike"),
                       .gameSystemId = QStringLiteral("sys")});
        controller->files.insert(QStringLiteral("l1"), ArmyListParser::generateXml(list));
    }

    ScopedServices services;
    std::shared_ptr<test::FakeRosterController> controller =
        std::make_shared<test::FakeRosterController>();
};

TEST_F(ListFreezeDialogTest, FreezeClosesThenFreezesAndCallsBack)
{
    int changes = 0;
    // The first argument is the list's current frozen state. False here, so the action offered is
    // Freeze.
    QPointer<ListFreezeDialog> dialog = ListFreezeDialog::confirmToggle(
        false, QStringLiteral("l1"), QStringLiteral("Strike"), [&changes] { ++changes; });
    EXPECT_EQ(dialog->actionButton()->text(), u"Freeze");
    EXPECT_EQ(dialog->cancelButton()->text(), u"Cancel");
    bool textShown = false;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        textShown |= label->text().startsWith(u"Freezing keeps \"Strike\" exactly as it is now.");
    EXPECT_TRUE(textShown);
    test::saveScreenshot(*dialog, QStringLiteral("freeze_dialog"));

    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // The save runs asynchronously. Pump up to 50 rounds, until the dialog is gone and the
    // callback has fired, so the checks below see the finished state.
    for (int i = 0; i < 50 && (dialog || changes == 0); ++i)
        test::processEvents();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(controller->files.value(QStringLiteral("l1")).contains(u"frozenAt="));
}

TEST_F(ListFreezeDialogTest, CancelChangesNothingAndAFailureSkipsTheCallback)
{
    int changes = 0;
    QPointer<ListFreezeDialog> dialog = ListFreezeDialog::confirmToggle(
        true, QStringLiteral("l1"), QStringLiteral("Strike"), [&changes] { ++changes; });
    EXPECT_EQ(dialog->actionButton()->text(), u"Unfreeze");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    test::processEvents();
    EXPECT_TRUE(dialog.isNull());

    // With saves failing, confirming the unfreeze must report an error through the controller and
    // must not run the callback.
    controller->failSaves = true;
    dialog = ListFreezeDialog::confirmToggle(true, QStringLiteral("l1"), QStringLiteral("Strike"),
                                             [&changes] { ++changes; });
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // A fixed 20 rounds, since on failure there is no callback to wait for.
    for (int i = 0; i < 20; ++i)
        test::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(controller->shownErrors,
              QStringList{QStringLiteral("Error: Could not unfreeze the list.")});
}

} // namespace
} // namespace kestrine
