#pragma once

#include "foundation/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// One deployment layout of a pair of force dispositions: its plain picture, the picture with
// measurements that is shown, and its letter.
struct LayoutImage final
{
    QString id;
    QString baseImage;
    QString measurementImage;
    QString letter;
    // The two disposition tokens joined by "_".
    QString baseName;

    // None unless the entry's "baseImage" is a layout picture name.
    [[nodiscard]] static std::optional<LayoutImage> fromManifestEntry(const Json &entry);
    // None unless the name has the form "<base name>_layout_<a-c>.png".
    [[nodiscard]] static std::optional<LayoutImage> fromBaseImage(const QString &name);
    // The name lower-cased, runs of other characters than a-z and 0-9 made "_", outer "_" removed.
    [[nodiscard]] static QString dispositionToken(const QString &name);

    // The layout belongs to the pair in either order; never for an empty token.
    [[nodiscard]] bool matchesDispositions(const QString &first, const QString &second) const;
};

} // namespace kestrine
