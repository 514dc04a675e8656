#include "selection_fixture.h"

#include "editor/ui/selection_card.h"
#include "editor/ui/selection_card_expansion.h"

#include "support/screenshot.h"

#include <QImage>
#include <QLabel>
#include <QVariantAnimation>

namespace kestrine::test {
namespace {

// One event loop turn: the rebuild a toggle asks for, without running any animation on.
void rebuildOnly()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void animateTo(SelectionCard *card, int millis)
{
    ASSERT_NE(card->expansion(), nullptr);
    card->expansion()->animation()->setCurrentTime(millis);
    // The card and then the columns around it lay out again.
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
}

TEST_F(SelectionEditorTest, OpeningAndClosingAGroupChangeAtOnceWhileOnlyTheDrawnHeightAnimates)
{
    EditSelectionScreen &view = openScreen(squad);
    SelectionCard *models = group(view, u"Intercessors"_qs);
    ASSERT_NE(models, nullptr);
    if (models->isOpen()) {
        models->expandButton()->click();
        settle();
        models = group(view, u"Intercessors"_qs);
    }
    const int closedHeight = models->height();

    models->expandButton()->click();
    rebuildOnly();
    models = group(view, u"Intercessors"_qs);
    ASSERT_TRUE(models->isOpen());
    // The options are there at once; only the drawn height starts from the closed card.
    EXPECT_NE(models->findChild<SelectionCard *>(u"optionTile"_qs), nullptr);
    ASSERT_NE(models->expansion(), nullptr);
    EXPECT_EQ(models->expansion()->animation()->duration(), 200);
    EXPECT_EQ(models->height(), closedHeight);
    animateTo(models, 100);
    const int halfway = models->height();
    EXPECT_GT(halfway, closedHeight);
    saveScreenshot(view, u"selection_editor_group_opening"_qs);
    animateTo(models, 200);
    settle();
    EXPECT_EQ(models->expansion(), nullptr);
    EXPECT_GT(models->height(), halfway);
    const int openHeight = models->height();
    // Once the animation ended the body follows the card's size again.
    EXPECT_NE(models->findChild<SelectionCard *>(u"optionTile"_qs), nullptr);

    models->expandButton()->click();
    rebuildOnly();
    models = group(view, u"Intercessors"_qs);
    EXPECT_FALSE(models->isOpen());
    EXPECT_EQ(tile(view, u"Intercessor"_qs), nullptr);
    // A picture of the closed body shrinks away.
    ASSERT_NE(models->expansion(), nullptr);
    EXPECT_EQ(models->height(), openHeight);
    animateTo(models, 120);
    saveScreenshot(view, u"selection_editor_group_closing"_qs);
    animateTo(models, 200);
    settle();
    EXPECT_EQ(models->expansion(), nullptr);
    EXPECT_EQ(models->height(), closedHeight);
}

TEST_F(SelectionEditorTest, ARebuildWithoutAToggleDoesNotAnimate)
{
    EditSelectionScreen &view = openScreen(squad);
    open(group(view, u"Intercessors"_qs));
    const qint64 before = tile(view, u"Intercessor"_qs)->property("count").toLongLong();
    tile(view, u"Intercessor"_qs)->findChild<QToolButton *>(u"increment"_qs)->click();
    for (int turn = 0; turn < 50 && tile(view, u"Intercessor"_qs)->property("count").toLongLong() == before; ++turn)
        rebuildOnly();
    ASSERT_EQ(tile(view, u"Intercessor"_qs)->property("count").toLongLong(), before + 1);
    for (auto *card : view.findChildren<SelectionCard *>())
        EXPECT_EQ(card->expansion(), nullptr) << card->title().toStdString();
}

// The grey level of a card painted on white, at a point of its own rectangle.
int greyAt(SelectionCard &card, QPoint point)
{
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return qGray(image.pixel(point));
}

TEST(SelectionCardLookTest, CardsPaintTheirShadowBelowThemselves)
{
    struct Case
    {
        SelectionCard::Style style;
        int bottomMargin;
    };
    for (const Case &look : {Case{SelectionCard::Style::Primary, 8}, Case{SelectionCard::Style::Secondary, 3}}) {
        SelectionCard card(u"Weapons"_qs, look.style, false, {}, {});
        card.resize(300, 60);
        const int middle = card.width() / 2;
        const int below = greyAt(card, {middle, card.height() - look.bottomMargin + 1});
        EXPECT_LT(below, 250) << "no shadow under the card";
        // The shadow falls downwards: above the card it is lighter than below it.
        EXPECT_GT(greyAt(card, {middle, 0}), below);
        // The card's corner zone outside its rounded rectangle stays nearly clear.
        EXPECT_GT(greyAt(card, {0, 0}), 245);
    }
}

} // namespace
} // namespace kestrine::test
