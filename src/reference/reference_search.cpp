/*
 * Builds an in-memory search index from a reference data provider, then answers ranked text
 * searches and exact lookups from that index. loadInto resolves the reference tab's source and
 * runs every provider query through askProvider. It turns the answers into a ReferenceSearchCache
 * with buildCache and stores that cache in the shared State, next to a loading flag. search and
 * lookup both call loadInto first and then read whatever cache State holds: search gathers capped
 * matches per category with searchAll, orders them with ranksBefore and cuts the list to
 * kMaxResults, while lookup picks among candidatesFor by faction.
 */
#include "reference/reference_search.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/edition_reference_source.h"
#include "reference/reference_log.h"
#include "reference/reference_search_cache.h"
#include "rules/empty_reference_provider.h"

#include <QSet>

#include <algorithm>

namespace kestrine {

using ReferenceSearchText::matchScore;
using ReferenceSearchText::normalizeForMatching;

// Owned jointly by the service and by every running load or search coroutine. In this file the
// cache is only ever replaced whole or reset, and its contents are const, so a reader holding the
// old pointer keeps a consistent snapshot.
struct ReferenceSearch::State
{
    std::shared_ptr<const ReferenceSearchCache> cache;
    // Set only while loadInto waits for the provider and builds the cache; any loadInto that sees
    // it set returns at once without waiting.
    bool isLoading = false;
};

namespace {

const QString kTag = QStringLiteral("[ReferenceSearchService] ");
// Name of the pseudo-detachment added for the core rules; it is also the faction text that
// detachment carries.
const QString kCoreRules = QStringLiteral("Core Rules");

// Pairs a display name with its matching form, computed once here so that searches never normalise
// names again.
ReferenceSearchCache::Named named(const QString &name)
{
    return {name, normalizeForMatching(name)};
}

// QHash iteration order is unspecified, so the keys are sorted. This gives detachments and weapon
// abilities a stable cache order, and that order decides which of them survive the per-category
// caps in collect.
QStringList sortedKeys(const auto &hash)
{
    QStringList keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Used for both core rules and Chapter Approved. Only the title is normalised; searchText is kept
// as supplied and matched as it is.
QList<ReferenceSearchCache::RuleEntry> ruleEntries(const QList<CoreRuleSearchEntry> &entries)
{
    QList<ReferenceSearchCache::RuleEntry> result;
    result.reserve(entries.size());
    for (const CoreRuleSearchEntry &entry : entries)
        result.append({entry, normalizeForMatching(entry.title)});
    return result;
}

// Raw provider results, one field per query, consumed only by buildCache.
struct ProviderAnswers
{
    QStringList factions;
    QHash<QString, QString> detachments;
    RecordPairs<Unit, QStringList> units;
    QList<CoreRuleSearchEntry> coreRules;
    RecordPairs<Stratagem> stratagems;
    QHash<QString, QStringList> unitKeywords;
    QHash<QString, QString> weaponAbilities;
    PrimaryMissionData primary;
    SecondaryMissionData secondary;
    QList<CoreRuleSearchEntry> chapterApproved;
    RecordPairs<Enhancement> enhancements;
};

// All eleven queries run at once; the slowest bounds the wait.
QCoro::Task<ProviderAnswers> askProvider(std::shared_ptr<ReferenceDataProvider> provider)
{
    auto factions = provider->getAllFactions();
    auto detachments = provider->getDetachmentsWithFactions();
    auto units = provider->getUnitsWithFactions();
    auto coreRules = provider->getCoreRulesSearchIndex();
    auto stratagems = provider->getAllStratagemsWithDetachments();
    auto keywords = provider->getUnitKeywordsIndex();
    auto abilities = provider->getWeaponAbilities();
    auto primary = provider->getPrimaryMissionData();
    auto secondary = provider->getSecondaryMissionData();
    auto chapterApproved = provider->getChapterApprovedSearchIndex();
    auto enhancements = provider->getAllEnhancementsWithDetachments();
    // Awaiting in this fixed order only sequences the collection. An exception from any query
    // propagates out to the catch in loadInto, and the other answers are discarded.
    ProviderAnswers answers;
    answers.factions = co_await std::move(factions);
    answers.detachments = co_await std::move(detachments);
    answers.units = co_await std::move(units);
    answers.coreRules = co_await std::move(coreRules);
    answers.stratagems = co_await std::move(stratagems);
    answers.unitKeywords = co_await std::move(keywords);
    answers.weaponAbilities = co_await std::move(abilities);
    answers.primary = co_await std::move(primary);
    answers.secondary = co_await std::move(secondary);
    answers.chapterApproved = co_await std::move(chapterApproved);
    answers.enhancements = co_await std::move(enhancements);
    co_return answers;
}

// Every name gets its normalised form. Unit keywords are looked up by unit id and normalised one
// by one, so a unit with no keyword entry gets none. The source decides the Core Rules detachment
// and supplies the cache key.
std::shared_ptr<ReferenceSearchCache> buildCache(const ProviderAnswers &answers, const EditionReferenceSource &source)
{
    auto cache = std::make_shared<ReferenceSearchCache>();
    for (const QString &faction : answers.factions)
        cache->factions.append(named(faction));
    for (const QString &name : sortedKeys(answers.detachments))
        cache->detachments.append({named(name), answers.detachments.value(name)});
    for (const auto &[unit, factions] : answers.units) {
        QStringList keywords;
        for (const QString &keyword : answers.unitKeywords.value(unit.id))
            keywords.append(normalizeForMatching(keyword));
        cache->units.append({unit, normalizeForMatching(unit.name), factions, keywords});
    }
    cache->coreRules = ruleEntries(answers.coreRules);
    for (const auto &[stratagem, detachment] : answers.stratagems)
        cache->stratagems.append({stratagem, detachment, normalizeForMatching(stratagem.name)});
    for (const auto &[enhancement, detachment] : answers.enhancements)
        cache->enhancements.append({enhancement, detachment, normalizeForMatching(enhancement.name)});
    for (const QString &name : sortedKeys(answers.weaponAbilities))
        cache->weaponAbilities.append({named(name), answers.weaponAbilities.value(name)});
    // Primary missions arrive keyed by id. An entry with an empty name is skipped, and a repeated
    // name keeps only the first id met, so two ids both named X yield one entry.
    QSet<QString> takenNames;
    for (const auto &[id, mission] : answers.primary.missions) {
        if (mission.name.isEmpty() || takenNames.contains(mission.name))
            continue;
        takenNames.insert(mission.name);
        cache->primaryMissions.append({id, named(mission.name)});
    }
    // Alphabetises by display name; collect later keeps the first ten matches in this order.
    std::stable_sort(cache->primaryMissions.begin(), cache->primaryMissions.end(),
                     [](const auto &a, const auto &b) { return a.name.name < b.name.name; });
    for (const SecondaryMission &mission : answers.secondary.missions)
        cache->secondaryMissions.append({mission, normalizeForMatching(mission.name)});
    cache->chapterApproved = ruleEntries(answers.chapterApproved);
    // On a 40k profile whose source has core rules, a Core Rules pseudo-detachment is appended
    // unless the provider already reported one. It is appended after the sorted detachments, so it
    // sits last and is the first one cut when more than ten detachments match.
    if (source.profile().isWh40k() && source.hasCoreRules()
        && !answers.detachments.contains(kCoreRules))
        cache->detachments.append({named(kCoreRules), kCoreRules});
    // loadInto compares this key with the current source's key to skip reloading the same source.
    cache->cacheKey = source.cacheKey();
    return cache;
}

// Logs the size of every cache list except weapon abilities; an empty edition label prints as ?.
QString loadedLine(const ReferenceSearchCache &cache, const EditionReferenceSource &source)
{
    const QString label = source.edition().label.isEmpty() ? QStringLiteral("?") : source.edition().label;
    return kTag + QStringLiteral("Cache loaded for edition \"") + label + QStringLiteral("\": ")
           + QString::number(cache.factions.size()) + QStringLiteral(" factions, ")
           + QString::number(cache.detachments.size()) + QStringLiteral(" detachments, ")
           + QString::number(cache.units.size()) + QStringLiteral(" units, ")
           + QString::number(cache.coreRules.size()) + QStringLiteral(" core rules, ")
           + QString::number(cache.stratagems.size()) + QStringLiteral(" stratagems, ")
           + QString::number(cache.enhancements.size()) + QStringLiteral(" enhancements, ")
           + QString::number(cache.primaryMissions.size()) + QStringLiteral(" primary missions, ")
           + QString::number(cache.secondaryMissions.size()) + QStringLiteral(" secondary missions, ")
           + QString::number(cache.chapterApproved.size()) + QStringLiteral(" chapter approved");
}

// Resolves the source on every call, so switching edition on the reference tab triggers a reload
// on the next search or lookup. It skips the load when a load is running or when the cached key
// equals the source's key.
QCoro::Task<> loadInto(std::shared_ptr<ReferenceSearch::State> state)
{
    // Returns immediately rather than waiting, so a caller arriving mid-load goes on with the
    // previous cache, or with none.
    if (state->isLoading)
        co_return;
    const EditionReferenceSource source = ReferenceSourceResolver::forReferenceTab();
    if (state->cache && state->cache->cacheKey == source.cacheKey())
        co_return;
    state->isLoading = true;
    referenceDebug(kTag + QStringLiteral("Loading search cache..."));
    try {
        // An unavailable source still yields a cache, built from the empty provider and stored
        // under the source's key, so later calls with that key do not retry.
        std::shared_ptr<ReferenceDataProvider> provider =
            source.isAvailable() ? source.provider() : EmptyReferenceProvider::instance();
        const ProviderAnswers answers = co_await askProvider(std::move(provider));
        std::shared_ptr<ReferenceSearchCache> cache = buildCache(answers, source);
        LoggingService::info(loadedLine(*cache, source));
        state->cache = std::move(cache);
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading search cache: ") + errorText(error));
    }
    // Reached after success and after a caught std::exception alike, so the flag does not stay set
    // after such a failure.
    state->isLoading = false;
}

// One found result with its matching forms, for the sort.
struct Found
{
    ReferenceSearchResult result;
    QString normalizedName;
    // matchScore of normalizedName against the query: 3, 2 or 1.
    int score = 0;
    // True when the result's secondary line normalises to the priority faction.
    bool priority = false;
};

// Holds the search text after normalisation, plus the priority faction normalised the same way
// when one was given.
struct Query
{
    QString normalized;
    std::optional<QString> priority;
};

// Scores the given normalised name, not the query's match site, so a unit found only through a
// keyword is scored on its name, usually 1. Example: the query "intercessor" scores 2 against
// "intercessor squad" and 1 against "heavy intercessor squad".
Found found(ReferenceSearchResult result, const QString &normalizedName, const Query &query)
{
    Found item{std::move(result), normalizedName, 0, false};
    item.score = matchScore(normalizedName, query.normalized);
    // For stratagems the compared text is the detachment name, and for rules it is the root name,
    // so priority is true there only when that text normalises to the faction.
    if (query.priority)
        item.priority = normalizeForMatching(item.result.factionName.value_or(QString())) == *query.priority;
    return item;
}

// Legends status comes from the unit record and sets the type, which keeps the two unit caps apart
// and drives the ranking.
ReferenceSearchResult unitResult(const ReferenceSearchCache::UnitEntry &entry, const QString &faction)
{
    const ReferenceItemType type = entry.unit.isLegends() ? ReferenceItemType::legendsUnit : ReferenceItemType::unit;
    return {entry.unit.name, type, entry.unit, faction};
}

// The detachment serves as both the data and the secondary line.
ReferenceSearchResult stratagemResult(const ReferenceSearchCache::StratagemEntry &entry)
{
    return {entry.stratagem.name, ReferenceItemType::stratagem, entry.detachment, entry.detachment};
}

ReferenceSearchResult enhancementResult(const ReferenceSearchCache::EnhancementEntry &entry)
{
    // When no detachment is known, the secondary line falls back to a string factionName field in
    // the enhancement's JSON data; otherwise it stays empty. Example: detachment "" and data
    // {"factionName": "X"} give secondary line X and data "".
    std::optional<QString> faction = entry.detachment;
    if (entry.detachment.isEmpty()) {
        const Json &data = entry.enhancement.data;
        const auto name = data.is_object() ? data.find("factionName") : data.end();
        faction = name != data.end() && name->is_string() ? std::optional(name->get<QString>()) : std::nullopt;
    }
    return {entry.enhancement.name, ReferenceItemType::enhancement, entry.detachment, faction};
}

// Rule results point at their section so a screen can open the block; the root name becomes the
// secondary line.
ReferenceSearchResult ruleResult(const ReferenceSearchCache::RuleEntry &entry, ReferenceItemType type)
{
    return {entry.entry.title, type, ReferenceSectionTarget{entry.entry.sectionId, entry.entry.sectionName},
            entry.entry.rootName};
}

ReferenceSearchResult secondaryResult(const ReferenceSearchCache::SecondaryEntry &entry)
{
    // The secondary line shows the mission category instead of a faction.
    const QString kind = entry.mission.isFixedSecondary ? QStringLiteral("Fixed Mission") : QStringLiteral("Tactical Mission");
    return {entry.mission.name, ReferenceItemType::secondaryMission, entry.mission.id, kind};
}

// Walks a cache part in order and keeps the first `limit` matches.
template <typename Entry, typename Matches, typename Make>
void collect(QList<Found> &out, const QList<Entry> &entries, int limit, const Query &query, Matches matches,
             Make make)
{
    // The limit counts matches kept, in cache order and before any ranking. With 12 matching
    // factions and a limit of 10, the last two are never scored, however well they match.
    int taken = 0;
    for (const Entry &entry : entries) {
        if (taken == limit)
            return;
        if (!matches(entry))
            continue;
        auto [result, normalized] = make(entry);
        out.append(found(std::move(result), normalized, query));
        ++taken;
    }
}

// Units get their own pass for two reasons: one unit entry yields a result per faction, and the
// cap is split into 20 regular and 10 Legends results. A unit matches by its name or by any
// normalised keyword that contains the query.
void searchUnits(QList<Found> &out, const ReferenceSearchCache &cache, const Query &query)
{
    QList<Found> units;
    for (const ReferenceSearchCache::UnitEntry &entry : cache.units) {
        const bool matches = entry.normalized.contains(query.normalized)
                             || std::any_of(entry.normalizedKeywords.cbegin(), entry.normalizedKeywords.cend(),
                                            [&](const QString &k) { return k.contains(query.normalized); });
        if (!matches)
            continue;
        for (const QString &faction : entry.factions)
            units.append(found(unitResult(entry, faction), entry.normalized, query));
    }
    // With a priority faction, that faction's results move ahead, then the rest sort by name, all
    // before capping, so the faction's results are the ones kept. Without a priority faction,
    // cache order decides. Example: with 30 matching regular pairs, 5 of them in the priority
    // faction, all 5 are kept plus the first 15 others by name.
    if (query.priority) {
        std::stable_sort(units.begin(), units.end(), [](const Found &a, const Found &b) {
            if (a.priority != b.priority)
                return a.priority;
            return a.result.name < b.result.name;
        });
    }
    int current = 0;
    int legends = 0;
    // Two passes keep each type's cap independent. The second pass only touches Legends items, so
    // elements moved from in the first pass are never read again.
    for (Found &unit : units) {
        if (unit.result.type == ReferenceItemType::unit && current < 20) {
            out.append(std::move(unit));
            ++current;
        }
    }
    for (Found &unit : units) {
        if (unit.result.type == ReferenceItemType::legendsUnit && legends < 10) {
            out.append(std::move(unit));
            ++legends;
        }
    }
}

// Gathers matches from every category in a fixed order, at most 140 in total (30 of them units),
// and leaves ranking to the caller. Matching is substring containment on normalised forms; rules
// also match inside their searchText.
QList<Found> searchAll(const ReferenceSearchCache &cache, const Query &query)
{
    QList<Found> out;
    const QString &q = query.normalized;
    const auto byName = [&q](const auto &entry) { return entry.name.normalized.contains(q); };
    const auto byNormalized = [&q](const auto &entry) { return entry.normalized.contains(q); };
    const auto byRule = [&q](const ReferenceSearchCache::RuleEntry &entry) {
        return entry.normalized.contains(q) || entry.entry.searchText.contains(q);
    };
    collect(out, cache.factions, 10, query, byNormalized, [](const ReferenceSearchCache::Named &f) {
        return std::pair{ReferenceSearchResult{f.name, ReferenceItemType::faction, f.name, std::nullopt}, f.normalized};
    });
    collect(out, cache.detachments, 10, query, byName, [](const ReferenceSearchCache::Detachment &d) {
        return std::pair{ReferenceSearchResult{d.name.name, ReferenceItemType::detachment, d.name.name, d.faction},
                         d.name.normalized};
    });
    searchUnits(out, cache, query);
    collect(out, cache.stratagems, 15, query, byNormalized,
            [](const auto &s) { return std::pair{stratagemResult(s), s.normalized}; });
    collect(out, cache.enhancements, 10, query, byNormalized,
            [](const auto &e) { return std::pair{enhancementResult(e), e.normalized}; });
    collect(out, cache.coreRules, 15, query, byRule,
            [](const auto &r) { return std::pair{ruleResult(r, ReferenceItemType::coreRule), r.normalized}; });
    collect(out, cache.weaponAbilities, 15, query, byName, [](const ReferenceSearchCache::Ability &a) {
        return std::pair{ReferenceSearchResult{a.name.name, ReferenceItemType::weaponAbility, a.description, std::nullopt},
                         a.name.normalized};
    });
    collect(out, cache.primaryMissions, 10, query, byName, [](const ReferenceSearchCache::PrimaryMission &m) {
        return std::pair{ReferenceSearchResult{m.name.name, ReferenceItemType::primaryMission, m.id, std::nullopt},
                         m.name.normalized};
    });
    collect(out, cache.secondaryMissions, 10, query, byNormalized,
            [](const auto &m) { return std::pair{secondaryResult(m), m.normalized}; });
    collect(out, cache.chapterApproved, 15, query, byRule,
            [](const auto &r) { return std::pair{ruleResult(r, ReferenceItemType::chapterApproved), r.normalized}; });
    return out;
}

// Strict ordering for the final sort: Legends units after every other result, then higher score,
// then priority-faction results, then name. Example: a Legends exact match scoring 3 still follows
// a regular substring match scoring 1.
bool ranksBefore(const Found &a, const Found &b)
{
    const bool aLegends = a.result.type == ReferenceItemType::legendsUnit;
    const bool bLegends = b.result.type == ReferenceItemType::legendsUnit;
    if (aLegends != bLegends)
        return bLegends;
    if (a.score != b.score)
        return a.score > b.score;
    if (a.priority != b.priority)
        return a.priority;
    return a.result.name < b.result.name;
}

// Collects exact-name candidates for lookup. Factions, detachments and weapon abilities stop at
// the first name match. Every other type collects each entry with that name, units once per
// faction, so lookup can choose by faction.
QList<ReferenceSearchResult> candidatesFor(const ReferenceSearchCache &cache, ReferenceItemType type, const QString &name)
{
    QList<ReferenceSearchResult> candidates;
    switch (type) {
    case ReferenceItemType::faction:
        for (const auto &faction : cache.factions) {
            if (faction.name == name) {
                candidates.append({name, type, name, std::nullopt});
                break;
            }
        }
        break;
    case ReferenceItemType::detachment:
        for (const auto &detachment : cache.detachments) {
            if (detachment.name.name == name) {
                candidates.append({name, type, name, detachment.faction});
                break;
            }
        }
        break;
    case ReferenceItemType::unit:
    case ReferenceItemType::legendsUnit:
        for (const auto &entry : cache.units) {
            // A unit must match both the name and the Legends status of the requested type; a unit
            // of the other kind with the same name is skipped.
            if (entry.unit.name != name || (entry.unit.isLegends() != (type == ReferenceItemType::legendsUnit)))
                continue;
            for (const QString &faction : entry.factions)
                candidates.append(unitResult(entry, faction));
        }
        break;
    case ReferenceItemType::coreRule:
    case ReferenceItemType::chapterApproved:
        // Both rule kinds share RuleEntry and ruleResult; only the list walked differs.
        for (const auto &entry : type == ReferenceItemType::coreRule ? cache.coreRules : cache.chapterApproved) {
            if (entry.entry.title == name)
                candidates.append(ruleResult(entry, type));
        }
        break;
    case ReferenceItemType::stratagem:
        for (const auto &entry : cache.stratagems) {
            if (entry.stratagem.name == name)
                candidates.append(stratagemResult(entry));
        }
        break;
    case ReferenceItemType::enhancement:
        for (const auto &entry : cache.enhancements) {
            if (entry.enhancement.name == name)
                candidates.append(enhancementResult(entry));
        }
        break;
    case ReferenceItemType::secondaryMission:
        for (const auto &entry : cache.secondaryMissions) {
            if (entry.mission.name == name)
                candidates.append(secondaryResult(entry));
        }
        break;
    case ReferenceItemType::weaponAbility:
        for (const auto &ability : cache.weaponAbilities) {
            if (ability.name.name == name) {
                candidates.append({name, type, ability.description, std::nullopt});
                break;
            }
        }
        break;
    case ReferenceItemType::primaryMission:
        for (const auto &mission : cache.primaryMissions) {
            if (mission.name.name == name)
                candidates.append({name, type, mission.id, std::nullopt});
        }
        break;
    }
    return candidates;
}

} // namespace

// Starts with no cache; nothing is loaded until loadSearchCache, search or lookup runs.
ReferenceSearch::ReferenceSearch()
    : _state(std::make_shared<State>())
{
}

ReferenceSearch::~ReferenceSearch() = default;

// Passes the shared State, so the load can finish even if the service is destroyed meanwhile.
QCoro::Task<> ReferenceSearch::loadSearchCache()
{
    return loadInto(_state);
}

// Leaves isLoading alone; a load that is already running still stores its result when it finishes.
void ReferenceSearch::clearCache()
{
    _state->cache.reset();
}

std::optional<QString> ReferenceSearch::cacheKey() const
{
    if (!_state->cache)
        return std::nullopt;
    return _state->cache->cacheKey;
}

bool ReferenceSearch::isLoading() const
{
    return _state->isLoading;
}

QCoro::Task<QList<ReferenceSearchResult>> ReferenceSearch::search(QString query, std::optional<QString> priorityFaction)
{
    QList<ReferenceSearchResult> results;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return results;
    // The local shared pointer keeps State alive across the suspension in loadInto.
    std::shared_ptr<State> state = _state;
    co_await loadInto(state);
    // The local reference keeps the cache's lists valid for the rest of this search, whatever
    // later loads or clearCache do.
    const std::shared_ptr<const ReferenceSearchCache> cache = state->cache;
    if (!cache) {
        LoggingService::warning(kTag + QStringLiteral("Search cache not available"));
        co_return results;
    }
    // A query made only of punctuation normalises to an empty string, which every entry contains,
    // so it matches every entry.
    Query normalized{normalizeForMatching(trimmed.toLower()), std::nullopt};
    if (priorityFaction)
        normalized.priority = normalizeForMatching(*priorityFaction);
    QList<Found> all = searchAll(*cache, normalized);
    // stable_sort keeps searchAll's order among items equal on all four keys, such as one unit
    // listed under two factions.
    std::stable_sort(all.begin(), all.end(), ranksBefore);
    QString line = kTag + QStringLiteral("Search \"") + query + QStringLiteral("\": ") + QString::number(all.size())
                   + QStringLiteral(" results");
    if (priorityFaction)
        line += QStringLiteral(", priorityFaction: ") + *priorityFaction;
    referenceDebug(std::move(line));
    // Ranking runs over every capped match before this cut to kMaxResults.
    const qsizetype count = std::min<qsizetype>(all.size(), kMaxResults);
    results.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        results.append(std::move(all[i].result));
    co_return results;
}

QCoro::Task<std::optional<ReferenceSearchResult>> ReferenceSearch::lookup(ReferenceItemType type, QString name,
                                                                          std::optional<QString> faction)
{
    std::shared_ptr<State> state = _state;
    co_await loadInto(state);
    std::optional<ReferenceSearchResult> answer;
    const std::shared_ptr<const ReferenceSearchCache> cache = state->cache;
    if (!cache)
        co_return answer;
    const QList<ReferenceSearchResult> candidates = candidatesFor(*cache, type, name);
    for (const ReferenceSearchResult &candidate : candidates) {
        // The optional is compared exactly, so a remembered result without a faction matches only
        // a candidate without one. Example: for a unit under factions A and B, in that order,
        // asking with B returns B's result, and asking with C returns A's.
        if (candidate.factionName == faction) {
            answer = candidate;
            co_return answer;
        }
    }
    if (!candidates.isEmpty())
        answer = candidates.first();
    co_return answer;
}

} // namespace kestrine
