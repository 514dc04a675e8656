/*
 * Reads and writes preference entries through the preferences routes of the authenticated API
 * service. fetch gets every entry or those changed since a given time, and push sends a batch and
 * reads one result per key. Both give none when no auth headers are available, on a non-200 status
 * or on a thrown error, logging the last two. readRow is the shared reader for a server entry,
 * used for fetched rows and for the current value in push results.
 */
#include "cloud/preference_api_client.h"

#include "foundation/logging_service.h"

#include <QUrl>

namespace kestrine {

namespace {

QString entriesBody(const Json &entries)
{
    Json body = Json::object();
    body["entries"] = entries;
    return dumpCompact(body);
}

} // namespace

PreferenceApiClient::PreferenceApiClient(QString baseUrl)
    : AuthenticatedApiService(std::move(baseUrl))
{
}

std::optional<RemotePreference> PreferenceApiClient::readRow(const Json &row)
{
    // A row needs a non-empty text key and some updatedAt, or it is skipped.
    if (!row.is_object() || !row.contains("key") || !row["key"].is_string()
        || row["key"].get<QString>().isEmpty() || !row.contains("updatedAt"))
        return std::nullopt;
    const Json &time = row["updatedAt"];
    // A non-text updatedAt is serialised and handed to the ISO parser; the row is dropped if that
    // does not parse.
    const QString timeText = time.is_string() ? time.get<QString>() : dumpCompact(time);
    const std::optional<Timestamp> updatedAt = Timestamp::parseIso(timeText);
    if (!updatedAt)
        return std::nullopt;
    // A missing value becomes JSON null, and only a literal true marks the entry deleted.
    return RemotePreference{row["key"].get<QString>(), row.value("value", Json(nullptr)),
                            row.contains("deleted") && row["deleted"] == Json(true),
                            updatedAt->toUtc()};
}

QCoro::Task<std::optional<RemotePreferences>>
PreferenceApiClient::fetch(std::optional<QString> since)
{
    // Without headers nothing is sent and nothing is logged here.
    const std::optional<ApiHeaders> headers = co_await authHeaders();
    if (!headers)
        co_return std::nullopt;
    try {
        QString uri = urlFor(QStringLiteral("/api/preferences"));
        // Percent-encoding keeps characters such as + in an ISO offset intact in the query.
        if (since)
            uri += QStringLiteral("?since=") + QString::fromLatin1(QUrl::toPercentEncoding(*since));
        const ApiResponse response = co_await request(QStringLiteral("GET"), uri, *headers);
        if (response.status != 200) {
            LoggingService::error(logTag() + QStringLiteral(" fetch failed: HTTP %1").arg(response.status));
            co_return std::nullopt;
        }
        const Json body = parseJson(response.body);
        // Thrown so that the catch below logs it and returns none.
        if (!body.is_object())
            throw FormatError(QStringLiteral("FormatException: answer is not an object"));
        RemotePreferences result;
        // A missing entries array gives an empty result rather than none; unreadable rows are
        // dropped.
        if (body.contains("entries") && body["entries"].is_array()) {
            for (const Json &row : body["entries"]) {
                if (std::optional<RemotePreference> entry = readRow(row))
                    result.entries.append(std::move(*entry));
            }
        }
        // An empty serverTime text is treated as absent.
        if (body.contains("serverTime") && body["serverTime"].is_string()
            && !body["serverTime"].get<QString>().isEmpty())
            result.serverTime = body["serverTime"].get<QString>();
        // Only a literal true marks the answer as a delta.
        result.delta = body.contains("delta") && body["delta"] == Json(true);
        co_return result;
    } catch (const std::exception &error) {
        LoggingService::error(logTag() + QStringLiteral(" fetch error: ") + truncErr(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<PreferencePushResult>>>
PreferenceApiClient::push(QList<PreferencePushRow> rows)
{
    const std::optional<ApiHeaders> headers = co_await authHeaders();
    if (!headers)
        co_return std::nullopt;
    try {
        Json entries = Json::array();
        for (const PreferencePushRow &row : rows) {
            Json entry = Json::object();
            entry["key"] = row.key;
            entry["value"] = row.value;
            entry["deleted"] = row.deleted;
            // Times are sent in UTC ISO form.
            entry["updatedAt"] = row.updatedAt.toUtc().toIsoString();
            entries.push_back(std::move(entry));
        }
        const ApiResponse response =
            co_await request(QStringLiteral("POST"), urlFor(QStringLiteral("/api/preferences/batch")),
                             *headers, entriesBody(entries));
        if (response.status != 200) {
            LoggingService::error(logTag() + QStringLiteral(" push(%1) failed: HTTP %2")
                                                 .arg(rows.size())
                                                 .arg(response.status));
            co_return std::nullopt;
        }
        const Json body = parseJson(response.body);
        // A 200 answer without a results array gives an empty list, not none.
        QList<PreferencePushResult> results;
        if (body.is_object() && body.contains("results") && body["results"].is_array()) {
            for (const Json &result : body["results"]) {
                if (!result.is_object() || !result.contains("key") || !result["key"].is_string())
                    continue;
                PreferencePushResult read;
                read.key = result["key"].get<QString>();
                // A missing or non-text status counts as not applied.
                read.applied = result.value("status", Json("")) == Json("applied");
                if (result.contains("current"))
                    read.current = readRow(result["current"]);
                results.append(std::move(read));
            }
        }
        co_return results;
    } catch (const std::exception &error) {
        LoggingService::error(logTag() + QStringLiteral(" push(%1) error: ").arg(rows.size())
                              + truncErr(error));
    }
    co_return std::nullopt;
}

} // namespace kestrine
