#pragma once

#include "gamedata/army_list.h"
#include "gamedata/common_elements.h"
#include "gamedata/handles.h"
#include "gamedata/selection_entry.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

class AppController;

// One entry offered for adding: the entry with its primary category adjusted, the category it
// was found under with that category's position, and its whole-number points.
struct AddUnitCandidate final
{
    Shared<SelectionEntry> entry;
    QString categoryName;
    int categoryIndex = 0;
    qint64 points = 0;
};

// Hidden states of entries shared by one computation over a force's categories.
using HiddenCache = QHash<const SelectionEntry *, bool>;

// The catalogue side of the roster editor: which categories a force shows, which entries belong
// under each, what an entry costs before it is added and why it may not be added. Reads the
// controller's loaded data and edited roster; changes nothing.
class RosterCategories final
{
public:
    explicit RosterCategories(AppController &controller);

    // The categories to show for the force, in display order.
    [[nodiscard]] SharedList<CategoryEntry> visibleCategoriesForForce(const Force &force,
                                                                      HiddenCache *cache = nullptr);
    // The entries offered under the category, one per name, sorted by name.
    [[nodiscard]] SharedList<SelectionEntry> selectionEntriesForCategory(const CategoryEntry &category,
                                                                         HiddenCache *cache = nullptr);
    // The entry with its "set-primary" category modifiers applied; the same entry when none applies.
    [[nodiscard]] Shared<SelectionEntry> modifyCategory(const Shared<SelectionEntry> &entry);
    // Every entry of every visible category but "Configuration", with its points.
    [[nodiscard]] std::vector<AddUnitCandidate> addUnitCandidates(const Force &force);
    // The points cost shown for an entry: its own non-zero "pts" cost with modifiers applied, else
    // the first such cost of its child entries, else "0".
    [[nodiscard]] Cost findCostRecursively(const SelectionEntry &entry);
    // Why the entry cannot be added to the edited roster, if it cannot.
    [[nodiscard]] std::optional<QString> addBlockedReason(const SelectionEntry &entry);

private:
    [[nodiscard]] bool hidden(const SelectionEntry &entry, HiddenCache *cache);

    AppController &_controller;
};

} // namespace kestrine
