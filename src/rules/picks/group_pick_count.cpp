/*
 * Counts picks beneath a selection whose stored group path matches a "::" path, and matches stored
 * group paths against qualifiers. Paths are split into segments, with empty ones dropped, and
 * compared run by run through segmentsEqual. countGroupPicks walks the selection tree recursively,
 * carrying a flag that records whether a counted ancestor has been passed. Sums use saturating
 * addition, so large counts stop at the limit instead of wrapping.
 */
#include "rules/picks/group_pick_count.h"

#include "rules/picks/count_rescaling.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/saturating.h"

#include "gamedata/selection.h"

#include <QStringList>

namespace kestrine {

namespace {

QStringList segmentsOf(const QString &path)
{
    // Dropping empty parts makes "a::::b" and "::a::b" both two segments.
    return path.split(QStringLiteral("::"), Qt::SkipEmptyParts);
}

// Callers must keep both ranges inside their lists, since nothing is bounds-checked here.
bool segmentsEqual(const QStringList &a, qsizetype aFrom, const QStringList &b, qsizetype bFrom, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (a[aFrom + i] != b[bFrom + i])
            return false;
    }
    return true;
}

qint64 countPicks(const Selection &selection, const QString &groupPath, bool modelsOnly, bool nested)
{
    qint64 total = 0;
    for (const auto &child : roster::children(selection)) {
        const bool qualifies =
            qualifierInStoragePath(child->entryGroupId, groupPath) && (!modelsOnly || roster::isModel(*child));
        // Once an ancestor has been counted, a qualifying upgrade or enhancement child is skipped
        // together with its whole subtree, not just left uncounted.
        if (qualifies && nested && (isUpgradeChild(*child) || child->name.toLower().contains(u"enhancement")))
            continue;
        if (qualifies)
            total = saturating::add(total, child->number);
        // Children that do not qualify are still descended into, so matches deeper in the tree are
        // found.
        total = saturating::add(total, countPicks(*child, groupPath, modelsOnly, nested || qualifies));
    }
    return total;
}

} // namespace

qint64 countGroupPicks(const Selection &selection, const QString &groupPath, bool modelsOnly)
{
    return countPicks(selection, groupPath, modelsOnly, false);
}

bool qualifierInStoragePath(const std::optional<QString> &storedPath, const QString &qualifier)
{
    if (!storedPath || storedPath->isEmpty() || qualifier.isEmpty())
        return false;
    const QStringList p = segmentsOf(*storedPath);
    const QStringList q = segmentsOf(qualifier);
    if (p.isEmpty() || q.isEmpty())
        return false;
    // A longer qualifier must end with the whole stored path: stored "a::b" matches qualifier
    // "x::a::b".
    if (q.size() > p.size())
        return segmentsEqual(p, 0, q, q.size() - p.size(), p.size());
    // Otherwise the qualifier must appear as a consecutive run: "a::b" matches stored "x::a::b::c"
    // at offset 1.
    for (qsizetype offset = 0; offset + q.size() <= p.size(); ++offset) {
        if (segmentsEqual(p, offset, q, 0, q.size()))
            return true;
    }
    return false;
}

bool storageInExactGroup(const std::optional<QString> &storedPath, const QString &groupPath)
{
    if (!storedPath || storedPath->isEmpty() || groupPath.isEmpty())
        return false;
    const QStringList p = segmentsOf(*storedPath);
    const QStringList q = segmentsOf(groupPath);
    if (p.isEmpty() || q.isEmpty())
        return false;
    // Equal lengths reduce to full equality; "b::c" and "a::b::c" match, but "a::b" and "a::b::c"
    // do not.
    const QStringList &shorter = p.size() <= q.size() ? p : q;
    const QStringList &longer = p.size() <= q.size() ? q : p;
    return segmentsEqual(shorter, 0, longer, longer.size() - shorter.size(), shorter.size());
}

} // namespace kestrine
