#pragma once

#include "foundation/json.h"
#include "foundation/timestamp.h"

#include <QMap>
#include <QString>

#include <optional>

namespace kestrine {

// The list uploads sent with a version check whose answer has not arrived, so that a write the
// server applied while its answer was lost is recognised as this device's own.
class PendingListUploads final
{
public:
    struct Upload
    {
        qint64 base = 0;
        Timestamp cma;
    };

    // Without a time the list's record is removed.
    void note(const QString &listId, qint64 baseVersion, std::optional<Timestamp> clientModifiedAt);
    std::optional<Upload> resolve(const QString &listId);
    // A record whose base is not the known version is stale and removed.
    bool isOwnLostUpload(const QString &listId, std::optional<qint64> knownVersion,
                         std::optional<Timestamp> serverClientModifiedAt, qint64 serverVersion);

    [[nodiscard]] Json toJson() const;
    void loadJson(const Json &value);

    [[nodiscard]] bool contains(const QString &listId) const { return _uploads.contains(listId); }
    [[nodiscard]] qsizetype size() const { return _uploads.size(); }

private:
    QMap<QString, Upload> _uploads;
};

} // namespace kestrine
