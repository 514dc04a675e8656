/*
 * Converts overlay settings to and from JSON, applies partial edits and replaces colour or font
 * values that could break out of their CSS value. fromJson starts from a default-constructed
 * OverlaySettings and overwrites only the keys that are present, with member checking each key's
 * type. toJson writes every field plus the derived scaleFactor, and fromJson reads its "4k" and
 * "1080p" strings back. withSafeCssValues is a separate pass, so a loaded value is not checked
 * until it is called.
 */
#include "viewer/overlay/overlay_settings.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"

#include <array>

namespace kestrine {

namespace {

// Returns a pointer into json, or null when the key is absent; a present value whose isType check
// fails throws FormatError naming the key and typeName. The pointer is valid only as long as json
// is.
const Json *member(const Json &json, const char *key, bool (Json::*isType)() const noexcept,
                   const char *typeName)
{
    const auto it = json.find(key);
    if (it == json.end())
        return nullptr;
    if (!((*it).*isType)())
        throw FormatError(QStringLiteral("overlay setting %1 is not a %2")
                              .arg(QLatin1String(key), QLatin1String(typeName)));
    return &*it;
}

// An absent key leaves target untouched, so the caller's default stays.
void readBool(const Json &json, const char *key, bool &target)
{
    if (const Json *value = member(json, key, &Json::is_boolean, "boolean"))
        target = value->get<bool>();
}

void readText(const Json &json, const char *key, QString &target)
{
    if (const Json *value = member(json, key, &Json::is_string, "text"))
        target = value->get<QString>();
}

bool endsCssValue(const QString &value)
{
    // Any of these characters, the Unicode line and paragraph separators or a form feed makes the
    // value unsafe; the loop returns on the first hit.
    static const QString unsafe = QStringLiteral("'\"\\;{}<>\n\r");
    for (const QChar c : value) {
        if (unsafe.contains(c) || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0c))
            return true;
    }
    return false;
}

} // namespace

double overlayScaleFactor(OverlayResolution resolution)
{
    return resolution == OverlayResolution::res4k ? 2.0 : 1.0;
}

Json OverlaySettings::toJson() const
{
    Json json = Json::object();
    json["useSeparateSources"] = useSeparateSources;
    json["resolution"] = resolution == OverlayResolution::res4k ? "4k" : "1080p";
    json["scaleFactor"] = scaleFactor();
    json["player1BackgroundColor"] = player1BackgroundColor;
    json["player1TextColor"] = player1TextColor;
    json["player2BackgroundColor"] = player2BackgroundColor;
    json["player2TextColor"] = player2TextColor;
    json["fontFamily"] = fontFamily;
    json["baseFontSize"] = baseFontSize;
    json["showTitle"] = showTitle;
    json["showStratagems"] = showStratagems;
    json["showRules"] = showRules;
    json["showAliveUnits"] = showAliveUnits;
    json["showKilledUnits"] = showKilledUnits;
    return json;
}

OverlaySettings OverlaySettings::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("overlay settings are not an object"));
    OverlaySettings settings;
    readBool(json, "useSeparateSources", settings.useSeparateSources);
    QString resolution;
    readText(json, "resolution", resolution);
    // A missing or unrecognised resolution falls back to 1080p, and both "4k" and "res4k" select
    // 4K. For example, {} and {"resolution": "1080p"} both give res1080p.
    settings.resolution = resolution == QLatin1String("4k") || resolution == QLatin1String("res4k")
                              ? OverlayResolution::res4k
                              : OverlayResolution::res1080p;
    readText(json, "player1BackgroundColor", settings.player1BackgroundColor);
    readText(json, "player1TextColor", settings.player1TextColor);
    readText(json, "player2BackgroundColor", settings.player2BackgroundColor);
    readText(json, "player2TextColor", settings.player2TextColor);
    readText(json, "fontFamily", settings.fontFamily);
    // Accepts any JSON number, integer or floating point, and stores it as a double.
    if (const Json *size = member(json, "baseFontSize", &Json::is_number, "number"))
        settings.baseFontSize = size->get<double>();
    readBool(json, "showTitle", settings.showTitle);
    readBool(json, "showStratagems", settings.showStratagems);
    readBool(json, "showRules", settings.showRules);
    readBool(json, "showAliveUnits", settings.showAliveUnits);
    readBool(json, "showKilledUnits", settings.showKilledUnits);
    return settings;
}

OverlaySettings OverlaySettings::copyWith(const Changes &changes) const
{
    // Starting from *this keeps the show flags, which Changes has no member for; each empty
    // optional keeps the current value.
    OverlaySettings copy = *this;
    copy.useSeparateSources = changes.useSeparateSources.value_or(useSeparateSources);
    copy.resolution = changes.resolution.value_or(resolution);
    copy.player1BackgroundColor = changes.player1BackgroundColor.value_or(player1BackgroundColor);
    copy.player1TextColor = changes.player1TextColor.value_or(player1TextColor);
    copy.player2BackgroundColor = changes.player2BackgroundColor.value_or(player2BackgroundColor);
    copy.player2TextColor = changes.player2TextColor.value_or(player2TextColor);
    copy.fontFamily = changes.fontFamily.value_or(fontFamily);
    copy.baseFontSize = changes.baseFontSize.value_or(baseFontSize);
    return copy;
}

OverlaySettings OverlaySettings::withSafeCssValues() const
{
    // A default-constructed OverlaySettings supplies the replacement values. For example, a
    // player1TextColor of "#fff;}" contains ';' and becomes "#FFFFFF".
    const OverlaySettings defaults;
    OverlaySettings safe = *this;
    // Member pointers paired with the key names used in the warning. Only these five string fields
    // are checked, so the booleans, resolution and baseFontSize pass through unchanged.
    const std::array<std::pair<QString OverlaySettings::*, const char *>, 5> fields{{
        {&OverlaySettings::player1BackgroundColor, "player1BackgroundColor"},
        {&OverlaySettings::player1TextColor, "player1TextColor"},
        {&OverlaySettings::player2BackgroundColor, "player2BackgroundColor"},
        {&OverlaySettings::player2TextColor, "player2TextColor"},
        {&OverlaySettings::fontFamily, "fontFamily"},
    }};
    for (const auto &[field, name] : fields) {
        if (!endsCssValue(safe.*field))
            continue;
        LoggingService::warning(QStringLiteral("Overlay setting %1 is not a safe CSS value; "
                                               "using the default")
                                    .arg(QLatin1String(name)));
        safe.*field = defaults.*field;
    }
    return safe;
}

} // namespace kestrine
