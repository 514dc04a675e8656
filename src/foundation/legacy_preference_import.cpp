/*
 * Gathers old preferences from secure device settings, custom targets, the list sort and a
 * key/value file, then maps them onto the new preference entries. LegacyPreferenceSources::read
 * collects each source separately, logging and skipping any that fails, and build turns the result
 * into a PrefEntryMap through Builder. Builder drops null values and values equal to a
 * preference's default, and stamps account-scoped entries with the legacy stamp and the dirty
 * flag. Some later steps skip ids that earlier steps already filled, so the order of the steps in
 * build decides which source wins.
 */
#include "foundation/legacy_preference_import.h"

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/prefs.h"
#include "foundation/services.h"

#include "foundation/plain_store.h"
#include "foundation/storage_core.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

namespace kestrine {

namespace {

// Returns a reference to a static null when the input is not an object or the key is absent.
// Callers can then test is_null without copying, and the reference stays valid.
const Json &member(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// An old value that is a string holds JSON text; anything else is used as it is.
Json jsonText(const Json &old)
{
    if (!old.is_string())
        return old;
    const std::string &text = old.get_ref<const std::string &>();
    if (text.empty())
        return nullptr;
    // Malformed text yields a null Json, as empty text does, so put and putMember treat it as
    // absent.
    Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

// A missing file counts as an empty object. An unreadable file throws IoError and a non-object
// throws FormatError; read catches both and logs them.
Json readJsonObjectFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return Json::object();
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    Json values = parseJson(file.readAll());
    if (!values.is_object())
        throw FormatError(QStringLiteral("not an object"));
    return values;
}

// Non-string ids take their compact JSON text, so the number 17 becomes "17".
QString idText(const Json &id)
{
    if (id.is_string())
        return id.get<QString>();
    return dumpCompact(id);
}

class Builder
{
public:
    PrefEntryMap result;

    void put(const PrefBase &pref, const Json &old)
    {
        if (old.is_null())
            return;
        Json decoded = pref.decodeJson(old);
        // Compares by compact text. With ordered_json, the same members in a different order
        // compare as different and are stored.
        if (dumpCompactUtf8(decoded) == dumpCompactUtf8(pref.defaultJson()))
            return;
        store(pref.key(), pref.scope(), std::move(decoded));
    }

    void putMember(const PrefCollection &collection, const QString &id, const Json &value)
    {
        // Unlike put, member values are not compared with any default; only empty ids and null
        // values are dropped.
        if (id.isEmpty() || value.is_null())
            return;
        store(collection.keyFor(id), collection.scope(), value);
    }

private:
    void store(const QString &key, PrefScope scope, Json value)
    {
        PrefEntry entry;
        entry.value = std::move(value);
        if (scope == PrefScope::account) {
            entry.updatedAt = PrefEntry::legacyStamp;
            entry.dirty = true;
        }
        // A later store under the same key replaces the earlier entry.
        result.insertOrAssign(key, std::move(entry));
    }
};

// A stored mode wins. Otherwise the result is "ask" only when the migrated flag is the boolean
// true and auto-accept is the boolean false; a missing auto-accept, or the string "false", gives
// "auto".
QString dataUpdateModeOf(const Json &deviceSettings)
{
    const Json &stored = member(deviceSettings, "dataUpdateMode");
    if (!stored.is_null())
        return Prefs::dataUpdateMode.decode(stored);
    const Json &migrated = member(deviceSettings, "autoAcceptDataUpdatesDefaultOnMigrated");
    const Json &autoAccept = member(deviceSettings, "autoAcceptDataUpdates");
    if (migrated == Json(true) && autoAccept == Json(false))
        return QStringLiteral("ask");
    return QStringLiteral("auto");
}

} // namespace

QCoro::Task<Json> PlainStoreLegacyKeyValueFile::readAll()
{
    const QString directory = co_await getAppDataDirectory();
    const QString path = directory + u'/' + QString::fromLatin1(PlainStore::kFileName);
    co_return readJsonObjectFile(path);
}

QCoro::Task<LegacyPreferenceSources> LegacyPreferenceSources::read()
{
    LegacyPreferenceSources sources;
    // Each secure read has its own try, so one failure keeps the others. The two sort reads share
    // one try, so a failure reading the direction still keeps an already read sort key.
    if (auto *secure = Services::tryFind<LegacySecureSettings>()) {
        try {
            Json settings = co_await secure->getAllDeviceSettings();
            if (settings.is_object())
                sources.deviceSettings = std::move(settings);
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Old device settings not read: ") +
                                    errorText(error));
        }
        try {
            sources.customTargets = co_await secure->getCustomTargetsData();
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Old Mathhammer targets not read: ") +
                                    errorText(error));
        }
        try {
            sources.allListsSortBy = co_await secure->getAllListsSortBy();
            sources.allListsSortAscending = co_await secure->getAllListsSortAscending();
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Old list sort not read: ") + errorText(error));
        }
    }
    PlainStoreLegacyKeyValueFile plainFile;
    // A registered key/value file is preferred; the local plain file lives in the coroutine frame
    // until the awaited read ends.
    LegacyKeyValueFile *file = Services::tryFind<LegacyKeyValueFile>();
    if (!file)
        file = &plainFile;
    try {
        Json values = co_await file->readAll();
        if (values.is_object())
            sources.sharedPreferences = std::move(values);
    } catch (const std::exception &error) {
        // On failure, the key/value source is reset to an empty object, so the steps that read it
        // find nothing.
        sources.sharedPreferences = Json::object();
        LoggingService::warning(QStringLiteral("Old shared preferences not read: ") +
                                errorText(error));
    }
    co_return sources;
}

QCoro::Task<PrefEntryMap> LegacyPreferenceImport::run()
{
    const LegacyPreferenceSources sources = co_await LegacyPreferenceSources::read();
    co_return build(sources);
}

PrefEntryMap LegacyPreferenceImport::build(const LegacyPreferenceSources &sources)
{
    Builder b;
    const Json &device = sources.deviceSettings;
    const Json &shared = sources.sharedPreferences;

    // 1: device settings under the preference keys themselves.
    const PrefBase *const sameKey[] = {
        &Prefs::showFactionFolders,
        &Prefs::showDetachmentsOn11eTiles,
        &Prefs::unitCardsStartExpanded,
        &Prefs::selectionGroupsStartExpanded,
        &Prefs::fontSizeMultiplier,
        &Prefs::playerName,
        &Prefs::teamName,
        &Prefs::swipeToCopyEnabled,
        &Prefs::wtcScoring,
        &Prefs::showGameSetupGuide,
        &Prefs::advancedGameTracking,
        &Prefs::keepScreenAwake,
        &Prefs::showHobbyStatus,
        &Prefs::showHobbyPoints,
        &Prefs::hobbyFactionsStartExpanded,
        &Prefs::dismissedDataUpdateSignature,
        &Prefs::createRosterFavoriteCatalogues,
        &Prefs::createRosterLastPicks,
        &Prefs::overlayEnabled,
        &Prefs::overlayPort,
        &Prefs::overlaySettings,
    };
    for (const PrefBase *pref : sameKey)
        b.put(*pref, member(device, pref->key().toUtf8().constData()));

    // 2 to 5.
    b.put(Prefs::dataUpdateMode, Json(dataUpdateModeOf(device)));
    b.put(Prefs::activeGameSystemId, member(device, "active_game_system_id"));
    b.put(Prefs::referenceGamePick, member(device, "reference_game_pick"));
    b.put(Prefs::playGamePick, member(device, "play_game_pick"));

    // 6 and 7: the key/value file.
    b.put(Prefs::theme, member(shared, "selected_theme"));
    b.put(Prefs::wideLayoutsEnabled, member(shared, "wide_layouts_enabled"));

    // 8 and 9: the list sort of secure storage.
    if (sources.allListsSortBy)
        b.put(Prefs::allListsSortBy, Json(*sources.allListsSortBy));
    if (sources.allListsSortAscending)
        b.put(Prefs::allListsSortAscending, Json(*sources.allListsSortAscending == u"true"));

    // 10 to 12: the dice calculator's device settings.
    const std::string modifierPrefix = "mathhammer_";
    Json modifiers = Json::object();
    // Gathers every mathhammer_ device setting with its raw value into one object, except the two
    // keys read separately below.
    for (auto it = device.begin(); it != device.end(); ++it) {
        const std::string &key = it.key();
        if (key.starts_with(modifierPrefix) && key != "mathhammer_hidden_targets" &&
            key != "mathhammer_target_order")
            modifiers[key] = it.value();
    }
    if (!modifiers.empty())
        b.put(Prefs::mathhammerModifiers, modifiers);
    b.put(Prefs::mathhammerTargetOrder, jsonText(member(device, "mathhammer_target_order")));

    QSet<std::int64_t> hiddenCustom;
    const Json hidden = jsonText(member(device, "mathhammer_hidden_targets"));
    if (hidden.is_object()) {
        b.put(Prefs::mathhammerHiddenDefaultTargets, member(hidden, "defaultTargets"));
        // A "customIndices" that is not a list counts as absent.
        const Json &indices = member(hidden, "customIndices");
        if (indices.is_array()) {
            for (const Json &index : indices) {
                // Only integer indices count; reals and strings in the list are ignored.
                if (index.is_number_integer())
                    hiddenCustom.insert(jsonToInt64(index));
            }
        }
    }

    // 13: custom targets.
    for (std::size_t i = 0; i < sources.customTargets.size(); ++i) {
        const Json &target = sources.customTargets[i];
        // Non-object targets are skipped, but i still advances, so positions keep the old indices:
        // for [object, 5, object] the positions are 0 and 2.
        if (!target.is_object())
            continue;
        Json copy = target;
        const Json &oldId = member(target, "id");
        // Without an old id, one is built from the current milliseconds, the index and a random
        // number from 0 to 9998, for example "123_2_45".
        const QString id =
            oldId.is_null() ? QString::number(clock().nowMillis()) + u'_' + QString::number(i) +
                                  u'_' + QString::number(QRandomGenerator::global()->bounded(9999))
                            : idText(oldId);
        copy["id"] = id;
        copy["hidden"] = hiddenCustom.contains(static_cast<std::int64_t>(i));
        copy["position"] = static_cast<std::int64_t>(i);
        b.putMember(Prefs::mathhammerTarget, id, copy);
    }

    // 14 and 15.
    const Json unitDefaults = jsonText(member(device, "unit_default_configs"));
    if (unitDefaults.is_object()) {
        // Each member of the old object becomes its own entry, keyed by the member name.
        for (auto it = unitDefaults.begin(); it != unitDefaults.end(); ++it)
            b.putMember(Prefs::unitDefault, QString::fromStdString(it.key()), it.value());
    }
    b.put(Prefs::qvCalcModifiers, jsonText(member(shared, "qv_calc_modifiers")));

    // 16 to 18: families of the key/value file.
    const std::string targetsPrefix = "qv_calc_targets_";
    const std::string panePrefix = "pane.";
    for (auto it = shared.begin(); it != shared.end(); ++it) {
        const std::string &key = it.key();
        if (!key.starts_with(targetsPrefix))
            continue;
        const Json value = jsonText(it.value());
        if (!value.is_array() || value.empty())
            continue;
        const QString rest = QString::fromStdString(key.substr(targetsPrefix.size()));
        // The id is the text after the prefix up to the first underscore: "qv_calc_targets_abc_2"
        // gives "abc". The first key in file order wins for each id, because later keys with the
        // same id are skipped.
        const QString id = rest.section(u'_', 0, 0);
        if (b.result.contains(Prefs::qvCalcTargets.keyFor(id)))
            continue;
        b.putMember(Prefs::qvCalcTargets, id, value);
    }
    for (auto it = shared.begin(); it != shared.end(); ++it) {
        const std::string &key = it.key();
        // The prefix is stripped from the key, so "pane.list.width" becomes the id "list.width".
        if (key.starts_with(panePrefix))
            b.putMember(Prefs::pane, QString::fromStdString(key.substr(panePrefix.size())),
                        it.value());
    }
    const std::pair<const char *, QString> companion[] = {
        {"view_roster_companion_visible", QStringLiteral("view_roster.visible")},
        {"view_roster_companion_tab", QStringLiteral("view_roster.tab")},
    };
    // A companion key fills its pane id only when no "pane." key already supplied it; a missing
    // old key is dropped as null.
    for (const auto &[oldKey, id] : companion) {
        if (!b.result.contains(Prefs::pane.keyFor(id)))
            b.putMember(Prefs::pane, id, member(shared, oldKey));
    }
    return std::move(b.result);
}

} // namespace kestrine
