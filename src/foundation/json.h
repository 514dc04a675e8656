#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Every stored, exported or exchanged JSON uses ordered_json: object members keep their order and
// integers stay apart from reals (10 is not 10.0).
namespace kestrine {

using Json = nlohmann::ordered_json;

// Parses JSON text; malformed text throws FormatError with the parser's message.
Json parseJson(const QByteArray &utf8);
Json parseJson(const QString &text);
// Null when the text is not JSON.
std::optional<Json> tryParseJson(const QByteArray &utf8);

// Compact output with no white space.
QString dumpCompact(const Json &value);
QByteArray dumpCompactUtf8(const Json &value);
// Two-space indented output.
QString dumpIndented(const Json &value);
QByteArray dumpIndentedUtf8(const Json &value);

// A JSON number read as an integer: reals are truncated toward zero, values outside the 64-bit
// range are clamped; anything that is not a number gives fallback.
std::int64_t jsonToInt64(const Json &value, std::int64_t fallback = 0);
// Number of either kind as a double; anything else gives fallback.
double jsonToDouble(const Json &value, double fallback = 0.0);
// A string member, or fallback when absent or not a string.
QString jsonString(const Json &object, const char *key, const QString &fallback = {});
// True exactly when the member is the boolean true; fallback when absent or not a boolean.
bool jsonBool(const Json &object, const char *key, bool fallback = false);

} // namespace kestrine

// QString converts to and from JSON strings.
NLOHMANN_JSON_NAMESPACE_BEGIN
template <>
struct adl_serializer<QString>
{
    static void to_json(ordered_json &j, const QString &s) { j = s.toStdString(); }
    static void to_json(json &j, const QString &s) { j = s.toStdString(); }
    template <typename BasicJson>
    static void from_json(const BasicJson &j, QString &s)
    {
        s = QString::fromStdString(j.template get<std::string>());
    }
};
NLOHMANN_JSON_NAMESPACE_END
