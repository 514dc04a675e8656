#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

class Selection;

// Entry id paths are segments joined with "::". The tests compare in place and allocate nothing.

// True when one of the path's segments equals the segment exactly.
[[nodiscard]] bool pathHasSegment(QStringView path, QStringView segment);
// True when the path's last segment equals the segment exactly.
[[nodiscard]] bool pathLastSegmentIs(QStringView path, QStringView segment);
// The last segment (the whole path when it has no separator).
[[nodiscard]] QStringView pathLastSegment(QStringView path);
// The segments, split from the left at every "::".
[[nodiscard]] QStringList pathSegments(const QString &path);

// The segments of selections' entry and group id paths, split once and remembered for as long as
// the selection holds the same path texts (a path that was changed or replaced is split again).
class SelectionPathSegments final
{
public:
    // pathHasSegment of the selection's entry id path or, when it has one, of its group id path;
    // `idHash` is qHash(id).
    [[nodiscard]] bool has(const Selection &selection, QStringView id, size_t idHash);
    void clear() { _held.clear(); }
    // The one of the calling thread.
    [[nodiscard]] static SelectionPathSegments &ofThisThread();

private:
    struct Held
    {
        // Copies that keep the texts' storage alive: the same storage means the same text.
        QString entryId;
        std::optional<QString> entryGroupId;
        std::vector<std::pair<size_t, QStringView>> segments;
    };
    const Held &held(const Selection &selection);

    QHash<const Selection *, Held> _held;
};

} // namespace kestrine
