/*
 * Drives the layout-picture widgets over a generated cache where the Take and Hold / Purge pair
 * lists letters A, B and C but only A and C have pictures, so layouts[1] always stands for a
 * missing picture. Each test opens a thumbnail, the fullscreen viewer or the pick sheet on the
 * fixture's root window, feeds it synthetic events, and pumps the event loop until the awaited
 * widget appears or its StartedTask resolves. The viewer resolves to true on use or nullopt, and
 * the sheet to the chosen base image name or nullopt.
 */
#include "reference_fixture.h"
#include "layout_pictures.h"

#include "reference/layout_image_service.h"
#include "reference/ui/layout_image_widgets.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

class LayoutViewsTest : public ReferenceFixture
{
protected:
    void SetUp() override
    {
        ReferenceFixture::SetUp();
        // The service is registered and the cache written before build() and the lookup; asserting
        // three entries, B included despite its absent picture, guards the layouts[0..2] indexing
        // in every test.
        Services::add<LayoutImageService>(std::make_shared<LayoutImageService>());
        installLayouts(dataDir.path(), u"take_and_hold_purge"_s, {u"A"_s, u"B"_s, u"C"_s}, {u"A"_s, u"C"_s});
        build(kNarrow);
        layouts = runTask(Services::find<LayoutImageService>().layoutsForDispositions(u"Take and Hold"_s, u"Purge"_s));
        ASSERT_EQ(layouts.size(), 3);
    }

    // The overlay of that type the window shows; closed ones may wait for their deletion.
    template <typename T> T *shown() const
    {
        // A closed overlay can remain a child until its deferred deletion runs, so the first
        // visible match is returned rather than the first found.
        for (T *candidate : root->findChildren<T *>()) {
            if (candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }

    LayoutFullscreenView *viewer()
    {
        // open() shows the viewer through the event loop, so this waits; if the wait times out the
        // second lookup yields nullptr, which callers assert against.
        pumpUntil([&] { return shown<LayoutFullscreenView>() != nullptr; });
        return shown<LayoutFullscreenView>();
    }

    // No waiting here, unlike viewer(); callers pump first while the sheet is still opening.
    LayoutPickSheet *sheet() const { return shown<LayoutPickSheet>(); }

    static void wheel(QWidget *target, int delta)
    {
        // One vertical wheel step of delta angle units at the widget's centre with no pixel delta;
        // 120 is one notch.
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    QList<LayoutImage> layouts;
};

TEST_F(LayoutViewsTest, AMissingPictureShowsThePlaceholderInTheTileAndTheViewer)
{
    LayoutThumbnail present(layouts[0], 92, LayoutThumbnail::kAspectRatio);
    LayoutThumbnail missing(layouts[1]);
    ASSERT_TRUE(pumpUntil([&] { return present.isLoaded() && missing.isLoaded(); }));
    EXPECT_TRUE(present.hasPicture());
    EXPECT_FALSE(missing.hasPicture());
    EXPECT_EQ(missing.height(), 92);
    // 157 × 1961 / 1535 ≈ 200.57 rounds to 201, while the 154 × 196 test picture's own ratio would
    // give about 199.8, so the fixed ratio decides the height.
    EXPECT_EQ(present.heightForWidth(157), 201) << "width to height 1535 : 1961";

    // Without the selectable flag the viewer has no use button and can only resolve to nullopt.
    StartedTask<std::optional<bool>> opened(LayoutFullscreenView::open(root.get(), layouts[1]));
    LayoutFullscreenView *view = viewer();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return view->zoomView()->isLoaded(); }));
    EXPECT_FALSE(view->zoomView()->hasPicture());
    EXPECT_EQ(view->useButton(), nullptr) << "not selectable";
    view->closeButton()->click();
    ASSERT_TRUE(opened.finish());
    EXPECT_EQ(opened.value(), std::nullopt);
}

TEST_F(LayoutViewsTest, TheViewerZoomsWithWheelAndPinchWithinItsRangeAndATapClosesIt)
{
    StartedTask<std::optional<bool>> opened(LayoutFullscreenView::open(root.get(), layouts[0], true));
    LayoutFullscreenView *view = viewer();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry(), root->rect()) << "covers the window";
    LayoutZoomView *zoom = view->zoomView();
    ASSERT_TRUE(pumpUntil([&] { return zoom->hasPicture(); }));
    EXPECT_EQ(view->useButton()->text(), u"Use Layout A"_s);
    shot(u"layout_fullscreen"_s);

    wheel(zoom, -120);
    EXPECT_DOUBLE_EQ(zoom->scale(), 1) << "never below the fitted size";
    // Two notches take 1 to 1.25 × 1.25 = 1.5625, so each notch multiplies the scale by 1.25.
    wheel(zoom, 240);
    EXPECT_NEAR(zoom->scale(), 1.5625, 1e-9);
    // Twenty more notches would pass 6 many times over, so the scale must stop at the upper bound.
    for (int i = 0; i < 20; ++i)
        wheel(zoom, 120);
    EXPECT_DOUBLE_EQ(zoom->scale(), 6) << "never beyond six times";

    // A pinch value of -0.5 is expected to halve the scale from 6 to 3.
    const QPointF centre(zoom->width() / 2.0, zoom->height() / 2.0);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                              zoom->mapToGlobal(centre), -0.5, QPointF(), 0);
    QApplication::sendEvent(zoom, &pinch);
    EXPECT_DOUBLE_EQ(zoom->scale(), 3);
    shot(u"layout_fullscreen_zoomed"_s);

    // A drag pans and does not close; a tap closes with no result.
    QTest::mousePress(zoom, Qt::LeftButton, {}, centre.toPoint());
    QTest::mouseMove(zoom, centre.toPoint() + QPoint(40, 30));
    QTest::mouseRelease(zoom, Qt::LeftButton, {}, centre.toPoint() + QPoint(40, 30));
    // Lets any deferred close run before checking that the drag left the task pending.
    processEvents();
    EXPECT_FALSE(opened.done());
    QTest::mouseClick(zoom, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(opened.finish());
    EXPECT_EQ(opened.value(), std::nullopt);
    // The overlay may stay visible briefly after the task finishes, so the test waits for it to
    // go.
    EXPECT_TRUE(pumpUntil([&] { return shown<LayoutFullscreenView>() == nullptr; }));
}

TEST_F(LayoutViewsTest, UseLayoutResolvesTrueAndEscapeResolvesNothing)
{
    // Each open creates a fresh viewer, so viewer() is looked up again after every open.
    StartedTask<std::optional<bool>> used(LayoutFullscreenView::open(root.get(), layouts[2], true));
    ASSERT_NE(viewer(), nullptr);
    viewer()->useButton()->click();
    ASSERT_TRUE(used.finish());
    EXPECT_EQ(used.value(), std::optional<bool>(true));

    StartedTask<std::optional<bool>> escaped(LayoutFullscreenView::open(root.get(), layouts[2], true));
    ASSERT_NE(viewer(), nullptr);
    QTest::keyClick(viewer(), Qt::Key_Escape);
    ASSERT_TRUE(escaped.finish());
    EXPECT_EQ(escaped.value(), std::nullopt);
}

TEST_F(LayoutViewsTest, AnEmptyPickSheetAnswersNothingAtOnce)
{
    int chosen = 0;
    // An empty list resolves synchronously: done without pumping, no sheet shown, callback never
    // invoked.
    StartedTask<std::optional<QString>> picked(LayoutPickSheet::show(root.get(), {}, {}, [&](bool) { ++chosen; }));
    EXPECT_TRUE(picked.done());
    EXPECT_EQ(picked.value(), std::nullopt);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(chosen, 0);
}

TEST_F(LayoutViewsTest, ThePickSheetPreviewsPicksAndDrawsAtRandom)
{
    std::vector<bool> chosen;
    const auto record = [&](bool random) { chosen.push_back(random); };
    // The third argument preselects the middle tile; record logs, for each confirmed choice,
    // whether it came from a random draw.
    StartedTask<std::optional<QString>> picked(LayoutPickSheet::show(root.get(), layouts, layouts[1].baseImage, record));
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->isVisible(); }));
    const QList<LayoutThumbnail *> tiles = sheet()->thumbnails();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ((QList<bool>{tiles[0]->isSelected(), tiles[1]->isSelected(), tiles[2]->isSelected()}),
              (QList<bool>{false, true, false}));
    EXPECT_EQ(sheet()->findChild<QLabel *>(u"layoutPickTitle"_s)->text(), u"Choose Layout"_s);
    shot(u"layout_pick_sheet"_s);

    // Closing the preview keeps the sheet open with nothing chosen.
    tiles[2]->tap();
    ASSERT_NE(viewer(), nullptr);
    viewer()->closeButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return shown<LayoutFullscreenView>() == nullptr; }));
    EXPECT_FALSE(picked.done());
    EXPECT_TRUE(sheet()->isVisible());

    // The drawn layout is unknown in advance, so its letter is read from the last character of the
    // "Use Layout X" button text.
    sheet()->drawButton()->click();
    ASSERT_NE(viewer(), nullptr);
    const QString drawn = viewer()->useButton()->text().right(1);
    viewer()->useButton()->click();
    ASSERT_TRUE(picked.finish());
    const std::optional<QString> result = picked.value();
    ASSERT_TRUE(result.has_value());
    // For C this is take_and_hold_purge_layout_c.png, the manifest's base image name, and the
    // callback records true for the draw.
    EXPECT_EQ(*result, u"take_and_hold_purge_layout_"_s + drawn.toLower() + u".png"_s);
    EXPECT_EQ(chosen, std::vector<bool>{true});

    chosen.clear();
    // A direct tile pick, with no preselection, records false.
    StartedTask<std::optional<QString>> again(LayoutPickSheet::show(root.get(), layouts, {}, record, u"Pick"_s));
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->isVisible(); }));
    sheet()->thumbnails()[0]->tap();
    ASSERT_NE(viewer(), nullptr);
    viewer()->useButton()->click();
    ASSERT_TRUE(again.finish());
    EXPECT_EQ(again.value(), std::optional<QString>(layouts[0].baseImage));
    EXPECT_EQ(chosen, std::vector<bool>{false});
}

TEST_F(LayoutViewsTest, ASheetGoneBeforeThePreviewConfirmsChoosesNothing)
{
    int chosen = 0;
    StartedTask<std::optional<QString>> picked(LayoutPickSheet::show(root.get(), layouts, {}, [&](bool) { ++chosen; }));
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->isVisible(); }));
    sheet()->thumbnails()[0]->tap();
    ASSERT_NE(viewer(), nullptr);
    sheet()->dismiss();
    ASSERT_TRUE(picked.finish());
    EXPECT_EQ(picked.value(), std::nullopt);
    // The viewer outlives the dismissed sheet, yet confirming in it must not reach the callback;
    // processEvents flushes anything queued before counting.
    viewer()->useButton()->click();
    processEvents();
    EXPECT_EQ(chosen, 0);
}

TEST_F(LayoutViewsTest, TappingOutsideTheSheetDismissesIt)
{
    StartedTask<std::optional<QString>> picked(LayoutPickSheet::show(root.get(), layouts));
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->isVisible(); }));
    // QRect::bottom() is top + height - 1, so this holds when the panel is flush with the window's
    // foot.
    EXPECT_EQ(sheet()->panel()->geometry().bottom(), root->height() - 1) << "at the foot of the window";
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(picked.finish());
    EXPECT_EQ(picked.value(), std::nullopt);
}

} // namespace
} // namespace kestrine::test
