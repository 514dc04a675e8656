/*
 * Places the recipe's units and then finishes the list. Each recipe unit is added to the list's
 * first force and converged by a UnitConvergence. Deferred enhancements, a points check,
 * attachments and loadout capture then run on the units that were placed. Attachment takes two
 * passes: numbered attach groups from the text each pick one host, then units still unattached
 * whose associations demand a host get the only eligible one. applyUnits keeps its convergence in
 * a member, and finalizeList re-converges only when that member exists, so applyUnits must run
 * first.
 */
#include "text_import/roster_replay_engine.h"

#include "text_import/loadout_capture.h"

#include "rules/engine/constraints_service.h"
#include "rules/validation/cost_service.h"
#include "rules/attachments/leader_association_service.h"
#include "rules/engine/rules_host.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"

#include <QMap>

namespace kestrine {

QCoro::Task<> RosterReplayEngine::applyUnits()
{
    // Kept in a member rather than a local because finalizeList reuses it for one more convergence
    // pass.
    _convergence = std::make_unique<UnitConvergence>(_host, _list, _warnings, _planner);
    PlacedUnits placed;
    for (const UnitRecipe &unit : _recipe->units) {
        // Every unit goes into the first force; replayHeader adds that force before the header is
        // applied.
        const ForcePtr force = _list->forces().front();
        SelectionPtr selection = co_await _convergence->addAndConverge(force, unit);
        // A null selection means the unit could not be placed, and it is left out of every later
        // step, attachment included.
        if (selection)
            placed.emplace_back(&unit, std::move(selection));
    }
    // Runs only after the loop has placed every unit, and before the points check.
    _convergence->applyDeferredEnhancements(placed);
    // The copy lets finalizeList re-converge the same units later.
    _placed = placed;
    _convergence->verifyPoints(placed);
    applyAttachments(placed);
    attachSoleHosts(placed);
    try {
        // A failed capture is only logged, and the list built so far is kept.
        LoadoutCapture::capture(placed);
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Text import: loadout arrangement capture failed: ") + errorText(error));
    }
}

void RosterReplayEngine::applyAttachments(const PlacedUnits &placed)
{
    // QMap iterates by number, so order keeps each group in the order it first appears in the
    // recipe.
    QList<qint64> order;
    QMap<qint64, PlacedUnits> groups;
    for (const auto &member : placed) {
        if (!member.first->attachGroup)
            continue;
        const qint64 number = *member.first->attachGroup;
        if (!groups.contains(number))
            order << number;
        groups[number].push_back(member);
    }
    for (const qint64 number : order) {
        const PlacedUnits &members = groups[number];
        const std::pair<const UnitRecipe *, SelectionPtr> *host = nullptr;
        for (const auto &member : members) {
            if (member.first->role == AttachRole::bodyguard) {
                host = &member;
                break;
            }
        }
        // Fallback when no member is a bodyguard. A group with a leader and one unmarked unit
        // hosts on the unmarked unit. Two unmarked units host on the second, because no member has
        // any role.
        if (!host && members.size() >= 2) {
            std::vector<const std::pair<const UnitRecipe *, SelectionPtr> *> notLeaders;
            bool anyRole = false;
            for (const auto &member : members) {
                if (member.first->role != AttachRole::leader)
                    notLeaders.push_back(&member);
                anyRole = anyRole || member.first->role.has_value();
            }
            if (notLeaders.size() == 1)
                host = notLeaders.front();
            else if (!anyRole)
                host = &members.back();
        }
        // A one-member group that is not a bodyguard also ends here, so that unit stays
        // unattached.
        if (!host) {
            warn(ImportStage::attach,
                 QStringLiteral("Attached Unit %1: no bodyguard identified; units left unattached").arg(number));
            continue;
        }
        // Every other member, leaders included, gets the host's id.
        for (const auto &member : members) {
            if (&member != host)
                member.second->attached = host->second->id;
        }
    }
}

// Second pass. A unit is attached when it is still unattached, one of its attach associations has
// a minimum of one or more, and exactly one selection in any force is eligible.
void RosterReplayEngine::attachSoleHosts(const PlacedUnits &placed)
{
    SelectionList pool;
    for (const ForcePtr &force : _list->forces())
        pool.insert(pool.end(), force->selections.begin(), force->selections.end());
    // Lets the association service look up entries for other selections through the same host.
    const LeaderAssociationService::EntryLookup entryOf = [this](const Selection &selection) {
        return _host.getSharedEntryForSelection(selection);
    };
    for (const auto &[recipe, selection] : placed) {
        // A set but empty attached value counts as unattached.
        if (selection->attached && !selection->attached->isEmpty())
            continue;
        const Shared<SelectionEntry> entry = _host.getSharedEntryForSelection(*selection);
        const SharedList<Association> associations =
            LeaderAssociationService::attachAssociations(*selection, entry.get(), entryOf);
        const bool required = std::any_of(associations.begin(), associations.end(),
                                          [](const Shared<Association> &a) { return a && a->min >= 1; });
        if (!required)
            continue;
        const SelectionList eligible = LeaderAssociationService::eligibleUnitsAny(associations, pool, *selection);
        // With no eligible unit, or with several, the unit is left alone.
        if (eligible.size() != 1)
            continue;
        selection->attached = eligible.front()->id;
        warn(ImportStage::attach,
             QStringLiteral("%1 attached to %2, its only eligible unit").arg(selection->name, eligible.front()->name));
    }
}

qint64 RosterReplayEngine::finalizeList()
{
    updateWholeList(true);
    // The list is updated a second time only when reconvergeOnce returns true.
    if (_convergence && _convergence->reconvergeOnce(_placed))
        updateWholeList(true);
    // The computed total is stored on the list; the text's claimed total is only compared, and the
    // mismatch becomes a warning.
    const qint64 total = CostService::instance().calculateTotalPoints(*_list);
    _list->points = total;
    if (_recipe->points && *_recipe->points != total)
        warn(ImportStage::finalize,
             QStringLiteral("List total is %1 pts, the text claims %2 pts").arg(total).arg(*_recipe->points));
    for (const ConstraintViolation &violation : _host.constraintsService().validateArmyList(*_list))
        warn(ImportStage::finalize, QStringLiteral("Constraint: ") + violation.message);
    return total;
}

} // namespace kestrine
