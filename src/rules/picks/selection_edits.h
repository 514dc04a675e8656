#pragma once

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <optional>

namespace kestrine {

// The named arguments of addSelectionToSelection.
struct AddSelectionOptions final
{
    // The entry link through which the entry was reached; its id joins the new pick's path.
    std::optional<QString> entryLinkId;
    qint64 numberToAdd = 1;
    // The option group the pick is made in.
    QString selectionEntryGroupId;
    bool skipDefaults = false;
    // The unit within which pick limits are counted.
    Selection *topLevelSection = nullptr;
    bool warlordAllowed = false;
};

// Adds a pick of the entry below the parent (appended as its last child) and fills the picks the
// entry brings by default, recursively, within the pick limits. Counts below 1, the points-limit
// override and unrequired Warlord picks add nothing; an entry already on the path of picks being
// filled is not added again. Reads the installed rules host and fails as rulesHost() does.
void addSelectionToSelection(Selection &parent, const Shared<SelectionEntry> &entry,
                             const AddSelectionOptions &options = {});

// Removes the children whose entry id path ends in the segment.
void removeSelectionFromSelection(Selection &parent, const QString &entryId);
// Removes the children whose group id path ends in the segment.
void clearSelections(Selection &parent, const QString &groupId);

// True when the entry costs "Enhancements" above 0, or one of its child entries at any depth does.
[[nodiscard]] bool entryIsEnhancement(const SelectionEntry &entry);
// True when the entry has associations and no positive "min" selections constraint.
[[nodiscard]] bool entryIsOptionalAssociation(const SelectionEntry &entry);
[[nodiscard]] bool nameLooksLikeEnhancementOrUpgrade(const QString &name);
// True when one of the entry's own costs is named "pts" with a value above 0.
[[nodiscard]] bool entryCostsPoints(const SelectionEntry &entry);

// The fields a new pick copies from its entry: categories, visible profiles and rules, costs,
// publication, page, info links and constraints. Absent cost and rule lists stay absent when
// `keepAbsentLists` is set, else they become empty.
[[nodiscard]] SelectionPtr selectionFromEntry(const SelectionEntry &entry, QString entryIdPath, qint64 number,
                                              bool keepAbsentLists);

// The ids of the entries whose default picks are being filled on this thread; an entry on the
// path is not filled again below itself, so data whose entries require each other terminates.
class DefaultFillPath final
{
public:
    [[nodiscard]] static bool contains(const QString &entryId);

    class Scope final
    {
    public:
        explicit Scope(QString entryId);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };
};

} // namespace kestrine
