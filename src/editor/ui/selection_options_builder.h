#pragma once

#include "editor/ui/loadout_table.h"
#include "editor/ui/selection_editor_context.h"

#include "gamedata/model_loadout_arrangement.h"
#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"
#include "rules/attachments/association_service.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace kestrine {

class SelectionCard;

// Builds the option tiles and option-group cards offered under a selection, with the controls
// that the pick edits sit behind, and the loadout table and association rows under model tiles.
class SelectionOptionsBuilder final
{
public:
    // The builder outlives the widgets it makes: their actions call back into it.
    SelectionOptionsBuilder(SelectionEditorContext &context, const AssociationService &associations,
                            QHash<QString, ModelLoadoutTable::ViewState> *loadoutStates = nullptr);

    // The association slots of the selected unit, refreshed before each build.
    void setAssociationSlots(std::vector<AssociationSlot> slots) { _associationSlots = std::move(slots); }

    // The option tiles and group cards of the entry under the parent, in rank order.
    [[nodiscard]] QWidget *buildSelectionsEntries(const Shared<SelectionEntry> &entry, const SelectionPtr &parent,
                                                  const QString &parentGroupName = {});
    [[nodiscard]] QWidget *buildGroupCard(const Shared<SelectionEntryGroup> &group, const SelectionPtr &parent,
                                          const QString &parentGroupName);
    [[nodiscard]] QWidget *buildSelectionTile(const Shared<SelectionEntry> &entry, SelectionPtr pick,
                                              const SelectionPtr &parent, const QString &parentGroupName,
                                              const std::optional<QString> &entryLinkId);
    [[nodiscard]] QWidget *buildLoadoutTable(const SelectionPtr &pick);
    [[nodiscard]] QWidget *buildAssociationRows(const SelectionPtr &pick);
    // The entry with the profiles and rules its info links and info groups reach.
    [[nodiscard]] Shared<SelectionEntry> resolved(const Shared<SelectionEntry> &entry) const;
    [[nodiscard]] QString loadoutSlotTitle(const LoadoutSlot &slot, const Selection &pick) const;

    // The tile rank of a sort name: Warlord, then Enhancements, then Crusade last.
    [[nodiscard]] static int tileRank(const QString &name);
    [[nodiscard]] static QString associationBadgeText(int count);

private:
    struct GroupOption
    {
        Shared<SelectionEntry> entry;
        std::optional<QString> entryLinkId;
        SharedList<Cost> displayCosts;
    };

    [[nodiscard]] bool _hidden(const Shared<SelectionEntry> &entry) const;
    [[nodiscard]] bool _groupHidden(const Shared<SelectionEntryGroup> &group) const;
    [[nodiscard]] bool _hasUnhiddenElements(const SelectionEntryGroup &group) const;
    [[nodiscard]] bool _isSingleChoiceGroup(const SelectionEntryGroup &group, const Selection &parent) const;
    [[nodiscard]] bool _isDetachmentScreen() const;
    [[nodiscard]] bool _isVeskarnBranch() const;
    [[nodiscard]] QWidget *_groupOptionTile(const GroupOption &option, const SelectionEntryGroup &group,
                                            const SelectionPtr &parent, const QString &path, bool singleChoice,
                                            bool toggleMode, const SelectionList &picks);
    [[nodiscard]] QWidget *_stepper(const Shared<SelectionEntry> &entry, const SelectionPtr &parent,
                                    const SelectionPtr &pick, qint64 count, const QString &groupPath);
    // The dispositions under a detachment option's name and its reference button.
    void _addDetachmentSubtitle(SelectionCard *tile, const QString &detachmentName);
    [[nodiscard]] std::optional<QString> _heldBy(const SelectionEntry &entry, bool picked) const;

    SelectionEditorContext &_context;
    std::vector<AssociationSlot> _associationSlots;
    const AssociationService &_associations;
    QHash<QString, ModelLoadoutTable::ViewState> *_loadoutStates;
    // Group cards whose start state the preference has set already.
    QSet<QString> _startStateDecided;
};

} // namespace kestrine
