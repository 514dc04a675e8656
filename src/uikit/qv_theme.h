#pragma once

#include "uikit/app_theme.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kestrine {

// The companion game's look, provided by its art and theme services through Services. While a
// faction theme is on, the application theme is handed to it for restyling.
class QvTheme
{
public:
    virtual ~QvTheme() = default;

    // A copy of the application theme restyled in the companion game's look for the accent.
    [[nodiscard]] virtual AppTheme apply(AppTheme theme, const QColor &accent) const = 0;
    // The heading font family while a faction theme is active, else none.
    [[nodiscard]] virtual std::optional<QString> headingFamily() const = 0;
    // The colour of divider lines that goes with a faction accent.
    [[nodiscard]] virtual QColor seamOf(const QColor &accent) const = 0;
};

} // namespace kestrine
