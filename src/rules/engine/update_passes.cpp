/*
 * Runs RulesEngine's update of a whole army list. It may first rebuild the shared entry index,
 * then swaps in a per-pass category table. With recalculate, every unit is reset and modifiers are
 * applied again; otherwise only modifiers are reapplied, either for all units or for one scoped
 * unit. When hidden reassessment returns true, the affected units are rebuilt and the modifier
 * sweep is repeated; points are then summed and, unless scoped, the list is validated.
 * clearPassState runs before each modifier sweep so that queues left from an earlier sweep are not
 * applied again.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/attachment_services.h"
#include "rules/engine/constraints_service.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/profile_modifier_service.h"
#include "rules/engine/rules_logging.h"

#include "gamedata/army_list.h"

#include <QScopeGuard>

namespace kestrine {

// Empties the record of applied profile modifiers and both pending queues, so each sweep starts
// from nothing.
void RulesEngine::clearPassState()
{
    ProfileModifierService::clearAppliedModifiers();
    pendingRosterProfileModifiers = {};
    pendingLeaderBuffs = {};
}

void RulesEngine::resetAndApplyModifiers(ArmyList &list, const PerfTrace &trace)
{
    // Every unit is rebuilt from its top level, with rebuild and recalculating set, before any
    // modifier is applied.
    trace.span(u"reset", [&] {
        for (Selection *unit : units(list)) {
            SelectionUpdateOptions options;
            options.topLevelSelection = unit;
            options.rebuild = true;
            options.isRecalculating = true;
            _host.updateSelectedSelection(*unit, options);
        }
    });
    trace.span(u"apply", [&] {
        clearPassState();
        for (Selection *unit : units(list))
            handleModifiersPruningCategories(*unit, true);
        // The queued roster profile modifiers and leader buffs are applied only after every unit
        // has been walked.
        applyPendingRosterProfileModifiers(list, true);
        applyPendingAttachedLeaderBuffs(list, true);
    });
}

int RulesEngine::runUpdatePasses(const std::shared_ptr<ArmyList> &listPtr, bool recalculate,
                                 const UpdatePassOptions &options)
{
    ArmyList &list = *listPtr;
    qCDebug(lcRules).noquote() << QStringLiteral("updateArmyList: %1 (%2 forces)")
                                      .arg(list.name)
                                      .arg(list.forces().size());
    std::optional<PerfTrace> ownTrace;
    // A trace supplied by the caller is reused. Otherwise a new one is named after the mode, e.g.
    // "updateArmyList:recalc"; recalculate wins over partialUpdate.
    if (!options.perf) {
        QString name = QStringLiteral("updateArmyList");
        if (recalculate)
            name += QStringLiteral(":recalc");
        else if (options.partialUpdate)
            name += QStringLiteral(":partial");
        ownTrace.emplace(name);
    }
    // ownTrace is engaged exactly when options.perf is null, so this dereference always finds a
    // trace.
    const PerfTrace &trace = options.perf ? *options.perf : *ownTrace;
    // Selections removed since the last pass leave their paths behind.
    SelectionPathSegments::ofThisThread().clear();

    // Partial updates keep the existing shared-entry index; full updates rebuild it first.
    if (!options.partialUpdate)
        trace.span(u"index", [&] { populateSharedSelectionEntries(false); });
    QHash<QString, const CategoryEntry *> categories;
    // The first category of each id wins.
    for (const auto &category : _host.sharedCategoryEntries) {
        if (!categories.contains(category->id))
            categories.insert(category->id, category.get());
    }
    // The table is in force for this pass only; the guard restores the previous table on every
    // exit, including an exception, so a nested pass cannot leave its table behind.
    const auto keptCategories = std::exchange(_passCategories, std::move(categories));
    const auto restoreCategories = qScopeGuard([&] { _passCategories = keptCategories; });

    // The host's list cell is pointed at this list and refreshed before attachment chains are
    // flattened, so later steps read the list being updated.
    auto &listCell = _host.armyList();
    listCell.setValue(listPtr);
    listCell.refresh();
    _host.attachments().flattenAttachmentChains(list);

    // This is read after the optional index rebuild, so it sees the group list that rebuild
    // produced.
    const SharedList<SelectionEntryGroup> &sharedGroups = *_host.sharedSelectionEntryGroups;
    if (recalculate) {
        resetAndApplyModifiers(list, trace);
        if (options.reassessHidden) {
            // The call comes before the ||, so every unit is assessed and none is skipped once one
            // returns true. A true from any unit triggers a second reset and apply.
            const bool removed = trace.span(u"hidden", [&] {
                return _memo.run([&] {
                    bool any = false;
                    for (Selection *unit : units(list))
                        any = _host.constraintsService().assessHidden(*unit, sharedGroups) || any;
                    return any;
                });
            });
            if (removed)
                resetAndApplyModifiers(list, trace);
        }
    } else if (_host.catalogue().value() && _host.gameSystem().value()) {
        if (options.modifierScope)
            qCDebug(lcRules).noquote() << u"Updating modifiers only for "_qs + options.modifierScope->name
                    + QStringLiteral(" (scoped)");
        else
            qCDebug(lcRules) << "Updating modifiers only for all selections";
        trace.span(u"modifiers", [&] {
            clearPassState();
            if (!options.modifierScope) {
                std::vector<Selection *> noted;
                for (Selection *unit : units(list)) {
                    handleModifiersPruningCategories(*unit, false);
                    // Units whose hidden reassessment returns true are noted. Only those units are
                    // rebuilt, but the queues are then cleared and the sweep is repeated over
                    // every unit.
                    if (options.reassessHidden
                        && _memo.run([&] { return _host.constraintsService().assessHidden(*unit, sharedGroups); }))
                        noted.push_back(unit);
                }
                if (!noted.empty()) {
                    for (Selection *unit : noted) {
                        SelectionUpdateOptions update;
                        update.topLevelSelection = unit;
                        update.rebuild = true;
                        update.isRecalculating = true;
                        _host.updateSelectedSelection(*unit, update);
                    }
                    clearPassState();
                    for (Selection *unit : units(list))
                        handleModifiersPruningCategories(*unit, false);
                }
            } else {
                // A scoped update sweeps only that unit. Its hidden result is not used, and no
                // rebuild follows.
                handleModifiersPruningCategories(*options.modifierScope, false);
                if (options.reassessHidden)
                    _memo.run([&] {
                        return _host.constraintsService().assessHidden(*options.modifierScope, sharedGroups);
                    });
            }
            applyPendingRosterProfileModifiers(list, false);
            applyPendingAttachedLeaderBuffs(list, false);
        });
    }

    // The sum of calculateSelectionCost over all units is stored on the list and returned as an
    // int.
    const qint64 points = trace.span(u"points", [&] {
        qint64 total = 0;
        for (Selection *unit : units(list))
            total += _host.calculateSelectionCost(*unit);
        return total;
    });
    list.points = points;

    // Scoped updates skip validation and clear the last violations.
    if (!options.modifierScope) {
        _lastViolations = trace.span(u"validation", [&] {
            return _memo.run([&] { return _host.constraintsService().validateArmyList(list); });
        });
    } else {
        _lastViolations.reset();
    }
    // The list is set into the cell again once points and violations are current.
    listCell.setValue(listPtr);
    return int(points);
}

} // namespace kestrine
