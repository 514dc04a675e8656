/*
 * Lets the calculator pick a unit from the active edition's reference data and turns it into a
 * selection. Units are loaded with the opponent's faction first and Legends last, and the view
 * supplies the chosen unit, size and leader. A selection built as a list would, through a
 * list-defaults build function, is preferred, with a plain datasheet build as the fallback. Builds
 * that outlast a delay show a cancellable progress item, coordinated through BuildWait. After
 * every await the view's mount state is checked, and an empty result is returned once it is gone.
 */
#include "calculator/mathhammer_reference_picker.h"

#include "calculator/detail/one_shot.h"
#include "calculator/mathhammer_list_defaults.h"
#include "calculator/mathhammer_list_defaults_builder.h"

#include "games/opponent_list_store.h"
#include "reference/edition_reference_source.h"
#include "rules/validation/cost_service.h"

#include "foundation/app_snackbar.h"
#include "foundation/clock.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/prefs.h"

#include <QPointer>
#include <QSet>

namespace kestrine {

Json MathhammerReferencePick::source() const
{
    // pickLeader reads unitId and models back from this object to rebuild the led unit at the same
    // size.
    return Json{{"kind", "reference"}, {"unitId", unit.id}, {"models", size.models}, {"points", size.points}};
}

ListDefaultsBuild ReferencePickerSettings::buildFunction() const
{
    // An injected build function takes precedence over the shared list-defaults service.
    if (listDefaults)
        return listDefaults;
    return [](ListDefaultsRequest request) { return MathhammerListDefaults::instance().build(std::move(request)); };
}

namespace reference_picker {

namespace {

void logDebug(const QString &message)
{
    LoggingService::debug([message] { return message; });
}

std::shared_ptr<ReferenceDataProvider> activeProvider()
{
    return ReferenceSourceResolver::forActiveEdition().provider();
}

bool isEmptyDatasheet(const Json &datasheet)
{
    return !datasheet.is_object() || datasheet.empty();
}

QStringList factionKeywordsOf(const Json &datasheet)
{
    QStringList factions;
    const auto found = datasheet.find("factionKeywords");
    if (found == datasheet.end() || !found->is_array())
        return factions;
    for (const Json &faction : *found) {
        if (faction.is_string())
            factions.append(QString::fromStdString(faction.get<std::string>()));
    }
    return factions;
}

QCoro::Task<std::optional<QString>> opponentFaction(QString gameSystemId)
{
    OpponentListStore store(OpponentListStore::gameOf(gameSystemId));
    co_await store.load();
    std::optional<QString> faction = store.faction;
    co_return faction;
}

// Order is kept within each group; only Legends units move to the end.
QList<Unit> legendsLast(const QList<Unit> &units)
{
    QList<Unit> ordered;
    QList<Unit> legends;
    for (const Unit &unit : units)
        (unit.isLegends() ? legends : ordered).append(unit);
    return ordered + legends;
}

// Where a build's end, the progress delay and a cancel meet.
struct BuildWait
{
    // first receives built or delayed; end receives built or cancelled.
    enum class Event { built, delayed, cancelled };
    // Completed by both the build's end and the progress delay.
    detail::OneShot<Event> first;
    // Completed by the build's end and by a cancel from the progress item.
    detail::OneShot<Event> end;
    std::optional<ListDefaultsUnit> unit;
    // Both callbacks in startBuild are bound to this object.
    QObject context;
};

void startBuild(const std::shared_ptr<BuildWait> &wait, const ListDefaultsBuild &build, ListDefaultsRequest request,
                std::chrono::milliseconds delay)
{
    // The callbacks hold only weak pointers, so a pending build or delay does not keep the wait
    // alive; once it is gone they do nothing.
    const std::weak_ptr<BuildWait> weak = wait;
    QCoro::connect(build(std::move(request)), &wait->context, [weak](std::optional<ListDefaultsUnit> unit) {
        if (const auto state = weak.lock()) {
            state->unit = std::move(unit);
            state->first.complete(BuildWait::Event::built);
            state->end.complete(BuildWait::Event::built);
        }
    });
    clock().schedule(delay, &wait->context, [weak] {
        if (const auto state = weak.lock())
            state->first.complete(BuildWait::Event::delayed);
    });
}

// A cancel completes only end. The build's own callback also completes end, with built.
std::function<void()> cancelOf(const std::shared_ptr<BuildWait> &wait)
{
    const std::weak_ptr<BuildWait> weak = wait;
    return [weak] {
        if (const auto state = weak.lock())
            state->end.complete(BuildWait::Event::cancelled);
    };
}

// Returns nothing when there is no game system or the datasheet has no faction keywords. A models
// value of 0 asks for the unit's saved default size, so saved defaults are only passed in that
// case. If the build finishes before the delay, its result is used directly. If the delay comes
// first, a progress item with a cancel action is shown while the view is mounted. If it is not
// mounted, the code waits silently for the end.
QCoro::Task<std::optional<ListDefaultsUnit>> buildWithListDefaults(std::shared_ptr<ReferencePickerView> view, Unit unit,
                                                                  Json datasheet, int models, QString gameSystemId,
                                                                  ReferencePickerSettings settings)
{
    const QStringList factions = factionKeywordsOf(datasheet);
    if (gameSystemId.isEmpty() || factions.isEmpty())
        co_return std::nullopt;
    ListDefaultsRequest request;
    request.gameSystem = gameSystemId;
    request.name = unit.name;
    request.factions = factions;
    request.legends = unit.isLegends();
    request.models = models;
    request.unitDefaults = models == 0 ? savedDefaultsFor(gameSystemId) : Json::object();

    const auto wait = std::make_shared<BuildWait>();
    startBuild(wait, settings.buildFunction(), std::move(request), settings.progressDelay);
    const BuildWait::Event first = co_await wait->first;
    if (first == BuildWait::Event::delayed && view->isMounted()) {
        const QString text = QStringLiteral("Building ") + unit.name + QStringLiteral(" as a list would…");
        std::unique_ptr<QObject> progress = view->showBuildProgress(text, cancelOf(wait));
        const BuildWait::Event end = co_await wait->end;
        // The progress item is removed before the outcome is checked, so a cancel does not leave
        // it showing.
        progress.reset();
        if (end == BuildWait::Event::cancelled) {
            LoggingService::info(QStringLiteral("Mathhammer: gave up waiting for ") + unit.name);
            co_return std::nullopt;
        }
    } else if (first == BuildWait::Event::delayed) {
        co_await wait->end;
    }
    // This can still be empty when the build itself produced no unit.
    std::optional<ListDefaultsUnit> built = wait->unit;
    co_return built;
}

int pointsOf(const Selection &selection)
{
    return int(CostService::instance().calculateSelectionPoints(selection));
}

// Returns the first size whose model count matches exactly.
std::optional<ReferenceUnitSize> sizeWithModels(const std::vector<ReferenceUnitSize> &sizes, qint64 models)
{
    for (const ReferenceUnitSize &size : sizes) {
        if (size.models == models)
            return size;
    }
    return std::nullopt;
}

QString refId(const Unit &unit, qint64 models)
{
    // For example, unit id "abc" with 5 models gives "ref:abc:5".
    return QStringLiteral("ref:") + unit.id + u':' + QString::number(models);
}

} // namespace

// Matching is a case-insensitive substring test on the name, and only the first kSearchRows
// matches are kept. An empty or blank query returns the first kSearchRows units.
QList<Unit> filterUnits(const QList<Unit> &units, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    QList<Unit> rows;
    for (const Unit &unit : units) {
        if (rows.size() >= kSearchRows)
            break;
        if (needle.isEmpty() || unit.name.toLower().contains(needle))
            rows.append(unit);
    }
    return rows;
}

// The opponent's faction units move to the front in their existing order. A failure there is only
// logged at debug level and leaves the order as it was. legendsLast runs afterwards, so Legends
// units end up last even when they belong to that faction. Any other failure logs an error and
// returns an empty list.
QCoro::Task<QList<Unit>> loadReferenceUnits(QString gameSystemId)
{
    QList<Unit> units;
    try {
        const std::shared_ptr<ReferenceDataProvider> provider = activeProvider();
        units = co_await provider->getAllUnits();
        const std::optional<QString> faction = co_await opponentFaction(gameSystemId);
        if (faction && !faction->isEmpty()) {
            std::optional<QString> failure;
            try {
                const QList<Unit> own = co_await provider->getUnitsByFaction(*faction, false);
                QSet<QString> ids;
                for (const Unit &unit : own)
                    ids.insert(unit.id);
                if (!ids.isEmpty()) {
                    QList<Unit> first;
                    QList<Unit> rest;
                    for (const Unit &unit : units)
                        (ids.contains(unit.id) ? first : rest).append(unit);
                    units = first + rest;
                }
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            }
            if (failure)
                logDebug(QStringLiteral("Mathhammer: could not prioritize opponent faction \"") + *faction
                         + QStringLiteral("\": ") + *failure);
        }
        units = legendsLast(units);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Mathhammer: failed to load reference units: ")
                              + QString::fromUtf8(error.what()));
        units.clear();
    }
    co_return units;
}

// Keeps only entries whose key starts with the game system id followed by "::". If the preference
// store throws, an empty object is returned.
Json savedDefaultsFor(const QString &gameSystemId)
{
    Json defaults = Json::object();
    try {
        const Json entries = PreferenceStore::to().entriesOf(Prefs::unitDefault);
        const std::string prefix = (gameSystemId + QStringLiteral("::")).toStdString();
        if (entries.is_object()) {
            for (const auto &[key, value] : entries.items()) {
                if (key.rfind(prefix, 0) == 0)
                    defaults[key] = value;
            }
        }
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Mathhammer: saved unit defaults unavailable: ") + QString::fromUtf8(error.what()));
        return Json::object();
    }
    return defaults;
}

SelectionPtr withId(const Selection &selection, const QString &id)
{
    // The copy gets a new id, and only the fields copied below carry over; any others keep the
    // values the constructor gives them.
    auto copy = std::make_shared<Selection>(id, selection.name, selection.entryId, selection.number);
    copy->type = selection.type;
    copy->categories = selection.categories;
    copy->profiles = selection.profiles;
    copy->selections = selection.selections;
    copy->costs = selection.costs;
    copy->rules = selection.rules;
    copy->entryGroupId = selection.entryGroupId;
    copy->loadout = selection.loadout;
    copy->associatedTo = selection.associatedTo;
    return copy;
}

// An empty unit list is reported as an error; a closed search or an unmounted view returns nothing
// silently. No model count is passed on, so rebuild asks for a size when the unit has more than
// one.
QCoro::Task<std::optional<MathhammerReferencePick>> pick(std::shared_ptr<ReferencePickerView> view, QString gameSystemId,
                                                         QString title, bool savedDefaults,
                                                         ReferencePickerSettings settings)
{
    const QList<Unit> units = co_await loadReferenceUnits(gameSystemId);
    if (!view->isMounted())
        co_return std::nullopt;
    if (units.isEmpty()) {
        AppSnackbar::error(QStringLiteral("Reference unavailable"),
                           QStringLiteral("Could not load reference units for this edition."));
        co_return std::nullopt;
    }
    const std::optional<Unit> chosen = co_await view->showReferenceSearch(title, units);
    if (!chosen || !view->isMounted())
        co_return std::nullopt;
    std::optional<MathhammerReferencePick> built =
        co_await rebuild(view, *chosen, gameSystemId, std::nullopt, savedDefaults, settings);
    co_return built;
}

// First reads the datasheet, reporting a read failure or an empty datasheet. With savedDefaults,
// it then tries a build at the saved default size, and a result marked as a saved default is
// returned at once. Otherwise it settles on a size, builds again if the earlier build has a
// different model count, and finally falls back to the datasheet with no catalogue.
QCoro::Task<std::optional<MathhammerReferencePick>> rebuild(std::shared_ptr<ReferencePickerView> view, Unit unit,
                                                            QString gameSystemId, std::optional<int> models,
                                                            bool savedDefaults, ReferencePickerSettings settings)
{
    const QString failedTitle = QStringLiteral("Import failed");
    const QString failedText = QStringLiteral("Could not read stats for ") + unit.name + u'.';
    Json datasheet;
    std::optional<QString> failure;
    try {
        const std::shared_ptr<ReferenceDataProvider> provider = activeProvider();
        datasheet = co_await provider->getUnitDetails(unit.id);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!view->isMounted())
        co_return std::nullopt;
    if (failure) {
        LoggingService::error(QStringLiteral("Mathhammer: failed to read reference unit ") + unit.name
                              + QStringLiteral(": ") + *failure);
        AppSnackbar::error(failedTitle, failedText);
        co_return std::nullopt;
    }
    if (isEmptyDatasheet(datasheet)) {
        AppSnackbar::error(failedTitle, failedText);
        co_return std::nullopt;
    }
    const std::vector<ReferenceUnitSize> sizes = MathhammerReferenceUnit::sizesOf(datasheet);

    std::optional<ListDefaultsUnit> first;
    if (savedDefaults) {
        first = co_await buildWithListDefaults(view, unit, datasheet, 0, gameSystemId, settings);
        if (!view->isMounted())
            co_return std::nullopt;
    }

    if (first && first->savedDefault) {
        const qint64 count = MathhammerListDefaultsBuilder::modelCount(*first->selection);
        const std::optional<ReferenceUnitSize> match = sizeWithModels(sizes, count);
        // When no reference size has the built model count, the size is made from that count and
        // the selection's own computed points.
        const ReferenceUnitSize size = match ? *match : ReferenceUnitSize{int(count), pointsOf(*first->selection), {}};
        MathhammerReferencePick result{unit, size, first->catalogue, withId(*first->selection, refId(unit, count))};
        co_return result;
    }

    std::optional<ReferenceUnitSize> size;
    if (models) {
        const std::optional<ReferenceUnitSize> match = sizeWithModels(sizes, *models);
        // A requested model count with no matching size falls back to the first listed size.
        size = match ? *match : sizes.front();
    } else if (sizes.size() == 1) {
        size = sizes.front();
    } else {
        size = co_await view->showSizePicker(unit.name, sizes);
        if (!size || !view->isMounted())
            co_return std::nullopt;
    }

    std::optional<ListDefaultsUnit> worker = first;
    // The earlier saved-default build is reused when its model count already equals the chosen
    // size.
    if (!first || MathhammerListDefaultsBuilder::modelCount(*first->selection) != size->models) {
        worker = co_await buildWithListDefaults(view, unit, datasheet, size->models, gameSystemId, settings);
        if (!view->isMounted())
            co_return std::nullopt;
    }
    if (worker) {
        MathhammerReferencePick result{unit, *size, worker->catalogue, withId(*worker->selection, refId(unit, size->models))};
        co_return result;
    }
    MathhammerReferencePick result{unit, *size, std::nullopt,
                                   MathhammerReferenceUnit::build(datasheet, unit.name, *size, unit.id)};
    co_return result;
}

// Scans every unit for the id. A provider failure is logged as a warning and yields no unit.
QCoro::Task<std::optional<Unit>> findUnit(QString unitId)
{
    try {
        const std::shared_ptr<ReferenceDataProvider> provider = activeProvider();
        const QList<Unit> units = co_await provider->getAllUnits();
        for (const Unit &unit : units) {
            if (unit.id == unitId) {
                std::optional<Unit> found = unit;
                co_return found;
            }
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Mathhammer: could not look up reference unit ") + unitId
                                + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<MathhammerLeaderEntry>> leadersFor(QString unitId)
{
    QList<MathhammerLeaderEntry> leaders;
    try {
        const std::shared_ptr<ReferenceDataProvider> provider = activeProvider();
        const Json datasheet = co_await provider->getUnitDetails(unitId);
        const auto list = datasheet.is_object() ? datasheet.find("leadersCanLeadThis") : datasheet.end();
        if (datasheet.is_object() && list != datasheet.end() && list->is_array()) {
            for (const Json &leader : *list) {
                // Entries that are not objects, have no id or have a null id are skipped.
                if (!leader.is_object() || !leader.contains("id") || leader["id"].is_null())
                    continue;
                const Json &id = leader["id"];
                leaders.append(MathhammerLeaderEntry{
                    id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromStdString(id.dump()),
                    jsonString(leader, "name")});
            }
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Mathhammer: could not read the leaders of reference unit ") + unitId
                                + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        leaders.clear();
    }
    co_return leaders;
}

QCoro::Task<std::optional<MathhammerLeaderPick>> pickLeader(std::shared_ptr<ReferencePickerView> view, Json source,
                                                            QString gameSystemId, ReferencePickerSettings settings)
{
    // source is expected in the form written by MathhammerReferencePick::source.
    const QString unitId = source.is_object() ? jsonString(source, "unitId") : QString();
    const QList<MathhammerLeaderEntry> leaders = co_await leadersFor(unitId);
    if (!view->isMounted())
        co_return std::nullopt;
    if (leaders.isEmpty()) {
        AppSnackbar::show(QStringLiteral("No leaders"), QStringLiteral("No leader in Reference can lead this unit."));
        co_return std::nullopt;
    }
    std::optional<MathhammerLeaderEntry> chosen;
    // A single candidate is taken without asking the view.
    if (leaders.size() == 1)
        chosen = leaders.front();
    else
        chosen = co_await view->showLeaderChoice(leaders);
    if (!chosen || !view->isMounted())
        co_return std::nullopt;
    const std::optional<Unit> led = co_await findUnit(unitId);
    const std::optional<Unit> leader = co_await findUnit(chosen->id);
    if (!view->isMounted())
        co_return std::nullopt;
    if (!led || !leader) {
        AppSnackbar::error(QStringLiteral("Add leader failed"),
                           QStringLiteral("Could not read ") + chosen->name + QStringLiteral(" from Reference."));
        co_return std::nullopt;
    }
    std::optional<int> models;
    // When source records a model count, the led unit is rebuilt at that size; the leader is
    // always built with one model.
    if (source.is_object() && source.contains("models") && source["models"].is_number_integer())
        models = int(source["models"].get<std::int64_t>());
    const std::optional<MathhammerReferencePick> ledPick =
        co_await rebuild(view, *led, gameSystemId, models, true, settings);
    if (!ledPick)
        co_return std::nullopt;
    const std::optional<MathhammerReferencePick> leaderPick = co_await rebuild(view, *leader, gameSystemId, 1, true, settings);
    if (!leaderPick)
        co_return std::nullopt;
    // The led unit's selection comes first, then the leader's.
    MathhammerLeaderPick result{leader->name, leaderPick->source(), {ledPick->selection, leaderPick->selection}, led->name};
    co_return result;
}

} // namespace reference_picker

} // namespace kestrine
