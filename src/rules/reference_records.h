#pragma once

#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// Reference records of the detachment functions; only ids and names are read here, the rest is
// passed on.
struct ArmyRule final
{
    QString id;
    QString name;
    QString description;

    friend bool operator==(const ArmyRule &, const ArmyRule &) = default;
};

struct DetachmentRule final
{
    QString id;
    QString name;
    QString description;

    friend bool operator==(const DetachmentRule &, const DetachmentRule &) = default;
};

struct Stratagem final
{
    QString id;
    QString name;
    // The rest of the record as the reference source gave it.
    Json record;

    friend bool operator==(const Stratagem &, const Stratagem &) = default;
};

// The asynchronous reference queries of the active edition's source; they never fail and answer
// empty lists when they have nothing.
class ReferenceDataProvider
{
public:
    virtual ~ReferenceDataProvider() = default;

    virtual QCoro::Task<QList<Stratagem>> getStratagemsByDetachment(QString detachmentName) = 0;
    virtual QCoro::Task<QList<DetachmentRule>> getDetachmentRules(QString detachmentName) = 0;
    virtual QCoro::Task<QList<ArmyRule>> getArmyRules(QString detachmentName, QStringList factionCandidates,
                                                      QStringList selectedDetachmentNames) = 0;
    virtual QCoro::Task<QList<ArmyRule>> getArmyRulesByFaction(QString factionName) = 0;
    virtual QCoro::Task<QStringList> getDispositionsForDetachmentName(QString detachmentName) = 0;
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
