#pragma once

#include "foundation/async_mutex.h"
#include "foundation/http_client.h"
#include "foundation/storage_core.h"
#include "reference/reference_tables.h"
#include "rules/reference/empty_reference_provider.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrine {

class ReferenceTableIndex;

// The outside reference site of the 10th edition.
struct OstrelSettings
{
    // Scheme and host, without a trailing "/".
    QUrl siteBase{QStringLiteral("https://ostrel.app")};
    std::chrono::milliseconds downloadTimeout{60'000};
    std::chrono::milliseconds versionCheckTimeout{10'000};
};

// The table engine of the 10th edition: the edition's reference as one immutable table map, cached
// in "ostreldata/processed_data.json", loaded on first use on a worker, refreshed from the
// reference site. The 11th-edition engine extends it. All state lives on the UI thread.
class StratagemService : public EmptyReferenceProvider
{
public:
    explicit StratagemService(OstrelSettings settings = {});
    ~StratagemService() override;
    StratagemService(const StratagemService &) = delete;
    StratagemService &operator=(const StratagemService &) = delete;

    [[nodiscard]] const OstrelSettings &settings() const { return _settings; }

    // The held tables, or null while none are held.
    [[nodiscard]] const TableMap &cachedData() const { return _cachedData; }
    void setCachedData(TableMap tables);

    // Loads the cache file when no tables are held; a failed load reaches the caller.
    QCoro::Task<> ensureCachedDataLoaded();
    // This engine's cache file below the application data directory (it need not exist).
    QCoro::Task<QString> cacheFile() const;
    // Reads and parses a cache file; the top level must be an object. Runs on a worker.
    static Json decodeFile(QString path);

    // --- Look-ups over the held tables; they never load.
    // The detachment row a name designates, or null.
    [[nodiscard]] const Json *findDetachmentByName(const QString &name) const;
    [[nodiscard]] const Json *factionKeywordByName(const QString &name) const;
    [[nodiscard]] std::optional<QString> factionKeywordIdByName(const QString &name) const;
    // Faction keyword id to its parent's id.
    [[nodiscard]] static QHash<QString, QString> factionKeywordParents(const Json *tables);
    // The ids with the sub-faction keywords that are not in play for the list left out.
    [[nodiscard]] QStringList scopeFactionKeywordIds(const QStringList &ids, const QStringList &factionNames,
                                                     const QStringList &detachmentNames) const;

    // --- Stratagems.
    [[nodiscard]] Stratagem stratagemFromRaw(const Json &row);
    [[nodiscard]] QStringList phasesForStratagem(const QString &stratagemId);

    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString detachmentName) override;
    QCoro::Task<QList<Stratagem>> getStratagemsByDetachment(QString detachmentName) override;
    QCoro::Task<RecordPairs<Stratagem>> getAllStratagemsWithDetachments() override;
    QCoro::Task<QList<Stratagem>> getGenericStratagems() override;
    [[nodiscard]] bool hasCoreRules() const override { return true; }

    // --- Factions, detachments, army and detachment rules, enhancements.
    QCoro::Task<QStringList> getAllFactions() override;
    QCoro::Task<QStringList> getDetachmentsByFaction(QString factionName) override;
    QCoro::Task<QStringList> getAllDetachments() override;
    QCoro::Task<QHash<QString, QString>> getDetachmentsWithFactions() override;
    QCoro::Task<QStringList> getDetachmentUniqueKeywords(QString detachmentName) override;
    // The cleaned names of the keywords unique to a detachment id, in link order.
    [[nodiscard]] static QStringList detachmentUniqueKeywords(const Json *tables,
                                                              const std::optional<QString> &detachmentId);
    QCoro::Task<QList<ArmyRule>> getArmyRulesByFaction(QString factionName) override;
    QCoro::Task<QList<ArmyRule>> getArmyRules(QString detachmentName, QStringList factionCandidates,
                                              QStringList selectedDetachmentNames, bool firstRun = true) override;
    QCoro::Task<QList<DetachmentRule>> getDetachmentRules(QString detachmentName) override;
    QCoro::Task<QList<Enhancement>> getEnhancementsByDetachment(QString detachmentName) override;
    QCoro::Task<RecordPairs<Enhancement>> getAllEnhancementsWithDetachments() override;

    // --- Unit lists, datasheets, core rules and missions.
    QCoro::Task<QList<Unit>> getUnitsByFaction(QString factionName, bool includeLegends = false) override;
    QCoro::Task<QList<Unit>> getAllUnits() override;
    QCoro::Task<RecordPairs<Unit, QStringList>> getUnitsWithFactions() override;
    QCoro::Task<QHash<QString, QStringList>> getUnitKeywordsIndex() override;
    QCoro::Task<QHash<QString, QString>> getWeaponAbilities() override;
    QCoro::Task<Json> getUnitDetails(QString unitId) override;
    QCoro::Task<QList<RuleSection>> getCoreRuleSections(std::optional<QString> parentId) override;
    QCoro::Task<QList<RuleSection>> getChapterApprovedSections(std::optional<QString> parentId = {}) override;
    QCoro::Task<QList<RuleContainer>> getSectionContainers(QString sectionId) override;
    QCoro::Task<bool> hasChapterApproved() override;
    QCoro::Task<QList<CoreRuleSearchEntry>> getCoreRulesSearchIndex() override;
    QCoro::Task<QList<CoreRuleSearchEntry>> getChapterApprovedSearchIndex() override;
    QCoro::Task<PrimaryMissionData> getPrimaryMissionData() override;
    QCoro::Task<SecondaryMissionData> getSecondaryMissionData() override;
    QCoro::Task<bool> hasPrimaryMissions() override;
    QCoro::Task<bool> hasSecondaryMissions() override;

    // The names a top-level core-rules section must bear; empty admits every name.
    [[nodiscard]] virtual QSet<QString> coreRulesTopSectionNames() const;
    // The publication ids of the core rules (remembered until the tables change) and of Chapter
    // Approved; none when the tables have none.
    [[nodiscard]] std::optional<QString> resolveCoreRulesPublicationId();
    [[nodiscard]] std::optional<QString> resolveChapterApprovedPublicationId() const;
    // The number of faction unit lists held for the current tables.
    [[nodiscard]] qsizetype cachedUnitFactionCount() const { return _unitsByFactionCache.size(); }

    // --- Acquisition and refresh.
    // The tables of the reference site; throws "Failed to process data: ..." on failure.
    QCoro::Task<TableMap> acquireRawData();
    // Drops the held tables, acquires new ones and installs them; runs after any refresh under way.
    QCoro::Task<TableMap> fetchAndProcessData();
    // Refreshes tables and cache file when the published version changed; never throws. A check
    // that starts while another runs shares that one's outcome.
    QCoro::Task<bool> checkForRemoteVersionUpdate();
    // The version of the local data, read without decoding the cache file.
    QCoro::Task<std::optional<qint64>> localDataVersion();

protected:
    [[nodiscard]] virtual QString cacheDirectoryName() const;
    // One version check; runs under the refresh lock.
    virtual QCoro::Task<bool> runVersionCheck();
    // Starts the load of the cache file, or joins the one under way.
    QCoro::Task<> loadCachedData();
    // The held tables, loaded first when none are held; throws when there are none after that.
    QCoro::Task<TableMap> loadedTables();
    // As loadedTables, but null after logging the warning when none are held and the cache file is
    // missing; that file is then not read.
    QCoro::Task<TableMap> loadedTablesUnlessFileMissing(QString missingWarning);
    // Writes the tables to this engine's cache file.
    QCoro::Task<> writeCacheFile(TableMap tables);
    HttpClient &http() { return _http; }

    AsyncMutex _refreshLock;

private:
    struct LoadRun;
    struct CheckRun;

    QCoro::Task<> readCacheFile();
    QCoro::Task<TableMap> acquireUnguarded();
    QCoro::Task<TableMap> fetchUnguarded();
    QCoro::Task<bool> versionCheckUnderLock();

    OstrelSettings _settings;
    HttpClient _http;
    TableMap _cachedData;
    // The phase index and the table map it was built from.
    QHash<QString, QStringList> _phasesByStratagem;
    TableMap _phasesSource;
    std::optional<QString> _coreRulesPublicationId;
    // A faction's units (legends included) by lower-cased faction name, and the tables they are of.
    QHash<QString, QList<Unit>> _unitsByFactionCache;
    TableMap _unitsByFactionSource;
    // Row groupings of the current tables that the datasheet builder looks rows up in.
    std::shared_ptr<ReferenceTableIndex> _datasheetIndex;
    std::shared_ptr<LoadRun> _pendingLoad;
    std::shared_ptr<CheckRun> _pendingCheck;
};

} // namespace kestrine
