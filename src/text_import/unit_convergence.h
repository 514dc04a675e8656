#pragma once

#include "text_import/import_recipe.h"
#include "text_import/unit_plan.h"

#include "gamedata/army_list.h"
#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

class RulesHost;

// The units placed on the list, each recipe with its new top-level selection, in placing order.
using PlacedUnits = std::vector<std::pair<const UnitRecipe *, SelectionPtr>>;

// Turns one unit recipe into a unit of the new list: finds the datasheet, adds it with its
// defaults, converges its options with the planner, then finishes it (clean-up, keyword
// upgrades, warlord, enhancement). Failures become unit warnings; nothing here throws because of
// the text.
class UnitConvergence final
{
public:
    UnitConvergence(RulesHost &host, std::shared_ptr<ArmyList> list, std::vector<ImportWarning> &warnings,
                    UnitActionPlanner planner = defaultUnitActionPlanner());

    // The new unit, or null when none was added (its warning is recorded).
    QCoro::Task<SelectionPtr> addAndConverge(ForcePtr force, const UnitRecipe &recipe);
    // Plans and applies the remaining actions of every placed unit once; true when any changed.
    bool reconvergeOnce(const PlacedUnits &placed);
    void applyDeferredEnhancements(const PlacedUnits &placed);
    void verifyPoints(const PlacedUnits &placed) const;
    // True when the enhancement is now in the unit, or was placed as a last resort.
    bool tryApplyEnhancement(const SelectionPtr &unit, const QString &name);

    [[nodiscard]] Shared<SelectionEntry> resolveUnitEntry(const UnitRecipe &recipe);
    void rebuildUnit(Selection &unit, bool recalculate = false);
    // True when the tree was changed.
    bool applyAction(const PlannedAction &action, const UnitPlan &plan);

    [[nodiscard]] static SelectionPtr existingChild(const Selection &selection, const EntryCandidate &candidate);
    [[nodiscard]] static bool storageInExactGroup(const std::optional<QString> &storage, const QString &group);
    [[nodiscard]] static bool qualifierInStoragePath(const std::optional<QString> &storage, const QString &group);
    // After a count change of `delta`, scales the children per model.
    static void scaleModelChildren(Selection &selection, qint64 delta);
    [[nodiscard]] static bool candidateSubtreeCarries(const SelectionEntry &entry, const QString &name, int depth = 0);
    // A final "(...)" with the white space around it removed.
    [[nodiscard]] static QString stripTrailingParenthetical(const QString &text);

    [[nodiscard]] const std::vector<const UnitRecipe *> &deferredEnhancements() const { return _deferred; }

private:
    void warn(const UnitRecipe &recipe, QString message);
    void addUnder(Selection &parent, const EntryCandidate &candidate, qint64 number);
    void rederive(Selection &unit, bool wholeList, bool recalculate);
    // The finishing steps.
    bool dropUnmentionedOptional(Selection &unit, const Force &force, const UnitPlan &plan);
    void warnUnconverged(const std::vector<PlannedAction> &actions, const UnitRecipe &recipe);
    bool applyKeywordUpgrades(Selection &unit, const UnitRecipe &recipe);
    [[nodiscard]] static bool unitHasCategory(const Selection &unit, const QString &keyword);
    void applyWarlord(Selection &unit, const UnitRecipe &recipe);
    void applyEnhancement(const SelectionPtr &unit, const UnitRecipe &recipe);

    RulesHost &_host;
    std::shared_ptr<ArmyList> _list;
    std::vector<ImportWarning> &_warnings;
    UnitActionPlanner _planner;
    std::vector<const UnitRecipe *> _deferred;
};

} // namespace kestrine
