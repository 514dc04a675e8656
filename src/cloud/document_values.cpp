/*
 * Converts between the document service's typed JSON values (objects such as {"stringValue": ...})
 * and the DocumentValue variant, and between DocumentValue and plain JSON. Decoding walks typed
 * JSON recursively through decodeDocumentFields and decodeDocumentElement, and encoding reverses
 * it through encodeValue and encodeElement. Array elements are encoded in a narrower form than
 * fields, so some shapes come back as text after a round trip. Times pass through
 * DocumentTimestamp in whole milliseconds.
 */
#include "cloud/document_values.h"

#include "foundation/errors.h"

#include <QHash>

#include <cmath>

namespace kestrine {

namespace {

constexpr qint64 kMicrosPerMilli = 1000;

// Rounds toward negative infinity, where C++ division rounds toward zero. For example
// floorDiv(-1500, 1000) is -2, while -1500 / 1000 is -1.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if (value % divisor != 0 && value < 0)
        --quotient;
    return quotient;
}

// integerValue arrives as decimal text. A JSON number in that place, or text such as "12x" or a
// value beyond qint64, throws FormatError.
qint64 parseInteger(const Json &text)
{
    if (!text.is_string())
        throw FormatError(QStringLiteral("TypeError: integerValue is not a text"));
    bool ok = false;
    const qint64 number = text.get<QString>().toLongLong(&ok);
    if (!ok)
        throw FormatError(QStringLiteral("FormatException: Invalid integer: ")
                          + text.get<QString>());
    return number;
}

DocumentTimestamp parseTime(const Json &text)
{
    if (!text.is_string())
        throw FormatError(QStringLiteral("TypeError: timestampValue is not a text"));
    const std::optional<Timestamp> time = Timestamp::parseIso(text.get<QString>());
    if (!time)
        throw FormatError(QStringLiteral("FormatException: Invalid date format ")
                          + text.get<QString>());
    return DocumentTimestamp::fromDate(*time);
}

// A doubleValue holding a JSON integer stays qint64, so {"doubleValue": 3} decodes as integer 3,
// not 3.0.
DocumentValue numberValue(const Json &number)
{
    if (number.is_number_integer())
        return DocumentValue(number.get<qint64>());
    if (number.is_number())
        return DocumentValue(number.get<double>());
    throw FormatError(QStringLiteral("TypeError: doubleValue is not a number"));
}

const Json &mapFields(const Json &typed)
{
    // Callers check hasMapFields first. A "fields" entry that is present but not an object throws.
    const Json &fields = typed["mapValue"]["fields"];
    if (!fields.is_object())
        throw FormatError(QStringLiteral("TypeError: mapValue fields is not a map"));
    return fields;
}

// A mapValue without "fields" does not count as a map. decodeDocumentFields then drops the field,
// and decodeDocumentElement returns null.
bool hasMapFields(const Json &typed)
{
    return typed.contains("mapValue") && typed["mapValue"].is_object()
           && typed["mapValue"].contains("fields");
}

// Declared ahead because encodeValue and encodeElement call each other through lists.
Json encodeElement(const DocumentValue &value);

Json encodeValue(const DocumentValue &value)
{
    return std::visit(
        [&](const auto &plain) -> Json {
            using T = std::decay_t<decltype(plain)>;
            // One branch per variant alternative. Integers go out as decimal text (42 as "42"),
            // and the final branch handles DocumentTimestamp as UTC ISO-8601 text.
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                return Json{{"nullValue", nullptr}};
            else if constexpr (std::is_same_v<T, QString>)
                return Json{{"stringValue", plain}};
            else if constexpr (std::is_same_v<T, qint64>)
                return Json{{"integerValue", QString::number(plain)}};
            else if constexpr (std::is_same_v<T, double>)
                return Json{{"doubleValue", plain}};
            else if constexpr (std::is_same_v<T, bool>)
                return Json{{"booleanValue", plain}};
            else if constexpr (std::is_same_v<T, DocumentFields>)
                return Json{{"mapValue", Json{{"fields", encodeDocumentFields(plain)}}}};
            else if constexpr (std::is_same_v<T, DocumentList>) {
                // Elements go through encodeElement, not encodeValue, so nulls, times and nested
                // lists inside an array become strings.
                Json values = Json::array();
                for (const DocumentValue &element : plain)
                    values.push_back(encodeElement(element));
                return Json{{"arrayValue", Json{{"values", values}}}};
            } else
                return Json{{"timestampValue", plain.toDate().toUtc().toIsoString()}};
        },
        value.value);
}

// Array elements have no null, list or time form: those travel as their text.
Json encodeElement(const DocumentValue &value)
{
    // Maps inside an array still nest as a real mapValue; only null, time and list are turned into
    // text.
    if (value.is<QString>() || value.is<qint64>() || value.is<double>() || value.is<bool>()
        || value.is<DocumentFields>())
        return encodeValue(value);
    // Null becomes the text "null", so decoding the element gives a string, not null.
    if (value.is<std::nullptr_t>())
        return Json{{"stringValue", "null"}};
    // The time travels in its toString form and decodes back as text, not as a DocumentTimestamp.
    if (value.is<DocumentTimestamp>())
        return Json{{"stringValue", value.as<DocumentTimestamp>().toString()}};
    // After the checks above, only DocumentList remains. A nested list is sent as its compact JSON
    // text, for example [1,2] as "[1,2]".
    return Json{{"stringValue", dumpCompact(value.toJson())}};
}

} // namespace

// Sub-millisecond parts are dropped and nanoseconds stay non-negative, even before the epoch.
// Tracing -1500 µs: millis = floorDiv(-1500, 1000) = -2. Then seconds = floorDiv(-2, 1000) = -1.
// Finally nanoseconds = (-2 + 1000) * 1,000,000 = 998,000,000.
DocumentTimestamp DocumentTimestamp::fromDate(Timestamp time)
{
    const qint64 millis = floorDiv(time.microsSinceEpoch(), kMicrosPerMilli);
    const qint64 seconds = floorDiv(millis, 1000);
    return {seconds, (millis - seconds * 1000) * 1'000'000};
}

// Nanoseconds are floored to milliseconds. For example, seconds 1 with nanoseconds 1,500,000 gives
// 1001 ms, and the half millisecond is lost.
Timestamp DocumentTimestamp::toDate() const
{
    const qint64 millis = seconds * 1000 + floorDiv(nanoseconds, 1'000'000);
    return Timestamp::local(Micros(millis * kMicrosPerMilli));
}

QString DocumentTimestamp::toString() const
{
    return QStringLiteral("Timestamp(seconds: %1, nanoseconds: %2)").arg(seconds).arg(nanoseconds);
}

// Equal timestamps hash equally, which matches the defaulted operator==.
size_t qHash(const DocumentTimestamp &time, size_t seed)
{
    return ::qHash(time.seconds, seed) ^ ::qHash(time.nanoseconds, seed);
}

Json DocumentValue::toJson() const
{
    return std::visit(
        [](const auto &plain) -> Json {
            using T = std::decay_t<decltype(plain)>;
            // Maps become JSON objects and lists become JSON arrays, each recursively. Times
            // become UTC ISO text, and null, text, numbers and bools pass straight to Json.
            if constexpr (std::is_same_v<T, DocumentFields>)
                return documentFieldsToJson(plain);
            else if constexpr (std::is_same_v<T, DocumentList>) {
                Json list = Json::array();
                for (const DocumentValue &element : plain)
                    list.push_back(element.toJson());
                return list;
            } else if constexpr (std::is_same_v<T, DocumentTimestamp>)
                return plain.toDate().toUtc().toIsoString();
            else
                return Json(plain);
        },
        value);
}

// Linear scan in entry order. If a name appears twice, only the first entry is found.
const DocumentValue *findField(const DocumentFields &fields, const QString &name)
{
    for (const auto &[key, value] : fields) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

DocumentFields decodeDocumentFields(const Json &fields)
{
    DocumentFields result;
    // A non-object at the top throws. A field whose value is not an object is skipped silently
    // instead.
    if (!fields.is_object())
        throw FormatError(QStringLiteral("TypeError: fields is not a map"));
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        const Json &typed = it.value();
        if (!typed.is_object())
            continue;
        // The first matching key in this order decides the kind, so an object carrying both
        // nullValue and stringValue decodes as null.
        if (typed.contains("nullValue"))
            result.emplace_back(name, nullptr);
        else if (typed.contains("stringValue"))
            result.emplace_back(name, typed["stringValue"].get<QString>());
        else if (typed.contains("integerValue"))
            result.emplace_back(name, parseInteger(typed["integerValue"]));
        else if (typed.contains("doubleValue"))
            result.emplace_back(name, numberValue(typed["doubleValue"]));
        else if (typed.contains("booleanValue"))
            result.emplace_back(name, typed["booleanValue"].get<bool>());
        else if (hasMapFields(typed))
            result.emplace_back(name, decodeDocumentFields(mapFields(typed)));
        else if (typed.contains("arrayValue") && typed["arrayValue"].is_object()
                 && typed["arrayValue"].contains("values")) {
            // An arrayValue without "values" leaves the field out entirely. A "values" entry that
            // is not an array throws.
            const Json &values = typed["arrayValue"]["values"];
            if (!values.is_array())
                throw FormatError(QStringLiteral("TypeError: arrayValue values is not a list"));
            DocumentList list;
            // Elements go through decodeDocumentElement, which has no array branch, so a nested
            // arrayValue becomes null.
            for (const Json &element : values)
                list.push_back(decodeDocumentElement(element));
            result.emplace_back(name, std::move(list));
        } else if (typed.contains("timestampValue"))
            result.emplace_back(name, parseTime(typed["timestampValue"]));
    }
    return result;
}

// Unlike decodeDocumentFields, input that is not an object, or is of an unknown kind, becomes null
// instead of being skipped.
DocumentValue decodeDocumentElement(const Json &typed)
{
    if (!typed.is_object() || typed.contains("nullValue"))
        return nullptr;
    if (typed.contains("stringValue"))
        return typed["stringValue"].get<QString>();
    if (typed.contains("integerValue"))
        return parseInteger(typed["integerValue"]);
    if (typed.contains("doubleValue"))
        return numberValue(typed["doubleValue"]);
    if (typed.contains("booleanValue"))
        return typed["booleanValue"].get<bool>();
    if (hasMapFields(typed))
        return decodeDocumentFields(mapFields(typed));
    if (typed.contains("timestampValue"))
        return parseTime(typed["timestampValue"]);
    return nullptr;
}

Json encodeDocumentFields(const DocumentFields &fields)
{
    Json result = Json::object();
    // A name repeated in fields overwrites the earlier entry, so the last one wins in the output
    // object.
    for (const auto &[name, value] : fields)
        result[name.toStdString()] = encodeValue(value);
    return result;
}

Json documentFieldsToJson(const DocumentFields &fields)
{
    Json result = Json::object();
    for (const auto &[name, value] : fields)
        result[name.toStdString()] = value.toJson();
    return result;
}

// Only partly the reverse of toJson: ISO time strings stay text and never become
// DocumentTimestamp. JSON null and any unlisted kind become null.
DocumentValue documentValueFromJson(const Json &json)
{
    if (json.is_object()) {
        DocumentFields fields;
        for (auto it = json.begin(); it != json.end(); ++it)
            fields.emplace_back(QString::fromStdString(it.key()), documentValueFromJson(it.value()));
        return fields;
    }
    if (json.is_array()) {
        DocumentList list;
        for (const Json &element : json)
            list.push_back(documentValueFromJson(element));
        return list;
    }
    if (json.is_string())
        return json.get<QString>();
    if (json.is_boolean())
        return json.get<bool>();
    // Integers are tested before the general number check, so 3 stays qint64 and only 3.5 becomes
    // double.
    if (json.is_number_integer())
        return json.get<qint64>();
    if (json.is_number())
        return json.get<double>();
    return nullptr;
}

} // namespace kestrine
