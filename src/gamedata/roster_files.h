#pragma once

#include "gamedata/army_list_metadata.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine::roster_files {

// The folder of the roster files below the application data directory.
inline constexpr char kDirectory[] = "army_lists";

// "<dataDir>/army_lists/<id>.xml", or nothing when the id may not be used as a file name.
[[nodiscard]] std::optional<QString> armyListPath(const QString &dataDir, const QString &listId);

struct MetadataScan
{
    std::vector<ArmyListMetadata> rows;
    // File names of rosters that did not read or whose id may not name a file.
    QStringList invalid;
};

// The index rows of every ".xml" roster file of a directory, each with its file time.
[[nodiscard]] MetadataScan scanMetadata(const QString &directory);

} // namespace kestrine::roster_files
