/*
 * Serves the list-sync routes from in-memory state on a FakeHttpServer. Every route goes through
 * route(). route() first consults the fault hook, then serves payload texts without
 * authentication, and requires a Bearer header for the rest. Tests change the same state directly
 * through put, remove and the public fields, so changes made "by another device" and changes from
 * uploads land in one map. The versioned flag turns on both the version fields in answers and the
 * optimistic conflict checks in uploads and folder updates.
 */
#include "fake_list_sync_server.h"

#include "foundation/timestamp.h"

#include <QUrl>

namespace kestrine::test {

FakeListSyncServer::FakeListSyncServer(FakeHttpServer &server)
    : _server(server)
{
    // One handler serves all four registrations, so the fault hook and the authentication check
    // see every request.
    const auto handler = [this](const RecordedRequest &request) { return route(request); };
    server.on("/api/sync/lists", handler);
    server.on("/api/sync/metadata", handler);
    // The prefix registrations catch /api/sync/lists/<id> and /payload/<id>. The bare
    // /api/sync/lists path needs its own exact registration.
    server.onPrefix("/api/sync/lists/", handler);
    server.onPrefix("/payload/", handler);
}

QString FakeListSyncServer::now() const
{
    return Timestamp::now(Timestamp::Zone::Utc).toIsoString();
}

QString FakeListSyncServer::payloadUrl(const QString &id) const
{
    return _server.baseUrl().toString() + QStringLiteral("/payload/") + id;
}

// The first put of an id appends it to listOrder, so the manifest keeps the order in which ids
// first appeared. Versions count up from 1. The name is reset to the id, and an upload replaces it
// afterwards.
qint64 FakeListSyncServer::put(const QString &id, const QString &rosterData, std::optional<QString> clientModifiedAt)
{
    StoredList &list = lists[id];
    if (!listOrder.contains(id))
        listOrder.append(id);
    list.name = id;
    list.rosterData = rosterData;
    list.version += 1;
    list.updatedAt = now();
    // With no client time given, clientModifiedAt falls back to the server's own updatedAt.
    list.clientModifiedAt = clientModifiedAt ? clientModifiedAt : std::optional<QString>(list.updatedAt);
    // A direct put revives a deleted id. Uploads never reach this point for deleted ids, because
    // applyUpsert answers 410 first.
    deletedIds.removeAll(id);
    return list.version;
}

// The id goes into deletedIds once, however often it is removed, so the manifest never repeats it.
void FakeListSyncServer::remove(const QString &id)
{
    lists.remove(id);
    listOrder.removeAll(id);
    if (!deletedIds.contains(id))
        deletedIds.append(id);
}

// Counts the recorded requests with this method whose path starts with the prefix. For example,
// count("GET", "/payload/") is the number of roster downloads.
int FakeListSyncServer::count(const QByteArray &method, const QByteArray &pathPrefix) const
{
    int total = 0;
    for (const RecordedRequest &request : _server.requests()) {
        if (request.method == method && request.path.startsWith(pathPrefix))
            ++total;
    }
    return total;
}

FakeResponse FakeListSyncServer::route(const RecordedRequest &request)
{
    // The fault hook runs before the authentication check, so it can fake any answer, including
    // success without a token.
    if (fault) {
        if (std::optional<FakeResponse> injected = fault(request))
            return *injected;
    }
    if (request.path.startsWith("/payload/")) {
        // mid(9) strips "/payload/". Unlike the list route, this id is not percent-decoded.
        const QString id = QString::fromUtf8(request.path.mid(9));
        if (!lists.contains(id))
            return FakeResponse::error(404);
        return FakeResponse::text(lists.value(id).rosterData.toUtf8());
    }
    if (!request.header("Authorization").startsWith("Bearer "))
        return FakeResponse::error(401, R"({"error":"Missing or invalid authentication"})");
    if (request.path == "/api/sync/metadata")
        return updateFolders(parseJson(request.body));
    // On the bare lists path, GET gives the manifest and every other method is a batch upload. The
    // empty id marks the batch upload for upsert().
    if (request.path == "/api/sync/lists") {
        if (request.method == "GET")
            return manifest();
        return upsert(parseJson(request.body), QString());
    }
    // mid(16) strips "/api/sync/lists/", and the remainder is percent-decoded into the list id.
    const QString id = QUrl::fromPercentEncoding(request.path.mid(16));
    if (request.method == "GET")
        return detail(id);
    if (request.method == "DELETE") {
        remove(id);
        return FakeResponse::json(Json{{"id", id}, {"deleted", true}});
    }
    // Any method other than GET or DELETE on a single list is treated as a single-list upload.
    return upsert(parseJson(request.body), id);
}

// The entries follow listOrder and always report 0 points. Extra entries are written afterwards,
// so they overwrite a generated entry with the same id, and each gets version 1. The version keys
// are omitted when the server is unversioned, and foldersUpdatedAt is omitted until the folders
// are first updated.
FakeResponse FakeListSyncServer::manifest() const
{
    Json entries = Json::object();
    Json versions = Json::object();
    for (const QString &id : listOrder) {
        const StoredList &list = lists[id];
        Json entry{{"name", list.name}, {"updatedAt", list.updatedAt}, {"points", 0}};
        if (list.clientModifiedAt)
            entry["clientModifiedAt"] = *list.clientModifiedAt;
        entries[id.toStdString()] = entry;
        versions[id.toStdString()] = list.version;
    }
    for (const auto &[id, entry] : extraManifestLists.items()) {
        entries[id] = entry;
        versions[id] = 1;
    }
    Json deleted = Json::array();
    for (const QString &id : deletedIds + extraDeletedIds)
        deleted.push_back(id);
    Json body{{"lists", entries}};
    if (versioned)
        body["listVersions"] = versions;
    body["deletedListIds"] = deleted;
    body["folders"] = folders;
    if (!foldersUpdatedAt.isEmpty())
        body["foldersUpdatedAt"] = foldersUpdatedAt;
    if (versioned)
        body["foldersVersion"] = foldersVersion;
    return FakeResponse::json(body);
}

FakeResponse FakeListSyncServer::detail(const QString &id) const
{
    // An unknown id gives 404. The payloadUrl in the answer points back at this server's /payload/
    // route.
    if (!lists.contains(id))
        return FakeResponse::error(404);
    const StoredList &list = lists[id];
    Json body{{"id", id}, {"name", list.name}, {"updatedAt", list.updatedAt}, {"payloadUrl", payloadUrl(id)}};
    if (list.clientModifiedAt)
        body["clientModifiedAt"] = *list.clientModifiedAt;
    if (versioned)
        body["listVersion"] = list.version;
    return FakeResponse::json(body);
}

// Sets status through the out parameter. A deleted id gives 410. A versioned upload whose
// baseVersion differs from the stored version gives 409 with the current version. For example,
// baseVersion 1 against stored version 2 yields listVersion 2, and an unknown list counts as
// version 0. Without baseVersion, or on an unversioned server, the upload is always applied.
Json FakeListSyncServer::applyUpsert(const Json &entry, const QString &id, int &status)
{
    if (deletedIds.contains(id)) {
        status = 410;
        return Json{{"id", id}, {"deleted", true}, {"deletedAt", now()}};
    }
    if (versioned && entry.contains("baseVersion")) {
        const qint64 base = entry["baseVersion"].get<qint64>();
        const qint64 current = lists.contains(id) ? lists.value(id).version : 0;
        if (base != current) {
            status = 409;
            // For an id not stored, value() gives a default StoredList, so updatedAt is empty and
            // clientModifiedAt falls back to it.
            const StoredList list = lists.value(id);
            return Json{{"id", id}, {"conflict", true}, {"listVersion", current}, {"payloadUrl", payloadUrl(id)},
                        {"updatedAt", list.updatedAt}, {"clientModifiedAt", list.clientModifiedAt.value_or(list.updatedAt)}};
        }
    }
    // A missing rosterData stores an empty text.
    const QString roster = entry.value("rosterData", Json("")).get<QString>();
    const std::optional<QString> cma = entry.contains("clientModifiedAt")
                                           ? std::optional<QString>(entry["clientModifiedAt"].get<QString>())
                                           : std::nullopt;
    put(id, roster, cma);
    StoredList &list = lists[id];
    // put() has just set the name to the id. Here the uploaded name replaces it, or "Unnamed List"
    // when none was sent.
    list.name = entry.value("name", Json("Unnamed List")).get<QString>();
    status = 200;
    // r2Bytes is the UTF-8 byte length of the stored roster.
    Json result{{"id", id}, {"updatedAt", list.updatedAt}, {"r2Bytes", roster.toUtf8().size()}};
    if (list.clientModifiedAt)
        result["clientModifiedAt"] = *list.clientModifiedAt;
    if (versioned)
        result["listVersion"] = list.version;
    return result;
}

FakeResponse FakeListSyncServer::upsert(const Json &body, const QString &id)
{
    // The flag is read and cleared before anything else, so exactly one upload call loses its
    // answer, even if it is a batch. Its changes are still applied.
    const bool drop = dropNextUploadAnswer;
    dropNextUploadAnswer = false;
    FakeResponse response;
    if (id.isEmpty()) {
        Json results = Json::array();
        for (const Json &entry : body["lists"]) {
            int status = 0;
            results.push_back(applyUpsert(entry, entry["id"].get<QString>(), status));
        }
        // A batch always answers 200. Conflicts and deletions show only in each element of
        // "results", and the per-entry statuses are discarded.
        response = FakeResponse::json(Json{{"results", results}});
    } else {
        int status = 0;
        const Json answer = applyUpsert(body, id, status);
        response = FakeResponse::json(answer, status);
    }
    return drop ? FakeResponse::neverAnswer() : response;
}

FakeResponse FakeListSyncServer::updateFolders(const Json &body)
{
    // A versioned baseVersion that does not match answers 409 with the current folders and
    // version. A request without baseVersion is always applied.
    if (versioned && body.contains("baseVersion") && body["baseVersion"].get<qint64>() != foldersVersion)
        return FakeResponse::json(Json{{"folders", folders}, {"foldersVersion", foldersVersion}}, 409);
    folders = body["folders"];
    // foldersVersion only moves on a versioned server, so unversioned answers keep it out of both
    // the answer and the manifest.
    if (versioned)
        ++foldersVersion;
    foldersUpdatedAt = now();
    Json answer{{"folders", folders}, {"foldersUpdatedAt", foldersUpdatedAt}};
    if (versioned)
        answer["foldersVersion"] = foldersVersion;
    return FakeResponse::json(answer);
}

} // namespace kestrine::test
