#pragma once

#include "rules/picks/entry_candidate_finder.h"
#include "text_import/import_recipe.h"

#include "gamedata/selection.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The plan of one unit's convergence: the changes to make below the unit and what the text asks
// for, keyed by the selection the changes are made under.
namespace kestrine {

struct PlannedAction
{
    // The unit or one of its model or bundle selections.
    SelectionPtr parent;
    EntryCandidate candidate;
    // The count the text asks for.
    qint64 number = 0;
    // The child that already stands for the candidate.
    SelectionPtr existing;
};

struct UnitPlan
{
    std::vector<PlannedAction> actions;
    // Selection -> entry ids, in the order the selections were first wanted under.
    std::vector<std::pair<Selection *, QSet<QString>>> wanted;
    QHash<const Selection *, QSet<QString>> softWanted;
    QHash<const Selection *, QSet<QString>> wantedGroups;
    QHash<const Selection *, QSet<QString>> exclusiveGroups;
    QHash<const Selection *, QHash<QString, QSet<QString>>> wantedSlots;
    QSet<QString> absorbedNames;
    std::vector<const ItemRecipe *> allocatedItems;
    int unresolved = 0;

    void want(Selection &selection, const QString &entryId, const QString &groupPath,
              const QString &exclusiveGroupId = {}, bool soft = false);
    [[nodiscard]] QSet<QString> wantedIn(const Selection &selection) const;
    [[nodiscard]] bool isProtected(const Selection &selection, const QString &entryId) const;
};

// Plans the actions that bring a unit in line with its recipe; quiet plans record no warnings.
using UnitActionPlanner = std::function<UnitPlan(const SelectionPtr &unit, const UnitRecipe &recipe,
                                                 std::vector<ImportWarning> &warnings, bool quiet)>;

// The planner of the import: reads each line as a model or wargear line and plans the models,
// variants and options that bring the unit in line with its text.
[[nodiscard]] UnitActionPlanner defaultUnitActionPlanner();

} // namespace kestrine
