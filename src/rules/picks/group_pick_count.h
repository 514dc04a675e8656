#pragma once

#include <QString>

#include <optional>

namespace kestrine {

class Selection;

// Pick counting by "::" group paths, compared segment by segment (empty segments dropped).

// The picks below the selection stored in the group path (models only when asked); below a
// counted pick, upgrades and enhancements are neither counted nor walked.
[[nodiscard]] qint64 countGroupPicks(const Selection &selection, const QString &groupPath, bool modelsOnly);
// True when the stored path is a tail of the qualifier, or the qualifier a run inside it.
[[nodiscard]] bool qualifierInStoragePath(const std::optional<QString> &storedPath, const QString &qualifier);
// True when the shorter of the two paths is the tail of the longer.
[[nodiscard]] bool storageInExactGroup(const std::optional<QString> &storedPath, const QString &groupPath);

} // namespace kestrine
