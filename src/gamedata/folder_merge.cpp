/*
 * Implements the three-way folder merge and a fingerprint of a folder list. mergeFolders indexes
 * base, ours and theirs by id, collecting ids in first-seen order across base, ours, then theirs.
 * It then walks that order once, choosing per id between a deletion marker, a one-sided copy or a
 * field merge, and each branch bumps a counter in the shared stats. The indexes hold pointers into
 * the input vectors, so those must stay alive and unchanged during the merge.
 */
#include "gamedata/folder_merge.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kestrine {

namespace {

using Index = QHash<QString, const Folder *>;

Index indexById(const std::vector<Folder> &folders, QStringList &order, QSet<QString> &seen)
{
    Index index;
    for (const Folder &folder : folders) {
        // A repeated id within one list lets the later folder replace the earlier in the index,
        // while order keeps the id's first position.
        index.insert(folder.id, &folder);
        if (!seen.contains(folder.id)) {
            seen.insert(folder.id);
            order.append(folder.id);
        }
    }
    return index;
}

const Folder *lookup(const Index &index, const QString &id)
{
    return index.value(id, nullptr);
}

bool deletedOnSide(const Folder *base, const Folder *side)
{
    // A side has deleted a folder if it holds a deletion marker, or if base had the folder and
    // that side lacks it; a folder missing from both base and that side is not deleted there.
    return (side && side->isDeletionMarker()) || (base && !side);
}

template <typename... Folders> std::optional<Timestamp> firstCreatedAt(Folders... folders)
{
    std::optional<Timestamp> found;
    ((found = found ? found : (folders ? folders->createdAt : std::nullopt)), ...);
    return found;
}

Folder deletionMarker(const QString &id, const Folder *b, const Folder *o, const Folder *t)
{
    Folder marker;
    marker.id = id;
    // deletedOnSide is only true when base or the marking side exists, so at least one of the
    // three pointers here is non-null.
    marker.name = o ? o->name : (t ? t->name : b->name);
    marker.armyListIds = QStringList{};
    marker.createdAt = firstCreatedAt(o, t, b);
    if (o && o->deletedAt)
        marker.deletedAt = o->deletedAt;
    else if (t && t->deletedAt)
        marker.deletedAt = t->deletedAt;
    else
        marker.deletedAt = Timestamp::now(Timestamp::Zone::Utc);
    return marker;
}

Folder copyOf(const Folder &folder)
{
    return folder;
}

QSet<QString> toSet(const QStringList &ids)
{
    return QSet<QString>(ids.begin(), ids.end());
}

Folder mergeFields(const QString &id, const Folder *b, const Folder &o, const Folder &t,
                   FolderMergeStats &stats)
{
    QString name;
    if (!b) {
        if (o.name == t.name) {
            name = o.name;
        } else {
            name = t.name;
            ++stats.conflicts;
        }
    } else {
        const bool oursChanged = o.name != b->name;
        const bool theirsChanged = t.name != b->name;
        if (oursChanged && theirsChanged && o.name != t.name) {
            name = t.name;
            ++stats.conflicts;
        } else if (theirsChanged) {
            name = t.name;
        } else if (oursChanged) {
            name = o.name;
        } else {
            name = b->name;
        }
    }

    const QStringList baseIds = b ? b->listIds() : QStringList{};
    const QSet<QString> baseSet = toSet(baseIds);
    // An absent id list on a side counts as unchanged from base, so it adds and removes nothing.
    const QSet<QString> ourSet = o.armyListIds ? toSet(*o.armyListIds) : baseSet;
    const QSet<QString> theirSet = t.armyListIds ? toSet(*t.armyListIds) : baseSet;
    const QSet<QString> addedOurs = ourSet - baseSet;
    const QSet<QString> addedTheirs = theirSet - baseSet;
    const QSet<QString> removedOurs = baseSet - ourSet;
    const QSet<QString> removedTheirs = baseSet - theirSet;
    // Example: base {a, b}, ours {a, b, c}, theirs {b}: ours adds c and theirs removes a, giving
    // {b, c}.
    const QSet<QString> merged =
        ((baseSet + addedOurs + addedTheirs) - removedOurs) - removedTheirs;

    QStringList ordered;
    QSet<QString> taken;
    // Ids appear in base order, then ours, then theirs, each at its first appearance; the example
    // above gives [b, c].
    for (const QStringList &source : {baseIds, o.listIds(), t.listIds()}) {
        for (const QString &listId : source) {
            if (merged.contains(listId) && !taken.contains(listId)) {
                taken.insert(listId);
                ordered.append(listId);
            }
        }
    }
    stats.membershipChanges +=
        int(addedOurs.size() + addedTheirs.size() + removedOurs.size() + removedTheirs.size());

    Folder result;
    result.id = id;
    result.name = name;
    result.armyListIds = ordered;
    result.createdAt = firstCreatedAt(b, &o, &t);
    return result;
}

} // namespace

std::vector<std::pair<QString, int>> FolderMergeStats::toMap() const
{
    return {{QStringLiteral("addedOurs"), addedOurs},
            {QStringLiteral("addedTheirs"), addedTheirs},
            {QStringLiteral("deleted"), deleted},
            {QStringLiteral("membershipChanges"), membershipChanges},
            {QStringLiteral("conflicts"), conflicts}};
}

namespace folder_merge {

FolderMergeResult mergeFolders(const std::vector<Folder> &base, const std::vector<Folder> &ours,
                               const std::vector<Folder> &theirs)
{
    QStringList order;
    QSet<QString> seen;
    const Index baseIndex = indexById(base, order, seen);
    const Index ourIndex = indexById(ours, order, seen);
    const Index theirIndex = indexById(theirs, order, seen);

    FolderMergeResult result;
    result.folders.reserve(order.size());
    for (const QString &id : order) {
        const Folder *b = lookup(baseIndex, id);
        const Folder *o = lookup(ourIndex, id);
        const Folder *t = lookup(theirIndex, id);
        // Deletion is checked first, so a folder edited on one side and deleted on the other ends
        // as a marker.
        if (deletedOnSide(b, o) || deletedOnSide(b, t)) {
            ++result.stats.deleted;
            result.folders.push_back(deletionMarker(id, b, o, t));
        } else if (o && !t) {
            ++result.stats.addedOurs;
            result.folders.push_back(copyOf(*o));
        } else if (t && !o) {
            ++result.stats.addedTheirs;
            result.folders.push_back(copyOf(*t));
        } else {
            if (!b)
                ++result.stats.addedOurs;
            result.folders.push_back(mergeFields(id, b, *o, *t, result.stats));
        }
    }
    return result;
}

QString foldersFingerprint(const std::vector<Folder> &folders)
{
    std::vector<const Folder *> sorted;
    sorted.reserve(folders.size());
    for (const Folder &folder : folders)
        sorted.push_back(&folder);
    // Sorting by id makes the fingerprint independent of folder order; stable_sort keeps
    // duplicates of one id in their input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Folder *a, const Folder *b) { return a->id < b->id; });
    QString out;
    for (const Folder *folder : sorted) {
        if (folder->isDeletionMarker()) {
            // A marker contributes only its id, so markers that differ in name or time give the
            // same fingerprint.
            out += QLatin1Char('~') + folder->id + QLatin1Char('|');
        } else {
            out += folder->id + QLatin1Char('|') + folder->name + QLatin1Char('|') +
                   folder->listIds().join(QLatin1Char(',')) + QLatin1Char(';');
        }
    }
    return out;
}

} // namespace folder_merge

} // namespace kestrine
