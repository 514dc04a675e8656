#pragma once

#include "gamedata/folder.h"

#include <QString>

#include <map>
#include <vector>

namespace kestrine {

// What one three-way folder merge did.
struct FolderMergeStats final
{
    int addedOurs = 0;
    int addedTheirs = 0;
    int deleted = 0;
    int membershipChanges = 0;
    int conflicts = 0;

    // The counters under their names, in this order.
    [[nodiscard]] std::vector<std::pair<QString, int>> toMap() const;
};

struct FolderMergeResult final
{
    std::vector<Folder> folders;
    FolderMergeStats stats;
};

namespace folder_merge {

// Three-way merge by folder id of the last synced folders (base), this device's (ours) and the
// server's (theirs). A deletion on either side wins; a name changed on both sides takes theirs
// and counts a conflict; list ids added on either side are in, removed on either side are out,
// in base order first. Pure: the inputs are not changed.
[[nodiscard]] FolderMergeResult mergeFolders(const std::vector<Folder> &base,
                                             const std::vector<Folder> &ours,
                                             const std::vector<Folder> &theirs);

// Equal for two folder lists exactly when their ids, names, list ids (in order) and deletion
// states are equal, whatever the order of the folders.
[[nodiscard]] QString foldersFingerprint(const std::vector<Folder> &folders);

} // namespace folder_merge

} // namespace kestrine
