/*
 * Decides whether a view gets the wide layout. The view's layout width must be finite and at least
 * the minimum, and a process-wide flag mirroring the wide-layouts preference must be on. The flag
 * starts at the preference's default and is replaced by load or set.
 */
#include "uikit/layout_utils.h"

#include "foundation/preference_store.h"

#include <QWidget>

#include <cmath>

namespace kestrine {

namespace {

bool &wideFlag()
{
    // A function-local static, so the default is read on first use.
    static bool flag = Prefs::wideLayoutsEnabled.defaultValue();
    return flag;
}

} // namespace

bool isWideLayoutWidth(double width)
{
    return hasWideRoom(width, kWideLayoutMinWidth);
}

namespace {
constexpr const char *kLayoutRootProperty = "kestrineLayoutRoot";
} // namespace

void markAsLayoutRoot(QWidget *widget)
{
    widget->setProperty(kLayoutRootProperty, true);
}

int layoutWidth(const QWidget *context)
{
    // Starts at the context itself; the nearest marked ancestor wins, and without one the
    // top-level window's width is used.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (w->property(kLayoutRootProperty).toBool())
            return w->width();
    }
    return context->window()->width();
}

bool isWideLayout(const QWidget *context)
{
    return context && isWideLayoutWidth(layoutWidth(context));
}

bool hasWideRoom(double width, double minWidth)
{
    // isfinite rejects NaN and infinities, so such a width never counts as wide.
    return wideFlag() && std::isfinite(width) && width >= minWidth;
}

bool WideLayoutPreference::enabled()
{
    return wideFlag();
}

QCoro::Task<> WideLayoutPreference::load()
{
    wideFlag() = PreferenceStore::to().get(Prefs::wideLayoutsEnabled);
    co_return;
}

QCoro::Task<> WideLayoutPreference::set(bool value)
{
    // The flag changes before the store write is awaited, so readers see the new value at once.
    wideFlag() = value;
    co_await PreferenceStore::to().set(Prefs::wideLayoutsEnabled, value);
}

} // namespace kestrine
