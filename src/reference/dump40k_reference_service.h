#pragma once

#include "foundation/maker_api_settings.h"
#include "reference/stratagem_service.h"

#include <functional>

namespace kestrine {

// The dump pointer of the maker's API server.
struct DumpPointer
{
    std::optional<QString> etag;
    std::optional<QString> url;
};

// The family (top-level faction label) of each detachment and faction name.
struct FactionFamilies
{
    QHash<QString, QString> detachments;
    QHash<QString, QString> factions;
};

// The table engine of the 11th edition: its tables come from the dump that the maker's API server
// points to, compared by etag, cached in "dump40kdata/processed_data.json".
class Dump40kReferenceService final : public StratagemService
{
public:
    // Run first by every version check (start-up points it at the layout image check).
    static std::function<void()> onVersionCheck;
    // The cache directory of a retired 11th-edition source, removed by the version check.
    static constexpr const char *retiredCacheDirectory = "reference11edata";

    explicit Dump40kReferenceService(MakerApiSettings settings = {},
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000));

    [[nodiscard]] const MakerApiSettings &makerSettings() const { return _maker; }

    QCoro::Task<FactionFamilies> factionFamilies();
    QCoro::Task<QHash<QString, int>> getDetachmentPoints(QString factionName) override;
    QCoro::Task<QHash<QString, QStringList>> getDetachmentDispositionLabels() override;
    QCoro::Task<QList<Stratagem>> getGenericStratagems() override;
    // Every top-level core-rules section is listed.
    [[nodiscard]] QSet<QString> coreRulesTopSectionNames() const override { return {}; }

protected:
    [[nodiscard]] QString cacheDirectoryName() const override;
    QCoro::Task<bool> runVersionCheck() override;

private:
    QCoro::Task<std::optional<DumpPointer>> fetchSignerPointer();
    QCoro::Task<std::optional<QString>> localCachedVersion();
    QCoro::Task<TableMap> downloadAndFlatten(QString url, std::optional<QString> etag);
    QCoro::Task<> removeRetiredCache();

    MakerApiSettings _maker;
    std::chrono::milliseconds _timeout;
};

} // namespace kestrine
