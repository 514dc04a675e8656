#pragma once

#include "foundation/json.h"
#include "rules/reference/reference_mission_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

namespace kestrine {

// Records of the reference providers. Plain values without equality of their own: lists that
// pair a record with something keep one entry per row, even for two equal rows.

struct Unit final
{
    QString id;
    QString name;
    // The source row, kept whole.
    Json data;

    // A unit of a source row: id and cleaned name; none (after a "[Unit]" error line) when the
    // row cannot be read. Defined with the reference text clean-up, in kestrine_reference.
    static std::optional<Unit> fromJson(const Json &row);
    [[nodiscard]] bool isLegends() const;
};

struct Stratagem final
{
    QString id;
    QString name;
    int cpCost = 0;
    QString whenRules;
    QString targetRules;
    QString effectRules;
    QString restrictionRules;
    // The source's key text; homebrew stratagems carry their turn key here.
    QString key;
    QString secondaryEffect;
    int secondaryEffectAdditionalCpCost = 0;
    // Phase values linked to the stratagem, in source order.
    QStringList phases;
};

struct Enhancement final
{
    QString id;
    QString name;
    QString detachmentId;
    std::optional<QString> description;
    std::optional<int> basePointsCost;
    QList<Json> weapons;
    QList<Json> attachGroups;
    Json data;
};

struct ArmyRule final
{
    QString id;
    QString name;
    QString description;
};

struct DetachmentRule final
{
    QString id;
    QString name;
    QString description;
};

struct RuleSection final
{
    QString id;
    QString name;
    int displayOrder = 0;
};

struct RuleContainer final
{
    QString id;
    QString title;
    std::optional<QString> subtitle;
    QString text;
};

struct CoreRuleSearchEntry final
{
    QString title;
    QString searchText;
    QString sectionId;
    QString sectionName;
    QString rootName;
};

// A record paired with a name, one entry per source row, in source order.
template <typename Record, typename Value = QString> using RecordPairs = QList<std::pair<Record, Value>>;

// The asynchronous reference queries. No operation ever fails towards its caller: each logs its
// own failure and answers its empty value (EmptyReferenceProvider's answer).
class ReferenceDataProvider
{
public:
    virtual ~ReferenceDataProvider() = default;

    virtual QCoro::Task<QStringList> getAllFactions() = 0;
    virtual QCoro::Task<QStringList> getDetachmentsByFaction(QString factionName) = 0;
    virtual QCoro::Task<QStringList> getAllDetachments() = 0;
    // Detachment name to faction name.
    virtual QCoro::Task<QHash<QString, QString>> getDetachmentsWithFactions() = 0;
    // Detachment name to its Detachment Points cost.
    virtual QCoro::Task<QHash<QString, int>> getDetachmentPoints(QString factionName) = 0;
    // Detachment name to the names of the force dispositions it grants.
    virtual QCoro::Task<QHash<QString, QStringList>> getDetachmentDispositionLabels() = 0;
    virtual QCoro::Task<QStringList> getDispositionsForDetachmentName(QString detachmentName) = 0;
    virtual QCoro::Task<QStringList> getDetachmentUniqueKeywords(QString detachmentName) = 0;
    virtual QCoro::Task<QList<Stratagem>> getStratagemsByDetachment(QString detachmentName) = 0;
    virtual QCoro::Task<QList<Stratagem>> getGenericStratagems() = 0;
    virtual QCoro::Task<RecordPairs<Stratagem>> getAllStratagemsWithDetachments() = 0;
    virtual QCoro::Task<QList<Enhancement>> getEnhancementsByDetachment(QString detachmentName) = 0;
    virtual QCoro::Task<RecordPairs<Enhancement>> getAllEnhancementsWithDetachments() = 0;
    virtual QCoro::Task<QList<ArmyRule>> getArmyRules(QString detachmentName, QStringList factionCandidates,
                                                      QStringList selectedDetachmentNames,
                                                      bool firstRun = true) = 0;
    virtual QCoro::Task<QList<ArmyRule>> getArmyRulesByFaction(QString factionName) = 0;
    virtual QCoro::Task<QList<DetachmentRule>> getDetachmentRules(QString detachmentName) = 0;
    virtual QCoro::Task<QList<Unit>> getUnitsByFaction(QString factionName, bool includeLegends = false) = 0;
    virtual QCoro::Task<QList<Unit>> getAllUnits() = 0;
    virtual QCoro::Task<RecordPairs<Unit, QStringList>> getUnitsWithFactions() = 0;
    // Unit id to its keywords.
    virtual QCoro::Task<QHash<QString, QStringList>> getUnitKeywordsIndex() = 0;
    // The datasheet map of a unit; an empty object when unknown.
    virtual QCoro::Task<Json> getUnitDetails(QString unitId) = 0;
    // Ability name to description.
    virtual QCoro::Task<QHash<QString, QString>> getWeaponAbilities() = 0;
    // No parent asks for the top sections.
    virtual QCoro::Task<QList<RuleSection>> getCoreRuleSections(std::optional<QString> parentId) = 0;
    virtual QCoro::Task<QList<RuleSection>> getChapterApprovedSections(std::optional<QString> parentId = {}) = 0;
    virtual QCoro::Task<QList<RuleContainer>> getSectionContainers(QString sectionId) = 0;
    virtual QCoro::Task<QList<CoreRuleSearchEntry>> getCoreRulesSearchIndex() = 0;
    virtual QCoro::Task<QList<CoreRuleSearchEntry>> getChapterApprovedSearchIndex() = 0;
    virtual QCoro::Task<PrimaryMissionData> getPrimaryMissionData() = 0;
    virtual QCoro::Task<SecondaryMissionData> getSecondaryMissionData() = 0;
    virtual QCoro::Task<bool> hasPrimaryMissions() = 0;
    virtual QCoro::Task<bool> hasSecondaryMissions() = 0;
    virtual QCoro::Task<bool> hasChapterApproved() = 0;

    [[nodiscard]] virtual bool hasCoreRules() const = 0;
    // The provider derived from catalogue side files, which the detachment functions treat like
    // no provider.
    [[nodiscard]] virtual bool isCatalogueDerived() const { return false; }
};

// What the detachment functions read of a registered homebrew pack.
struct HomebrewPackView final
{
    QString catalogueName;
    bool aheadOfReference = false;
    QHash<QString, QString> referenceStamps;
    QStringList detachmentNames;
};

// The homebrew pack engine's registry, pack store and reference stamps, as the detachment
// functions use them; registered in the service registry by the homebrew engine. While none is
// registered no detachment is homebrew and no pack overlays official content.
class HomebrewReferenceSource
{
public:
    virtual ~HomebrewReferenceSource() = default;

    [[nodiscard]] virtual bool isHomebrewDetachment(const QString &detachmentName) = 0;
    [[nodiscard]] virtual QStringList dispositionsFor(const QString &detachmentName) = 0;
    [[nodiscard]] virtual std::optional<HomebrewPackView> packForCatalogueName(const QString &catalogueName) = 0;
    [[nodiscard]] virtual QString armyStamp(const QList<ArmyRule> &rules) = 0;
    [[nodiscard]] virtual QString detachmentStamp(const QList<DetachmentRule> &rules,
                                                  const QList<Stratagem> &stratagems) = 0;
    [[nodiscard]] virtual bool isStale(const HomebrewPackView &pack, const QString &key, const QString &stamp,
                                       bool forced) = 0;
    [[nodiscard]] virtual QList<ArmyRule> packArmyRules(const HomebrewPackView &pack,
                                                        const QList<ArmyRule> &official) = 0;
    [[nodiscard]] virtual QList<DetachmentRule> packDetachmentRules(const HomebrewPackView &pack,
                                                                    const QString &detachmentName) = 0;
    [[nodiscard]] virtual QList<Stratagem> packStratagems(const HomebrewPackView &pack,
                                                          const QString &detachmentName) = 0;
    [[nodiscard]] virtual QList<Stratagem> packOnlyStratagems(const HomebrewPackView &pack,
                                                              const QString &detachmentName,
                                                              const QList<Stratagem> &official) = 0;
};

} // namespace kestrine
