#pragma once

#include "gamedata/handles.h"
#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class ArmyList;

// An upgrade of a unit whose entry has an association whose action is not "group": its pick, the
// holder, is held once by the unit and assigned, unit by unit, to models of the unit.
struct AssociationSlot final
{
    Shared<SelectionEntry> entry;
    Shared<Association> association;
    // Empty when the entry is a direct child entry.
    QString entryLinkId;
    // The option groups from the unit's entry down to the slot entry, joined with "::".
    QString groupId;
    // Absent: unbounded.
    std::optional<int> max;

    // The identity of the slot within one unit.
    [[nodiscard]] QString key() const { return entryLinkId + u'|' + entry->id + u'|' + groupId; }
};

// One slot offered to one model.
struct AssociationOption final
{
    AssociationSlot slot;
    SelectionPtr model;
    int assigned = 0;
    int remaining = 0;

    [[nodiscard]] QString name() const { return slot.entry->name; }
};

// Finds the association slots a unit offers, lists per model what can still be assigned, applies
// one assignment step, reconciles stored assignments with the models still there, and prepares a
// list for export. Keeps no state; reads the installed rules host and fails as it does when none
// is installed.
class AssociationService final
{
public:
    // The steps of the selections it relies on; absent ones are the selections' own (adding a pick
    // with its defaults, the effective constraints of an entry).
    struct Steps
    {
        // Adds a pick of the entry to the unit in the option group, through the entry link when
        // one is given.
        std::function<void(Selection &unit, const Shared<SelectionEntry> &entry,
                           const QString &groupId, const std::optional<QString> &entryLinkId)>
            addPick;
        // The entry's constraints as the modifiers that hold for the unit make them.
        std::function<SharedList<Constraint>(const SharedList<Constraint> &constraints,
                                             const Selection &unit, const SelectionEntry &entry)>
            effectiveConstraints;
    };

    explicit AssociationService(Steps steps = {});

    [[nodiscard]] std::vector<AssociationSlot> slotsForUnit(const Selection &unit) const;
    [[nodiscard]] static bool entryHasAssociation(const SelectionEntry &entry);
    [[nodiscard]] std::vector<AssociationOption>
    optionsForModel(const Selection &unit, const SelectionPtr &model,
                    const std::vector<AssociationSlot> &slots) const;
    // One assignment of the model added (delta above 0) or removed (below 0); the holder is made
    // or removed as needed. No capacity is checked.
    void adjustAssignment(Selection &unit, const AssociationSlot &slot, const Selection &model,
                          int delta) const;
    // Rewrites the assignment lists of the unit's holders; true when one changed.
    bool reconcileUnit(Selection &unit,
                       const std::optional<std::vector<AssociationSlot>> &slots = {}) const;
    [[nodiscard]] static QStringList
    reconcileAssignments(const QStringList &current, qint64 holderCount,
                         const std::vector<const Selection *> &eligible);
    [[nodiscard]] static Selection *holderFor(const Selection &unit, const AssociationSlot &slot);
    [[nodiscard]] static std::vector<const Selection *>
    eligibleTargets(const Selection &unit, const AssociationSlot &slot);
    // A copy with model stacks split and every holder cut into one piece per assigned model;
    // the list given in when that fails.
    [[nodiscard]] std::shared_ptr<ArmyList>
    prepareForExport(const std::shared_ptr<ArmyList> &list) const;

private:
    [[nodiscard]] std::optional<int> effectiveMax(const SelectionEntry &entry,
                                                  const Selection &unit) const;

    Steps _steps;
};

} // namespace kestrine
