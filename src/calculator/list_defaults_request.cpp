/*
 * Converts list-defaults requests to and from the JSON map passed between threads. toMessage
 * writes all six fields. fromMessage checks each key's presence and type through the helpers below
 * and throws FormatError naming the first bad key, so a parsed request always has every field set.
 */
#include "calculator/list_defaults_request.h"

#include "foundation/errors.h"

namespace kestrine {

namespace {

// Throws when the key is absent; a present null passes here and then fails the caller's type
// check.
const Json &required(const Json &message, const char *key)
{
    const auto found = message.find(key);
    if (found == message.end())
        throw FormatError(QStringLiteral("List-defaults request lacks \"") + QString::fromUtf8(key) + u'"');
    return *found;
}

[[noreturn]] void wrongType(const char *key)
{
    throw FormatError(QStringLiteral("List-defaults request has a wrong \"") + QString::fromUtf8(key) + u'"');
}

QString textAt(const Json &message, const char *key)
{
    const Json &value = required(message, key);
    if (!value.is_string())
        wrongType(key);
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

Json ListDefaultsRequest::toMessage() const
{
    Json message = Json::object();
    message["gameSystem"] = gameSystem;
    message["name"] = name;
    Json list = Json::array();
    for (const QString &faction : factions)
        list.push_back(faction);
    message["factions"] = std::move(list);
    message["legends"] = legends;
    message["models"] = models;
    // A non-object unitDefaults goes out as an empty map, so fromMessage never rejects the result.
    message["unitDefaults"] = unitDefaults.is_object() ? unitDefaults : Json::object();
    return message;
}

ListDefaultsRequest ListDefaultsRequest::fromMessage(const Json &message)
{
    if (!message.is_object())
        throw FormatError(QStringLiteral("List-defaults request is not a map"));
    ListDefaultsRequest request;
    request.gameSystem = textAt(message, "gameSystem");
    request.name = textAt(message, "name");
    const Json &factions = required(message, "factions");
    if (!factions.is_array())
        wrongType("factions");
    for (const Json &faction : factions) {
        if (!faction.is_string())
            wrongType("factions");
        request.factions.append(QString::fromStdString(faction.get<std::string>()));
    }
    const Json &legends = required(message, "legends");
    if (!legends.is_boolean())
        wrongType("legends");
    request.legends = legends.get<bool>();
    const Json &models = required(message, "models");
    if (!models.is_number_integer())
        wrongType("models");
    // Any JSON integer is taken; values outside int are pinned to the ends, so 5000000000 becomes
    // INT_MAX. A float such as 3.5 fails the integer check above.
    request.models = int(std::clamp<std::int64_t>(models.get<std::int64_t>(), INT_MIN, INT_MAX));
    const auto defaults = message.find("unitDefaults");
    // unitDefaults is the only optional key: missing or null keeps the empty default object.
    if (defaults != message.end() && !defaults->is_null()) {
        if (!defaults->is_object())
            wrongType("unitDefaults");
        request.unitDefaults = *defaults;
    }
    return request;
}

} // namespace kestrine
