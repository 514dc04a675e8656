#include "uikit/disposition_colors.h"
#include "uikit/layout_utils.h"

#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "support/task_runner.h"

#include <limits>

#include <gtest/gtest.h>

namespace kestrine {

TEST(LayoutUtils, WideNeedsTheFlagAndTheWidth)
{
    ScopedServices services;
    auto store = PreferenceStore::memory();
    Services::add(store);
    test::runTask(WideLayoutPreference::load());
    EXPECT_FALSE(isWideLayoutWidth(899));
    EXPECT_TRUE(isWideLayoutWidth(900));
    EXPECT_FALSE(hasWideRoom(std::numeric_limits<double>::infinity(), 600));
    EXPECT_TRUE(hasWideRoom(600, 600));

    test::runTask(WideLayoutPreference::set(false));
    EXPECT_FALSE(isWideLayoutWidth(5000));
    EXPECT_FALSE(store->get(Prefs::wideLayoutsEnabled));
    test::runTask(WideLayoutPreference::set(true));
}

TEST(DispositionColors, NamesAreNormalisedButNotRewritten)
{
    EXPECT_EQ(DispositionColors::of(QStringLiteral("  PURGE   the  FOE ")), QColor::fromRgba(0xFFEB4037));
    EXPECT_EQ(DispositionColors::of(QStringLiteral("Take and hold")), QColor::fromRgba(0xFF1EA931));
    EXPECT_EQ(DispositionColors::of(QStringLiteral("reconnaissance")), QColor::fromRgba(0xFF1EA5A9));
    EXPECT_FALSE(DispositionColors::of(QStringLiteral("purge-the-foe")).has_value());
    EXPECT_FALSE(DispositionColors::of(QString()).has_value());
}

} // namespace kestrine
