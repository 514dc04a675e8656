/*
 * Tests the modal dialog that lists constraint violation messages. After
 * showConstraintViolationsDialog returns, the dialog is found among the visible top-level widgets.
 * The tests check its title, shown lines and close button, and that clicking Close deletes it. A
 * Warlord min message is hidden, yet as the only message it still opens the dialog; an empty list
 * opens none.
 */
#include "rules/ui/constraint_violations_dialog.h"

#include "support/screenshot.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Returns the first visible dialog of that class among the top-level widgets, or nullptr when none
// is open.
ConstraintViolationsDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<ConstraintViolationsDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

TEST(ConstraintViolationsDialogTest, ListsTheMessagesAndCloses)
{
    showConstraintViolationsDialog({u"Squad > Sergeant: requires max of 1, but has 2"_qs,
                                    u"Force must have exactly one Warlord, but has none"_qs,
                                    u"Captain > Warlord > Warlord: requires min of 1, but has 0  "_qs});
    QPointer<ConstraintViolationsDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), u"Constraint Violations");
    // Each shown line starts with a bullet; the third message, a Warlord min message with trailing
    // spaces, is left out.
    EXPECT_EQ(dialog->shownLines(), (QStringList{u"• Squad > Sergeant: requires max of 1, but has 2"_qs,
                                                 u"• Force must have exactly one Warlord, but has none"_qs}));
    EXPECT_EQ(dialog->closeButton()->text(), u"Close");
    test::saveScreenshot(*dialog, u"constraint_violations_dialog"_qs);

    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // Events are pumped until the QPointer is cleared by deletion, at most 20 rounds; then pending
    // deferred deletes are run.
    for (int i = 0; i < 20 && dialog; ++i)
        QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST(ConstraintViolationsDialogTest, OnlyTheHiddenWarlordMessageStillOpensTheDialog)
{
    showConstraintViolationsDialog({u"Warlord > Warlord: requires min of 1, but has 0"_qs});
    QPointer<ConstraintViolationsDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->shownLines().isEmpty());
    EXPECT_EQ(dialog->closeButton()->text(), u"Close");
    // Rejecting closes the dialog, and deferred deletes are run so it does not outlive the test.
    dialog->reject();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ConstraintViolationsDialogTest, AnEmptyListShowsNothing)
{
    showConstraintViolationsDialog({});
    EXPECT_EQ(openDialog(), nullptr);
}

} // namespace
} // namespace kestrine
