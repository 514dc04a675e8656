#pragma once

#include "foundation/json.h"

#include <QString>

#include <optional>

namespace kestrine {

enum class OverlayResolution { res1080p, res4k };

// 1.0 for 1080p, 2.0 for 4K.
[[nodiscard]] double overlayScaleFactor(OverlayResolution resolution);

// What the overlay pages look like and show. Immutable: copyWith gives a changed copy.
struct OverlaySettings
{
    bool useSeparateSources = false;
    OverlayResolution resolution = OverlayResolution::res1080p;
    QString player1BackgroundColor = QStringLiteral("rgba(0, 0, 0, 0.95)");
    QString player1TextColor = QStringLiteral("#FFFFFF");
    QString player2BackgroundColor = QStringLiteral("rgba(0, 0, 0, 0.95)");
    QString player2TextColor = QStringLiteral("#FFFFFF");
    QString fontFamily = QStringLiteral("Roboto");
    double baseFontSize = 1.0;
    bool showTitle = true;
    bool showStratagems = true;
    bool showRules = true;
    bool showAliveUnits = true;
    bool showKilledUnits = true;

    [[nodiscard]] double scaleFactor() const { return overlayScaleFactor(resolution); }

    // Keys in declaration order, with the derived scaleFactor after resolution.
    [[nodiscard]] Json toJson() const;
    // Every key is optional; scaleFactor is ignored. A value of the wrong type throws FormatError.
    [[nodiscard]] static OverlaySettings fromJson(const Json &json);

    struct Changes
    {
        std::optional<bool> useSeparateSources;
        std::optional<OverlayResolution> resolution;
        std::optional<QString> player1BackgroundColor;
        std::optional<QString> player1TextColor;
        std::optional<QString> player2BackgroundColor;
        std::optional<QString> player2TextColor;
        std::optional<QString> fontFamily;
        std::optional<double> baseFontSize;
    };
    // The fields the settings screen edits; the show flags are copied.
    [[nodiscard]] OverlaySettings copyWith(const Changes &changes) const;

    // A colour or font family that could end its CSS value (quote, backslash, semicolon, brace,
    // angle bracket or line break) is put back to its default, with a warning naming the field.
    [[nodiscard]] OverlaySettings withSafeCssValues() const;

    friend bool operator==(const OverlaySettings &, const OverlaySettings &) = default;
};

} // namespace kestrine
