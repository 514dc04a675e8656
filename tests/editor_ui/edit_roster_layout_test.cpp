/*
 * Checks the roster editor's layout at a narrow and a wide width. Narrow, the long roster title
 * must elide and the floating add button must never cover a unit row's menu button at any scroll
 * position. Wide, the split pane must show the unit without repeating the roster's title and
 * points, and every visible button must be wide enough for its text.
 */
#include "rows_fixture.h"

#include "uikit/eliding_label.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace kestrine::test {
namespace {

class EditRosterLayoutTest : public RowsFixture
{
};

TEST_F(EditRosterLayoutTest, NarrowAndWideEditorsKeepToTheWindow)
{
    EditRosterScreen &view = openEditor();
    const SelectionPtr captain = addUnit(u"Captain"_qs);
    for (const QString &name : {u"Intercessor Squad"_qs, u"Terminator Squad"_qs, u"Land Raider"_qs,
                                u"Hellblaster Squad"_qs, u"Assault Intercessor Squad"_qs})
        addUnit(name);
    // The long name forces elision at 420 pixels; rosterChanged makes the screen pick up the new
    // name.
    edited()->name = u"The Second Company of the Ultramarines on the Eastern Fringe campaign, autumn league"_qs;
    view.rosterChanged();
    view.resize(420, 760);
    view.show();
    settle();

    EXPECT_EQ(view.width(), 420);
    EXPECT_LE(view.minimumSizeHint().width(), 420);
    auto *title = view.findChild<ElidingLabel *>(u"rosterTitle"_qs);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), edited()->name);
    // text() keeps the full name, while shownText() is the elided form ending in an ellipsis.
    EXPECT_TRUE(title->shownText().endsWith(u"…"_qs)) << title->shownText().toStdString();

    // At every scroll position the floating button covers no row's menu button.
    auto *scroll = view.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(view.addButton()->isVisible());
    // Both rectangles are mapped into the view's coordinates so they can be compared with the menu
    // buttons.
    const QRect plus(view.addButton()->mapTo(&view, QPoint()), view.addButton()->size());
    const QRect viewport(scroll->viewport()->mapTo(&view, QPoint()), scroll->viewport()->size());
    // The six units must overflow the viewport, or the scroll loop would test only one position.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Scrolls in 25-pixel steps from top to bottom. Each menu button is first clipped to the
    // viewport, so parts scrolled out of sight may sit under the add button.
    for (int value = 0; value <= scroll->verticalScrollBar()->maximum(); value += 25) {
        scroll->verticalScrollBar()->setValue(value);
        for (auto *menu : view.findChildren<QToolButton *>(u"unitMenuButton"_qs)) {
            const QRect shown = QRect(menu->mapTo(&view, QPoint()), menu->size()).intersected(viewport);
            EXPECT_FALSE(shown.intersects(plus)) << "scrolled to " << value;
        }
    }
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    saveScreenshot(view, u"editor_layout_narrow"_qs);

    view.resize(1200, 800);
    settle();
    ASSERT_TRUE(view.pane()->isSplit());
    view.openEditor(captain, false);
    view.split()->setTab(u"unit"_qs);
    settle();
    ASSERT_NE(view.split()->topOf(u"unit"_qs), nullptr);
    // The pane shows the unit under the pane's own title, without the roster's title and points again.
    EXPECT_EQ(view.findChild<QLabel *>(u"totalPoints"_qs), nullptr);
    EXPECT_EQ(view.findChild<QLabel *>(u"listName"_qs), nullptr);
    for (auto *button : view.findChildren<QAbstractButton *>()) {
        // Buttons whose text already shows an ellipsis are skipped; every other visible button
        // must be at least as wide as its text's advance width.
        if (button->isVisible() && !button->text().isEmpty() && !button->text().contains(u"…"_qs)) {
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << button->text().toStdString();
        }
    }
    saveScreenshot(view, u"editor_layout_wide"_qs);
}

} // namespace
} // namespace kestrine::test
