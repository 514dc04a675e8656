/*
 * Answers reference queries for one game system from its installed catalogues. A State shared by
 * the provider and its background tasks caches the system load, the sorted faction-name list and
 * one load per faction name. Each load is started once in the background and awaited by every
 * caller through a SharedRun. Single-faction queries go through factionOf, cross-faction queries
 * through allFactions, and subfaction queries through subfactionNamed, which returns the first
 * subfaction with that name. Each public method catches standard exceptions, logs them under its
 * own name, and returns an empty result or, where it does not clear, whatever was gathered before
 * the failure.
 */
#include "reference/catalogue_reference_provider.h"

#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/catalogue_profiles.h"
#include "reference/catalogue_reference_state.h"
#include "gamedata/installed_catalogue_service.h"

#include <algorithm>

namespace kestrine {

using StatePtr = std::shared_ptr<CatalogueReferenceProvider::State>;

namespace CatalogueReferenceLoads {

namespace {

// The result or the caught exception goes to the shared run, so every waiting caller gets the same
// outcome. hasCoreRules becomes true only when the loaded system has sections.
QCoro::Task<> runSystemLoad(StatePtr state, std::shared_ptr<SharedRun<CatalogueSystemPtr>> run)
{
    CatalogueSystemPtr loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await CatalogueReferenceSystem::load(state->systemId);
        state->hasCoreRules = !loaded->sections.isEmpty();
    } catch (...) {
        failure = std::current_exception();
    }
    run->finish(std::move(loaded), failure);
}

} // namespace

QCoro::Task<CatalogueSystemPtr> system(StatePtr state)
{
    // Only the first caller creates and starts the run; later callers await the same run, so the
    // system loads once per State.
    if (!state->system) {
        state->system = std::make_shared<SharedRun<CatalogueSystemPtr>>();
        startInBackground(runSystemLoad(state, state->system), QStringLiteral("CatalogueReference"));
    }
    // A local copy of the pointer keeps this run alive across the wait.
    const std::shared_ptr<SharedRun<CatalogueSystemPtr>> run = state->system;
    CatalogueSystemPtr loaded = co_await run->wait();
    co_return loaded;
}

void logFailure(const char *operation, const std::exception &error)
{
    LoggingService::warning(QStringLiteral("[CatalogueReference] ") + QString::fromLatin1(operation)
                            + QStringLiteral(": ") + errorText(error));
}

} // namespace CatalogueReferenceLoads

using CatalogueReferenceLoads::logFailure;

namespace {

const QString kTag = QStringLiteral("[CatalogueReference] ");

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QCoro::Task<QStringList> factionNames(StatePtr state)
{
    // The system load is awaited before listing, so no listing starts before that load has
    // finished.
    co_await CatalogueReferenceLoads::system(state);
    // Only a successful listing is cached, so after a failure the next call lists again.
    if (state->factionNames) {
        QStringList stored = *state->factionNames;
        co_return stored;
    }
    QStringList names;
    try {
        InstalledCatalogueService catalogues;
        const QStringList listed = co_await catalogues.loadCatalogues(state->systemId);
        for (const QString &name : listed) {
            // Catalogues whose names contain "Library" or "Unaligned" are not offered as factions;
            // the remaining names are sorted.
            if (!name.contains(u"Library") && !name.contains(u"Unaligned"))
                names.append(name);
        }
        std::sort(names.begin(), names.end());
        state->factionNames = names;
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("could not list ") + quoted(state->systemId) + QStringLiteral(": ")
                                + errorText(error));
        names.clear();
    }
    co_return names;
}

// A library catalogue or a failed read leaves the faction null. The run always finishes without an
// exception, so a null faction stays cached for that name for as long as the State lives.
QCoro::Task<> runFactionLoad(StatePtr state, QString name, std::shared_ptr<SharedRun<CatalogueFactionPtr>> run)
{
    CatalogueFactionPtr faction;
    try {
        const CatalogueSystemPtr system = co_await CatalogueReferenceLoads::system(state);
        InstalledCatalogueService catalogues;
        const Shared<Catalogue> catalogue = co_await catalogues.loadCatalogue(state->systemId, name);
        if (!catalogue->library) {
            faction = std::make_shared<const CatalogueFaction>(name, *catalogue, catalogues.libraryCatalogues(), system,
                                                               GameProfiles::forSystemId(state->systemId));
        }
    } catch (const std::exception &error) {
        LoggingService::warning(kTag + QStringLiteral("could not read ") + quoted(name) + QStringLiteral(": ")
                                + errorText(error));
    }
    run->finish(std::move(faction), nullptr);
}

QCoro::Task<CatalogueFactionPtr> factionOf(StatePtr state, QString name)
{
    std::shared_ptr<SharedRun<CatalogueFactionPtr>> run = state->factions.value(name);
    // The run is stored before the background load starts, so a second request for the same name
    // awaits the same load instead of starting another.
    if (!run) {
        run = std::make_shared<SharedRun<CatalogueFactionPtr>>();
        state->factions.insert(name, run);
        startInBackground(runFactionLoad(state, name, run), QStringLiteral("CatalogueReference"));
    }
    CatalogueFactionPtr faction = co_await run->wait();
    co_return faction;
}

// Factions load one after another in sorted name order; names whose faction is null are skipped.
QCoro::Task<QList<CatalogueFactionPtr>> allFactions(StatePtr state)
{
    QList<CatalogueFactionPtr> factions;
    const QStringList names = co_await factionNames(state);
    for (const QString &name : names) {
        CatalogueFactionPtr faction = co_await factionOf(state, name);
        if (faction)
            factions.append(std::move(faction));
    }
    co_return factions;
}

struct FoundSubfaction
{
    CatalogueFactionPtr faction;
    Shared<SelectionEntry> entry;
};

// Searches factions in name order and subfactions in host order. The first match wins, so the same
// name in a later faction is never found.
QCoro::Task<std::optional<FoundSubfaction>> subfactionNamed(StatePtr state, QString name)
{
    std::optional<FoundSubfaction> found;
    const QList<CatalogueFactionPtr> factions = co_await allFactions(state);
    for (const CatalogueFactionPtr &faction : factions) {
        for (const Shared<SelectionEntry> &entry : faction->subfactions()) {
            if (entry->name == name) {
                found = FoundSubfaction{faction, entry};
                co_return found;
            }
        }
    }
    co_return found;
}

// Each profile of the entry becomes one rule holding its id, name and readable text; a null entry
// gives no rules.
template <typename Rule> QList<Rule> rulesOf(const Shared<SelectionEntry> &entry)
{
    QList<Rule> rules;
    if (!entry)
        return rules;
    for (const Shared<Profile> &profile : catalogueItems(entry->profiles))
        rules.append(Rule{profile->id, profile->name, catalogueProfileText(*profile)});
    return rules;
}

SharedList<Profile> profilesOf(const Shared<SelectionEntry> &entry)
{
    // A null entry, such as a faction without a host, gives an empty list.
    return entry ? catalogueItems(entry->profiles) : SharedList<Profile>();
}

} // namespace

// The state is held by pointer so background loads that captured it can finish after the provider
// is gone.
CatalogueReferenceProvider::CatalogueReferenceProvider(QString systemId)
    : _state(std::make_shared<State>())
{
    _state->systemId = std::move(systemId);
}

CatalogueReferenceProvider::~CatalogueReferenceProvider() = default;

const QString &CatalogueReferenceProvider::systemId() const
{
    return _state->systemId;
}

bool CatalogueReferenceProvider::hasCoreRules() const
{
    // Stays false until the system load has finished with at least one section.
    return _state->hasCoreRules;
}

QCoro::Task<QStringList> CatalogueReferenceProvider::getAllFactions()
{
    QStringList names;
    try {
        names = co_await factionNames(_state);
    } catch (const std::exception &error) {
        logFailure("getAllFactions", error);
    }
    co_return names;
}

QCoro::Task<QStringList> CatalogueReferenceProvider::getDetachmentsByFaction(QString factionName)
{
    QStringList names;
    try {
        const CatalogueFactionPtr faction = co_await factionOf(_state, factionName);
        if (faction) {
            // Subfaction entry names serve as the faction's detachment names.
            for (const Shared<SelectionEntry> &entry : faction->subfactions())
                names.append(entry->name);
        }
    } catch (const std::exception &error) {
        logFailure("getDetachmentsByFaction", error);
    }
    co_return names;
}

QCoro::Task<QStringList> CatalogueReferenceProvider::getAllDetachments()
{
    QStringList names;
    try {
        const QList<CatalogueFactionPtr> factions = co_await allFactions(_state);
        for (const CatalogueFactionPtr &faction : factions) {
            for (const Shared<SelectionEntry> &entry : faction->subfactions()) {
                // Names keep first-seen order, and a name shared by several factions appears once.
                if (!names.contains(entry->name))
                    names.append(entry->name);
            }
        }
    } catch (const std::exception &error) {
        logFailure("getAllDetachments", error);
        names.clear();
    }
    co_return names;
}

QCoro::Task<QHash<QString, QString>> CatalogueReferenceProvider::getDetachmentsWithFactions()
{
    QHash<QString, QString> map;
    try {
        const QList<CatalogueFactionPtr> factions = co_await allFactions(_state);
        for (const CatalogueFactionPtr &faction : factions) {
            for (const Shared<SelectionEntry> &entry : faction->subfactions())
                map.insert(entry->name, faction->name());
        }
    } catch (const std::exception &error) {
        logFailure("getDetachmentsWithFactions", error);
        map.clear();
    }
    co_return map;
}

QCoro::Task<QList<Enhancement>> CatalogueReferenceProvider::getEnhancementsByDetachment(QString detachmentName)
{
    QList<Enhancement> upgrades;
    try {
        const std::optional<FoundSubfaction> found = co_await subfactionNamed(_state, detachmentName);
        if (found) {
            for (const Enhancement &upgrade : found->faction->upgrades()) {
                // Upgrades are matched by their detachmentId against the found subfaction entry's
                // id, not by name.
                if (upgrade.detachmentId == found->entry->id)
                    upgrades.append(upgrade);
            }
        }
    } catch (const std::exception &error) {
        logFailure("getEnhancementsByDetachment", error);
        upgrades.clear();
    }
    co_return upgrades;
}

QCoro::Task<RecordPairs<Enhancement>> CatalogueReferenceProvider::getAllEnhancementsWithDetachments()
{
    RecordPairs<Enhancement> pairs;
    try {
        const QList<CatalogueFactionPtr> factions = co_await allFactions(_state);
        for (const CatalogueFactionPtr &faction : factions) {
            for (const Enhancement &upgrade : faction->upgrades())
                pairs.append({upgrade, jsonString(upgrade.data, "subfaction")});
        }
    } catch (const std::exception &error) {
        logFailure("getAllEnhancementsWithDetachments", error);
        pairs.clear();
    }
    co_return pairs;
}

// Army rules come from the host entry of the faction that owns the named detachment; the other
// parameters are ignored.
QCoro::Task<QList<ArmyRule>> CatalogueReferenceProvider::getArmyRules(QString detachmentName, QStringList, QStringList,
                                                                      bool)
{
    QList<ArmyRule> rules;
    try {
        const std::optional<FoundSubfaction> found = co_await subfactionNamed(_state, detachmentName);
        if (found)
            rules = rulesOf<ArmyRule>(found->faction->host());
    } catch (const std::exception &error) {
        logFailure("getArmyRules", error);
    }
    co_return rules;
}

QCoro::Task<QList<ArmyRule>> CatalogueReferenceProvider::getArmyRulesByFaction(QString factionName)
{
    QList<ArmyRule> rules;
    try {
        const CatalogueFactionPtr faction = co_await factionOf(_state, factionName);
        if (faction)
            rules = rulesOf<ArmyRule>(faction->host());
    } catch (const std::exception &error) {
        logFailure("getArmyRulesByFaction", error);
    }
    co_return rules;
}

QCoro::Task<QList<DetachmentRule>> CatalogueReferenceProvider::getDetachmentRules(QString detachmentName)
{
    QList<DetachmentRule> rules;
    try {
        const std::optional<FoundSubfaction> found = co_await subfactionNamed(_state, detachmentName);
        // Detachment rules are the profiles of the subfaction entry itself, not of its host.
        if (found)
            rules = rulesOf<DetachmentRule>(found->entry);
    } catch (const std::exception &error) {
        logFailure("getDetachmentRules", error);
    }
    co_return rules;
}

QCoro::Task<QList<Unit>> CatalogueReferenceProvider::getUnitsByFaction(QString factionName, bool)
{
    QList<Unit> units;
    try {
        const CatalogueFactionPtr faction = co_await factionOf(_state, factionName);
        if (faction)
            units = faction->units();
    } catch (const std::exception &error) {
        logFailure("getUnitsByFaction", error);
    }
    co_return units;
}

QCoro::Task<QList<Unit>> CatalogueReferenceProvider::getAllUnits()
{
    QList<Unit> units;
    try {
        const QList<CatalogueFactionPtr> factions = co_await allFactions(_state);
        for (const CatalogueFactionPtr &faction : factions)
            units.append(faction->units());
    } catch (const std::exception &error) {
        logFailure("getAllUnits", error);
        units.clear();
    }
    co_return units;
}

QCoro::Task<RecordPairs<Unit, QStringList>> CatalogueReferenceProvider::getUnitsWithFactions()
{
    RecordPairs<Unit, QStringList> pairs;
    try {
        const QList<CatalogueFactionPtr> factions = co_await allFactions(_state);
        for (const CatalogueFactionPtr &faction : factions) {
            for (const Unit &unit : faction->units())
                pairs.append({unit, QStringList{faction->name()}});
        }
    } catch (const std::exception &error) {
        logFailure("getUnitsWithFactions", error);
        pairs.clear();
    }
    co_return pairs;
}

QCoro::Task<QHash<QString, QStringList>> CatalogueReferenceProvider::getUnitKeywordsIndex()
{
    QHash<QString, QStringList> index;
    try {
        const QList<CatalogueFactionPtr> factions = co_await allFactions(_state);
        for (const CatalogueFactionPtr &faction : factions) {
            for (const Unit &unit : faction->units()) {
                QStringList keywords;
                // The "keywords" array is the one unitOf writes. If reading it throws, the catch
                // below drops the whole index, not just that unit.
                for (const Json &keyword : unit.data.at("keywords"))
                    keywords.append(keyword.get<QString>());
                index.insert(unit.id, keywords);
            }
        }
    } catch (const std::exception &error) {
        logFailure("getUnitKeywordsIndex", error);
        index.clear();
    }
    co_return index;
}

QCoro::Task<Json> CatalogueReferenceProvider::getUnitDetails(QString unitId)
{
    Json details = Json::object();
    try {
        const QList<CatalogueFactionPtr> factions = co_await allFactions(_state);
        for (const CatalogueFactionPtr &faction : factions) {
            // The first faction, in name order, that has a unit root with this id supplies the
            // page; otherwise the result stays an empty object.
            if (std::optional<Json> page = faction->unitDetails(unitId)) {
                details = *std::move(page);
                break;
            }
        }
    } catch (const std::exception &error) {
        logFailure("getUnitDetails", error);
        details = Json::object();
    }
    co_return details;
}

QCoro::Task<QString> CatalogueReferenceProvider::getFactionIntroduction(QString factionName)
{
    QString text;
    try {
        const CatalogueFactionPtr faction = co_await factionOf(_state, factionName);
        if (faction)
            text = faction->system().factionText(faction->catalogueId());
    } catch (const std::exception &error) {
        logFailure("getFactionIntroduction", error);
    }
    co_return text;
}

QCoro::Task<QList<Enhancement>> CatalogueReferenceProvider::getUpgradesByFaction(QString factionName)
{
    QList<Enhancement> upgrades;
    try {
        const CatalogueFactionPtr faction = co_await factionOf(_state, factionName);
        if (faction)
            upgrades = faction->upgrades();
    } catch (const std::exception &error) {
        logFailure("getUpgradesByFaction", error);
    }
    co_return upgrades;
}

QCoro::Task<QStringList> CatalogueReferenceProvider::getUnitCategories(QString factionName)
{
    QStringList categories;
    try {
        const CatalogueFactionPtr faction = co_await factionOf(_state, factionName);
        if (faction)
            categories = faction->unitCategories();
    } catch (const std::exception &error) {
        logFailure("getUnitCategories", error);
    }
    co_return categories;
}

QCoro::Task<Json> CatalogueReferenceProvider::getSubfactionLore(QString subfactionName)
{
    Json lore = Json::object();
    try {
        const std::optional<FoundSubfaction> found = co_await subfactionNamed(_state, subfactionName);
        if (found)
            lore = found->faction->system().subfactionLore(found->entry->id);
    } catch (const std::exception &error) {
        logFailure("getSubfactionLore", error);
    }
    co_return lore;
}

QCoro::Task<SharedList<Profile>> CatalogueReferenceProvider::getFactionAbilityProfiles(QString factionName)
{
    SharedList<Profile> profiles;
    try {
        const CatalogueFactionPtr faction = co_await factionOf(_state, factionName);
        if (faction)
            profiles = profilesOf(faction->host());
    } catch (const std::exception &error) {
        logFailure("getFactionAbilityProfiles", error);
    }
    co_return profiles;
}

QCoro::Task<std::optional<QString>> CatalogueReferenceProvider::getSubfactionFaction(QString subfactionName)
{
    std::optional<QString> name;
    try {
        const std::optional<FoundSubfaction> found = co_await subfactionNamed(_state, subfactionName);
        if (found)
            name = found->faction->name();
    } catch (const std::exception &error) {
        logFailure("getSubfactionFaction", error);
    }
    co_return name;
}

QCoro::Task<SharedList<Profile>> CatalogueReferenceProvider::getSubfactionProfiles(QString subfactionName)
{
    SharedList<Profile> profiles;
    try {
        const std::optional<FoundSubfaction> found = co_await subfactionNamed(_state, subfactionName);
        if (found)
            profiles = profilesOf(found->entry);
    } catch (const std::exception &error) {
        logFailure("getSubfactionProfiles", error);
    }
    co_return profiles;
}

QCoro::Task<std::optional<Unit>> CatalogueReferenceProvider::getUnitById(QString unitId, QString factionName)
{
    std::optional<Unit> found;
    // An empty id returns none at once, without starting any loads.
    if (unitId.isEmpty())
        co_return found;
    try {
        QList<CatalogueFactionPtr> searched;
        const CatalogueFactionPtr named = co_await factionOf(_state, factionName);
        // The named faction is searched before all the others, so its unit wins when ids repeat
        // across factions; its second appearance in the list only repeats the search.
        if (named)
            searched.append(named);
        const QList<CatalogueFactionPtr> factions = co_await allFactions(_state);
        searched.append(factions);
        for (const CatalogueFactionPtr &faction : std::as_const(searched)) {
            for (const Unit &unit : faction->units()) {
                if (unit.id == unitId) {
                    found = unit;
                    co_return found;
                }
            }
        }
    } catch (const std::exception &error) {
        logFailure("getUnitById", error);
    }
    co_return found;
}

std::shared_ptr<ReferenceDataProvider> CatalogueReferenceProviders::forSystem(const QString &systemId)
{
    return providerFor(systemId);
}

std::shared_ptr<CatalogueReferenceProvider> CatalogueReferenceProviders::providerFor(const QString &systemId)
{
    // operator[] inserts an empty slot for a new id, which is filled at once, so the same provider
    // is returned until it is invalidated.
    std::shared_ptr<CatalogueReferenceProvider> &provider = _instances[systemId];
    if (!provider)
        provider = std::make_shared<CatalogueReferenceProvider>(systemId);
    return provider;
}

void CatalogueReferenceProviders::invalidate(const std::optional<QString> &systemId)
{
    // With an id only that system's provider is dropped, otherwise all of them. Holders of an old
    // provider keep it, and the next lookup builds a fresh one with empty caches.
    if (systemId)
        _instances.remove(*systemId);
    else
        _instances.clear();
}

} // namespace kestrine
