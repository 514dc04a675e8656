#pragma once

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <optional>

namespace kestrine {

class RulesHost;

// The pick edits of the selection editor: "+" and "-" presses, checkbox choices, and the tests
// that choose an option's control. Edits change the roster tree in place and finish by handing the
// parent to the host's updateSelectedSelection; limits are never checked here, the recalculation
// reports what a pick breaks.
class SelectionEditorPicks final
{
public:
    explicit SelectionEditorPicks(RulesHost &host);

    void handleAdd(const Shared<SelectionEntry> &entry, Selection &parent, Selection *existing,
                   const QString &selectionEntryGroupId = {});
    void handleRemove(const Shared<SelectionEntry> &entry, Selection &parent, Selection *existing);
    // Checking adds a pick of the entry (through the link when given); clearing removes the pick.
    void handleSingleSelection(const Shared<SelectionEntry> &entry, Selection &parent, std::optional<bool> value,
                               const std::optional<QString> &entryLinkId, Selection *existing);
    // A group's single choice: checking replaces every pick stored in the group.
    void switchGroupChoice(const Shared<SelectionEntry> &entry, Selection &parent, bool checked,
                           const QString &groupPath, const std::optional<QString> &entryLinkId,
                           const Selection *existing);

    [[nodiscard]] bool hasSingleSelectionConstraint(const SelectionEntry &entry, const Selection &pick,
                                                    const Selection &parent) const;
    [[nodiscard]] bool isAutomaticCount(const SelectionEntry &entry, const Selection &parent,
                                        const std::optional<QString> &entryLinkId) const;

    [[nodiscard]] static qint64 getAggregateCount(const Selection &parent, const Selection &pick);
    // The first child made from the entry (in the group when one is given), else a placeholder.
    [[nodiscard]] static SelectionPtr getExistingSelection(const Selection &parent, const QString &entryId,
                                                           const QString &entryGroupId = {});
    [[nodiscard]] static QString selectionPathKey(const Selection &selection);
    // The stand-in for an option without a pick: empty id and entry id, number 0.
    [[nodiscard]] static SelectionPtr placeholder();
    [[nodiscard]] static bool isPlaceholder(const Selection &selection);
    // What one press adds or removes.
    [[nodiscard]] static qint64 stepFor(const QString &entryName);
    // The part of a "::" path after its last "::".
    [[nodiscard]] static QString lastSegment(const QString &path);

private:
    void _updateChildSelectionsRecursively(Selection &selection);
    void _shrinkChildren(Selection &pick, qint64 step);
    void _finish(const SelectionEntry &entry, Selection &parent);
    [[nodiscard]] const SelectionEntryGroup *_groupFor(const Selection &selection, const QString &path) const;

    RulesHost &_host;
};

} // namespace kestrine
