/*
 * Drives one import. The text is parsed into a recipe. Inside a data-update gate, the game system
 * and catalogues are loaded, a catalogue is chosen from the recipe's hints, and the recipe is
 * replayed with a RosterReplayEngine. The host's state is remembered first and restored
 * afterwards, whether the replay succeeds or throws. If the hints name no catalogue, the one
 * fielding the detachment is used. If the header leaves the detachment unresolved, another
 * catalogue fielding it is tried.
 */
#include "text_import/text_import_11e_service.h"

#include "text_import/roster_replay_engine.h"
#include "text_import/text_format_registry.h"

#include "rules/picks/force_building.h"
#include "rules/engine/rules_host.h"

#include "data_updates/data_update_gate.h"

#include "gamedata/army_list.h"
#include "gamedata/selection_id.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"

namespace kestrine {

namespace {

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString quotedHints(const QStringList &hints)
{
    return quoted(hints.join(QStringLiteral(", ")));
}

QStringList unitNamesOf(const ImportRecipe &recipe)
{
    QStringList names;
    for (const UnitRecipe &unit : recipe.units)
        names << unit.name;
    return names;
}

} // namespace

TextImport11eService::TextImport11eService(UnitActionPlanner planner)
    : _planner(std::move(planner))
{
}

TextImport11eService::~TextImport11eService() = default;

QCoro::Task<ImportResult> TextImport11eService::importText(QString text)
{
    std::optional<ParsedListText> parsed = parseTextFormat(text);
    // An unknown format is a FormatError here, while a FormatError from one parser was already
    // absorbed in the registry.
    if (!parsed)
        throw FormatError(QStringLiteral("Unrecognized list text format"));
    ImportResult result = co_await importRecipe(std::move(parsed->recipe));
    co_return result;
}

QCoro::Task<ImportResult> TextImport11eService::importRecipe(ImportRecipe recipe)
{
    // The body captures this and a shared recipe, so the service must stay alive until the gate
    // has run it.
    std::function<QCoro::Task<ImportResult>()> body = importBody(std::make_shared<const ImportRecipe>(std::move(recipe)));
    ImportResult result = co_await DataUpdateGate::consumer<ImportResult>(std::move(body));
    co_return result;
}

std::function<QCoro::Task<ImportResult>()> TextImport11eService::importBody(std::shared_ptr<const ImportRecipe> recipe)
{
    return [this, recipe] { return importRecipeInner(recipe); };
}

QCoro::Task<ImportResult> TextImport11eService::importRecipeInner(std::shared_ptr<const ImportRecipe> recipe)
{
    RulesHost &host = rulesHost();
    std::vector<ImportWarning> warnings = recipe->warnings;
    // Taken before anything changes. Every path below reaches the awaited restore at the end,
    // whether it failed or not.
    const std::function<QCoro::Task<>()> restore = host.rememberState();
    // The failure is stored rather than rethrown at once, because co_await is not allowed inside a
    // catch handler and restore must be awaited first.
    std::exception_ptr failure;
    std::optional<ImportResult> result;
    try {
        // Cleared first so the check below sees only a system set by this load; a load error is
        // logged and then reported as unavailable.
        host.gameSystem().setValue(nullptr);
        try {
            co_await host.loadGameSystem(gameSystemId);
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("[textImport] game system load failed: ") + errorText(error));
        }
        if (!host.gameSystem().value())
            throw StateError(QStringLiteral("Game system wh40k-11e_main is not available"));
        co_await host.loadCatalogues(gameSystemId);
        const QStringList catalogueNames = host.catalogueNameList();
        const QString detachment = recipe->detachment.value_or(QString());
        // The detachment goes first and the factions after it. resolveCatalogueName tries hints
        // from last to first, so factions are matched before the detachment.
        QStringList hints;
        if (!detachment.isEmpty())
            hints << detachment;
        hints << recipe->factions;
        std::optional<QString> catalogue = resolveCatalogueName(hints, catalogueNames);
        bool fromScan = false;
        // The scan runs only when no hint matched and a detachment is known. fromScan lets replay
        // reject the choice if the detachment then does not resolve.
        if (!catalogue && !detachment.isEmpty()) {
            std::optional<QString> scanned =
                co_await catalogueFieldingDetachments(host, detachment, QString(), unitNamesOf(*recipe));
            if (scanned) {
                catalogue = scanned;
                fromScan = true;
                warnings.emplace_back(ImportStage::header,
                                      QStringLiteral("The text does not state a faction; imported as %1 because it "
                                                     "fields the detachment %2")
                                          .arg(*scanned, quoted(detachment)));
            }
        }
        if (!catalogue)
            throw StateError(QStringLiteral("No catalogue matches %1. Available: %2")
                                 .arg(quotedHints(hints), catalogueNames.join(QStringLiteral(", "))));
        ImportResult replayed = co_await replay(host, recipe, std::move(warnings), *catalogue, fromScan);
        result.emplace(std::move(replayed));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await restore();
    if (failure)
        std::rethrow_exception(failure);
    // result is always set when no failure was stored.
    ImportResult done = std::move(*result);
    co_return done;
}

QCoro::Task<ImportResult> TextImport11eService::replay(RulesHost &host, std::shared_ptr<const ImportRecipe> recipe,
                                                       std::vector<ImportWarning> warnings, QString catalogue,
                                                       bool fromScan)
{
    const Shared<GameSystem> gameSystem = host.gameSystem().value();
    const QString detachment = recipe->detachment.value_or(QString());
    std::unique_ptr<RosterReplayEngine> engine = co_await replayHeader(host, gameSystem, recipe, catalogue);
    // A catalogue chosen only by scanning must resolve the detachment, or the import fails.
    if (fromScan && !engine->detachmentResolved()) {
        QStringList hints{detachment};
        hints << recipe->factions;
        throw StateError(QStringLiteral("No catalogue matches %1, and the detachment %2 did not resolve under %3")
                             .arg(quotedHints(hints), quoted(detachment), catalogue));
    }
    // Otherwise, look for another catalogue fielding the detachment, excluding the current one. If
    // its header does not resolve either, the original header is replayed again, because
    // replayHeader replaced the host's catalogue and list.
    if (!engine->detachmentResolved() && !detachment.isEmpty()) {
        std::optional<QString> alternative =
            co_await catalogueFieldingDetachments(host, detachment, catalogue, unitNamesOf(*recipe));
        if (alternative) {
            std::unique_ptr<RosterReplayEngine> second = co_await replayHeader(host, gameSystem, recipe, *alternative);
            if (second->detachmentResolved()) {
                second->warnings().emplace_back(
                    ImportStage::header, QStringLiteral("Imported as %1: the list header suggested %2, but the "
                                                        "detachment %3 belongs to %1")
                                             .arg(*alternative, catalogue, quoted(detachment)));
                engine = std::move(second);
            } else {
                std::unique_ptr<RosterReplayEngine> again = co_await replayHeader(host, gameSystem, recipe, catalogue);
                engine = std::move(again);
            }
        }
    }
    // Units and final checks run on whichever engine was kept; its warnings follow the recipe and
    // catalogue warnings.
    co_await engine->applyUnits();
    engine->finalizeList();
    for (ImportWarning &warning : engine->warnings())
        warnings.push_back(std::move(warning));
    ImportResult result(engine->list(), std::move(warnings));
    co_return result;
}

// Each call replaces the host's catalogue and army list with fresh ones. A blank list name becomes
// the catalogue's faction part plus " Import", so catalogue "A - B" yields "B Import".
QCoro::Task<std::unique_ptr<RosterReplayEngine>>
TextImport11eService::replayHeader(RulesHost &host, Shared<GameSystem> gameSystem,
                                   std::shared_ptr<const ImportRecipe> recipe, QString catalogue)
{
    LoggingService::info(QStringLiteral("[textImport] Importing %1 as %2 (%3 units)")
                             .arg(quoted(recipe->listName), catalogue)
                             .arg(recipe->units.size()));
    host.catalogue().setValue(nullptr);
    co_await host.loadCatalogue(gameSystemId, catalogue);
    if (!host.catalogue().value())
        throw StateError(QStringLiteral("Catalogue %1 could not be loaded").arg(catalogue));
    host.populateSharedSelectionEntries(true);
    const Shared<ForceEntry> forceEntry = resolveForceEntry(gameSystem->forceEntries);
    ArmyList::Fields fields;
    fields.id = generateUniqueId();
    fields.name = recipe->listName.trimmed().isEmpty() ? factionPartOf(catalogue) + QStringLiteral(" Import")
                                                       : recipe->listName;
    fields.gameSystemId = gameSystemId;
    fields.gameSystemName = gameSystemId;
    fields.catalogue = catalogue;
    auto list = std::make_shared<ArmyList>(std::move(fields));
    host.armyList().setValue(list);
    co_await addForceFromEntry(list, forceEntry, gameSystem, catalogue);
    auto engine = std::make_unique<RosterReplayEngine>(host, recipe, list, _planner);
    co_await engine->applyHeader();
    co_return engine;
}

// An entry containing "Army Roster" wins, then the first entry not containing "Boarding". The
// front entry is returned only when every entry contains "Boarding".
Shared<ForceEntry> TextImport11eService::resolveForceEntry(const SharedList<ForceEntry> &forceEntries)
{
    if (forceEntries.empty())
        throw StateError(QStringLiteral("No force entries available for wh40k-11e_main"));
    for (const Shared<ForceEntry> &entry : forceEntries) {
        if (entry->name.contains(QStringLiteral("Army Roster")))
            return entry;
    }
    for (const Shared<ForceEntry> &entry : forceEntries) {
        if (!entry->name.contains(QStringLiteral("Boarding")))
            return entry;
    }
    return forceEntries.front();
}

QString TextImport11eService::factionPartOf(const QString &name)
{
    // "A - B - C" gives "C"; a name without " - " is only trimmed.
    const qsizetype dash = name.lastIndexOf(QStringLiteral(" - "));
    return (dash >= 0 ? name.mid(dash + 3) : name).trimmed();
}

} // namespace kestrine
