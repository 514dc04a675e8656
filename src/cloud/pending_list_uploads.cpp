/*
 * Tracks, per list, the base version and client-modified time of an upload sent with a version
 * check, so a later server state can be matched to it. note adds or clears a record, resolve takes
 * it out, isOwnLostUpload tests against it, and the map persists as JSON keyed by list id.
 */
#include "cloud/pending_list_uploads.h"

namespace kestrine {

void PendingListUploads::note(const QString &listId, qint64 baseVersion,
                              std::optional<Timestamp> clientModifiedAt)
{
    if (!clientModifiedAt) {
        _uploads.remove(listId);
        return;
    }
    // Overwrites any earlier record, so only the latest upload per list is kept; the time is
    // stored in UTC.
    _uploads.insert(listId, Upload{baseVersion, clientModifiedAt->toUtc()});
}

std::optional<PendingListUploads::Upload> PendingListUploads::resolve(const QString &listId)
{
    const auto found = _uploads.constFind(listId);
    if (found == _uploads.constEnd())
        return std::nullopt;
    Upload upload = *found;
    // Removed on read: a second resolve for the same list gives none.
    _uploads.erase(found);
    return upload;
}

bool PendingListUploads::isOwnLostUpload(const QString &listId, std::optional<qint64> knownVersion,
                                         std::optional<Timestamp> serverClientModifiedAt,
                                         qint64 serverVersion)
{
    const auto found = _uploads.constFind(listId);
    if (found == _uploads.constEnd())
        return false;
    const qint64 known = knownVersion.value_or(0);
    // A missing known version counts as 0.
    if (found->base != known) {
        _uploads.erase(found);
        return false;
    }
    // A match needs the server exactly one version past the known one with the same client time to
    // the millisecond, e.g. base 7 and server 8; a match keeps the record.
    return serverVersion == known + 1 && serverClientModifiedAt
           && serverClientModifiedAt->millisSinceEpoch() == found->cma.millisSinceEpoch();
}

Json PendingListUploads::toJson() const
{
    Json json = Json::object();
    for (auto it = _uploads.cbegin(); it != _uploads.cend(); ++it)
        json[it.key().toStdString()] = Json{{"base", it->base}, {"cma", it->cma.toUtc().toIsoString()}};
    return json;
}

void PendingListUploads::loadJson(const Json &value)
{
    _uploads.clear();
    if (!value.is_object())
        return;
    for (const auto &[id, entry] : value.items()) {
        // A malformed entry is skipped alone rather than failing the whole load.
        if (!entry.is_object() || !entry.contains("base") || !entry["base"].is_number()
            || !entry.contains("cma") || !entry["cma"].is_string())
            continue;
        const std::optional<Timestamp> cma = Timestamp::parseIso(entry["cma"].get<QString>());
        if (!cma)
            continue;
        _uploads.insert(QString::fromStdString(id), Upload{jsonToInt64(entry["base"]), cma->toUtc()});
    }
}

} // namespace kestrine
