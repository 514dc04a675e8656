/*
 * Reads the JSON answers of the list-sync routes into the record types and throws FormatError,
 * with its message prefixed "FormatException: ", for any unreadable part. Small helpers split
 * fields into required ones, which throw when absent, and lenient ones, which give none when the
 * value is not a text; a time given as text must parse either way. Every reader first checks that
 * it got an object, and classifyBatchResult sorts one element of a versioned batch answer into a
 * success, a conflict or a deletion.
 */
#include "cloud/list_sync_records.h"

#include "foundation/errors.h"

namespace kestrine {

namespace {

// A key holding JSON null counts as absent.
[[nodiscard]] bool present(const Json &object, const char *key)
{
    return object.contains(key) && !object[key].is_null();
}

[[nodiscard]] FormatError unreadable(const QString &what)
{
    return FormatError(QStringLiteral("FormatException: ") + what);
}

const Json &requireObject(const Json &json, const QString &what)
{
    if (!json.is_object())
        throw unreadable(what + QStringLiteral(" is not an object"));
    return json;
}

// Only text values are accepted, and the parsed time is returned in UTC whatever offset the text
// carried.
Timestamp parseTime(const Json &value, const char *key)
{
    if (!value.is_string())
        throw unreadable(QString::fromLatin1(key) + QStringLiteral(" is not a text"));
    const QString text = value.get<QString>();
    const std::optional<Timestamp> time = Timestamp::parseIso(text);
    if (!time)
        throw unreadable(QStringLiteral("Invalid date format: ") + text);
    return time->toUtc();
}

Timestamp requiredTime(const Json &object, const char *key)
{
    // Null counts as missing, so "updatedAt": null throws.
    if (!present(object, key))
        throw unreadable(QString::fromLatin1(key) + QStringLiteral(" is missing"));
    return parseTime(object[key], key);
}

// Absent unless a text; a text must parse.
std::optional<Timestamp> textTime(const Json &object, const char *key)
{
    // A number or null gives none without throwing, but a malformed text still throws through
    // parseTime.
    if (!object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return parseTime(object[key], key);
}

QString requiredText(const Json &object, const char *key)
{
    // A present value of another kind is reported as missing rather than as the wrong kind.
    if (!present(object, key) || !object[key].is_string())
        throw unreadable(QString::fromLatin1(key) + QStringLiteral(" is missing"));
    return object[key].get<QString>();
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    if (!object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return object[key].get<QString>();
}

QString nameOf(const Json &object)
{
    // A missing, null or non-text name becomes "Unnamed List".
    return optionalText(object, "name").value_or(QStringLiteral("Unnamed List"));
}

// The summary fields the records do not keep must still be of their kind.
void checkSummaryKinds(const Json &object)
{
    // These fields are not stored, yet a wrong kind makes the whole entry unreadable; null passes.
    for (const char *key : {"gameSystemId", "gameSystemName", "detachment"}) {
        if (present(object, key) && !object[key].is_string())
            throw unreadable(QString::fromLatin1(key) + QStringLiteral(" is not a text"));
    }
    // A fractional number such as 12.5 throws, as does a text.
    if (present(object, "points") && !object["points"].is_number_integer())
        throw unreadable(QStringLiteral("points is not an integer"));
}

std::vector<Folder> foldersOf(const Json &value)
{
    std::vector<Folder> folders;
    // Callers pass only arrays; each element goes through Folder::fromJson, and its errors
    // propagate.
    for (const Json &folder : value)
        folders.push_back(Folder::fromJson(folder));
    return folders;
}

} // namespace

namespace list_sync_json {

std::optional<qint64> version(const Json &object, const char *key)
{
    // Any number kind is accepted and converted with jsonToInt64; a text such as "3" gives none.
    if (!object.contains(key) || !object[key].is_number())
        return std::nullopt;
    return jsonToInt64(object[key]);
}

std::optional<Timestamp> strictTime(const Json &object, const char *key)
{
    // Unlike textTime, a present value that is not a text throws here.
    if (!present(object, key))
        return std::nullopt;
    return parseTime(object[key], key);
}

} // namespace list_sync_json

SyncListMeta SyncListMeta::fromJson(const Json &json)
{
    requireObject(json, QStringLiteral("list entry"));
    checkSummaryKinds(json);
    return {nameOf(json), requiredTime(json, "updatedAt"), textTime(json, "clientModifiedAt")};
}

const SyncListMeta *SyncManifest::list(const QString &listId) const
{
    // Linear search in stored order returning the first match; the pointer is valid only while
    // lists is unchanged.
    for (const auto &[id, meta] : lists) {
        if (id == listId)
            return &meta;
    }
    return nullptr;
}

SyncManifest SyncManifest::fromJson(const Json &json)
{
    requireObject(json, QStringLiteral("manifest"));
    SyncManifest manifest;
    // "lists": null is treated as absent, but any other non-object throws.
    if (present(json, "lists")) {
        for (const auto &[id, meta] : requireObject(json["lists"], QStringLiteral("lists")).items())
            manifest.lists.emplace_back(QString::fromStdString(id), SyncListMeta::fromJson(meta));
    }
    // Lenient: a non-object leaves listVersions none, and non-number entries are dropped, so
    // {"a":1,"b":"x"} gives only a with 1.
    if (json.contains("listVersions") && json["listVersions"].is_object()) {
        QMap<QString, qint64> versions;
        for (const auto &[id, value] : json["listVersions"].items()) {
            if (value.is_number())
                versions.insert(QString::fromStdString(id), jsonToInt64(value));
        }
        manifest.listVersions = std::move(versions);
    }
    if (present(json, "deletedListIds")) {
        if (!json["deletedListIds"].is_array())
            throw unreadable(QStringLiteral("deletedListIds is not a list"));
        // A non-text id throws rather than being skipped.
        for (const Json &id : json["deletedListIds"]) {
            if (!id.is_string())
                throw unreadable(QStringLiteral("deleted list id is not a text"));
            manifest.deletedListIds.append(id.get<QString>());
        }
    }
    if (present(json, "folders")) {
        if (!json["folders"].is_array())
            throw unreadable(QStringLiteral("folders is not a list"));
        // Folders are kept as raw JSON; each one must be an object.
        for (const Json &folder : json["folders"])
            manifest.folders.push_back(requireObject(folder, QStringLiteral("folder")));
    }
    // The time is strict and throws on a non-text value, while the version is lenient.
    manifest.foldersUpdatedAt = list_sync_json::strictTime(json, "foldersUpdatedAt");
    manifest.foldersVersion = list_sync_json::version(json, "foldersVersion");
    return manifest;
}

SyncedListDetail SyncedListDetail::fromJson(const Json &json)
{
    requireObject(json, QStringLiteral("list detail"));
    checkSummaryKinds(json);
    // id and updatedAt are required; payloadUrl and listVersion may be absent.
    return {requiredText(json, "id"),
            nameOf(json),
            requiredTime(json, "updatedAt"),
            textTime(json, "clientModifiedAt"),
            optionalText(json, "payloadUrl"),
            list_sync_json::version(json, "listVersion")};
}

SyncUpsertResult SyncUpsertResult::fromJson(const Json &json)
{
    requireObject(json, QStringLiteral("upload result"));
    std::optional<qint64> bytes;
    // r2Bytes is lenient: a missing or non-number value gives none.
    if (json.contains("r2Bytes") && json["r2Bytes"].is_number())
        bytes = jsonToInt64(json["r2Bytes"]);
    return {requiredText(json, "id"), requiredTime(json, "updatedAt"),
            textTime(json, "clientModifiedAt"), bytes, list_sync_json::version(json, "listVersion")};
}

ListUpsertConflict ListUpsertConflict::fromJson(const Json &json)
{
    requireObject(json, QStringLiteral("conflict"));
    // A missing listVersion counts as 0; only a non-object or a malformed time text throws.
    return {optionalText(json, "id"), list_sync_json::version(json, "listVersion").value_or(0),
            optionalText(json, "payloadUrl"), textTime(json, "updatedAt"),
            textTime(json, "clientModifiedAt")};
}

ListUpsertDeleted ListUpsertDeleted::fromJson(const Json &json)
{
    requireObject(json, QStringLiteral("deletion"));
    return {optionalText(json, "id")};
}

std::optional<QString> ListUpsertResult::listId() const
{
    if (const auto *success = asSuccess())
        return success->id;
    if (const auto *conflict = asConflict())
        return conflict->id;
    // Neither success nor conflict means the variant holds a deletion, so asDeleted is not null
    // here.
    return asDeleted()->id;
}

FolderSyncResult FolderSyncResult::successFromJson(const Json &json)
{
    requireObject(json, QStringLiteral("folder answer"));
    FolderSyncSuccess success;
    // A missing or non-array folders leaves folders none, which differs from an empty list.
    if (json.contains("folders") && json["folders"].is_array())
        success.folders = foldersOf(json["folders"]);
    success.foldersVersion = list_sync_json::version(json, "foldersVersion");
    // Unlike the conflict answer, a success must carry foldersUpdatedAt.
    success.foldersUpdatedAt = requiredTime(json, "foldersUpdatedAt");
    return {std::move(success)};
}

FolderSyncResult FolderSyncResult::conflictFromJson(const Json &json)
{
    requireObject(json, QStringLiteral("folder conflict"));
    FolderSyncConflict conflict;
    if (json.contains("folders") && json["folders"].is_array())
        conflict.folders = foldersOf(json["folders"]);
    // A missing version counts as 0; folders stay empty when absent.
    conflict.foldersVersion = list_sync_json::version(json, "foldersVersion").value_or(0);
    // The time is not kept, but a malformed text there still makes the answer unreadable.
    static_cast<void>(textTime(json, "foldersUpdatedAt"));
    return {std::move(conflict)};
}

std::optional<ListUpsertResult> classifyBatchResult(const Json &element)
{
    if (!element.is_object())
        return std::nullopt;
    // Checked in order: conflict, then deleted, then success. Only a literal true counts, so
    // "conflict": 1 marks nothing.
    if (element.contains("conflict") && element["conflict"] == Json(true))
        return ListUpsertResult::conflict(ListUpsertConflict::fromJson(element));
    if (element.contains("deleted") && element["deleted"] == Json(true))
        return ListUpsertResult::deleted(ListUpsertDeleted::fromJson(element));
    // An element with neither flag and lacking id or updatedAt (null counts as lacking) is
    // skipped.
    if (present(element, "id") && present(element, "updatedAt"))
        return ListUpsertResult::success(SyncUpsertResult::fromJson(element));
    return std::nullopt;
}

} // namespace kestrine
