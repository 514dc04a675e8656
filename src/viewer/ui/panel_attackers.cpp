/*
 * Works out, only when called, which other weapon-carrying units of a force the dice calculator
 * may add as attackers. It reads the grouping, list pointer, killed ids and side that PanelContext
 * held at construction, and groups units through PanelUnits' category cards.
 */
#include "viewer/ui/panel_attackers.h"

#include "viewer/panel_units.h"

#include "app/app_controller.h"
#include "rules/validation/cost_service.h"

namespace kestrine {

// The grouping and killed-id set are stored by value, so kills or revives made on the panel after
// the calculator opened do not change what candidates() offers; the list is a shared pointer and
// is not copied.
PanelAttackers::PanelAttackers(const PanelContext &context)
    : _grouping(context.data.grouping)
    , _list(context.list)
    , _killedIds(context.side().killedIds)
    , _isOpponent(context.isOpponent)
    , _controller(context.controller)
{
}

std::vector<MathhammerAttacker> PanelAttackers::candidates(const SelectionPtr &selection)
{
    std::vector<MathhammerAttacker> attackers;
    if (!_list)
        return attackers;
    const ForcePtr force = forceOf(*_list, selection->id);
    if (!force)
        return attackers;
    PanelUnits units(_grouping, _killedIds, CostService::instance().isCrusadeForce(*_list));
    const CategoryHeadings headings = _controller ? _controller->displayCategoriesFor(_list.get()) : CategoryHeadings();
    const MathhammerUnitSource source = _isOpponent ? MathhammerUnitSource::opponentList : MathhammerUnitSource::ownList;
    // Seeding with the tapped selection's id leaves it out; each later insert stops a unit listed
    // in more than one category card from being offered twice.
    QSet<QString> seen{selection->id};
    for (const PanelUnits::CategoryCard &category : units.categoryCards(*force, headings)) {
        for (const SelectionPtr &unit : category.units) {
            if (seen.contains(unit->id))
                continue;
            seen.insert(unit->id);
            MathhammerAttacker attacker = MathhammerAttacker::fromGrouped(unit, _grouping.groupedProfilesFor(unit),
                                                                          _grouping.membersOf(unit), source);
            // Units whose grouped profiles give no weapons are dropped, since the calculator has
            // nothing to roll for them.
            if (!attacker.weapons().empty())
                attackers.push_back(std::move(attacker));
        }
    }
    return attackers;
}

} // namespace kestrine
