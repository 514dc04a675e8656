#pragma once

#include "foundation/json.h"
#include "foundation/timestamp.h"
#include "gamedata/folder.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The answers of the list-sync routes of the maker's API server. Every reader throws FormatError
// when the answer is unreadable: a value of the wrong kind, a required field missing or a strict
// time that does not parse.
namespace kestrine {

struct SyncListMeta
{
    QString name;
    Timestamp updatedAt;
    std::optional<Timestamp> clientModifiedAt;

    [[nodiscard]] static SyncListMeta fromJson(const Json &json);
};

struct SyncManifest
{
    // In the answer's order.
    std::vector<std::pair<QString, SyncListMeta>> lists;
    // Absent when the server keeps no list versions.
    std::optional<QMap<QString, qint64>> listVersions;
    QStringList deletedListIds;
    // The server's folders as it sent them.
    std::vector<Json> folders;
    std::optional<Timestamp> foldersUpdatedAt;
    std::optional<qint64> foldersVersion;

    [[nodiscard]] const SyncListMeta *list(const QString &listId) const;
    [[nodiscard]] static SyncManifest fromJson(const Json &json);
};

struct SyncedListDetail
{
    QString id;
    QString name;
    Timestamp updatedAt;
    std::optional<Timestamp> clientModifiedAt;
    std::optional<QString> payloadUrl;
    std::optional<qint64> listVersion;

    [[nodiscard]] static SyncedListDetail fromJson(const Json &json);
};

struct SyncUpsertResult
{
    QString id;
    Timestamp updatedAt;
    std::optional<Timestamp> clientModifiedAt;
    std::optional<qint64> r2Bytes;
    std::optional<qint64> listVersion;

    [[nodiscard]] static SyncUpsertResult fromJson(const Json &json);
};

struct ListUpsertConflict
{
    std::optional<QString> id;
    qint64 listVersion = 0;
    std::optional<QString> payloadUrl;
    std::optional<Timestamp> updatedAt;
    std::optional<Timestamp> clientModifiedAt;

    [[nodiscard]] static ListUpsertConflict fromJson(const Json &json);
};

struct ListUpsertDeleted
{
    std::optional<QString> id;

    [[nodiscard]] static ListUpsertDeleted fromJson(const Json &json);
};

// The answer to one list upload with a version check.
struct ListUpsertResult
{
    std::variant<SyncUpsertResult, ListUpsertConflict, ListUpsertDeleted> value;

    [[nodiscard]] static ListUpsertResult success(SyncUpsertResult result) { return {std::move(result)}; }
    [[nodiscard]] static ListUpsertResult conflict(ListUpsertConflict result) { return {std::move(result)}; }
    [[nodiscard]] static ListUpsertResult deleted(ListUpsertDeleted result) { return {std::move(result)}; }

    [[nodiscard]] const SyncUpsertResult *asSuccess() const { return std::get_if<SyncUpsertResult>(&value); }
    [[nodiscard]] const ListUpsertConflict *asConflict() const { return std::get_if<ListUpsertConflict>(&value); }
    [[nodiscard]] const ListUpsertDeleted *asDeleted() const { return std::get_if<ListUpsertDeleted>(&value); }
    // The list the answer is about; none when the server named none.
    [[nodiscard]] std::optional<QString> listId() const;
};

struct FolderSyncSuccess
{
    std::optional<std::vector<Folder>> folders;
    std::optional<qint64> foldersVersion;
    Timestamp foldersUpdatedAt;
};

struct FolderSyncConflict
{
    std::vector<Folder> folders;
    qint64 foldersVersion = 0;
};

struct FolderSyncResult
{
    std::variant<FolderSyncSuccess, FolderSyncConflict> value;

    [[nodiscard]] const FolderSyncSuccess *asSuccess() const { return std::get_if<FolderSyncSuccess>(&value); }
    [[nodiscard]] const FolderSyncConflict *asConflict() const { return std::get_if<FolderSyncConflict>(&value); }

    [[nodiscard]] static FolderSyncResult successFromJson(const Json &json);
    [[nodiscard]] static FolderSyncResult conflictFromJson(const Json &json);
};

// One element of a versioned batch answer; none for an element the classification skips.
[[nodiscard]] std::optional<ListUpsertResult> classifyBatchResult(const Json &element);

namespace list_sync_json {

// A version: any number, truncated; none otherwise.
[[nodiscard]] std::optional<qint64> version(const Json &object, const char *key);
// A strict time: absent or null gives none, a text must parse, anything else throws.
[[nodiscard]] std::optional<Timestamp> strictTime(const Json &object, const char *key);

} // namespace list_sync_json

} // namespace kestrine
