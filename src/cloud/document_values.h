#pragma once

#include "foundation/json.h"
#include "foundation/timestamp.h"

#include <QString>

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kestrine {

// A point in time inside a document: whole seconds since the epoch (rounded down) and the part of
// a second in nanoseconds. Times made here are whole milliseconds.
struct DocumentTimestamp
{
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    // Cut to whole milliseconds.
    [[nodiscard]] static DocumentTimestamp fromDate(Timestamp time);
    // A local time in whole milliseconds.
    [[nodiscard]] Timestamp toDate() const;
    // "Timestamp(seconds: <s>, nanoseconds: <n>)"
    [[nodiscard]] QString toString() const;
    bool operator==(const DocumentTimestamp &) const = default;
};

[[nodiscard]] size_t qHash(const DocumentTimestamp &time, size_t seed = 0);

struct DocumentValue;
using DocumentFields = std::vector<std::pair<QString, DocumentValue>>;
using DocumentList = std::vector<DocumentValue>;

// A plain value of a document: null, text, integer, double, bool, map, list or time.
struct DocumentValue
{
    std::variant<std::nullptr_t, QString, qint64, double, bool, DocumentFields, DocumentList,
                 DocumentTimestamp>
        value = nullptr;

    DocumentValue() = default;
    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, DocumentValue>
                 && std::is_constructible_v<decltype(value), T>)
    DocumentValue(T plain) // NOLINT: plain values convert implicitly
        : value(std::move(plain))
    {
    }
    DocumentValue(const char *text)
        : value(QString::fromUtf8(text))
    {
    }
    DocumentValue(int number)
        : value(static_cast<qint64>(number))
    {
    }

    template <typename T> [[nodiscard]] bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> [[nodiscard]] const T &as() const { return std::get<T>(value); }
    bool operator==(const DocumentValue &) const = default;

    // The value as JSON: times as their UTC ISO-8601 text.
    [[nodiscard]] Json toJson() const;
};

// The field of that name, or null when there is none.
[[nodiscard]] const DocumentValue *findField(const DocumentFields &fields, const QString &name);

// A document's "fields" object to plain values, in field order; fields of unknown kinds are left
// out. Throws FormatError on a malformed integer, time, map or list.
[[nodiscard]] DocumentFields decodeDocumentFields(const Json &fields);
[[nodiscard]] DocumentValue decodeDocumentElement(const Json &typed);
// Plain values to a "fields" object, in entry order.
[[nodiscard]] Json encodeDocumentFields(const DocumentFields &fields);

// Decoded fields as one JSON object.
[[nodiscard]] Json documentFieldsToJson(const DocumentFields &fields);
// JSON (objects, arrays, strings, numbers, bools, null) as plain values.
[[nodiscard]] DocumentValue documentValueFromJson(const Json &json);

} // namespace kestrine
