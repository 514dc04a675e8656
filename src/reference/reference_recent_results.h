#pragma once

#include "foundation/json.h"
#include "reference/reference_search_result.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// A search result the user opened, as remembered per reference source.
struct RecentReferenceResult final
{
    QString name;
    ReferenceItemType type = ReferenceItemType::faction;
    std::optional<QString> faction;

    [[nodiscard]] Json toJson() const;
    // None unless the value is an object with a non-empty "name" and a known "type".
    [[nodiscard]] static std::optional<RecentReferenceResult> fromJson(const Json &value);
    [[nodiscard]] bool sameItem(const RecentReferenceResult &other) const;
};

// The last opened results of each reference source, most recent first, in the preference family
// "referenceRecent/" under the source's cache key.
namespace ReferenceRecentResults {

inline constexpr int kMaxEntries = 8;

[[nodiscard]] QList<RecentReferenceResult> read(const QString &cacheKey);
// Reads, changes and stores the list before it first suspends, so quick records all land.
QCoro::Task<> record(QString cacheKey, ReferenceSearchResult result);
[[nodiscard]] QList<RecentReferenceResult> pushed(const QList<RecentReferenceResult> &list,
                                                  const RecentReferenceResult &entry);
QCoro::Task<> clear(QString cacheKey);

} // namespace ReferenceRecentResults

} // namespace kestrine
