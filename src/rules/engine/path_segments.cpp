/*
 * Tests and splits "::"-joined entry id paths without allocating, and caches each selection's
 * split id paths per thread. pathHasSegment searches for a colon-free segment directly, lets fitAt
 * judge each hit by its neighbours, and falls back to a split from the left when extra colons make
 * the boundary unclear. SelectionPathSegments keys its cache by selection address and keeps hashed
 * views into copies of the id texts.
 */
#include "rules/engine/path_segments.h"

#include "gamedata/selection.h"

namespace kestrine {

namespace {

constexpr QStringView separator = u"::";

// Where a segment without colons found at `at` stands for a whole segment of a split from the left.
enum class Fit { Whole, Part, Unsure };

// For "a:::bc" the split gives "a" and ":bc", so a hit on "bc" is Unsure and the split rejects it;
// in "a::bc" the same hit is Whole.
Fit fitAt(QStringView path, qsizetype at, qsizetype length)
{
    const qsizetype end = at + length;
    // Text after the hit that is not "::" makes the hit part of a longer segment, as "bc" is in
    // "a::bcd".
    if (end != path.size() && !path.mid(end).startsWith(separator))
        return Fit::Part;
    if (at == 0)
        return Fit::Whole;
    if (at < 2 || path.mid(at - 2, 2) != separator)
        return Fit::Part;
    // A colon before the separator leaves it to the split to say where the segment starts.
    return at > 2 && path[at - 3] == u':' ? Fit::Unsure : Fit::Whole;
}

bool plainSegment(QStringView segment)
{
    // fitAt cannot judge empty segments or segments holding a colon, so these always go through
    // the split.
    return !segment.isEmpty() && !segment.contains(u':');
}

bool splitHasSegment(QStringView path, QStringView segment)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype end = path.indexOf(separator, start);
        const QStringView current =
            end < 0 ? path.mid(start) : path.mid(start, end - start);
        if (current.size() == segment.size() && current == segment)
            return true;
        if (end < 0)
            return false;
        start = end + separator.size();
    }
}

} // namespace

bool pathHasSegment(QStringView path, QStringView segment)
{
    // Searching for the segment itself reads the path once; the split decides the unclear cases.
    if (!plainSegment(segment))
        return splitHasSegment(path, segment);
    // Later occurrences are tried too, because an earlier hit may be only part of a segment.
    for (qsizetype at = path.indexOf(segment); at >= 0; at = path.indexOf(segment, at + 1)) {
        switch (fitAt(path, at, segment.size())) {
        case Fit::Whole:
            return true;
        case Fit::Unsure:
            return splitHasSegment(path, segment);
        case Fit::Part:
            break;
        }
    }
    return false;
}

QStringView pathLastSegment(QStringView path)
{
    // The last separator found scanning from the left: with ":::" the colon stays in front of
    // the following segment.
    qsizetype start = 0;
    qsizetype found = path.indexOf(separator, start);
    while (found >= 0) {
        start = found + separator.size();
        found = path.indexOf(separator, start);
    }
    return path.mid(start);
}

bool pathLastSegmentIs(QStringView path, QStringView segment)
{
    if (plainSegment(segment)) {
        if (!path.endsWith(segment))
            return false;
        // Only an Unsure end falls through to the split below; a segment that is not plain always
        // does.
        const Fit fit = fitAt(path, path.size() - segment.size(), segment.size());
        if (fit != Fit::Unsure)
            return fit == Fit::Whole;
    }
    const QStringView last = pathLastSegment(path);
    return last.size() == segment.size() && last == segment;
}

QStringList pathSegments(const QString &path)
{
    // Empty parts are kept, so "a::" gives "a" and an empty segment.
    return path.split(QStringLiteral("::"));
}

namespace {

bool sameText(const QString &held, const QString &current)
{
    // Compares storage, not content: equal text held in new storage counts as changed and is split
    // again.
    return held.constData() == current.constData() && held.size() == current.size();
}

bool sameText(const std::optional<QString> &held, const std::optional<QString> &current)
{
    return held.has_value() == current.has_value() && (!held || sameText(*held, *current));
}

void addSegments(QStringView path, std::vector<std::pair<size_t, QStringView>> &segments)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype end = path.indexOf(separator, start);
        const QStringView segment = end < 0 ? path.mid(start) : path.mid(start, end - start);
        // The hash kept beside each view lets has() compare text only when the hashes agree.
        segments.emplace_back(qHash(segment), segment);
        if (end < 0)
            return;
        start = end + separator.size();
    }
}

} // namespace

const SelectionPathSegments::Held &SelectionPathSegments::held(const Selection &selection)
{
    // operator[] adds an empty entry for a new selection, and an empty list means not yet split,
    // because a split always adds at least one segment.
    Held &held = _held[&selection];
    if (!held.segments.empty() && sameText(held.entryId, selection.entryId)
        && sameText(held.entryGroupId, selection.entryGroupId))
        return held;
    held.entryId = selection.entryId;
    held.entryGroupId = selection.entryGroupId;
    held.segments.clear();
    addSegments(held.entryId, held.segments);
    if (held.entryGroupId)
        addSegments(*held.entryGroupId, held.segments);
    return held;
}

SelectionPathSegments &SelectionPathSegments::ofThisThread()
{
    thread_local SelectionPathSegments segments;
    return segments;
}

bool SelectionPathSegments::has(const Selection &selection, QStringView id, size_t idHash)
{
    for (const auto &[hash, segment] : held(selection).segments) {
        if (hash == idHash && segment == id)
            return true;
    }
    return false;
}

} // namespace kestrine
