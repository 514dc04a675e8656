/*
 * Keeps the versus-mode opponent of one game profile in the plain key/value store and mirrors it
 * in the object's fields. Each stored value sits under its base name joined to the game id, so one
 * object reads and writes only its own profile's slot. A slot holds either a roster as XML with
 * its owner, or a faction, detachment list and disposition. Each save writes one kind and removes
 * the other kind's keys. load rebuilds the fields from the store, the save methods update the
 * fields only once their writes succeed, and computeKey and computeLabel derive an identity and a
 * display name from whichever kind is set.
 */
#include "games/opponent_list_store.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/plain_store.h"
#include "games/game_plain_store.h"
#include "foundation/services.h"
#include "gamedata/game_profile.h"
#include "gamedata/roster_xml.h"

using namespace Qt::StringLiterals;

namespace kestrine {

namespace {

// Base names of a slot's keys; key() appends the game id, so with game "g1" this becomes
// "opponent_list_xml.g1".
constexpr const char *kListXml = "opponent_list_xml";
constexpr const char *kFaction = "opponent_faction";
constexpr const char *kDetachment = "opponent_detachment";
constexpr const char *kDisposition = "opponent_disposition";
constexpr const char *kOwnerUid = "opponent_owner_uid";
constexpr const char *kOwnerUsername = "opponent_owner_username";

// Accepts either a single string or an array: "A" gives ["A"], ["A", 3, "B"] gives ["A", "B"],
// while a missing key, an empty string or any other JSON type gives an empty list.
QStringList detachmentsAt(const PlainStore &store, const QString &key)
{
    const std::optional<Json> value = store.value(key);
    QStringList names;
    if (!value)
        return names;
    if (value->is_string()) {
        const QString one = QString::fromStdString(value->get<std::string>());
        if (!one.isEmpty())
            names.append(one);
    } else if (value->is_array()) {
        for (const Json &item : *value) {
            if (item.is_string())
                names.append(QString::fromStdString(item.get<std::string>()));
        }
    }
    return names;
}

// Every key of a slot, so that clearPersisted removes all six.
constexpr const char *kBaseNames[] = {kListXml, kFaction, kDetachment, kDisposition, kOwnerUid, kOwnerUsername};

// Coroutines log through this: no capturing lambda inside their bodies.
void logDebug(QString text)
{
    LoggingService::debug([text = std::move(text)] { return text; });
}

// Key and value to store; no value removes the key.
using SlotWrites = std::vector<std::pair<QString, std::optional<Json>>>;

QCoro::Task<> applyWrites(PlainStore &store, SlotWrites writes)
{
    // Writes run one at a time in order; a store error thrown part-way stops the rest and leaves
    // the earlier writes in place.
    for (std::pair<QString, std::optional<Json>> &write : writes) {
        if (write.second)
            co_await store.setValue(write.first, *write.second);
        else
            co_await store.remove(write.first);
    }
}

// Empty text maps to no value, so applyWrites removes the key instead of storing an empty string.
std::optional<Json> textJson(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<Json>(Json(text.toStdString()));
}

// The in-memory counterpart of textJson: an empty owner string becomes an unset field.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

OpponentListStore::OpponentListStore(QString game)
    : game(std::move(game))
{
}

QString OpponentListStore::gameOf(const std::optional<QString> &systemId)
{
    return GameProfiles::forSystemId(systemId).id;
}

// A function-local static, so every instance shares one counter, created on the first call.
Rx<int> &OpponentListStore::replacedExternally()
{
    static Rx<int> counter(0);
    return counter;
}

// Only rebinds the slot; the fields keep their old values until load reads the new profile's keys.
QString OpponentListStore::useGameOf(const std::optional<QString> &systemId)
{
    game = gameOf(systemId);
    return game;
}

bool OpponentListStore::fits(const std::optional<QString> &systemId) const
{
    return gameOf(systemId) == game;
}

// An empty game still gets the dot, giving keys such as "opponent_faction.".
QString OpponentListStore::key(const char *baseName) const
{
    return QString::fromLatin1(baseName) + u'.' + game;
}

void OpponentListStore::reset()
{
    list = nullptr;
    faction = std::nullopt;
    detachments.clear();
    disposition = std::nullopt;
    ownerUserId = std::nullopt;
    ownerUsername = std::nullopt;
}

QCoro::Task<> OpponentListStore::load()
{
    try {
        const PlainStore &store = games::plainStore();
        // Fields are cleared before reading, so keys absent from the slot leave them empty instead
        // of holding a previous profile's values.
        reset();
        const std::optional<QString> xml = games::storedText(store, key(kListXml));
        // An empty stored XML counts as no roster, so the faction keys are read instead.
        if (xml && !xml->isEmpty()) {
            list = std::make_shared<ArmyList>(ArmyListParser::parseArmyList(*xml));
            logDebug(u"Loaded opponent list: "_s + list->name);
        }
        ownerUserId = games::storedText(store, key(kOwnerUid));
        ownerUsername = games::storedText(store, key(kOwnerUsername));
        // With a roster, its own disposition is used and the stored faction, detachment and
        // disposition keys are not read.
        if (list) {
            disposition = list->disposition;
        } else {
            faction = games::storedText(store, key(kFaction));
            detachments = detachmentsAt(store, key(kDetachment));
            disposition = games::storedText(store, key(kDisposition));
            if (faction && !detachments.isEmpty()) {
                logDebug(u"Loaded opponent faction/detachment: "_s + *faction + u" / "_s + detachments.join(u", "_s));
            }
        }
    } catch (const std::exception &error) {
        LoggingService::error(u"Error loading opponent list: "_s + errorText(error));
        // A failure part-way may have set some fields, so they are cleared again to leave the slot
        // empty.
        reset();
    }
    co_return;
}

QCoro::Task<bool> OpponentListStore::save(ArmyListPtr roster, QString ownerUserId, QString ownerUsername)
{
    // A null roster returns false before anything is written.
    if (!roster)
        co_return false;
    // A roster whose system id maps to another profile is refused, so a slot never holds a roster
    // of a different game.
    if (!fits(roster->gameSystemId)) {
        LoggingService::warning(u"Opponent list of "_s + gameOf(roster->gameSystemId) + u" not put in the "_s + game
                                + u" slot"_s);
        co_return false;
    }
    try {
        PlainStore &store = games::plainStore();
        // The XML is generated before any write, so a generation failure writes nothing; the
        // faction keys are removed and empty owner strings remove the owner keys.
        SlotWrites writes{{key(kListXml), Json(ArmyListParser::generateXml(*roster).toStdString())},
                          {key(kFaction), std::nullopt},
                          {key(kDetachment), std::nullopt},
                          {key(kDisposition), std::nullopt},
                          {key(kOwnerUid), textJson(ownerUserId)},
                          {key(kOwnerUsername), textJson(ownerUsername)}};
        co_await applyWrites(store, std::move(writes));
    } catch (const std::exception &error) {
        LoggingService::error(u"Error saving opponent list: "_s + errorText(error));
        co_return false;
    }
    // Fields change only after every write succeeded; a failed write returns false with the fields
    // untouched, though earlier writes may already be stored.
    list = roster;
    faction = std::nullopt;
    detachments.clear();
    this->ownerUserId = nonEmpty(ownerUserId);
    this->ownerUsername = nonEmpty(ownerUsername);
    disposition = roster->disposition;
    logDebug(u"Saved opponent list: "_s + roster->name);
    co_return true;
}

QCoro::Task<> OpponentListStore::saveFactionDetachment(QString faction, QStringList detachments,
                                                        std::optional<QString> disposition)
{
    try {
        PlainStore &store = games::plainStore();
        Json names = Json::array();
        for (const QString &name : detachments)
            names.push_back(name.toStdString());
        // A missing or empty disposition removes its key; the roster and owner keys are removed so
        // the slot holds only the faction pick.
        SlotWrites writes{{key(kFaction), Json(faction.toStdString())},
                          {key(kDetachment), std::move(names)},
                          {key(kDisposition), textJson(disposition.value_or(QString()))},
                          {key(kListXml), std::nullopt},
                          {key(kOwnerUid), std::nullopt},
                          {key(kOwnerUsername), std::nullopt}};
        co_await applyWrites(store, std::move(writes));
        // reset clears the roster and owners before the new values are copied in; it runs only
        // after the writes succeeded.
        reset();
        this->faction = faction;
        this->detachments = detachments;
        this->disposition = disposition;
        logDebug(u"Saved opponent faction/detachment: "_s + faction + u" / "_s + detachments.join(u", "_s));
    } catch (const std::exception &error) {
        // The error is swallowed, so the caller cannot tell; if a write failed, the fields keep
        // their previous values.
        LoggingService::error(u"Error saving opponent faction/detachment: "_s + errorText(error));
    }
}

QCoro::Task<> OpponentListStore::clearPersisted()
{
    // Fields are emptied before any write, so they stay empty even when a store error propagates
    // to the caller.
    reset();
    PlainStore &store = games::plainStore();
    SlotWrites writes;
    for (const char *base : kBaseNames)
        writes.emplace_back(key(base), std::nullopt);
    co_await applyWrites(store, std::move(writes));
    logDebug(u"Cleared opponent list"_s);
}

QString OpponentListStore::computeKey() const
{
    // A roster key depends only on its id; without one, faction "F", detachments ["A", "B"] and no
    // disposition give "fac:F::A|B::".
    if (list)
        return u"list:"_s + list->id;
    return u"fac:"_s + faction.value_or(QString()) + u"::"_s + detachments.join(u'|') + u"::"_s
           + disposition.value_or(QString());
}

QString OpponentListStore::computeLabel() const
{
    // A roster with an empty name falls through to the faction, then to the fixed label.
    if (list && !list->name.isEmpty())
        return list->name;
    if (faction && !faction->isEmpty())
        return *faction;
    return u"Opponent"_s;
}

} // namespace kestrine
