#pragma once

#include "foundation/json.h"
#include "gamedata/profile.h"
#include "reference/edition_reference_source.h"
#include "rules/reference/empty_reference_provider.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace kestrine {

// The short text of a rules term for tooltips.
struct CatalogueTermSummary final
{
    QString name;
    QString summary;
};

// Look-up key (lower case) to term summary.
using CatalogueTermSummaries = QHash<QString, CatalogueTermSummary>;

// The reference of a game system without reference tables, built from its catalogues and the
// side files beside them: factions are faction catalogues, detachments the subfactions under the
// faction's host entry, enhancements the options of the units' upgrade groups, army and
// detachment rules the profiles of the host and subfaction entries. Every file is read once per
// instance; every operation gives its empty answer, with one "[CatalogueReference]" line, when
// its work fails.
class CatalogueReferenceProvider final : public EmptyReferenceProvider
{
public:
    explicit CatalogueReferenceProvider(QString systemId);
    ~CatalogueReferenceProvider() override;

    [[nodiscard]] const QString &systemId() const;

    QCoro::Task<QStringList> getAllFactions() override;
    QCoro::Task<QStringList> getDetachmentsByFaction(QString factionName) override;
    QCoro::Task<QStringList> getAllDetachments() override;
    QCoro::Task<QHash<QString, QString>> getDetachmentsWithFactions() override;
    QCoro::Task<QList<Enhancement>> getEnhancementsByDetachment(QString detachmentName) override;
    QCoro::Task<RecordPairs<Enhancement>> getAllEnhancementsWithDetachments() override;
    QCoro::Task<QList<ArmyRule>> getArmyRules(QString detachmentName, QStringList factionCandidates,
                                              QStringList selectedDetachmentNames, bool firstRun) override;
    QCoro::Task<QList<ArmyRule>> getArmyRulesByFaction(QString factionName) override;
    QCoro::Task<QList<DetachmentRule>> getDetachmentRules(QString detachmentName) override;
    QCoro::Task<QList<Unit>> getUnitsByFaction(QString factionName, bool includeLegends) override;
    QCoro::Task<QList<Unit>> getAllUnits() override;
    QCoro::Task<RecordPairs<Unit, QStringList>> getUnitsWithFactions() override;
    QCoro::Task<QHash<QString, QStringList>> getUnitKeywordsIndex() override;
    // The unit page map: the unit's data, lore texts, "profiles" and "optionGroups".
    QCoro::Task<Json> getUnitDetails(QString unitId) override;
    QCoro::Task<QList<RuleSection>> getCoreRuleSections(std::optional<QString> parentId) override;
    QCoro::Task<QList<RuleContainer>> getSectionContainers(QString sectionId) override;
    QCoro::Task<QList<CoreRuleSearchEntry>> getCoreRulesSearchIndex() override;

    // False until the side data is loaded; then whether it has a rule section.
    [[nodiscard]] bool hasCoreRules() const override;
    [[nodiscard]] bool isCatalogueDerived() const override { return true; }

    QCoro::Task<QString> getFactionIntroduction(QString factionName);
    QCoro::Task<QList<Enhancement>> getUpgradesByFaction(QString factionName);
    QCoro::Task<QStringList> getUnitCategories(QString factionName);
    // "philosophy" and "lore" of the subfaction, each when not empty.
    QCoro::Task<Json> getSubfactionLore(QString subfactionName);
    QCoro::Task<SharedList<Profile>> getFactionAbilityProfiles(QString factionName);
    QCoro::Task<std::optional<QString>> getSubfactionFaction(QString subfactionName);
    QCoro::Task<SharedList<Profile>> getSubfactionProfiles(QString subfactionName);
    // The unit of that entry id, looked for in the named faction first; none for an empty id.
    QCoro::Task<std::optional<Unit>> getUnitById(QString unitId, QString factionName);
    // The description of a tapped term: by hyphenated id or by name, glossary section first.
    QCoro::Task<std::optional<RuleContainer>> describeTerm(QString term);
    // Computed once per instance.
    QCoro::Task<std::shared_ptr<const CatalogueTermSummaries>> termSummaries();
    // The summaries once termSummaries() has finished; null before.
    [[nodiscard]] std::shared_ptr<const CatalogueTermSummaries> loadedTermSummaries() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

// One catalogue-derived provider per system id, kept until that system is invalidated.
class CatalogueReferenceProviders final : public CatalogueReferenceProviderFactory
{
public:
    std::shared_ptr<ReferenceDataProvider> forSystem(const QString &systemId) override;
    [[nodiscard]] std::shared_ptr<CatalogueReferenceProvider> providerFor(const QString &systemId);
    // Drops the provider of the system, or every provider without an id. Holders keep theirs.
    void invalidate(const std::optional<QString> &systemId = std::nullopt);

private:
    QHash<QString, std::shared_ptr<CatalogueReferenceProvider>> _instances;
};

} // namespace kestrine
