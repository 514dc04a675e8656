#pragma once

#include <QString>

#include <functional>

namespace kestrine {

class PreferenceStore;

// Applies a theme preference changed elsewhere (by sync or another screen) at once. The palette
// lives above this library, so the caller hands in how to read its current theme name and how to
// apply a theme.
class PreferenceEffects final
{
public:
    PreferenceEffects() = delete;

    // Replaces the watchers of an earlier call.
    static void install(PreferenceStore &store, std::function<QString()> currentThemeName,
                        std::function<void(const QString &)> applyTheme);
    static void uninstall();
};

} // namespace kestrine
