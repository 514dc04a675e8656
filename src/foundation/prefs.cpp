/*
 * Defines the preference registry: JSON conversions for each supported value type, per-key
 * decoders that validate or clamp stored values, the static Pref and PrefCollection entries, and
 * lookups over them. A Pref decodes a stored JSON value through its own decoder when it has one,
 * otherwise through detail::fromJsonOfType, and falls back to its default when either yields
 * nothing. detail::toJsonOfType turns the decoded value back into JSON. registry() and
 * collections() expose the entries as lists, byKey() indexes the registry once, and scopeOf()
 * tries an exact key before a collection prefix.
 */
#include "foundation/prefs.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace kestrine {

namespace detail {

// Strict: only a JSON boolean is accepted, so 0, 1 or "true" give nothing and the entry falls back
// to its default.
template <> std::optional<bool> fromJsonOfType<bool>(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    return std::nullopt;
}

// Only JSON strings are accepted; a number such as 5 is not turned into "5".
template <> std::optional<QString> fromJsonOfType<QString>(const Json &value)
{
    if (value.is_string())
        return value.get<QString>();
    return std::nullopt;
}

// Any JSON number is accepted, integer or floating, so a stored 2 decodes as 2.0.
template <> std::optional<double> fromJsonOfType<double>(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    return std::nullopt;
}

// Only integer JSON numbers are accepted; a floating value such as 3.0 gives nothing rather than
// being truncated.
template <> std::optional<int> fromJsonOfType<int>(const Json &value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    // The range check runs on a 64-bit value, so 3000000000 is rejected instead of wrapping into a
    // negative int.
    const std::int64_t number = jsonToInt64(value);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// Only objects are accepted; arrays, strings and null give nothing, so a Json entry without a
// decoder keeps its default.
template <> std::optional<Json> fromJsonOfType<Json>(const Json &value)
{
    if (value.is_object())
        return value;
    return std::nullopt;
}

// All or nothing: a single non-string item rejects the whole list, so ["a", 1] gives nothing. The
// stringList decoder below drops such items instead.
template <> std::optional<QStringList> fromJsonOfType<QStringList>(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList list;
    for (const Json &item : value) {
        if (!item.is_string())
            return std::nullopt;
        list.append(item.get<QString>());
    }
    return list;
}

// Inverse conversions used by Pref::toJson; scalars convert directly to Json, and the Json
// specialization returns its argument unchanged.
template <> Json toJsonOfType<bool>(const bool &value)
{
    return value;
}
template <> Json toJsonOfType<QString>(const QString &value)
{
    return value;
}
template <> Json toJsonOfType<double>(const double &value)
{
    return value;
}
template <> Json toJsonOfType<int>(const int &value)
{
    return value;
}
template <> Json toJsonOfType<Json>(const Json &value)
{
    return value;
}
template <> Json toJsonOfType<QStringList>(const QStringList &value)
{
    // Keeps the order of the list; an empty list becomes an empty JSON array.
    Json list = Json::array();
    for (const QString &item : value)
        list.push_back(item);
    return list;
}

} // namespace detail

namespace {

// Clamps instead of rejecting: 3.0 becomes 2.0 and 0.1 becomes 0.5. A non-number gives nothing, so
// the entry uses its 1.0 default.
std::optional<double> fontSize(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    return std::clamp(value.get<double>(), 0.5, 2.0);
}

// Limits the value to 1..65535. A stored 0, 70000 or 8080.5 gives nothing, so the entry falls back
// to 8080.
std::optional<int> port(const Json &value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    const std::int64_t number = jsonToInt64(value);
    if (number < 1 || number > 65535)
        return std::nullopt;
    return static_cast<int>(number);
}

// Passes objects through unchanged and rejects every other JSON type.
std::optional<Json> jsonMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    return value;
}

// Lenient: non-string items are skipped, so ["a", 1, "b"] becomes ["a", "b"]. Only a non-array
// value falls back to the default.
std::optional<QStringList> stringList(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList list;
    for (const Json &item : value) {
        if (item.is_string())
            list.append(item.get<QString>());
    }
    return list;
}

// Whitelist of accepted sort fields, built once on the first call. The match is case-sensitive:
// "points" is kept, while "Points", "price" or a non-string fall back to "lastModified".
std::optional<QString> sortField(const Json &value)
{
    static const QStringList fields = {QStringLiteral("name"),       QStringLiteral("detachment"),
                                       QStringLiteral("faction"),    QStringLiteral("force"),
                                       QStringLiteral("gameSystem"), QStringLiteral("lastModified"),
                                       QStringLiteral("points")};
    if (!value.is_string())
        return std::nullopt;
    const QString text = value.get<QString>();
    if (!fields.contains(text))
        return std::nullopt;
    return text;
}

// Never yields nothing. Anything other than "ask" or "off", including a non-string, maps to
// "auto", which is also the entry's default.
std::optional<QString> dataUpdateModeOf(const Json &value)
{
    if (value.is_string()) {
        const QString text = value.get<QString>();
        if (text == u"ask" || text == u"off")
            return text;
    }
    return QStringLiteral("auto");
}

// Short aliases that keep the entry definitions below on one line each.
constexpr auto account = PrefScope::account;
constexpr auto device = PrefScope::device;
constexpr auto keep = PrefSignOut::keep;
constexpr auto clear = PrefSignOut::clear;

// Wraps a null-terminated UTF-16 literal in a QString.
QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

// Each entry takes its storage key, default value, scope, sign-out action and an optional decoder.
// Entries without a decoder use detail::fromJsonOfType for their type.
const Pref<QString> Prefs::theme{s(u"theme"), s(u"standard_dark"), account, keep};
const Pref<double> Prefs::fontSizeMultiplier{s(u"fontSizeMultiplier"), 1.0, device, keep, fontSize};
const Pref<bool> Prefs::wideLayoutsEnabled{s(u"wideLayoutsEnabled"), true, device, keep};
const Pref<bool> Prefs::hideStatusBar{s(u"hideStatusBar"), false, device, keep};
const Pref<bool> Prefs::showFactionFolders{s(u"showFactionFolders"), false, account, keep};
const Pref<bool> Prefs::showDetachmentsOn11eTiles{s(u"showDetachmentsOn11eTiles"), false, account,
                                                  keep};
const Pref<bool> Prefs::showWeaponBearers{s(u"showWeaponBearers"), false, account, keep};
const Pref<bool> Prefs::unitCardsStartExpanded{s(u"unitCardsStartExpanded"), true, account, keep};
const Pref<bool> Prefs::selectionGroupsStartExpanded{s(u"selectionGroupsStartExpanded"), true,
                                                     account, keep};
const Pref<bool> Prefs::swipeToCopyEnabled{s(u"swipeToCopyEnabled"), true, account, keep};
const Pref<QString> Prefs::allListsSortBy{s(u"allListsSortBy"), s(u"lastModified"), account, keep,
                                          sortField};
const Pref<bool> Prefs::allListsSortAscending{s(u"allListsSortAscending"), false, account, keep};
const Pref<bool> Prefs::pdfKeepUnitsTogether{s(u"pdfKeepUnitsTogether"), false, account, keep};
// The player and team names are cleared on sign-out, unlike most account entries here, which keep
// their value.
const Pref<QString> Prefs::playerName{s(u"playerName"), QString(), account, clear};
const Pref<QString> Prefs::teamName{s(u"teamName"), QString(), account, clear};
const Pref<bool> Prefs::wtcScoring{s(u"wtcScoring"), false, account, keep};
const Pref<bool> Prefs::showGameSetupGuide{s(u"showGameSetupGuide"), true, account, keep};
const Pref<bool> Prefs::advancedGameTracking{s(u"advancedGameTracking"), false, account, keep};
const Pref<bool> Prefs::keepScreenAwake{s(u"keepScreenAwake"), true, device, keep};
const Pref<bool> Prefs::showHobbyStatus{s(u"showHobbyStatus"), false, account, keep};
const Pref<bool> Prefs::showHobbyPoints{s(u"showHobbyPoints"), false, account, keep};
const Pref<bool> Prefs::hobbyFactionsStartExpanded{s(u"hobbyFactionsStartExpanded"), false, account,
                                                   keep};
const Pref<bool> Prefs::hobbyCombineChapters{s(u"hobbyCombineChapters"), false, account, keep};
const Pref<bool> Prefs::teamPairingSuggestions{s(u"teamPairingSuggestions"), true, account, keep};
const Pref<QString> Prefs::activeGameSystemId{s(u"activeGameSystemId"), s(u"wh40k-10e"), device,
                                              keep};
const Pref<QString> Prefs::referenceGamePick{s(u"referenceGamePick"), QString(), device, keep};
const Pref<QString> Prefs::playGamePick{s(u"playGamePick"), QString(), device, keep};
// dataUpdateModeOf never yields nothing, so a stored value outside "ask" and "off" always decodes
// as "auto".
const Pref<QString> Prefs::dataUpdateMode{s(u"dataUpdateMode"), s(u"auto"), device, keep,
                                          dataUpdateModeOf};
const Pref<QString> Prefs::dismissedDataUpdateSignature{s(u"dismissedDataUpdateSignature"),
                                                        QString(), device, keep};
// Uses the lenient stringList decoder and is cleared on sign-out.
const Pref<QStringList> Prefs::createRosterFavoriteCatalogues{
    s(u"createRosterFavoriteCatalogues"), QStringList(), account, clear, stringList};
const Pref<Json> Prefs::createRosterLastPicks{s(u"createRosterLastPicks"), Json::object(), device,
                                              keep, jsonMap};
const Pref<Json> Prefs::mathhammerModifiers{s(u"mathhammer.modifiers"), Json::object(), device,
                                            keep, jsonMap};
const Pref<QStringList> Prefs::mathhammerTargetOrder{s(u"mathhammer.targetOrder"), QStringList(),
                                                     account, keep, stringList};
const Pref<QStringList> Prefs::mathhammerHiddenDefaultTargets{
    s(u"mathhammer.hiddenDefaultTargets"), QStringList(), account, keep, stringList};
const Pref<Json> Prefs::qvCalcModifiers{s(u"qvCalc.modifiers"), Json::object(), device, keep,
                                        jsonMap};
const Pref<bool> Prefs::overlayEnabled{s(u"overlayEnabled"), false, device, keep};
// The port decoder rejects values outside 1..65535, so such values decode as 8080.
const Pref<int> Prefs::overlayPort{s(u"overlayPort"), 8080, device, keep, port};
const Pref<Json> Prefs::overlaySettings{s(u"overlaySettings"), Json::object(), device, keep,
                                        jsonMap};

// Keys in a collection are its prefix plus an id: keyFor("x") on this collection gives
// "mathhammer.target/x".
const PrefCollection Prefs::mathhammerTarget{s(u"mathhammer.target/"), account, clear};
const PrefCollection Prefs::unitDefault{s(u"unitDefault/"), account, clear};
const PrefCollection Prefs::qvCalcTargets{s(u"qvCalc.targets/"), account, clear};
// The split-pane layout and the settings section belong to the device and outlast a sign-out.
const PrefCollection Prefs::pane{s(u"pane/"), device, keep};
// Combines device scope with the clear sign-out action.
const PrefCollection Prefs::referenceRecent{s(u"referenceRecent/"), device, clear};

// Function-local static built on the first call. It holds pointers to the static entries above,
// and the collections are kept in a separate list.
const std::vector<const PrefBase *> &Prefs::registry()
{
    static const std::vector<const PrefBase *> all = {
        &theme,
        &fontSizeMultiplier,
        &wideLayoutsEnabled,
        &hideStatusBar,
        &showFactionFolders,
        &showDetachmentsOn11eTiles,
        &showWeaponBearers,
        &unitCardsStartExpanded,
        &selectionGroupsStartExpanded,
        &swipeToCopyEnabled,
        &allListsSortBy,
        &allListsSortAscending,
        &pdfKeepUnitsTogether,
        &playerName,
        &teamName,
        &wtcScoring,
        &showGameSetupGuide,
        &advancedGameTracking,
        &keepScreenAwake,
        &showHobbyStatus,
        &showHobbyPoints,
        &hobbyFactionsStartExpanded,
        &hobbyCombineChapters,
        &teamPairingSuggestions,
        &activeGameSystemId,
        &referenceGamePick,
        &playGamePick,
        &dataUpdateMode,
        &dismissedDataUpdateSignature,
        &createRosterFavoriteCatalogues,
        &createRosterLastPicks,
        &mathhammerModifiers,
        &mathhammerTargetOrder,
        &mathhammerHiddenDefaultTargets,
        &qvCalcModifiers,
        &overlayEnabled,
        &overlayPort,
        &overlaySettings,
    };
    return all;
}

const std::vector<const PrefCollection *> &Prefs::collections()
{
    static const std::vector<const PrefCollection *> all = {
        &mathhammerTarget, &unitDefault, &qvCalcTargets, &pane, &referenceRecent};
    return all;
}

const PrefBase *Prefs::byKey(const QString &key)
{
    // Built once from registry() on the first lookup. If two entries shared a key, insert would
    // keep the later one.
    static const QHash<QString, const PrefBase *> byKey = [] {
        QHash<QString, const PrefBase *> map;
        for (const PrefBase *pref : registry())
            map.insert(pref->key(), pref);
        return map;
    }();
    // An unregistered key, including a collection member such as "pane/left", gives nullptr.
    return byKey.value(key, nullptr);
}

const PrefCollection *Prefs::collectionFor(const QString &key)
{
    // The first match in collections() order wins. A key such as "pane/left" maps to pane, and
    // "pane" without the slash matches nothing.
    for (const PrefCollection *collection : collections()) {
        if (key.startsWith(collection->prefix()))
            return collection;
    }
    return nullptr;
}

// An exact key is tried first: "theme" gives account and "pane/left" gives device through its
// collection, while an unknown key gives nothing.
std::optional<PrefScope> Prefs::scopeOf(const QString &key)
{
    if (const PrefBase *pref = byKey(key))
        return pref->scope();
    if (const PrefCollection *collection = collectionFor(key))
        return collection->scope();
    return std::nullopt;
}

} // namespace kestrine
