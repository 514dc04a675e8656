/*
 * Checks when wide layouts apply and how disposition names map to colours. The layout tests
 * register an in-memory PreferenceStore and run WideLayoutPreference::load() before any width
 * query, then toggle the preference and check that the store keeps it. A widget marked as layout
 * root measures width for the views inside it in place of the window.
 */
#include "uikit/disposition_colors.h"
#include "uikit/layout_utils.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "support/task_runner.h"

#include <QWidget>

#include <limits>

#include <gtest/gtest.h>

namespace kestrine {

TEST(LayoutUtils, WideNeedsTheFlagAndTheWidth)
{
    ScopedServices services;
    auto store = PreferenceStore::memory();
    Services::add(store);
    test::runTask(WideLayoutPreference::load());
    // The wide threshold is 900: 899 is narrow and 900 is wide.
    EXPECT_FALSE(isWideLayoutWidth(899));
    EXPECT_TRUE(isWideLayoutWidth(900));
    // An infinite first argument does not count as wide room, while equal values do.
    EXPECT_FALSE(hasWideRoom(std::numeric_limits<double>::infinity(), 600));
    EXPECT_TRUE(hasWideRoom(600, 600));

    test::runTask(WideLayoutPreference::set(false));
    // With the preference off, no width is wide, and the off value is written to the store.
    EXPECT_FALSE(isWideLayoutWidth(5000));
    EXPECT_FALSE(store->get(Prefs::wideLayoutsEnabled));
    test::runTask(WideLayoutPreference::set(true));
}

TEST(LayoutUtils, APaneSideIsTheWindowForTheViewsInside)
{
    ScopedServices services;
    Services::add(PreferenceStore::memory());
    test::runTask(WideLayoutPreference::load());
    QWidget window;
    window.resize(1400, 800);
    auto *side = new QWidget(&window);
    side->resize(600, 800);
    auto *view = new QWidget(side);
    EXPECT_TRUE(isWideLayout(view));
    // After marking, layoutWidth() for the view measures the 600-wide side and not the 1400-wide
    // window, so the view is no longer wide.
    markAsLayoutRoot(side);
    EXPECT_FALSE(isWideLayout(view));
    EXPECT_EQ(layoutWidth(view), 600);
}

TEST(DispositionColors, NamesAreNormalisedButNotRewritten)
{
    // Case and extra spaces are normalised, but a hyphenated name or an empty string gets no
    // colour.
    EXPECT_EQ(DispositionColors::of(QStringLiteral("  PURGE   the  FOE ")), QColor::fromRgba(0xFFEB4037));
    EXPECT_EQ(DispositionColors::of(QStringLiteral("Take and hold")), QColor::fromRgba(0xFF1EA931));
    EXPECT_EQ(DispositionColors::of(QStringLiteral("reconnaissance")), QColor::fromRgba(0xFF1EA5A9));
    EXPECT_FALSE(DispositionColors::of(QStringLiteral("purge-the-foe")).has_value());
    EXPECT_FALSE(DispositionColors::of(QString()).has_value());
}

} // namespace kestrine
