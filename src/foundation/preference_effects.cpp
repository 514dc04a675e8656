/*
 * Keeps one process-wide subscription to the theme preference. It applies a new theme name only
 * when it differs from the theme now shown, so an echo of the current theme does nothing. install
 * drops any earlier subscription before subscribing again.
 */
#include "foundation/preference_effects.h"

#include "foundation/preference_store.h"

namespace kestrine {

namespace {

RxSubscription &themeWatcher()
{
    static RxSubscription watcher;
    return watcher;
}

} // namespace

void PreferenceEffects::install(PreferenceStore &store, std::function<QString()> currentThemeName,
                                std::function<void(const QString &)> applyTheme)
{
    uninstall();
    themeWatcher() =
        store.stringRx(Prefs::theme)
            .subscribe(&store, [currentThemeName = std::move(currentThemeName),
                                applyTheme = std::move(applyTheme)](const QString &name) {
                if (name != currentThemeName())
                    applyTheme(name);
            });
}

void PreferenceEffects::uninstall()
{
    themeWatcher().reset();
}

} // namespace kestrine
