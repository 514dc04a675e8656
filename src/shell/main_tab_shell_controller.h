#pragma once

#include "foundation/rx.h"
#include "shell/navigator.h"

#include <array>

namespace kestrine {

// The state of the tab shell: the selected tab, the navigator of each tab and whether the shell
// is laid out wide. Indexes: 0 Build ("Tarnel"), 1 Reference, 2 Play, 3 Profile, and on wide
// windows 4 Settings and 5 Teams; a tab's navigator id is its index plus 1.
class MainTabShellController final
{
public:
    static constexpr int kTabCount = 6;
    static constexpr int kNarrowTabCount = 4;

    MainTabShellController();

    // Selects the tab, clamped to the tabs the layout shows; selecting the selected tab again pops
    // its navigator to its first page (refused while a locked roster view is open).
    void setIndex(int index);

    [[nodiscard]] Rx<int> &index() { return _index; }
    [[nodiscard]] int currentIndex() const { return _index.value(); }
    [[nodiscard]] int currentNavigatorId() const { return _index.value() + 1; }
    // Null for an index outside 0 to 5.
    [[nodiscard]] NavigatorKey currentNavigatorKey() const { return keyForIndex(_index.value()); }
    [[nodiscard]] NavigatorKey keyForIndex(int index) const;
    // Null for an id outside 1 to 6.
    [[nodiscard]] NavigatorKey keyForId(int id) const { return keyForIndex(id - 1); }

    [[nodiscard]] const NavigatorKey &buildNavigatorKey() const { return _keys[0]; }
    [[nodiscard]] const NavigatorKey &referenceNavigatorKey() const { return _keys[1]; }
    [[nodiscard]] const NavigatorKey &playNavigatorKey() const { return _keys[2]; }
    [[nodiscard]] const NavigatorKey &profileNavigatorKey() const { return _keys[3]; }
    [[nodiscard]] const NavigatorKey &settingsNavigatorKey() const { return _keys[4]; }
    [[nodiscard]] const NavigatorKey &teamsNavigatorKey() const { return _keys[5]; }

    [[nodiscard]] bool isWide() const { return _isWide; }
    void setWide(bool wide) { _isWide = wide; }

private:
    void popToRootForTab(int index);

    Rx<int> _index{0};
    std::array<NavigatorKey, kTabCount> _keys;
    bool _isWide = false;
};

// True while a roster view is open in locked mode; then "Screen Locked" is shown.
[[nodiscard]] bool refuseWhileRosterViewLocked();

} // namespace kestrine
