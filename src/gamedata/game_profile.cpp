/*
 * Builds the fixed profiles for the two Warhammer 40,000 editions and for Quorvane, builds a
 * generic profile for any other game, and picks one for a stored game-system id or game key. Each
 * built-in profile is made once in a function-local static and handed out by reference, while the
 * lookups return copies. forSystemId tries the known editions first, then the known data ids by
 * base id, and falls back to generic, so a lookup always yields a profile.
 */
#include "gamedata/game_profile.h"

#include <QStringList>

#include <utility>

namespace kestrine {

using namespace Qt::StringLiterals;

namespace {

const QString tenthDataId = u"sys-352e-adc2-7639-d6a9"_s;
const QString eleventhDataId = u"sys-352e-adc2-7639-d610"_s;

// Both editions share every setting except id, name, short name, edition, reference kind, play
// kind, homebrew support and the disposition requirement, which the flag switches together.
GameProfile makeWh40k(bool eleventh)
{
    GameProfile p;
    p.id = eleventh ? u"wh40k-11e"_s : u"wh40k-10e"_s;
    p.gameKey = u"wh40k"_s;
    p.name = eleventh ? u"Warhammer 40,000 11th Edition"_s : u"Warhammer 40,000 10th Edition"_s;
    p.shortName = eleventh ? u"11e"_s : u"10e"_s;
    p.edition = eleventh ? Edition::eleventh() : Edition::tenth();
    p.subfactionTerm = u"Detachment"_s;
    p.subfactionHostName = u"Detachment"_s;
    p.enhancementTerm = u"Enhancement"_s;
    p.catalogueTerm = u"Catalogue"_s;
    p.pointsUnit = u"pts"_s;
    p.pointsLimitSource = PointsLimitSource::battleSizeName;
    p.referenceKind = eleventh ? ReferenceKind::dump40k : ReferenceKind::ostrel;
    p.damageCalcKind = DamageCalcKind::mathhammer40k;
    p.playKind = eleventh ? PlayKind::tracker11e : PlayKind::none;
    p.supportsHobby = true;
    p.supportsIntegrations = true;
    p.supportsHomebrew = eleventh;
    p.validatesWarlord = true;
    p.requiresDisposition = eleventh;
    p.categoriesFromShared = true;
    p.supportsShareLinks = true;
    p.tracksDataVersion = false;
    p.supportsFreeze = true;
    return p;
}

// Fields not set here keep the struct defaults, so Quorvane has no hobby, integrations, homebrew,
// warlord check or freeze support.
GameProfile makeQuorvane()
{
    GameProfile p;
    p.id = u"quorvane"_s;
    p.gameKey = u"quorvane"_s;
    p.name = u"Quorvane"_s;
    p.shortName = u"QV"_s;
    p.edition = Edition::unknown();
    p.subfactionTerm = u"Subfaction"_s;
    p.subfactionHostName = u"Force Options"_s;
    p.enhancementTerm = u"Upgrade"_s;
    p.catalogueTerm = u"Faction"_s;
    p.pointsUnit = u"pts"_s;
    p.pointsLimitSource = PointsLimitSource::gameData;
    p.referenceKind = ReferenceKind::catalogueDerived;
    p.damageCalcKind = DamageCalcKind::qvCalculator;
    p.playKind = PlayKind::qvMatchHistory;
    p.supportsShareLinks = true;
    p.tracksDataVersion = true;
    return p;
}

// Splits on hyphens, white space and U+FEFF, then capitalises the first letter of each word and
// keeps the rest as written: "my-game  rules" gives "My Game Rules".
QString tidyName(const QString &id)
{
    // Runs of hyphens and white space separate the words.
    QStringList pieces;
    QString current;
    for (const QChar c : id) {
        if (c == u'-' || c.isSpace() || c == QChar(0xFEFF)) {
            if (!current.isEmpty())
                pieces.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    // An empty id, or one made only of separators such as "--", is returned unchanged.
    if (pieces.isEmpty())
        return id;
    QStringList words;
    for (const QString &piece : pieces)
        words.append(piece.left(1).toUpper() + piece.mid(1));
    return words.join(u' ');
}

} // namespace

// The none case breaks out to the shared return, so both it and any value outside the listed cases
// give "PointsLimitSource.none"; the other toString overloads do the same.
QString toString(PointsLimitSource value)
{
    switch (value) {
    case PointsLimitSource::battleSizeName:
        return u"PointsLimitSource.battleSizeName"_s;
    case PointsLimitSource::gameData:
        return u"PointsLimitSource.gameData"_s;
    case PointsLimitSource::none:
        break;
    }
    return u"PointsLimitSource.none"_s;
}

QString toString(ReferenceKind value)
{
    switch (value) {
    case ReferenceKind::ostrel:
        return u"ReferenceKind.ostrel"_s;
    case ReferenceKind::dump40k:
        return u"ReferenceKind.dump40k"_s;
    case ReferenceKind::catalogueDerived:
        return u"ReferenceKind.catalogueDerived"_s;
    case ReferenceKind::none:
        break;
    }
    return u"ReferenceKind.none"_s;
}

QString toString(DamageCalcKind value)
{
    switch (value) {
    case DamageCalcKind::mathhammer40k:
        return u"DamageCalcKind.mathhammer40k"_s;
    case DamageCalcKind::qvCalculator:
        return u"DamageCalcKind.qvCalculator"_s;
    case DamageCalcKind::none:
        break;
    }
    return u"DamageCalcKind.none"_s;
}

QString toString(PlayKind value)
{
    switch (value) {
    case PlayKind::tracker11e:
        return u"PlayKind.tracker11e"_s;
    case PlayKind::qvMatchHistory:
        return u"PlayKind.qvMatchHistory"_s;
    case PlayKind::none:
        break;
    }
    return u"PlayKind.none"_s;
}

QString GameProfile::toString() const
{
    return u"GameProfile("_s + id + u')';
}

namespace GameProfiles {

const GameProfile &wh40k10e()
{
    static const GameProfile profile = makeWh40k(false);
    return profile;
}

const GameProfile &wh40k11e()
{
    static const GameProfile profile = makeWh40k(true);
    return profile;
}

const GameProfile &quorvane()
{
    static const GameProfile profile = makeQuorvane();
    return profile;
}

GameProfile forSystemId(const std::optional<QString> &systemId)
{
    // Absent and empty ids both take the default profile.
    if (!systemId || systemId->isEmpty())
        return defaultProfile();
    const Edition edition = EditionUtils::editionFor(*systemId);
    // Edition matches are checked before base ids, so an id whose edition resolves to a known 40k
    // edition never reaches the generic fallback.
    if (!edition.isUnknown && edition.id == u"wh40k-11e")
        return wh40k11e();
    if (!edition.isUnknown && edition.id == u"wh40k-10e")
        return wh40k10e();
    const QString base = EditionUtils::baseIdOf(*systemId);
    if (base == tenthDataId)
        return wh40k10e();
    if (base == eleventhDataId)
        return wh40k11e();
    if (base == u"quorvane")
        return quorvane();
    // Any other base id gets a generic profile named from its words, so an unknown system still
    // gets a profile with points in "pts" and freeze support.
    return generic(base);
}

GameProfile forGameKey(const std::optional<QString> &gameKey)
{
    // "wh40k" is mapped here directly; other keys, such as "quorvane", go through the system-id
    // lookup.
    if (!gameKey || gameKey->isEmpty() || *gameKey == u"wh40k")
        return wh40k10e();
    return forSystemId(gameKey);
}

GameProfile defaultProfile()
{
    // Goes through forSystemId like any stored id, instead of returning wh40k10e directly.
    return forSystemId(u"wh40k-10e"_s);
}

GameProfile generic(const QString &baseId)
{
    GameProfile p;
    p.id = baseId;
    p.gameKey = baseId;
    p.name = tidyName(baseId);
    p.edition = Edition::unknown();
    p.catalogueTerm = u"Catalogue"_s;
    p.pointsUnit = u"pts"_s;
    p.supportsFreeze = true;
    return p;
}

bool isWh40kGameSystem(const QString &systemId, const QString &systemName)
{
    // Only the id is lowercased, so the two known data ids match in any case, while the name test
    // is a case-sensitive substring match.
    const QString lower = systemId.toLower();
    if (lower == tenthDataId || lower == eleventhDataId)
        return true;
    return systemName.contains(u"Warhammer 40,000");
}

} // namespace GameProfiles

} // namespace kestrine
