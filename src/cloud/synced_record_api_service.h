/*
 * Generic client for the server side of one synced record kind. A subclass supplies the resource
 * path, the JSON key of the list and payload decoding, and getAll, upsert and deleteRemote build
 * their requests from these. Each call first fetches auth headers. HTTP errors, malformed answers
 * and exceptions are logged and turned into the same failure value (nullopt or false), so callers
 * only ever see success or failure.
 */
#pragma once

#include "cloud/authenticated_api_service.h"
#include "cloud/synced_record_store.h"

#include <QUrl>

namespace kestrine {

// The server side of one kind of synced record: list with an optional cursor, upsert one, delete
// one. A call without credentials sends nothing and reports failure.
template <SyncedRecord R> class SyncedRecordApiService : public AuthenticatedApiService
{
public:
    using AuthenticatedApiService::AuthenticatedApiService;

    QCoro::Task<std::optional<RemoteRecords<R>>> getAll(std::optional<QString> since)
    {
        const std::optional<ApiHeaders> headers = co_await authHeaders();
        if (!headers)
            co_return std::nullopt;
        try {
            QString uri = urlFor(resourcePath());
            // The cursor is percent-encoded, so characters such as '+' or ':' in a server time
            // cannot break the query string.
            if (since)
                uri += QStringLiteral("?since=") + QString::fromLatin1(QUrl::toPercentEncoding(*since));
            const ApiResponse response = co_await request(QStringLiteral("GET"), uri, *headers);
            // A 404 means the route is not deployed; it is logged only at debug level and reported
            // as no answer.
            if (response.status == 404) {
                LoggingService::debug([tag = logTag()] {
                    return tag + QStringLiteral(" getAll: route not deployed (404)");
                });
                co_return std::nullopt;
            }
            if (response.status != 200) {
                LoggingService::error(logTag() + QStringLiteral(" getAll failed: HTTP %1")
                                                     .arg(response.status));
                co_return std::nullopt;
            }
            const Json body = parseJson(response.body);
            // This throw is caught below, so a non-object body also ends as nullopt.
            if (!body.is_object())
                throw FormatError(QStringLiteral("FormatException: list answer is not an object"));
            RemoteRecords<R> result;
            const std::string key = listKey().toStdString();
            // A missing list key leaves records empty rather than failing. Rows without a payload,
            // or whose payload does not decode, are skipped silently.
            if (body.contains(key) && body[key].is_array()) {
                for (const Json &row : body[key]) {
                    if (!row.is_object() || !row.contains("payload"))
                        continue;
                    if (std::optional<R> record = decodePayload(row["payload"]))
                        result.records.append(std::move(*record));
                }
            }
            if (body.contains("deletedIds") && body["deletedIds"].is_array()) {
                for (const Json &id : body["deletedIds"])
                    result.deletedIds.append(id.is_string() ? id.get<QString>() : dumpCompact(id));
            }
            if (body.contains("serverTime") && body["serverTime"].is_string())
                result.serverTime = body["serverTime"].get<QString>();
            // Delta is set only by an exact JSON true; an absent or other value means a full list.
            result.delta = body.contains("delta") && body["delta"] == Json(true);
            co_return result;
        } catch (const std::exception &error) {
            LoggingService::error(logTag() + QStringLiteral(" getAll error: ") + truncErr(error));
        }
        co_return std::nullopt;
    }

    QCoro::Task<bool> upsert(R record)
    {
        const std::optional<ApiHeaders> headers = co_await authHeaders();
        if (!headers)
            co_return false;
        const QString id = record.id();
        try {
            Json body = Json::object();
            // The name comes from recordName, which is empty unless overridden, and updatedAt is
            // sent as a UTC ISO string.
            body["name"] = recordName(record);
            body["updatedAt"] = record.updatedAt().toUtc().toIsoString();
            body["payload"] = record.toJson();
            const ApiResponse response = co_await request(QStringLiteral("POST"), itemUrl(id),
                                                          *headers, dumpCompact(body));
            // Only status 200 counts as success; any other status, including other 2xx codes, is
            // logged and reported as false.
            if (response.status == 200)
                co_return true;
            LoggingService::error(logTag() + QStringLiteral(" upsert(") + id
                                  + QStringLiteral(") failed: HTTP %1").arg(response.status));
        } catch (const std::exception &error) {
            LoggingService::error(logTag() + QStringLiteral(" upsert(") + id
                                  + QStringLiteral(") error: ") + truncErr(error));
        }
        co_return false;
    }

    QCoro::Task<bool> deleteRemote(QString id)
    {
        const std::optional<ApiHeaders> headers = co_await authHeaders();
        if (!headers)
            co_return false;
        try {
            const ApiResponse response =
                co_await request(QStringLiteral("DELETE"), itemUrl(id), *headers);
            if (response.status == 200)
                co_return true;
            LoggingService::error(logTag() + QStringLiteral(" deleteRemote(") + id
                                  + QStringLiteral(") failed: HTTP %1").arg(response.status));
        } catch (const std::exception &error) {
            LoggingService::error(logTag() + QStringLiteral(" deleteRemote(") + id
                                  + QStringLiteral(") error: ") + truncErr(error));
        }
        co_return false;
    }

protected:
    [[nodiscard]] virtual QString resourcePath() const = 0;
    [[nodiscard]] virtual QString listKey() const = 0;
    [[nodiscard]] virtual std::optional<R> decodePayload(const Json &payload) const = 0;
    // Default for record kinds without a display name.
    [[nodiscard]] virtual QString recordName(const R &record) const
    {
        Q_UNUSED(record);
        return {};
    }

private:
    [[nodiscard]] QString itemUrl(const QString &id) const
    {
        // The id is percent-encoded, so an id containing '/' stays one path segment; for example,
        // "a/b" becomes ".../a%2Fb".
        return urlFor(resourcePath()) + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
    }
};

} // namespace kestrine
