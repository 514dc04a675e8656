/*
 * HTTP client for the /api/sync endpoints: the list manifest, one list's detail, roster downloads,
 * single and batch list upserts, deletes and folder metadata. Every authenticated call first
 * awaits authHeaders and returns an empty result without sending a request when there is no token.
 * Non-success statuses are logged through logStatus and exceptions through logError, and callers
 * then see nullopt, false or an empty list. The "WithOcc" variants map a 200, 409 or 410 answer to
 * a success, conflict or deleted result instead of treating every non-200 as a failure.
 */
#include "cloud/list_sync_api_client.h"

#include "cloud/list_sync_log.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

#include <QUrl>

namespace kestrine {

namespace {

const QString kGet = QStringLiteral("GET");
const QString kPut = QStringLiteral("PUT");

// Throws FormatError unless the body parses to a JSON object. The exception reaches each caller's
// catch, which returns an empty result.
Json parsedObject(const QString &body)
{
    Json json = parseJson(body);
    if (!json.is_object())
        throw FormatError(QStringLiteral("FormatException: answer is not an object"));
    return json;
}

// Builds {"lists":[...]} with the entries in the caller's order.
QString batchBody(const QList<Json> &lists)
{
    Json body = Json::object();
    body["lists"] = Json::array();
    for (const Json &list : lists)
        body["lists"].push_back(list);
    return dumpCompact(body);
}

// The "results" of a batch answer; empty when there are none.
Json batchResults(const QString &body)
{
    // A missing or null "results" gives an empty array. Any other non-array throws.
    const Json json = parsedObject(body);
    if (!json.contains("results") || json["results"].is_null())
        return Json::array();
    if (!json["results"].is_array())
        throw FormatError(QStringLiteral("FormatException: results is not a list"));
    return json["results"];
}

} // namespace

ListSyncApiClient::ListSyncApiClient(QString baseUrl)
    : AuthenticatedApiService(std::move(baseUrl))
{
}

QString ListSyncApiClient::listUrl(const QString &listId) const
{
    // Percent-encodes the id as a single path segment, so "a/b" becomes "a%2Fb" and cannot reach
    // another route.
    return urlFor(QStringLiteral("/api/sync/lists/") + QString::fromLatin1(QUrl::toPercentEncoding(listId)));
}

void ListSyncApiClient::logStatus(const QString &operation, int status) const
{
    LoggingService::error(logTag() + QLatin1Char(' ') + operation + QStringLiteral(" failed: HTTP %1").arg(status));
}

void ListSyncApiClient::logError(const QString &operation, const std::exception &error) const
{
    // truncErr shortens the exception text before logging.
    LoggingService::error(logTag() + QLatin1Char(' ') + operation + QStringLiteral(" error: ") + truncErr(error));
}

QCoro::Task<std::optional<SyncManifest>> ListSyncApiClient::getManifest()
{
    // The only call here that logs a missing token. The other operations return silently.
    const std::optional<ApiHeaders> headers = co_await authHeaders();
    if (!headers) {
        LoggingService::error(logTag() + QStringLiteral(" getManifest: no auth token"));
        co_return std::nullopt;
    }
    try {
        const QString url = urlFor(QStringLiteral("/api/sync/lists"));
        const ApiResponse response = co_await request(kGet, url, *headers);
        if (response.status != 200) {
            logStatus(QStringLiteral("getManifest"), response.status);
            co_return std::nullopt;
        }
        SyncManifest manifest = SyncManifest::fromJson(parsedObject(response.body));
        co_return manifest;
    } catch (const std::exception &error) {
        logError(QStringLiteral("getManifest"), error);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<SyncedListDetail>> ListSyncApiClient::getListDetail(QString listId)
{
    const QString operation = QStringLiteral("getListDetail(%1)").arg(listId);
    const std::optional<ApiHeaders> headers = co_await authHeaders();
    if (!headers)
        co_return std::nullopt;
    try {
        const QString url = listUrl(listId);
        const ApiResponse response = co_await request(kGet, url, *headers);
        // 404 means the list is absent on the server. It is logged at debug level, not as an
        // error, and gives nullopt.
        if (response.status == 404) {
            logSyncDebug(logTag() + QLatin1Char(' ') + operation + QStringLiteral(": not on the server"));
            co_return std::nullopt;
        }
        if (response.status != 200) {
            logStatus(operation, response.status);
            co_return std::nullopt;
        }
        SyncedListDetail detail = SyncedListDetail::fromJson(parsedObject(response.body));
        co_return detail;
    } catch (const std::exception &error) {
        logError(operation, error);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ListSyncApiClient::downloadRosterXml(QString payloadUrl)
{
    const QString scheme = QUrl(payloadUrl).scheme().toLower();
    if (scheme != u"https" && scheme != u"http") {
        LoggingService::error(logTag() + QStringLiteral(" downloadRosterXml error: unsupported address"));
        co_return std::nullopt;
    }
    try {
        // Sends no auth headers to the payload address.
        const ApiHeaders none;
        const ApiResponse response = co_await request(kGet, payloadUrl, none, std::nullopt, kListTimeout);
        if (response.status != 200) {
            logStatus(QStringLiteral("downloadRosterXml"), response.status);
            co_return std::nullopt;
        }
        std::optional<QString> text = response.body;
        co_return text;
    } catch (const std::exception &error) {
        logError(QStringLiteral("downloadRosterXml"), error);
    }
    co_return std::nullopt;
}

// Shared by both upsert variants. It gives nullopt when there is no token, and it lets request
// exceptions reach the caller's catch.
QCoro::Task<std::optional<ApiResponse>> ListSyncApiClient::putList(QString listId, Json data)
{
    std::optional<ApiResponse> response;
    const std::optional<ApiHeaders> headers = co_await authHeaders();
    if (!headers)
        co_return response;
    const QString body = dumpCompact(data);
    const QString url = listUrl(listId);
    response = co_await request(kPut, url, *headers, body, kListTimeout);
    co_return response;
}

QCoro::Task<std::optional<SyncUpsertResult>> ListSyncApiClient::upsertList(QString listId, Json data)
{
    const QString operation = QStringLiteral("upsertList(%1)").arg(listId);
    try {
        const std::optional<ApiResponse> response = co_await putList(listId, std::move(data));
        // A missing token gives nullopt without logging.
        if (!response)
            co_return std::nullopt;
        if (response->status != 200) {
            logStatus(operation, response->status);
            co_return std::nullopt;
        }
        SyncUpsertResult result = SyncUpsertResult::fromJson(parsedObject(response->body));
        co_return result;
    } catch (const std::exception &error) {
        logError(operation, error);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ListUpsertResult>> ListSyncApiClient::upsertListWithOcc(QString listId, Json data)
{
    const QString operation = QStringLiteral("upsertListWithOcc(%1)").arg(listId);
    try {
        const std::optional<ApiResponse> response = co_await putList(listId, std::move(data));
        std::optional<ListUpsertResult> result;
        // A missing token, an unexpected status and an exception all give nullopt, so callers
        // cannot tell them apart.
        if (!response)
            co_return result;
        if (response->status == 200)
            result = ListUpsertResult::success(SyncUpsertResult::fromJson(parsedObject(response->body)));
        else if (response->status == 409)
            result = ListUpsertResult::conflict(ListUpsertConflict::fromJson(parsedObject(response->body)));
        else if (response->status == 410)
            result = ListUpsertResult::deleted(ListUpsertDeleted::fromJson(parsedObject(response->body)));
        else
            logStatus(operation, response->status);
        co_return result;
    } catch (const std::exception &error) {
        logError(operation, error);
    }
    co_return std::nullopt;
}

// PUTs the batch to the same collection URL that getManifest reads, with kBatchTimeout. It returns
// the raw body on 200 and lets exceptions reach the caller.
QCoro::Task<std::optional<QString>> ListSyncApiClient::sendBatch(QString operation, QList<Json> lists)
{
    const std::optional<ApiHeaders> headers = co_await authHeaders();
    if (!headers)
        co_return std::nullopt;
    const QString body = batchBody(lists);
    const QString url = urlFor(QStringLiteral("/api/sync/lists"));
    const ApiResponse response = co_await request(kPut, url, *headers, body, kBatchTimeout);
    if (response.status != 200) {
        logStatus(operation, response.status);
        co_return std::nullopt;
    }
    std::optional<QString> answer = response.body;
    co_return answer;
}

QCoro::Task<QList<SyncUpsertResult>> ListSyncApiClient::batchUpsert(QList<Json> lists)
{
    const QString operation = QStringLiteral("batchUpsert(%1)").arg(lists.size());
    QList<SyncUpsertResult> results;
    try {
        const std::optional<QString> body = co_await sendBatch(operation, std::move(lists));
        if (body) {
            for (const Json &element : batchResults(*body)) {
                // Elements without a non-null id and updatedAt are dropped, so the result can be
                // shorter than the input.
                if (element.is_object() && element.contains("id") && !element["id"].is_null()
                    && element.contains("updatedAt") && !element["updatedAt"].is_null())
                    results.append(SyncUpsertResult::fromJson(element));
            }
        }
    } catch (const std::exception &error) {
        logError(operation, error);
        // Any exception, including one from a malformed element, discards results already parsed
        // and returns an empty list.
        results.clear();
    }
    co_return results;
}

QCoro::Task<QList<ListUpsertResult>> ListSyncApiClient::batchUpsertWithOcc(QList<Json> lists)
{
    const QString operation = QStringLiteral("batchUpsertWithOcc(%1)").arg(lists.size());
    QList<ListUpsertResult> results;
    try {
        const std::optional<QString> body = co_await sendBatch(operation, std::move(lists));
        if (body) {
            for (const Json &element : batchResults(*body)) {
                // Elements that classifyBatchResult rejects are dropped without logging.
                if (std::optional<ListUpsertResult> result = classifyBatchResult(element))
                    results.append(std::move(*result));
            }
        }
    } catch (const std::exception &error) {
        logError(operation, error);
        results.clear();
    }
    co_return results;
}

QCoro::Task<bool> ListSyncApiClient::deleteList(QString listId)
{
    const QString operation = QStringLiteral("deleteList(%1)").arg(listId);
    const std::optional<ApiHeaders> headers = co_await authHeaders();
    if (!headers)
        co_return false;
    try {
        const QString url = listUrl(listId);
        const QString method = QStringLiteral("DELETE");
        const ApiResponse response = co_await request(method, url, *headers);
        // Only 200 counts as deleted. Every other status is logged and returns false.
        if (response.status == 200)
            co_return true;
        logStatus(operation, response.status);
    } catch (const std::exception &error) {
        logError(operation, error);
    }
    co_return false;
}

QCoro::Task<std::optional<FolderSyncResult>>
ListSyncApiClient::updateFolders(QList<Json> folders, std::optional<qint64> baseVersion)
{
    const QString operation = QStringLiteral("updateFolders");
    const std::optional<ApiHeaders> headers = co_await authHeaders();
    if (!headers)
        co_return std::nullopt;
    try {
        Json body = Json::object();
        body["folders"] = Json::array();
        for (const Json &folder : folders)
            body["folders"].push_back(folder);
        // Omits baseVersion when none is given. 200 and 409 are parsed; any other status is logged
        // and gives nullopt.
        if (baseVersion)
            body["baseVersion"] = *baseVersion;
        const QString text = dumpCompact(body);
        const QString url = urlFor(QStringLiteral("/api/sync/metadata"));
        const ApiResponse response = co_await request(kPut, url, *headers, text);
        std::optional<FolderSyncResult> result;
        if (response.status == 200)
            result = FolderSyncResult::successFromJson(parsedObject(response.body));
        else if (response.status == 409)
            result = FolderSyncResult::conflictFromJson(parsedObject(response.body));
        else
            logStatus(operation, response.status);
        co_return result;
    } catch (const std::exception &error) {
        logError(operation, error);
    }
    co_return std::nullopt;
}

ListSyncApiClient *registeredListSyncApi()
{
    // Null when no ListSyncApiService is registered or when the registered one is a different
    // type.
    return dynamic_cast<ListSyncApiClient *>(Services::tryFind<ListSyncApiService>());
}

} // namespace kestrine
