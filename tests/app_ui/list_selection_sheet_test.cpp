/*
 * Drives the list selection sheet against a controller holding saved army lists, with each sheet
 * shown inside a parent widget owned by the fixture. The tests cover four things: a single pick
 * through a tap callback, multi-select with an asynchronous action whose answer decides whether
 * the sheet closes, live removal of rows that the action deletes, and the draggable height range.
 * Sorting and search are set on the sheet and are checked not to reach the controller's stored
 * list preferences. Screenshots are taken after a short wait so the layout has settled.
 */
#include "app/ui/list_selection_sheet.h"

#include "app/app_fixture.h"
#include "support/screenshot.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>

using namespace kestrine;
using namespace kestrine::test;
using namespace Qt::StringLiterals;

namespace {

class ListSelectionSheetTest : public AppFixture
{
protected:
    // Saves three lists with ids a, b and c, then reloads the controller's lists so a sheet opened
    // afterwards sees all three.
    AppController &withLists()
    {
        AppController &app = makeController();
        for (const auto &[id, name] : {std::pair{u"a"_s, u"Alpha"_s}, {u"b"_s, u"Bravo"_s}, {u"c"_s, u"Charlie"_s}}) {
            ArmyListPtr list = plainList(id, name);
            EXPECT_TRUE(runTask(app.saveArmyList(list)));
        }
        runTask(app.loadArmyLists(true));
        return app;
    }

    // Every sheet is parented here, so the sheet's size and bottom edge follow this widget's
    // geometry.
    QWidget parent;
};

TEST_F(ListSelectionSheetTest, PicksOneListAndSortsWithoutTouchingThePreferences)
{
    AppController &app = withLists();
    parent.resize(420, 800);
    parent.show();
    QStringList picked;
    ListSelectionOptions options;
    options.title = u"Pick a list"_s;
    options.subtitle = u"For the next game"_s;
    options.onItemTap = [&picked](ListSelectionSheet &sheet, const ArmyListMetadata &row) {
        picked << row.id;
        sheet.close();
    };
    ListSelectionSheet *sheet = showListSelectionSheet(app, options, &parent);
    // Sorting by name and flipping the direction change only this sheet: the controller keeps
    // lastModified, not ascending, as the next checks show.
    sheet->setSortBy(u"name"_s);
    sheet->toggleDirection();
    EXPECT_EQ(sheet->shownIds(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(app.allListsSortBy().value(), u"lastModified"_s);
    EXPECT_FALSE(app.allListsSortAscending().value());
    // The padded search text matches no list, so the rows give way to the no-match message;
    // clearing the field restores them before the screenshot.
    sheet->searchField()->setText(u" zulu "_s);
    EXPECT_EQ(sheet->shownMessage(), u"No lists match"_s);
    sheet->searchField()->clear();
    QTest::qWait(50);
    saveScreenshot(*sheet, u"list_selection_single"_s);
    // Tapping b runs onItemTap, which records the id and closes the sheet; the guarded pointer
    // turns null once the closed sheet is destroyed.
    QPointer<ListSelectionSheet> watch(sheet);
    sheet->tap(u"b"_s);
    EXPECT_EQ(picked, QStringList{u"b"_s});
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 2000));
}

TEST_F(ListSelectionSheetTest, TicksSeveralAndRunsTheActionUntilItAnswersTrue)
{
    AppController &app = withLists();
    parent.show();
    std::vector<std::vector<QString>> calls;
    bool answer = false;
    ListSelectionOptions options;
    options.title = u"Batch Delete Lists"_s;
    options.multiSelect = true;
    options.multiSelectAction = [&calls, &answer](std::vector<ArmyListMetadata> rows) -> QCoro::Task<bool> {
        std::vector<QString> ids;
        for (const auto &row : rows)
            ids.push_back(row.id);
        calls.push_back(ids);
        const bool result = answer;
        co_return result;
    };
    QPointer<ListSelectionSheet> sheet = showListSelectionSheet(app, options, &parent);
    // The label counts ticked rows, and the button stays disabled while the count is 0.
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(sheet->confirmButton()->text(), u"Confirm (0)"_s);
    sheet->setTicked(u"a"_s, true);
    EXPECT_EQ(sheet->confirmButton()->text(), u"Confirm (1)"_s);
    sheet->setTicked(u"c"_s, true);
    QTest::qWait(50);
    saveScreenshot(*sheet, u"list_selection_multi"_s);
    // Answering false keeps the sheet open after the action sees both ticked rows once; answering
    // true on the second run makes it close.
    runTask(sheet->runMultiSelectAction());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].size(), 2u);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    answer = true;
    runTask(sheet->runMultiSelectAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 2000));
}

TEST_F(ListSelectionSheetTest, DeletionsByTheActionShowAtOnceAndTheSheetKeepsItsHeightRange)
{
    AppController &app = withLists();
    parent.resize(500, 1000);
    parent.show();
    ListSelectionOptions options;
    options.title = u"Batch Delete Lists"_s;
    options.multiSelect = true;
    options.multiSelectAction = [&app](std::vector<ArmyListMetadata> rows) -> QCoro::Task<bool> {
        for (const auto &row : rows)
            co_await app.deleteArmyList(row.id);
        co_return false;
    };
    QPointer<ListSelectionSheet> sheet = showListSelectionSheet(app, options, &parent);
    // The sheet opens at 900 of the parent's 1000 pixels, a 0.9 fraction, pinned to the parent's
    // bottom.
    EXPECT_EQ(sheet->height(), 900);
    EXPECT_EQ(sheet->geometry().bottom(), parent.geometry().bottom());

    // Clicking a box ticks it without rebuilding the box away under the click.
    auto *box = sheet->findChild<QCheckBox *>(u"tick_b"_s);
    ASSERT_NE(box, nullptr);
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(sheet->confirmButton()->text(), u"Confirm (1)"_s);
    // The action deletes b and answers false, so the open sheet must drop b by itself; only
    // membership is checked, so either order of a and c passes.
    sheet->confirmButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->shownIds() == QStringList{u"a"_s, u"c"_s}
                                             || sheet->shownIds() == QStringList{u"c"_s, u"a"_s}; }, 3000));
    EXPECT_FALSE(sheet->shownIds().contains(u"b"_s));
    // Usable again once the action has answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->confirmButton()->isEnabled(); }, 3000));

    // Dragging the grip 100 units down takes a tenth off the height.
    QWidget *grip = sheet->findChild<QWidget *>(u"sheetGrip"_s);
    ASSERT_NE(grip, nullptr);
    const QPoint start = grip->mapToGlobal(grip->rect().center());
    // The 100 pixel move is a tenth of the 1000 pixel parent, taking the fraction from 0.9 to 0.8.
    QMouseEvent press(QEvent::MouseButtonPress, grip->rect().center(), start, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grip, &press);
    QMouseEvent move(QEvent::MouseMove, grip->rect().center() + QPoint(0, 100), start + QPoint(0, 100), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(grip, &move);
    EXPECT_NEAR(sheet->heightFraction(), 0.8, 1e-9);
    EXPECT_EQ(sheet->height(), 800);

    // A fraction below the minimum is raised to kMinHeightFraction, 400 of 1000 pixels, and 1.0 is
    // held at 950.
    sheet->setHeightFraction(0.1);
    EXPECT_DOUBLE_EQ(sheet->heightFraction(), ListSelectionSheet::kMinHeightFraction);
    EXPECT_EQ(sheet->height(), 400);
    sheet->setHeightFraction(1.0);
    EXPECT_EQ(sheet->height(), 950);
    sheet->close();
}

TEST_F(ListSelectionSheetTest, EmptyLibraryShowsTheEmptyMessageAndEditionTest)
{
    AppController &app = makeController();
    runTask(app.loadArmyLists(true));
    parent.show();
    ListSelectionOptions options;
    options.title = u"Pick"_s;
    ListSelectionSheet *sheet = showListSelectionSheet(app, options, &parent);
    EXPECT_EQ(sheet->shownMessage(), u"No lists yet. Create lists in the Build tab first."_s);
    sheet->close();

    // Edition detection matches on the game system id, or on the game system name when the id does
    // not match.
    ArmyListMetadata row;
    row.gameSystemId = u"wh40k-11e_main"_s;
    EXPECT_TRUE(isEleventhEditionList(row));
    row.gameSystemId = u"wh40k-10e_main"_s;
    EXPECT_FALSE(isEleventhEditionList(row));
    row.gameSystemId = u"other_main"_s;
    row.gameSystemName = u"Something 11th"_s;
    EXPECT_TRUE(isEleventhEditionList(row));
}

} // namespace
