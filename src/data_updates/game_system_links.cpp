/*
 * Fetches the links JSON over HTTP and keeps the parsed object, with its fetch time, in a
 * per-thread state. Callers within the cache lifetime get the same copy. The other functions read
 * direct-host entries and predefined systems out of such a document; fetch failures come back as
 * none and are never cached.
 */
#include "data_updates/game_system_links.h"

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/http_client.h"
#include "foundation/logging_service.h"

namespace kestrine {

namespace {

struct LinksState
{
    QUrl address{QStringLiteral("https://raw.githubusercontent.com/kestrine-app/kestrine/main/game_system_links.json")};
    std::optional<Json> document;
    Micros fetchedAt{0};
};

// thread_local gives each thread its own address and cache, so setAddress and clearCache only
// affect the calling thread.
LinksState &state()
{
    thread_local LinksState links;
    return links;
}

} // namespace

QUrl GameSystemLinks::address()
{
    return state().address;
}

void GameSystemLinks::setAddress(QUrl address)
{
    state().address = std::move(address);
    // The cache is dropped so the next fetch reads from the new address.
    clearCache();
}

void GameSystemLinks::clearCache()
{
    state().document.reset();
}

QCoro::Task<std::optional<Json>> GameSystemLinks::fetch()
{
    LinksState &links = state();
    // Only a successful fetch younger than five minutes is reused; after any failure every call
    // goes to the network again.
    if (links.document && clock().now() - links.fetchedAt < cacheLifetime) {
        std::optional<Json> cached = links.document;
        co_return cached;
    }
    std::optional<Json> document;
    try {
        // No base URL is set, so the full address string is requested, with a 15-second timeout.
        HttpClient client(QUrl(), fetchTimeout);
        const HttpResponse response = co_await client.get(links.address.toString());
        if (response.status != 200 || response.error != HttpError::None) {
            LoggingService::warning(QStringLiteral("[GameSystemLinks] fetch returned HTTP %1").arg(response.status));
            co_return document;
        }
        const Json parsed = parseJson(QString::fromUtf8(response.body));
        // A body that parses to anything but an object gives none and leaves the cache as it was.
        if (parsed.is_object()) {
            // The state is looked up again after the await, so the result is stored in the state
            // of the thread the coroutine resumed on.
            LinksState &current = state();
            current.document = parsed;
            current.fetchedAt = clock().now();
            document = parsed;
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[GameSystemLinks] fetch failed: ") + errorText(error));
        document.reset();
    }
    co_return document;
}

QList<DirectSourceEntry> GameSystemLinks::directEntries(const Json &document)
{
    QList<DirectSourceEntry> entries;
    // A missing or non-array "game_systems_direct" gives an empty list; items that tryParse
    // rejects are dropped.
    if (!document.is_object() || !document.contains("game_systems_direct") || !document["game_systems_direct"].is_array())
        return entries;
    for (const Json &item : document["game_systems_direct"]) {
        if (std::optional<DirectSourceEntry> entry = DirectSourceEntry::tryParse(item))
            entries.append(*entry);
    }
    return entries;
}

QCoro::Task<std::optional<QList<DirectSourceEntry>>> GameSystemLinks::fetchDirectEntries()
{
    const std::optional<Json> document = co_await fetch();
    std::optional<QList<DirectSourceEntry>> entries;
    // none (fetch failed) is kept apart from an empty list (fetched but no entries); planFor
    // treats the two differently.
    if (document)
        entries = directEntries(*document);
    co_return entries;
}

QCoro::Task<std::optional<DirectSourceEntry>> GameSystemLinks::directEntryFor(QString systemDirectory)
{
    const std::optional<QList<DirectSourceEntry>> entries = co_await fetchDirectEntries();
    std::optional<DirectSourceEntry> found;
    // The first entry whose system matches wins; a failed fetch gives none, the same as no match.
    for (const DirectSourceEntry &entry : entries.value_or(QList<DirectSourceEntry>())) {
        if (entry.system == systemDirectory) {
            found = entry;
            break;
        }
    }
    co_return found;
}

QList<PredefinedGameSystem> GameSystemLinks::parsePredefinedSystems(const Json &document)
{
    QList<PredefinedGameSystem> systems;
    if (!document.is_object())
        return systems;
    for (const char *key : {"game_systems", "game_systems_v2", "game_systems_direct"}) {
        if (!document.contains(key) || !document[key].is_array())
            continue;
        for (const Json &item : document[key]) {
            // Only object items with string "name" and "url" are taken, in key order and then item
            // order.
            if (item.is_object() && item.contains("name") && item["name"].is_string() && item.contains("url")
                && item["url"].is_string())
                systems.append({jsonString(item, "name"), jsonString(item, "url")});
        }
    }
    return systems;
}

QCoro::Task<std::optional<QList<DirectSourceEntry>>> GameSystemLinkEntries::fetchDirectEntries()
{
    std::optional<QList<DirectSourceEntry>> entries = co_await GameSystemLinks::fetchDirectEntries();
    co_return entries;
}

} // namespace kestrine
