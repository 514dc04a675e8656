#pragma once

#include "viewer/overlay/overlay_settings.h"

#include <QSize>
#include <QString>

namespace kestrine {

// The overlay page templates filled in for one request.
namespace overlay_pages {

// The :root, .player-list and .opponent-list blocks of the page styles.
[[nodiscard]] QString cssVariables(const OverlaySettings &settings);
// Shortest text that reads back as value, with ".0" on whole values.
[[nodiscard]] QString cssNumber(double value);

// Both lists side by side.
[[nodiscard]] QString combinedPage(const OverlaySettings &settings, int port,
                                   const QString &logoVersion);
// One section of one side in a frame of the section's size.
[[nodiscard]] QString sectionPage(const OverlaySettings &settings, int port,
                                  const QString &logoVersion, const QString &section,
                                  const QString &side);

// Width and height of a section page before scaling.
[[nodiscard]] QSize sectionBaseSize(const QString &section);

// Escapes &, <, >, " and '.
[[nodiscard]] QString escapeHtml(const QString &text);
// For a single-quoted script string: backslash escapes for \, ' and ", \x3C \x3E \x26 for < > &,
// and \n \r \u2028 \u2029 for the line breaks.
[[nodiscard]] QString escapeScriptString(const QString &text);

} // namespace overlay_pages

} // namespace kestrine
