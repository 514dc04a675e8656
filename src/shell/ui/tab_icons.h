#pragma once

#include <QColor>
#include <QIcon>

namespace kestrine {

enum class TabIcon { Build, MenuBook, Scoreboard, Person, Settings, GridView };

// The outlined icon of a tab destination: the off state in offColor, the on (selected) state in
// onColor.
[[nodiscard]] QIcon tabIcon(TabIcon icon, const QColor &offColor, const QColor &onColor);

} // namespace kestrine
