#pragma once

#include "gamedata/edition.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kestrine {

enum class PointsLimitSource { battleSizeName, gameData, none };
enum class ReferenceKind { ostrel, dump40k, catalogueDerived, none };
enum class DamageCalcKind { none, mathhammer40k, qvCalculator };
enum class PlayKind { none, tracker11e, qvMatchHistory };

// "PointsLimitSource.battleSizeName" and the like.
QString toString(PointsLimitSource value);
QString toString(ReferenceKind value);
QString toString(DamageCalcKind value);
QString toString(PlayKind value);

// How the application treats the lists and data of one game system. Equal when the ids are equal.
struct GameProfile final
{
    QString id;
    QString gameKey;
    QString name;
    QString shortName;
    Edition edition;
    QString subfactionTerm;
    QString subfactionHostName;
    QString enhancementTerm;
    QString catalogueTerm;
    QString pointsUnit;
    PointsLimitSource pointsLimitSource = PointsLimitSource::none;
    ReferenceKind referenceKind = ReferenceKind::none;
    DamageCalcKind damageCalcKind = DamageCalcKind::none;
    PlayKind playKind = PlayKind::none;
    bool supportsHobby = false;
    bool supportsIntegrations = false;
    bool supportsHomebrew = false;
    bool validatesWarlord = false;
    bool requiresDisposition = false;
    bool categoriesFromShared = false;
    bool supportsShareLinks = false;
    bool tracksDataVersion = false;
    bool supportsFreeze = false;

    [[nodiscard]] bool isWh40k() const { return gameKey == u"wh40k"; }
    [[nodiscard]] bool isQuorvane() const { return id == u"quorvane"; }
    // "GameProfile(<id>)".
    [[nodiscard]] QString toString() const;

    friend bool operator==(const GameProfile &a, const GameProfile &b) { return a.id == b.id; }
};

inline size_t qHash(const GameProfile &profile, size_t seed = 0)
{
    return qHash(profile.id, seed);
}

// The profile lookup by game-system id or game key; never fails, never gives nothing.
namespace GameProfiles {

const GameProfile &wh40k10e();
const GameProfile &wh40k11e();
const GameProfile &quorvane();

[[nodiscard]] GameProfile forSystemId(const std::optional<QString> &systemId);
// Absent, empty or "wh40k" give the 10th-edition profile.
[[nodiscard]] GameProfile forGameKey(const std::optional<QString> &gameKey);
[[nodiscard]] GameProfile defaultProfile();
// A profile for a game without its own: named from the id's words, capitalised.
[[nodiscard]] GameProfile generic(const QString &baseId);
[[nodiscard]] bool isWh40kGameSystem(const QString &systemId, const QString &systemName);

} // namespace GameProfiles

} // namespace kestrine

template <> struct std::hash<kestrine::GameProfile>
{
    size_t operator()(const kestrine::GameProfile &profile) const noexcept
    {
        return kestrine::qHash(profile);
    }
};
