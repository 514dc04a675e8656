#pragma once

#include "cloud/authenticated_api_service.h"
#include "cloud/cloud_settings.h"
#include "cloud/list_sync_records.h"
#include "shell/start_up_services.h"

#include <QList>

namespace kestrine {

// The list-sync routes of the maker's API server. No operation throws: a failed, refused or
// unreadable answer gives the operation's empty value and a log line.
class ListSyncApiClient final : public ListSyncApiService, public AuthenticatedApiService
{
public:
    static constexpr std::chrono::seconds kListTimeout{60};
    static constexpr std::chrono::seconds kBatchTimeout{120};

    explicit ListSyncApiClient(QString baseUrl = apiServerUrl());

    [[nodiscard]] QString logTag() const override { return QStringLiteral("[ListSyncApi]"); }

    QCoro::Task<std::optional<SyncManifest>> getManifest();
    // None also when the server does not have the list (logged at debug level only).
    QCoro::Task<std::optional<SyncedListDetail>> getListDetail(QString listId);
    // A plain GET without headers; only http and https addresses are fetched.
    QCoro::Task<std::optional<QString>> downloadRosterXml(QString payloadUrl);
    QCoro::Task<std::optional<SyncUpsertResult>> upsertList(QString listId, Json data);
    // data carries "baseVersion".
    QCoro::Task<std::optional<ListUpsertResult>> upsertListWithOcc(QString listId, Json data);
    QCoro::Task<QList<SyncUpsertResult>> batchUpsert(QList<Json> lists);
    QCoro::Task<QList<ListUpsertResult>> batchUpsertWithOcc(QList<Json> lists);
    QCoro::Task<bool> deleteList(QString listId);
    QCoro::Task<std::optional<FolderSyncResult>> updateFolders(QList<Json> folders,
                                                               std::optional<qint64> baseVersion);

private:
    [[nodiscard]] QString listUrl(const QString &listId) const;
    // The answer to a PUT of one list; none when no request was sent (no token).
    QCoro::Task<std::optional<ApiResponse>> putList(QString listId, Json data);
    QCoro::Task<std::optional<QString>> sendBatch(QString operation, QList<Json> lists);
    void logStatus(const QString &operation, int status) const;
    void logError(const QString &operation, const std::exception &error) const;
};

// The registered list-sync client, or null.
[[nodiscard]] ListSyncApiClient *registeredListSyncApi();

} // namespace kestrine
