#pragma once

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// account: the value belongs to the signed-in user and is synced; device: it stays on this machine.
enum class PrefScope { account, device };
// What sign-out does to an account-scoped value.
enum class PrefSignOut { keep, clear };

// A registry entry without its value type: what the store, the import and the sync need.
class PrefBase
{
public:
    PrefBase(QString key, PrefScope scope, PrefSignOut signOut)
        : _key(std::move(key))
        , _scope(scope)
        , _signOut(signOut)
    {}
    virtual ~PrefBase() = default;
    PrefBase(const PrefBase &) = delete;
    PrefBase &operator=(const PrefBase &) = delete;

    [[nodiscard]] const QString &key() const { return _key; }
    [[nodiscard]] PrefScope scope() const { return _scope; }
    [[nodiscard]] PrefSignOut signOut() const { return _signOut; }

    // The stored value decoded to the entry's type, as JSON; never fails.
    [[nodiscard]] virtual Json decodeJson(const Json &stored) const = 0;
    [[nodiscard]] virtual Json defaultJson() const = 0;

private:
    QString _key;
    PrefScope _scope;
    PrefSignOut _signOut;
};

namespace detail {

template <typename T> std::optional<T> fromJsonOfType(const Json &value);

template <typename T> Json toJsonOfType(const T &value);

template <> std::optional<bool> fromJsonOfType<bool>(const Json &);
template <> std::optional<QString> fromJsonOfType<QString>(const Json &);
template <> std::optional<double> fromJsonOfType<double>(const Json &);
template <> std::optional<int> fromJsonOfType<int>(const Json &);
template <> std::optional<Json> fromJsonOfType<Json>(const Json &);
template <> std::optional<QStringList> fromJsonOfType<QStringList>(const Json &);
template <> Json toJsonOfType<bool>(const bool &);
template <> Json toJsonOfType<QString>(const QString &);
template <> Json toJsonOfType<double>(const double &);
template <> Json toJsonOfType<int>(const int &);
template <> Json toJsonOfType<Json>(const Json &);
template <> Json toJsonOfType<QStringList>(const QStringList &);

} // namespace detail

// A typed, immutable registry entry. T is bool, QString, double, int, Json (a string-keyed map)
// or QStringList.
template <typename T> class Pref final : public PrefBase
{
public:
    // Turns any stored value into a value of T, or nothing when it is unusable.
    using Decoder = std::optional<T> (*)(const Json &);

    Pref(QString key, T defaultValue, PrefScope scope, PrefSignOut signOut,
         Decoder decoder = nullptr)
        : PrefBase(std::move(key), scope, signOut)
        , _defaultValue(std::move(defaultValue))
        , _decoder(decoder)
    {}

    [[nodiscard]] const T &defaultValue() const { return _defaultValue; }

    // With a decoder its result, or the default when it gives nothing. Without one a value of
    // the entry's type (any number for a double) is kept and anything else gives the default.
    [[nodiscard]] T decode(const Json &stored) const
    {
        std::optional<T> decoded = _decoder ? _decoder(stored) : detail::fromJsonOfType<T>(stored);
        return decoded ? std::move(*decoded) : _defaultValue;
    }

    [[nodiscard]] static Json toJson(const T &value) { return detail::toJsonOfType<T>(value); }

    [[nodiscard]] Json decodeJson(const Json &stored) const override
    {
        return toJson(decode(stored));
    }
    [[nodiscard]] Json defaultJson() const override { return toJson(_defaultValue); }

private:
    T _defaultValue;
    Decoder _decoder;
};

// A family of keys under one prefix (always ending in "/").
class PrefCollection final
{
public:
    PrefCollection(QString prefix, PrefScope scope, PrefSignOut signOut)
        : _prefix(std::move(prefix))
        , _scope(scope)
        , _signOut(signOut)
    {}
    PrefCollection(const PrefCollection &) = delete;
    PrefCollection &operator=(const PrefCollection &) = delete;

    [[nodiscard]] const QString &prefix() const { return _prefix; }
    [[nodiscard]] PrefScope scope() const { return _scope; }
    [[nodiscard]] PrefSignOut signOut() const { return _signOut; }
    // The prefix followed by the id, without escaping.
    [[nodiscard]] QString keyFor(const QString &id) const { return _prefix + id; }

private:
    QString _prefix;
    PrefScope _scope;
    PrefSignOut _signOut;
};

// The fixed registry of preferences and key families.
class Prefs final
{
public:
    Prefs() = delete;

    static const Pref<QString> theme;
    static const Pref<double> fontSizeMultiplier;
    static const Pref<bool> wideLayoutsEnabled;
    static const Pref<bool> hideStatusBar;
    static const Pref<bool> showFactionFolders;
    static const Pref<bool> showDetachmentsOn11eTiles;
    static const Pref<bool> showWeaponBearers;
    static const Pref<bool> unitCardsStartExpanded;
    static const Pref<bool> selectionGroupsStartExpanded;
    static const Pref<bool> swipeToCopyEnabled;
    static const Pref<QString> allListsSortBy;
    static const Pref<bool> allListsSortAscending;
    static const Pref<bool> pdfKeepUnitsTogether;
    static const Pref<QString> playerName;
    static const Pref<QString> teamName;
    static const Pref<bool> wtcScoring;
    static const Pref<bool> showGameSetupGuide;
    static const Pref<bool> advancedGameTracking;
    static const Pref<bool> keepScreenAwake;
    static const Pref<bool> showHobbyStatus;
    static const Pref<bool> showHobbyPoints;
    static const Pref<bool> hobbyFactionsStartExpanded;
    static const Pref<bool> hobbyCombineChapters;
    static const Pref<bool> teamPairingSuggestions;
    static const Pref<QString> activeGameSystemId;
    static const Pref<QString> referenceGamePick;
    static const Pref<QString> playGamePick;
    static const Pref<QString> dataUpdateMode;
    static const Pref<QString> dismissedDataUpdateSignature;
    static const Pref<QStringList> createRosterFavoriteCatalogues;
    static const Pref<Json> createRosterLastPicks;
    static const Pref<Json> mathhammerModifiers;
    static const Pref<QStringList> mathhammerTargetOrder;
    static const Pref<QStringList> mathhammerHiddenDefaultTargets;
    static const Pref<Json> qvCalcModifiers;
    static const Pref<bool> overlayEnabled;
    static const Pref<int> overlayPort;
    static const Pref<Json> overlaySettings;

    static const PrefCollection mathhammerTarget;
    static const PrefCollection unitDefault;
    static const PrefCollection qvCalcTargets;
    static const PrefCollection pane;
    static const PrefCollection referenceRecent;

    // Every registered entry, in registry order.
    [[nodiscard]] static const std::vector<const PrefBase *> &registry();
    // Every collection, in collection order.
    [[nodiscard]] static const std::vector<const PrefCollection *> &collections();

    // The registered entry of exactly this key, or null.
    [[nodiscard]] static const PrefBase *byKey(const QString &key);
    // The first collection whose prefix the key starts with, or null.
    [[nodiscard]] static const PrefCollection *collectionFor(const QString &key);
    // The registered key's scope, else its collection's, else nothing.
    [[nodiscard]] static std::optional<PrefScope> scopeOf(const QString &key);
};

} // namespace kestrine
