#pragma once

#include "app/app_services.h"
#include "reference/reference_search_result.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

struct ReferenceSearchCache;

// The ranked search over the reference tab's source. Once per cache key it pulls everything
// searchable from the provider into memory (names normalised once) and answers every search from
// there; registered for the process as itself and as ReferenceSearchService.
class ReferenceSearch final : public ReferenceSearchService
{
public:
    // Results of one search, at most.
    static constexpr int kMaxResults = 40;

    ReferenceSearch();
    ~ReferenceSearch() override;

    // Makes the cache match ReferenceSourceResolver::forReferenceTab(); returns at once while a
    // load runs. A failed load keeps the previous cache and its key.
    QCoro::Task<> loadSearchCache();
    // Drops the cache; the next load reloads even for the same key.
    void clearCache() override;
    // At most kMaxResults results, best first; empty for a blank query.
    QCoro::Task<QList<ReferenceSearchResult>> search(QString query, std::optional<QString> priorityFaction = {});
    // The live result for a remembered one: the candidate of that faction, else the first.
    QCoro::Task<std::optional<ReferenceSearchResult>> lookup(ReferenceItemType type, QString name,
                                                             std::optional<QString> faction);

    // The key the cache was loaded for; none before the first load or after clearCache.
    [[nodiscard]] std::optional<QString> cacheKey() const;
    [[nodiscard]] bool isLoading() const;

    // Shared with running loads, which may outlive the service.
    struct State;

private:
    std::shared_ptr<State> _state;
};

namespace ReferenceSearchText {

// Dashes folded, lower-cased, apostrophes dropped, separators as one blank, accents folded, other
// symbols dropped, trimmed.
[[nodiscard]] QString normalizeForMatching(const QString &text);
// 3 equal, 2 prefix, 1 otherwise; both sides normalised.
[[nodiscard]] int matchScore(const QString &candidate, const QString &query);

} // namespace ReferenceSearchText

} // namespace kestrine
