/*
 * Persists per-list usage counts for weapons and abilities in the plain key/value store, encoding
 * each map as comma-joined id:count text. Both kinds share one set of helpers driven by a
 * UsageKind record that holds the key prefix and log texts. Loads go through loadLogged, which
 * logs failures and returns an empty map instead; saves go through saveLogged. The static helpers
 * build usage ids and recognise one-shot weapons and once-per-battle abilities from profile
 * characteristics.
 */
#include "games/in_game_usage_store.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/plain_store.h"
#include "games/game_plain_store.h"
#include "foundation/services.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace kestrine {

namespace {

// Holds the key prefix and log texts for one kind, so the weapon and ability paths run the same
// code.
struct UsageKind
{
    const char *prefix;
    const char *loadTag;
    const char *loadError;
    const char *saveError;
};

const UsageKind kWeapons{"used_weapons_", "LOAD USED WEAPONS: ", "Error loading used weapons: ",
                         "Error saving used weapons: "};
const UsageKind kAbilities{"used_abilities_", "LOAD USED ABILITIES: ", "Error loading used abilities: ",
                           "Error saving used abilities: "};

// For list abc this gives used_weapons_player1_abc on the player's side and
// used_weapons_opponent_abc on the opponent's side.
QString sideKey(const UsageKind &kind, bool isViewingOpponent, const QString &listId)
{
    return QString::fromLatin1(kind.prefix) + (isViewingOpponent ? u"opponent_"_s : u"player1_"_s) + listId;
}

// The older key form without a side, for list abc used_weapons_abc.
QString legacyKey(const UsageKind &kind, const QString &listId)
{
    return QString::fromLatin1(kind.prefix) + listId;
}

UsageCounts loadCounts(const UsageKind &kind, const QString &listId, bool isViewingOpponent)
{
    const QString tag = QString::fromLatin1(kind.loadTag);
    const QString key = sideKey(kind, isViewingOpponent, listId);
    LoggingService::debug([&] {
        return tag + u"Loading for list "_s + listId + u", isViewingOpponent = "_s
               + (isViewingOpponent ? u"true"_s : u"false"_s) + u", key: "_s + key;
    });
    // Throws StateError when no store is registered; loadLogged catches it and returns an empty
    // map.
    const PlainStore &store = games::plainStore();
    std::optional<QString> text = games::storedText(store, key);
    LoggingService::debug([&] { return tag + u"Found saved string: "_s + text.value_or(u"null"_s); });
    // The older value is not rewritten here; the next save writes the side key, after which this
    // fallback is no longer reached.
    if (!text) {
        text = games::storedText(store, legacyKey(kind, listId));
        if (text)
            LoggingService::debug([&] { return tag + u"Found data in old key format, will migrate on next save"_s; });
    }
    // Empty text is treated as no entry, because parsing it would yield one empty id with count 1.
    if (!text || text->isEmpty())
        return {};
    UsageCounts counts = InGameUsageStore::parseCounts(*text);
    LoggingService::debug([&] {
        return tag + u"Loaded "_s + QString::number(counts.size()) + u" entries: "_s
               + InGameUsageStore::formatCounts(counts);
    });
    return counts;
}

// listId is taken by value so it outlives the caller's argument while the coroutine runs.
QCoro::Task<UsageCounts> loadLogged(const UsageKind &kind, QString listId, bool isViewingOpponent)
{
    try {
        // loadCounts is synchronous, so any throw from the store or parsing is caught here.
        co_return loadCounts(kind, listId, isViewingOpponent);
    } catch (const std::exception &error) {
        LoggingService::error(QString::fromLatin1(kind.loadError) + QString::fromUtf8(error.what()));
    }
    co_return UsageCounts();
}

QCoro::Task<> saveLogged(const UsageKind &kind, UsageCounts counts, bool isViewingOpponent, QString listId)
{
    // With no list id there is no key to write under, so the save is skipped silently;
    // saveUsedWeapons logs this case first.
    if (listId.isEmpty())
        co_return;
    try {
        const QString key = sideKey(kind, isViewingOpponent, listId);
        const QString text = InGameUsageStore::formatCounts(counts);
        // The whole map replaces the stored text in one write, and the older key is left
        // untouched.
        co_await games::plainStore().setValue(key, Json(text.toStdString()));
    } catch (const std::exception &error) {
        LoggingService::error(QString::fromLatin1(kind.saveError) + QString::fromUtf8(error.what()));
    }
}

// The value of the first characteristic with that name; empty when there is none.
QString characteristicValue(const Profile &profile, const QString &name)
{
    for (const Characteristic &characteristic : profile.characteristics) {
        if (characteristic.name == name)
            return characteristic.value;
    }
    return {};
}

} // namespace

QCoro::Task<UsageCounts> InGameUsageStore::loadUsedWeaponCounts(QString listId, bool isViewingOpponent)
{
    return loadLogged(kWeapons, std::move(listId), isViewingOpponent);
}

QCoro::Task<UsageCounts> InGameUsageStore::loadUsedAbilityCounts(QString listId, bool isViewingOpponent)
{
    return loadLogged(kAbilities, std::move(listId), isViewingOpponent);
}

QCoro::Task<> InGameUsageStore::saveUsedWeapons(bool isViewingOpponent, QString listId) const
{
    LoggingService::debug([&] {
        return u"SAVE USED WEAPONS: listId = "_s + listId + u", isViewingOpponent = "_s
               + (isViewingOpponent ? u"true"_s : u"false"_s) + u", usedWeaponCounts count = "_s
               + QString::number(usedWeaponCounts.size());
    });
    if (listId.isEmpty())
        LoggingService::debug([] { return u"SAVE USED WEAPONS: No listId, skipping save"_s; });
    // The map is passed by value, so edits to usedWeaponCounts after this call do not change what
    // is written.
    return saveLogged(kWeapons, usedWeaponCounts, isViewingOpponent, std::move(listId));
}

QCoro::Task<> InGameUsageStore::saveUsedAbilities(bool isViewingOpponent, QString listId) const
{
    return saveLogged(kAbilities, usedAbilityCounts, isViewingOpponent, std::move(listId));
}

QCoro::Task<> InGameUsageStore::clearPersisted(QString listId)
{
    // One change: the store is not touched again after the write starts.
    QStringList keys;
    // For list abc this collects used_weapons_player1_abc, used_weapons_opponent_abc and
    // used_weapons_abc, plus the same three for abilities, and removes them in one call.
    for (const UsageKind *kind : {&kWeapons, &kAbilities})
        keys << sideKey(*kind, false, listId) << sideKey(*kind, true, listId) << legacyKey(*kind, listId);
    co_await games::plainStore().removeAll(std::move(keys));
}

qint64 InGameUsageStore::weaponUsedCount(const QString &usageId) const
{
    // An id that was never recorded counts as 0.
    return usedWeaponCounts.value(usageId, 0);
}

qint64 InGameUsageStore::abilityUsedCount(const QString &usageId) const
{
    return usedAbilityCounts.value(usageId, 0);
}

QString InGameUsageStore::weaponId(const Selection &holder, const Profile &profile, const Selection &unit)
{
    // A holder without an entry id falls back to its own id, so it still gets a key.
    const QString &holderId = holder.entryId.isEmpty() ? holder.id : holder.entryId;
    return unit.id + u"::"_s + holderId + u"::"_s + profile.id;
}

QString InGameUsageStore::abilityId(const Selection &holder, const Profile &profile, const Selection &unit)
{
    // Abilities share the weapon id form; they are kept apart only by living in a different map
    // and a different stored key.
    return weaponId(holder, profile, unit);
}

bool InGameUsageStore::hasOneShotKeyword(const Profile &profile)
{
    const QString value = characteristicValue(profile, u"Keywords"_s);
    if (value.isEmpty() || value == u"-")
        return false;
    // Only ", " separates keywords, so "Assault,One Shot" written without the space stays one part
    // and does not match.
    const QStringList parts = value.split(u", "_s);
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString &part) { return part.trimmed().toLower() == u"one shot"; });
}

bool InGameUsageStore::hasOncePerBattleDescription(const Profile &profile)
{
    const QString value = characteristicValue(profile, u"Description"_s);
    if (value.isEmpty() || value == u"-")
        return false;
    const QString lower = value.toLower();
    // Excludes abilities usable every round; a text that contains both phrases is also rejected.
    return lower.contains(u"once per battle") && !lower.contains(u"once per battle round");
}

UsageCounts InGameUsageStore::parseCounts(const QString &text)
{
    UsageCounts counts;
    for (const QString &item : text.split(u',')) {
        // The last colon is used, so "u::h::p:2" gives the id "u::h::p" with count 2.
        const qsizetype colon = item.lastIndexOf(u':');
        // An item with no colon counts once.
        if (colon < 0) {
            counts.insert(item, 1);
            continue;
        }
        // Items such as ":3" or "abc:" lack an id or a count and are dropped.
        if (colon == 0 || colon == item.size() - 1)
            continue;
        bool ok = false;
        qint64 count = item.mid(colon + 1).toLongLong(&ok);
        // A count that is not a number, as in "abc:x", becomes 1.
        if (!ok)
            count = 1;
        // Zero or negative counts are dropped rather than stored.
        if (count > 0)
            counts.insert(item.left(colon), count);
    }
    return counts;
}

QString InGameUsageStore::formatCounts(const UsageCounts &counts)
{
    QStringList items;
    // Entries are written in the map's iteration order, for example "u::h::p:2,v::h::q:1".
    for (const auto &[id, count] : counts)
        items.append(id + u':' + QString::number(count));
    return items.join(u',');
}

} // namespace kestrine
