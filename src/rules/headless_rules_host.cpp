/*
 * Implements a rules host with no user interface. The constructor fills default services, seeds an
 * empty army list and a blank selected selection, then installs itself as the rules host. Load
 * calls forward to the catalogue service and store the results in the host's value cells.
 * Selection updates reset the top-level selection to catalogue state and repopulate its size
 * defaults; list updates find an optional scoped selection by id and hand off to the engine's
 * update passes.
 */
#include "rules/headless_rules_host.h"

#include "rules/validation/cost_service.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_engine.h"
#include "rules/defaults/unit_default_applier.h"

#include "gamedata/army_list.h"
#include "gamedata/selection.h"

namespace kestrine {

namespace {

std::shared_ptr<ArmyList> emptyList()
{
    return std::make_shared<ArmyList>(ArmyList::Fields{});
}

} // namespace

HeadlessRulesHost::HeadlessRulesHost(Services services)
    : _services(std::move(services))
{
    _services.fillDefaults();
    // The list and selected-selection cells get objects before installAsRulesHost runs.
    _armyList.setValue(emptyList());
    _selectedSelection.setValue(std::make_shared<Selection>(QString(), QString(), QString(), 0));
    installAsRulesHost();
}

HeadlessRulesHost::~HeadlessRulesHost() = default;

QCoro::Task<> HeadlessRulesHost::loadGameSystem(QString gameSystemDirectory)
{
    Shared<GameSystem> loaded = co_await _services.catalogue->loadGameSystem(gameSystemDirectory);
    _gameSystem.setValue(loaded);
}

QCoro::Task<> HeadlessRulesHost::loadCatalogues(QString gameSystemDirectory)
{
    QStringList names = co_await _services.catalogue->loadCatalogues(gameSystemDirectory);
    catalogueNames = names;
}

QCoro::Task<> HeadlessRulesHost::loadCatalogue(QString gameSystemDirectory, QString catalogueName)
{
    Shared<Catalogue> loaded = co_await _services.catalogue->loadCatalogue(gameSystemDirectory, catalogueName);
    _catalogue.setValue(loaded);
    // Library catalogues are read from the service after the catalogue has loaded, then wrapped in
    // a new shared list.
    _libraries.setValue(std::make_shared<const SharedList<Catalogue>>(_services.catalogue->libraryCatalogues()));
}

int HeadlessRulesHost::calculateSelectionCost(const Selection &selection)
{
    // The cost service's points are narrowed to int.
    return int(CostService::instance().calculateSelectionPoints(selection));
}

QCoro::Task<QStringList> HeadlessRulesHost::getDispositionsForDetachmentName(QString)
{
    // Always completes with an empty list, whatever the detachment name.
    co_return QStringList();
}

QCoro::Task<bool> HeadlessRulesHost::applyUnitDefaultConfig(Shared<SelectionEntry> entry,
                                                            std::shared_ptr<Selection> selection)
{
    // The flag is reset before the attempt, so a null selection leaves it false.
    savedDefaultApplied = false;
    const bool applied = selection && applySavedUnitDefault(*this, unitDefaults, entry, *selection);
    savedDefaultApplied = applied;
    co_return applied;
}

void HeadlessRulesHost::updateSelectedSelection(Selection &, const SelectionUpdateOptions &options)
{
    // The selection argument is not used; only the top-level selection is reset and repopulated,
    // and nothing happens without one.
    if (!options.topLevelSelection)
        return;
    resetSelectionToCatalogState(*options.topLevelSelection);
    repopulateSizeDefaults(*options.topLevelSelection, false);
}

void HeadlessRulesHost::updateArmyList(const std::shared_ptr<ArmyList> &list, const ArmyListUpdateOptions &options)
{
    Selection *scope = nullptr;
    if (options.modifierScope) {
        for (const auto &force : list->forces()) {
            for (const auto &selection : force->selections) {
                // The scan does not stop at a match, so with duplicate ids the last matching
                // top-level selection is used. An id that is not found leaves scope null, which
                // runs an unscoped pass.
                if (selection->id == *options.modifierScope)
                    scope = selection.get();
            }
        }
    }
    UpdatePassOptions passes;
    passes.modifierScope = scope;
    // Hidden state is reassessed on every update, and the points the passes return are discarded.
    passes.reassessHidden = true;
    (void)rules().runUpdatePasses(list, options.recalculate, passes);
}

} // namespace kestrine
