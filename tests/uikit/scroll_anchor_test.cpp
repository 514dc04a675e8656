/*
 * Checks that a ScrollAnchor on a scroll area keeps a held child at the same on-screen offset when
 * content above it changes, and that the correction stops at the top of the range. ScrollingList
 * stacks twenty-one 50-pixel rows with no spacing, with the held label eleventh, so its content y
 * is 500.
 */
#include "uikit/scroll_anchor.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine {

namespace {

struct ScrollingList
{
    QScrollArea area;
    QVBoxLayout *column = nullptr;
    QLabel *target = nullptr;

    ScrollingList()
    {
        auto *content = new QWidget;
        column = new QVBoxLayout(content);
        column->setSpacing(0);
        for (int i = 0; i < 10; ++i)
            column->addWidget(filler());
        target = new QLabel(QStringLiteral("Phase filter"));
        target->setFixedHeight(50);
        column->addWidget(target);
        for (int i = 0; i < 10; ++i)
            column->addWidget(filler());
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(300, 300);
        // The anchor gets the area as its argument, and maybeOf later finds it again from the
        // label inside that area.
        new ScrollAnchor(&area);
        area.show();
        QApplication::processEvents();
    }

    static QLabel *filler()
    {
        auto *label = new QLabel(QStringLiteral("Stratagem"));
        label->setFixedHeight(50);
        return label;
    }

    int onScreen() const { return target->mapTo(&area, QPoint(0, 0)).y(); }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

} // namespace

TEST(ScrollAnchor, AHeldChildStaysPutWhileContentAboveItGrows)
{
    ScrollingList list;
    list.area.verticalScrollBar()->setValue(200);
    const int before = list.onScreen();
    auto *anchor = ScrollAnchor::maybeOf(list.target);
    ASSERT_NE(anchor, nullptr);
    anchor->holdPosition(list.target);
    list.column->insertWidget(0, ScrollingList::filler());
    list.settle();
    // The view is scrolled to 200, and a 50-pixel row is inserted above the label, pushing it 50
    // down, so the anchor scrolls to 250 to leave onScreen unchanged.
    EXPECT_EQ(list.area.verticalScrollBar()->value(), 250);
    EXPECT_EQ(list.onScreen(), before);
}

TEST(ScrollAnchor, ShrinkingNearTheTopNeverScrollsAboveTheStart)
{
    ScrollingList list;
    list.area.verticalScrollBar()->setValue(20);
    ScrollAnchor::maybeOf(list.target)->holdPosition(list.target);
    delete list.column->itemAt(0)->widget();
    list.settle();
    // From 20, removing the first 50-pixel row would ask for 20 - 50 = -30, but the value stops at
    // 0.
    EXPECT_EQ(list.area.verticalScrollBar()->value(), 0);
}

} // namespace kestrine
