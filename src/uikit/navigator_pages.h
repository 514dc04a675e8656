#pragma once

class QObject;
class QStackedWidget;
class QWidget;

namespace kestrine {

// The page of the navigator that holds the widget, or null when it is not inside the navigator.
[[nodiscard]] QWidget *navigatorPageOf(const QStackedWidget *navigator, const QWidget *widget);
// True when the widget lies on the navigator's current page.
[[nodiscard]] bool isOnCurrentPage(const QStackedWidget *navigator, const QObject *widget);

} // namespace kestrine
