#pragma once

#include "gamedata/selection_entry.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// One entry that may be picked below a parent entry, with what adding it needs to be told.
struct EntryCandidate final
{
    Shared<SelectionEntry> entry;
    // The "::" path of the enclosing option groups; empty directly below the parent.
    QString group;
    // The entry link it is reached through; empty when written directly in the tree.
    QString link;
    // The "parent" limits of the nearest enclosing group that states them.
    std::optional<qint64> groupMax;
    std::optional<qint64> groupMin;
    // The path of the outermost enclosing group that allows a single pick; empty when none.
    QString exclusivePrefix;

    [[nodiscard]] QString toString() const;
};

// Flattens the option tree below an entry into candidates: its own entries, then those of its
// option groups (recursively), then the entries its links reach. Links that do not resolve add
// nothing. Reads the installed rules host and fails as rulesHost() does without one.
class EntryCandidateFinder final
{
public:
    [[nodiscard]] static std::vector<EntryCandidate> childCandidates(const SelectionEntry &entry);
};

} // namespace kestrine
