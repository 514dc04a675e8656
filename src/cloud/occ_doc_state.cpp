/*
 * Keeps the optimistic-concurrency bookkeeping of one server-versioned document: the last known
 * server version and base, a local edit counter against the last synced one, and at most one write
 * awaiting confirmation. decide chooses what to do with a server version, and adopt, confirm and
 * merged apply the outcome, each clearing the pending write. The state round-trips through JSON,
 * reading malformed fields as zero or none.
 */
#include "cloud/occ_doc_state.h"

namespace kestrine {

namespace {

qint64 numberOr0(const Json &object, const char *key)
{
    // A missing or non-number field reads as 0, so a damaged record starts from version 0.
    if (!object.contains(key) || !object[key].is_number())
        return 0;
    return jsonToInt64(object[key]);
}

} // namespace

Json OccPending::toJson() const
{
    Json json = Json::object();
    json["writeId"] = writeId;
    json["baseVersion"] = baseVersion;
    json["payload"] = payload;
    json["gen"] = gen;
    return json;
}

std::optional<OccPending> OccPending::fromJson(const Json &value)
{
    // Any missing or mistyped field gives none, which drops the pending write on load.
    if (!value.is_object() || !value.contains("writeId") || !value["writeId"].is_string()
        || !value.contains("baseVersion") || !value["baseVersion"].is_number()
        || !value.contains("payload") || !value["payload"].is_object() || !value.contains("gen")
        || !value["gen"].is_number())
        return std::nullopt;
    return OccPending{value["writeId"].get<QString>(), jsonToInt64(value["baseVersion"]),
                      value["payload"], jsonToInt64(value["gen"])};
}

QString occDecisionName(OccDecision decision)
{
    static const char *const names[] = {"ignoreStale", "upToDate", "reclaimOwnWrite", "adopt",
                                        "merge"};
    // Indexed by the enum's position, so this table must follow the enum's declaration order.
    return QStringLiteral("OccDecision.") + QLatin1String(names[static_cast<int>(decision)]);
}

OccDecision OccDocState::decide(const std::optional<QString> &lastWriteId,
                                qint64 serverVersion) const
{
    // Order matters: an older server version is ignored first; a server whose last write is this
    // device's pending one is reclaimed even at an equal version; only then does equality mean up
    // to date; a newer version is adopted without unsent edits and merged with them. E.g. version
    // 4, server 5, localGen 3, syncedGen 2, no matching pending write gives merge.
    if (serverVersion < version)
        return OccDecision::ignoreStale;
    if (pending && lastWriteId && *lastWriteId == pending->writeId)
        return OccDecision::reclaimOwnWrite;
    if (serverVersion == version)
        return OccDecision::upToDate;
    if (localGen == syncedGen)
        return OccDecision::adopt;
    return OccDecision::merge;
}

void OccDocState::adopt(Json serverBase, qint64 serverVersion, std::optional<QString> serverEtag)
{
    version = serverVersion;
    base = std::move(serverBase);
    etag = std::move(serverEtag);
    // Marks all local edits as synced, so unsent edits give way to the server copy.
    syncedGen = localGen;
    pending.reset();
}

void OccDocState::confirm(const OccPending &write, qint64 serverVersion,
                          std::optional<QString> serverEtag)
{
    version = serverVersion;
    base = write.payload;
    // max keeps syncedGen from moving back when a write made before later syncs is confirmed.
    syncedGen = std::max(syncedGen, write.gen);
    pending.reset();
    // Unlike adopt and merged, the old etag is kept when the server sent none.
    if (serverEtag)
        etag = std::move(serverEtag);
}

void OccDocState::merged(Json serverBase, qint64 serverVersion, std::optional<QString> serverEtag,
                         bool changed)
{
    version = serverVersion;
    base = std::move(serverBase);
    etag = std::move(serverEtag);
    pending.reset();
    // A merge that changed the document counts as a new local edit to send; an unchanged one marks
    // everything synced.
    if (changed)
        ++localGen;
    else
        syncedGen = localGen;
}

Json OccDocState::toJson() const
{
    Json json = Json::object();
    json["version"] = version;
    if (base)
        json["base"] = *base;
    json["localGen"] = localGen;
    json["syncedGen"] = syncedGen;
    if (pending)
        json["pending"] = pending->toJson();
    if (etag)
        json["etag"] = *etag;
    return json;
}

OccDocState OccDocState::fromJson(const Json &value)
{
    OccDocState state;
    if (!value.is_object())
        return state;
    state.version = numberOr0(value, "version");
    state.localGen = numberOr0(value, "localGen");
    state.syncedGen = numberOr0(value, "syncedGen");
    if (value.contains("base") && value["base"].is_object())
        state.base = value["base"];
    if (value.contains("etag") && value["etag"].is_string())
        state.etag = value["etag"].get<QString>();
    if (value.contains("pending"))
        state.pending = OccPending::fromJson(value["pending"]);
    return state;
}

} // namespace kestrine
