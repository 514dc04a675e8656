#pragma once

#include "gamedata/ordered_map.h"
#include "gamedata/profile.h"
#include "gamedata/selection.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

using UsageCounts = OrderedMap<qint64>;

// How often each one-shot weapon was fired and each once-per-battle ability used, for one list
// as seen from one side (the player's own or the opponent's). The owner changes the two maps
// directly and saves the changed map; the store never changes them. Counts live in the plain
// key/value store (a PlainStore in the service registry) under "used_weapons_<side>_<list id>"
// and "used_abilities_<side>_<list id>".
class InGameUsageStore final
{
public:
    UsageCounts usedWeaponCounts;
    UsageCounts usedAbilityCounts;

    // Never fail: nothing stored, or any failure (logged), gives an empty map. The side key is
    // read first; only when it is absent the older key without a side is read.
    static QCoro::Task<UsageCounts> loadUsedWeaponCounts(QString listId, bool isViewingOpponent);
    static QCoro::Task<UsageCounts> loadUsedAbilityCounts(QString listId, bool isViewingOpponent);

    // Write the whole map of that kind; nothing without a list id; a failure is logged and the
    // counts stay in memory.
    QCoro::Task<> saveUsedWeapons(bool isViewingOpponent, QString listId) const;
    QCoro::Task<> saveUsedAbilities(bool isViewingOpponent, QString listId) const;

    // Removes the six entries of the list (both kinds, both sides, the older keys); the maps stay.
    // Store failures reach the caller.
    static QCoro::Task<> clearPersisted(QString listId);

    [[nodiscard]] qint64 weaponUsedCount(const QString &usageId) const;
    [[nodiscard]] qint64 abilityUsedCount(const QString &usageId) const;

    // "<unit id>::<holder entry id, or its id when empty>::<profile id>".
    [[nodiscard]] static QString weaponId(const Selection &holder, const Profile &profile, const Selection &unit);
    [[nodiscard]] static QString abilityId(const Selection &holder, const Profile &profile, const Selection &unit);

    // "Keywords", split at ", ", trimmed and lower-cased, holds "one shot".
    [[nodiscard]] static bool hasOneShotKeyword(const Profile &profile);
    // "Description" says "once per battle" but never "once per battle round".
    [[nodiscard]] static bool hasOncePerBattleDescription(const Profile &profile);

    // The stored value form: "id:count" items joined by ","; a bare id counts 1.
    [[nodiscard]] static UsageCounts parseCounts(const QString &text);
    [[nodiscard]] static QString formatCounts(const UsageCounts &counts);
};

} // namespace kestrine
