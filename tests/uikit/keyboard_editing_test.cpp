/*
 * Checks that KeyboardEditing, with no on-screen keyboard, never reports editing, so the button it
 * should hide while editing stays visible, and that a click outside the field takes focus away
 * from it.
 */
#include "uikit/keyboard_editing.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine {

TEST(KeyboardEditing, WithoutAnOnScreenKeyboardNothingHidesAndOutsideTapsUnfocus)
{
    QWidget dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *modes = new QPushButton(QStringLiteral("Share code"), &dialog);
    auto *field = new QLineEdit(&dialog);
    layout->addWidget(modes);
    layout->addWidget(field);
    auto *editing = new KeyboardEditing(field);
    editing->hideWhileActive(modes);
    editing->unfocusOnTapOutside();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // Focus alone does not count as editing; editing() follows the input panel, which never comes
    // up here.
    EXPECT_FALSE(editing->editing().value()) << "the input panel is not up";
    EXPECT_TRUE(modes->isVisible());

    // Clicking the button counts as a tap outside the field, so the field loses focus.
    QTest::mouseClick(modes, Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
}

} // namespace kestrine
