/*
 * Renders the roster editor to screenshot files for a person to inspect. The captures cover the
 * rows, the unit menu, a half-finished swipe and the unit and list dialogs, in the dark and cream
 * themes, at a narrow and a wide width. Besides the pictures, it asserts only the swipe offsets.
 */
#include "rows_fixture.h"

#include "editor/ui/list_notes_rows.h"
#include "editor/ui/unit_actions.h"

#include "uikit/app_colors.h"

namespace kestrine::test {
namespace {

class RowsScreenshotsTest : public RowsFixture
{
protected:
    void TearDown() override
    {
        // The dark theme is restored even if an assertion ended the test while the cream theme was
        // set.
        AppColors::setDarkTheme();
        RowsFixture::TearDown();
    }
};

// Rows, the unit menu and the dialogs in both themes, narrow and wide, for a person to look at.
TEST_F(RowsScreenshotsTest, RowsMenusAndDialogsInBothThemes)
{
    openEditor(u"Crusade Force"_qs);
    screen->show();
    const SelectionPtr squad = addUnit(u"Intercessor Squad"_qs);
    const SelectionPtr captain = addUnit(u"Captain"_qs);
    ASSERT_TRUE(squad && captain);
    // The captain is attached to the squad and the squad is marked deployed, so the rows have
    // those states to draw.
    captain->attached = squad->id;
    squad->deployed = true;
    edited()->setNamedNote(u"Plan"_qs, u"Screen the objectives early, then push the squad up the right flank "
                                       u"and hold the centre until the last turn."_qs);
    edited()->setCounter(u"Command Points"_qs, 3);
    // The model was edited directly, so the screen must be told before it redraws.
    screen->rosterChanged();
    settle();

    for (const auto &[theme, apply] : {std::pair{u"dark"_qs, &AppColors::setDarkTheme},
                                       std::pair{u"light"_qs, &AppColors::setCreamTheme}}) {
        SCOPED_TRACE(theme.toStdString());
        apply();
        // After each theme switch the roster is reported as changed, so the rows rebuild in the
        // new colours.
        screen->rosterChanged();
        settle();
        for (const auto &[width, label] : {std::pair{420, u"narrow"_qs}, std::pair{1100, u"wide"_qs}}) {
            screen->resize(width, 900);
            settle();
            saveScreenshot(*screen, u"rows_%1_%2"_qs.arg(theme, label));
        }
        UnitRow *row = rowOf(captain);
        ASSERT_NE(row, nullptr);
        // The menu is built without a parent and is owned here, so it is freed when the loop
        // turns.
        std::unique_ptr<QMenu> menu(row->buildMenu(nullptr));
        menu->popup(QPoint(0, 0));
        settle();
        saveScreenshot(*menu, u"unit_menu_%1"_qs.arg(theme));
        menu->close();

        // Halfway through a remove drag the strip shows its colour and icon.
        QWidget *grip = row->findChild<QLabel *>();
        const QPoint start = grip->rect().center();
        QMouseEvent down(QEvent::MouseButtonPress, start, grip->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &down);
        // A 90-pixel move to the left with no release leaves the row held at -90 for the
        // screenshot.
        const QPoint to = start - QPoint(90, 0);
        QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
        EXPECT_EQ(row->offset(), -90);
        saveScreenshot(*row, u"unit_row_swiping_%1"_qs.arg(theme));
        // Released back at the starting point, the row returns to offset 0 instead of acting on
        // the swipe.
        QMouseEvent up(QEvent::MouseButtonRelease, start, grip->mapToGlobal(start), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &up);
        EXPECT_EQ(row->offset(), 0);

        // Every dialog is opened up front; the loop then captures and closes each in turn.
        const std::vector<std::pair<QDialog *, QString>> dialogs{
            {unit_actions::showRenameDialog(*screen, captain), u"rename"_qs},
            {unit_actions::showNotesDialog(*screen, captain), u"notes"_qs},
            {unit_actions::showCountersDialog(*screen, captain), u"counters"_qs},
            {showNoteEditDialog(*screen, u"Plan"_qs, edited()->notes->value(u"Plan"_qs)), u"note_edit"_qs},
            {showCounterEditDialog(*screen, u"Command Points"_qs, 3), u"counter_edit"_qs},
        };
        for (const auto &[dialog, name] : dialogs) {
            settle();
            saveScreenshot(*dialog, u"dialog_%1_%2"_qs.arg(name, theme));
            dialog->close();
        }
        settle();
    }
}

} // namespace
} // namespace kestrine::test
