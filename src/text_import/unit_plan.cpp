/*
 * Records what a unit's plan wants under each selection and supplies the import's default planner.
 * want files entry ids and group slots, wantedIn and isProtected read them back, and the default
 * planner runs UnitActionPlanning with the global rules host and its list's catalogue.
 */
#include "text_import/unit_plan.h"

#include "text_import/unit_action_planning.h"

#include "rules/engine/rules_host.h"

#include "gamedata/army_list.h"

#include <algorithm>

namespace kestrine {

// Soft wants only protect the id; hard wants also keep holder order in wanted and record the group
// path, even an empty one, in wantedSlots. A group path goes to wantedGroups only when non-empty,
// an exclusive group only when it differs from the path.
void UnitPlan::want(Selection &selection, const QString &entryId, const QString &groupPath,
                    const QString &exclusiveGroupId, bool soft)
{
    if (soft) {
        softWanted[&selection].insert(entryId);
    } else {
        auto found = std::find_if(wanted.begin(), wanted.end(),
                                  [&](const auto &pair) { return pair.first == &selection; });
        if (found == wanted.end())
            wanted.emplace_back(&selection, QSet<QString>{entryId});
        else
            found->second.insert(entryId);
        wantedSlots[&selection][entryId].insert(groupPath);
    }
    if (!groupPath.isEmpty())
        wantedGroups[&selection].insert(groupPath);
    if (!exclusiveGroupId.isEmpty() && exclusiveGroupId != groupPath)
        exclusiveGroups[&selection].insert(exclusiveGroupId);
}

QSet<QString> UnitPlan::wantedIn(const Selection &selection) const
{
    for (const auto &[holder, ids] : wanted) {
        if (holder == &selection)
            return ids;
    }
    return {};
}

// Hard and soft wants both shield a child from being dropped as unmentioned.
bool UnitPlan::isProtected(const Selection &selection, const QString &entryId) const
{
    return wantedIn(selection).contains(entryId) || softWanted.value(&selection).contains(entryId);
}

namespace {

struct ConvergencePlanner
{
    UnitPlan operator()(const SelectionPtr &unit, const UnitRecipe &recipe, std::vector<ImportWarning> &warnings,
                        bool quiet) const
    {
        RulesHost &host = rulesHost();
        const std::shared_ptr<ArmyList> &list = host.armyList().value();
        return UnitActionPlanning(host, list ? list->catalogue : QString(), unit, recipe, warnings, quiet).run();
    }
};

} // namespace

UnitActionPlanner defaultUnitActionPlanner()
{
    return ConvergencePlanner{};
}

} // namespace kestrine
