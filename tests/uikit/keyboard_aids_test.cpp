/*
 * Exercises the keyboard aids: arrow-key row navigation, the Ctrl+F search shortcut and shortcut
 * matching. ListWindow builds a search field above an ArrowNavList of rows with one button each,
 * and TabsWindow builds two page stacks inside an AppShortcutScope whose handler sends Ctrl+F to
 * SearchShortcutTarget::focusOn for the current stack. Both fixtures show and activate their
 * window before any test sets focus or sends keys. Keys go to the focused widget, and the tests
 * assert on isAccepted() and on where focus ends.
 */
#include "uikit/app_shortcuts.h"
#include "uikit/arrow_nav_list.h"
#include "uikit/search_shortcut_target.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine {

namespace {

// A window with a search field above a list of rows, each holding one button.
struct ListWindow
{
    QWidget window;
    QLineEdit *search = nullptr;
    ArrowNavList *list = nullptr;
    QList<ArrowNavItem *> rows;
    QList<QPushButton *> buttons;

    // Each row is an ArrowNavItem holding one button, so focusedRow() can find a row by asking
    // which button has focus.
    explicit ListWindow(int count)
    {
        auto *layout = new QVBoxLayout(&window);
        search = new QLineEdit(&window);
        layout->addWidget(search);
        list = new ArrowNavList(&window);
        auto *rowsLayout = new QVBoxLayout(list);
        for (int i = 0; i < count; ++i) {
            auto *row = new ArrowNavItem(list);
            auto *rowLayout = new QVBoxLayout(row);
            auto *button = new QPushButton(QStringLiteral("Row %1").arg(i), row);
            rowLayout->addWidget(button);
            rowsLayout->addWidget(row);
            rows.append(row);
            buttons.append(button);
        }
        layout->addWidget(list);
        window.resize(300, 60 * count + 60);
        // Focus and key delivery depend on an active window, so the window is shown and activated
        // before a test moves focus.
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Sends the key to the focused widget; answers whether some widget accepted it.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Falls back to the list when nothing has focus. A key a widget ignores travels on to its
        // parents, so the list also sees keys sent to a row's button.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : list;
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    int focusedRow() const
    {
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->hasFocus())
                return i;
        }
        // -1 when no row's button has focus, such as when the focus is in a text field or a
        // header.
        return -1;
    }
};

} // namespace

TEST(ArrowNavList, UpDownHomeEndStepThroughTheRowsWithoutWrapping)
{
    ListWindow w(4);
    w.buttons[1]->setFocus();
    EXPECT_TRUE(w.press(Qt::Key_Down));
    EXPECT_EQ(w.focusedRow(), 2);
    EXPECT_TRUE(w.press(Qt::Key_Up));
    EXPECT_EQ(w.focusedRow(), 1);
    EXPECT_TRUE(w.press(Qt::Key_End));
    EXPECT_EQ(w.focusedRow(), 3);
    // At the last row, Down is left unaccepted instead of wrapping, which lets an outer handler
    // still act on it.
    EXPECT_FALSE(w.press(Qt::Key_Down)) << "no wrap past the last row";
    EXPECT_EQ(w.focusedRow(), 3);
    EXPECT_TRUE(w.press(Qt::Key_Home));
    EXPECT_EQ(w.focusedRow(), 0);
    EXPECT_FALSE(w.press(Qt::Key_Up)) << "no wrap past the first row";
    EXPECT_EQ(w.focusedRow(), 0);
}

TEST(ArrowNavList, RowsThatCannotTakeFocusAreSteppedOverButNotLandedOn)
{
    ListWindow w(4);
    // Disabled buttons leave rows 1 and 3 with nothing that can take focus.
    w.buttons[1]->setEnabled(false);
    w.buttons[3]->setEnabled(false);
    w.buttons[0]->setFocus();
    EXPECT_TRUE(w.press(Qt::Key_Down));
    EXPECT_EQ(w.focusedRow(), 2);
    // With the last row unable to take focus, End moves nothing and is left unaccepted.
    EXPECT_FALSE(w.press(Qt::Key_End));
    EXPECT_EQ(w.focusedRow(), 2);
    EXPECT_TRUE(w.press(Qt::Key_Up));
    EXPECT_EQ(w.focusedRow(), 0);
}

TEST(ArrowNavList, ModifiedKeysAndKeysInATextFieldPassThrough)
{
    ListWindow w(3);
    w.buttons[0]->setFocus();
    // Any of these modifiers makes the list leave the arrow key alone.
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        w.press(Qt::Key_Down, modifier);
        EXPECT_EQ(w.focusedRow(), 0);
    }
    // Created after the window is shown, so it needs an explicit show(). Down pressed inside a
    // text field must not move focus away from it.
    auto *field = new QLineEdit(w.rows[1]);
    field->show();
    field->setFocus();
    w.press(Qt::Key_Down);
    EXPECT_TRUE(field->hasFocus());
}

TEST(ArrowNavList, FromAControlOutsideTheRowsDownTakesTheFirstRowBelowIt)
{
    ListWindow w(3);
    auto *header = new QPushButton(QStringLiteral("Sort"), w.list);
    static_cast<QVBoxLayout *>(w.list->layout())->insertWidget(0, header);
    // Lets the layout place the inserted header before the test relies on it sitting above the
    // rows.
    QApplication::processEvents();
    header->setFocus();
    EXPECT_FALSE(w.press(Qt::Key_Up)) << "no row above the header";
    EXPECT_TRUE(header->hasFocus());
    EXPECT_TRUE(w.press(Qt::Key_Down));
    EXPECT_EQ(w.focusedRow(), 0);
}

TEST(ArrowNavList, RowsNotLaidOutAreNoTargets)
{
    ListWindow w(3);
    // A hidden row counts as not laid out, so Down from row 0 lands on row 2 and laidOutRows()
    // holds two rows.
    w.rows[1]->hide();
    w.buttons[0]->setFocus();
    EXPECT_TRUE(w.press(Qt::Key_Down));
    EXPECT_EQ(w.focusedRow(), 2);
    EXPECT_EQ(w.list->laidOutRows().size(), 2);
}

TEST(ArrowNavItem, OutlinesKeyboardFocusThenSelection)
{
    ListWindow w(2);
    w.rows[1]->setSelected(true);
    // A row that is neither selected nor focused has no valid outline colour, and a selected row
    // has one.
    EXPECT_FALSE(w.rows[0]->outlineColor().isValid());
    EXPECT_TRUE(w.rows[1]->outlineColor().isValid());
    w.buttons[0]->setFocus();
    w.press(Qt::Key_Down);
    EXPECT_TRUE(w.rows[1]->hasFocusInside());
    // Once focus is inside the selected row it still shows a valid outline, now driven by keyboard
    // focus.
    EXPECT_NE(w.rows[1]->outlineColor(), QColor());
}

namespace {

// Two navigators (tabs), each a stack of pages with a search field.
struct TabsWindow
{
    QWidget window;
    // These stacks start without a parent and become children of the scope when they are added to
    // its layout.
    QStackedWidget *first = new QStackedWidget;
    QStackedWidget *second = new QStackedWidget;
    AppShortcutScope *scope = nullptr;

    TabsWindow()
    {
        // The handler reads current when the key arrives, so a test can switch tabs by assigning
        // current. Its return value decides whether the key counts as handled.
        scope = new AppShortcutScope(
            [this](const QKeyEvent &event) {
                if (matchesShortcut(event, appShortcut(Qt::Key_F)))
                    return SearchShortcutTarget::focusOn(current);
                return false;
            },
            &window);
        auto *layout = new QVBoxLayout(scope);
        layout->addWidget(first);
        layout->addWidget(second);
        auto *outer = new QVBoxLayout(&window);
        outer->addWidget(scope);
        window.resize(400, 300);
    }

    QLineEdit *addPage(QStackedWidget *navigator)
    {
        auto *page = new QWidget;
        auto *field = new QLineEdit(page);
        // Marks the field as a search target by parenting a SearchShortcutTarget to it.
        new SearchShortcutTarget(field);
        navigator->addWidget(page);
        return field;
    }

    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    bool pressCtrlF()
    {
        // Falls back to the scope when nothing is focused.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : scope;
        QKeyEvent event(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    // Declared after first, so the default initialiser sees the stack that was already created.
    QStackedWidget *current = first;
};

} // namespace

TEST(SearchShortcutTarget, CtrlFFocusesTheFieldOfTheTopPageOfTheCurrentTab)
{
    TabsWindow w;
    QLineEdit *lower = w.addPage(w.first);
    QLineEdit *top = w.addPage(w.first);
    QLineEdit *otherTab = w.addPage(w.second);
    // later is added after top, so this shows that the stack's current page wins and not the page
    // added last.
    QLineEdit *later = w.addPage(w.first);
    w.first->setCurrentWidget(top->parentWidget());
    w.show();

    EXPECT_TRUE(w.scope->hasFocus()) << "the scope takes focus when shown";
    EXPECT_TRUE(w.pressCtrlF());
    EXPECT_TRUE(top->hasFocus());
    EXPECT_FALSE(lower->hasFocus() || later->hasFocus() || otherTab->hasFocus());
    EXPECT_FALSE(SearchShortcutTarget::focusOn(nullptr));
}

TEST(SearchShortcutTarget, FieldsThatCannotTakeFocusFallBackToOlderTargets)
{
    TabsWindow w;
    auto *page = new QWidget;
    auto *older = new QLineEdit(page);
    new SearchShortcutTarget(older);
    auto *disabledBox = new QWidget(page);
    auto *newer = new QLineEdit(disabledBox);
    // The newer target sits in a box that is disabled next, so Ctrl+F has to fall back to the
    // older field on the same page.
    new SearchShortcutTarget(newer);
    disabledBox->setEnabled(false);
    w.first->addWidget(page);
    w.show();
    EXPECT_TRUE(w.pressCtrlF());
    EXPECT_TRUE(older->hasFocus());

    older->setEnabled(false);
    // Disabling older drops its focus, so the scope is focused to give the key a target.
    w.scope->setFocus();
    EXPECT_FALSE(w.pressCtrlF()) << "nothing focusable: the key is not handled";
}

TEST(AppShortcuts, CombinationsIgnoreNumLockButNotOtherModifiers)
{
    // Ctrl with the keypad modifier must still match, Ctrl with Shift must not, and an
    // auto-repeated press still matches.
    const QKeyEvent keypad(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::KeypadModifier);
    const QKeyEvent shifted(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QString(), true);
    const QKeyEvent back(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(matchesShortcut(keypad, appShortcut(Qt::Key_F)));
    EXPECT_FALSE(matchesShortcut(shifted, appShortcut(Qt::Key_F)));
    EXPECT_TRUE(matchesShortcut(repeat, appShortcut(Qt::Key_F)));
    EXPECT_TRUE(matchesShortcut(back, appBackShortcut()));
    // appBackShortcut() matches Alt+Left, while appShortcut(Key_Left) does not, so appShortcut
    // uses some modifier other than Alt.
    EXPECT_FALSE(matchesShortcut(back, appShortcut(Qt::Key_Left)));
}

TEST(ControlsHelp, NarrowWindowsShowNoWideRows)
{
    // Narrow layouts get two sections, Keyboard and Mouse, with seven keyboard hints in the order
    // shown.
    const auto narrow = controlsHelpSections(false);
    ASSERT_EQ(narrow.size(), 2);
    EXPECT_EQ(narrow[0].title, QStringLiteral("Keyboard"));
    EXPECT_EQ(narrow[1].title, QStringLiteral("Mouse"));
    QStringList keys;
    for (const auto &hint : narrow[0].hints)
        keys << hint.keys;
    EXPECT_EQ(keys.join(QLatin1Char('|')),
              QStringLiteral("Ctrl+1 to Ctrl+4|Ctrl+F|Up / Down|Enter|Esc|Alt+Left|Tab"));
    EXPECT_EQ(narrow[0].hints[3].action, QStringLiteral("Open the highlighted row."));

    // Wide layouts add a Side panels section at index 1 and have ten keyboard hints. Their mouse
    // wording speaks of drags, while gestureHints() speaks of swipes.
    const auto wide = controlsHelpSections(true);
    ASSERT_EQ(wide.size(), 3);
    EXPECT_EQ(wide[1].title, QStringLiteral("Side panels"));
    EXPECT_EQ(wide[0].hints.size(), 10);
    EXPECT_EQ(wide[0].hints[4].keys, QStringLiteral("Ctrl+\\"));
    EXPECT_EQ(wide[2].hints[1].keys, QStringLiteral("Drag a list right"));
    EXPECT_EQ(wide[2].hints.last().action,
              QStringLiteral("Stops drags and back from leaving the list during a game."));
    EXPECT_EQ(gestureHints().last().action,
              QStringLiteral("Stops swipes and back from leaving the list during a game."));
}

} // namespace kestrine
