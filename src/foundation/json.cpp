/*
 * Wraps nlohmann ordered_json parsing, dumping and typed reads for Qt strings and byte arrays.
 * Malformed text becomes FormatError in parseJson and an empty optional in tryParseJson, and
 * dumping replaces invalid UTF-8 instead of throwing. The readers return a fallback or a clamped
 * value rather than throwing on a wrong type.
 */
#include "foundation/json.h"

#include "foundation/errors.h"

#include <cmath>
#include <limits>

namespace kestrine {

Json parseJson(const QByteArray &utf8)
{
    try {
        // Json::exception is the base of nlohmann's parse errors, so every parser failure is
        // rethrown as FormatError carrying the parser's message.
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::exception &error) {
        throw FormatError(QString::fromUtf8(error.what()));
    }
}

Json parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

std::optional<Json> tryParseJson(const QByteArray &utf8)
{
    // With exceptions turned off, nlohmann marks malformed input as a discarded value instead of
    // throwing.
    Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QString dumpCompact(const Json &value)
{
    return QString::fromUtf8(dumpCompactUtf8(value));
}

QByteArray dumpCompactUtf8(const Json &value)
{
    // Indent -1 gives compact output; the replace handler turns invalid UTF-8 inside strings into
    // U+FFFD instead of throwing.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString dumpIndented(const Json &value)
{
    return QString::fromUtf8(dumpIndentedUtf8(value));
}

QByteArray dumpIndentedUtf8(const Json &value)
{
    return QByteArray::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

std::int64_t jsonToInt64(const Json &value, std::int64_t fallback)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            // Only the unsigned kind can exceed the int64 maximum, and such values clamp to that
            // maximum.
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isnan(d))
            return fallback;
        // The bound is 2^63, so a double that large or larger, including infinity, clamps.
        // Otherwise truncation runs toward zero: 3.9 gives 3 and -3.9 gives -3.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(std::trunc(d));
    }
    return fallback;
}

double jsonToDouble(const Json &value, double fallback)
{
    return value.is_number() ? value.get<double>() : fallback;
}

QString jsonString(const Json &object, const char *key, const QString &fallback)
{
    if (!object.is_object())
        return fallback;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return fallback;
    return QString::fromStdString(found->get<std::string>());
}

bool jsonBool(const Json &object, const char *key, bool fallback)
{
    if (!object.is_object())
        return fallback;
    auto found = object.find(key);
    if (found == object.end() || !found->is_boolean())
        return fallback;
    return found->get<bool>();
}

} // namespace kestrine
