#pragma once

#include "support/fake_http_server.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrine::test {

// The list-sync routes of the maker's API server over a FakeHttpServer: versioned lists with their
// roster texts behind payload addresses, deletions, and the folder document with its version.
// Without versions it answers as a legacy server (no "listVersions", no "foldersVersion").
class FakeListSyncServer
{
public:
    struct StoredList
    {
        QString name;
        QString rosterData;
        qint64 version = 0;
        QString updatedAt;
        std::optional<QString> clientModifiedAt;
    };

    explicit FakeListSyncServer(FakeHttpServer &server);

    // A list as another device uploaded it; gives its new version.
    qint64 put(const QString &id, const QString &rosterData, std::optional<QString> clientModifiedAt = std::nullopt);
    void remove(const QString &id);
    [[nodiscard]] QString payloadUrl(const QString &id) const;

    // Answers a request before the routes do when it gives a response.
    std::function<std::optional<FakeResponse>(const RecordedRequest &)> fault;
    // Applies the next list upload and never answers it.
    bool dropNextUploadAnswer = false;

    bool versioned = true;
    QMap<QString, StoredList> lists;
    // Kept in upload order.
    QStringList listOrder;
    QStringList deletedIds;
    Json folders = Json::array();
    qint64 foldersVersion = 0;
    QString foldersUpdatedAt;
    // Extra manifest entries (unsafe ids and the like), merged over the generated ones.
    Json extraManifestLists = Json::object();
    QStringList extraDeletedIds;

    [[nodiscard]] int count(const QByteArray &method, const QByteArray &pathPrefix) const;

private:
    FakeResponse route(const RecordedRequest &request);
    FakeResponse manifest() const;
    FakeResponse detail(const QString &id) const;
    FakeResponse upsert(const Json &body, const QString &id);
    Json applyUpsert(const Json &entry, const QString &id, int &status);
    FakeResponse updateFolders(const Json &body);
    [[nodiscard]] QString now() const;

    FakeHttpServer &_server;
};

} // namespace kestrine::test
