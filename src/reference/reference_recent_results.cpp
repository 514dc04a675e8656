/*
 * Keeps a short, most-recent-first list of opened reference search results for each reference
 * source, stored as a JSON array in the preference store under the source's cache key. read drops
 * stored elements that fromJson rejects. record builds the new list with pushed and writes it
 * back, and clear removes the key.
 */
#include "reference/reference_recent_results.h"

#include "foundation/preference_store.h"
#include "foundation/prefs.h"

namespace kestrine {

Json RecentReferenceResult::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["type"] = referenceItemTypeName(type);
    // The faction key is left out when absent. fromJson likewise ignores a faction that is not a
    // string.
    if (faction)
        json["faction"] = *faction;
    return json;
}

std::optional<RecentReferenceResult> RecentReferenceResult::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const QString name = jsonString(value, "name");
    const std::optional<ReferenceItemType> type = referenceItemTypeFromName(jsonString(value, "type"));
    if (name.isEmpty() || !type)
        return std::nullopt;
    RecentReferenceResult result{name, *type, std::nullopt};
    const auto faction = value.find("faction");
    if (faction != value.end() && faction->is_string())
        result.faction = faction->get<QString>();
    return result;
}

bool RecentReferenceResult::sameItem(const RecentReferenceResult &other) const
{
    // Entries with the same name and type but different factions count as different items.
    return name == other.name && type == other.type && faction == other.faction;
}

namespace ReferenceRecentResults {

QList<RecentReferenceResult> read(const QString &cacheKey)
{
    QList<RecentReferenceResult> results;
    const std::optional<Json> stored = PreferenceStore::to().entryOf(Prefs::referenceRecent, cacheKey);
    if (!stored || !stored->is_array())
        return results;
    for (const Json &element : *stored) {
        if (std::optional<RecentReferenceResult> result = RecentReferenceResult::fromJson(element))
            results.append(*std::move(result));
    }
    return results;
}

// The new entry goes first, and any equal earlier entry is dropped. The list keeps at most
// kMaxEntries. Example: list A, B, C with entry B gives B, A, C.
QList<RecentReferenceResult> pushed(const QList<RecentReferenceResult> &list, const RecentReferenceResult &entry)
{
    QList<RecentReferenceResult> result{entry};
    for (const RecentReferenceResult &earlier : list) {
        if (result.size() == kMaxEntries)
            break;
        if (!earlier.sameItem(entry))
            result.append(earlier);
    }
    return result;
}

QCoro::Task<> record(QString cacheKey, ReferenceSearchResult result)
{
    const RecentReferenceResult entry{result.name, result.type, result.factionName};
    const QList<RecentReferenceResult> list = pushed(read(cacheKey), entry);
    Json stored = Json::array();
    for (const RecentReferenceResult &item : list)
        stored.push_back(item.toJson());
    // The store takes the value before its first suspension.
    co_await PreferenceStore::to().setEntry(Prefs::referenceRecent, cacheKey, std::move(stored));
}

QCoro::Task<> clear(QString cacheKey)
{
    co_await PreferenceStore::to().removeEntry(Prefs::referenceRecent, cacheKey);
}

} // namespace ReferenceRecentResults

} // namespace kestrine
