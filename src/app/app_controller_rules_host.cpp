/*
 * Connects the controller to the rules engine. updateArmyList runs the update passes, publishes
 * the points total and refreshes this list's cached metadata row. It publishes constraint
 * violations only for unscoped runs, and can start a save without waiting for it.
 * updateSelectedSelection can first reset a top-level selection to catalogue state, then drives
 * updateArmyList. A choice whose name contains "Detachment" forces a full recalculation and starts
 * a disposition sync. Point costs, dispositions from the eleventh-edition reference provider and
 * de-duplicated violation messages are also served from here.
 */
#include "app/app_controller.h"

#include "foundation/background_task.h"

#include "rules/engine/rules_engine.h"
#include "rules/validation/cost_service.h"

#include "gamedata/selection.h"

#include "foundation/services.h"

namespace kestrine {

namespace {

// Looks only at each force's direct selections, not nested ones. It returns the first id match, or
// nullptr when none matches.
Selection *topLevelSelectionWithId(const ArmyList &list, const QString &id)
{
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections) {
            if (selection->id == id)
                return selection.get();
        }
    }
    return nullptr;
}

// The save reports its own failures.
QCoro::Task<> saveInBackground(AppController *controller, ArmyListPtr list, bool isReload)
{
    // isReload is passed through unchanged from the caller's update options.
    const SaveOptions saveOptions{isReload, true};
    co_await controller->saveArmyList(list, saveOptions);
}

} // namespace

int AppController::calculateSelectionCost(const Selection &selection)
{
    // If the cost service yields a fractional value, the cast truncates toward zero, e.g. 12.7
    // becomes 12.
    return static_cast<int>(CostService::instance().calculateSelectionPoints(selection));
}

QCoro::Task<QStringList> AppController::getDispositionsForDetachmentName(QString detachmentName)
{
    auto *providers = Services::tryFind<ReferenceProviders>();
    // A missing provider registry, or no provider for this edition, gives an empty list rather
    // than an error.
    const std::shared_ptr<ReferenceDataProvider> provider =
        providers ? providers->providerFor(Edition::eleventh().id) : nullptr;
    if (!provider)
        co_return QStringList();
    QStringList dispositions = co_await provider->getDispositionsForDetachmentName(detachmentName);
    co_return dispositions;
}

void AppController::updateArmyList(const std::shared_ptr<ArmyList> &list, const ArmyListUpdateOptions &options)
{
    UpdatePassOptions passes;
    passes.reassessHidden = options.reassessHidden;
    if (options.modifierScope)
        passes.modifierScope = topLevelSelectionWithId(*list, *options.modifierScope);
    // Taken from whether an id was given, not from whether the lookup found it, so an unknown id
    // still counts as a scoped run.
    const bool scoped = options.modifierScope.has_value();
    const int points = rules().runUpdatePasses(list, options.recalculate, passes);
    currentPoints.setValue(points);

    // Works on a copy and writes it back only when this list's row exists. An unknown list leaves
    // the metadata and the debounced refresh untouched. The rebuilt row keeps the old
    // lastModified.
    std::vector<ArmyListMetadata> rows = _armyListMetadata.value();
    for (auto &row : rows) {
        if (row.id != list->id)
            continue;
        ArmyListMetadata fresh = ArmyListMetadata::fromArmyList(*list);
        fresh.lastModified = row.lastModified;
        row = std::move(fresh);
        _armyListMetadata.setValue(std::move(rows));
        debouncedMetadataRefresh();
        break;
    }

    // A scoped pass leaves the published violations as they were. An unscoped pass with no
    // violation result does the same.
    if (!scoped && rules().lastViolations())
        constraintViolations.setValue(*rules().lastViolations());
    setActiveGameSystem(list->gameSystemId);
    _armyList.refresh();
    // The save is started and not awaited, so this method returns before it finishes.
    if (options.persist) {
        startInBackground(saveInBackground(this, list, options.isReload), QStringLiteral("AppController"));
    }
}

void AppController::updateSelectedSelection(Selection &selection, const SelectionUpdateOptions &options)
{
    // Uses QString::contains with its default case-sensitive match, so "detachment" in lower case
    // is not treated as a detachment choice.
    const bool isDetachmentChoice = selection.name.contains(QStringLiteral("Detachment"));
    // Both the rebuild flag and a top-level selection are needed. The reset happens before the
    // update pass, so that pass sees catalogue defaults.
    if (options.rebuild && options.topLevelSelection) {
        resetSelectionToCatalogState(*options.topLevelSelection);
        repopulateSizeDefaults(*options.topLevelSelection, options.sizeSelectionChanged);
    }
    // While recalculating, no update pass or save runs; only the selected-selection property is
    // refreshed.
    if (!options.isRecalculating) {
        const ArmyListPtr list = _armyList.value();
        ArmyListUpdateOptions update;
        update.isReload = options.isReload;
        update.persist = options.persist;
        update.reassessHidden = true;
        // Only detachment choices force a full recalculation. The disposition sync starts after
        // the update, so it sees the updated list.
        update.recalculate = isDetachmentChoice;
        updateArmyList(list, update);
        if (isDetachmentChoice)
            startInBackground(syncDispositionToDetachments(list), QStringLiteral("AppController"));
    }
    _selectedSelection.refresh();
}

QStringList AppController::getViolationMessages() const
{
    QStringList messages;
    for (const auto &violation : constraintViolations.value()) {
        // Keeps the first occurrence of each message text, in violation order.
        if (!messages.contains(violation.message))
            messages << violation.message;
    }
    return messages;
}

} // namespace kestrine
