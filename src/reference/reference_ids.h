#pragma once

#include "reference/reference_tables.h"

#include <optional>
#include <string>
#include <unordered_set>

namespace kestrine::ReferenceIds {

// Ids of the reference tables compare in one of two ways; each comparison names its way, so that
// the one is never mended into the other. Most compare "as text": a number and its decimal text
// are the same id. A few links compare "as stored": 7 and "7" differ. An absent (null) id equals
// no id in either mode.

// Equal as text: the value is present and its text form is the id ("12" matches the number 12).
[[nodiscard]] inline bool sameAsText(const Json &value, const QString &id)
{
    const std::optional<QString> text = ReferenceTables::textOf(value);
    return text && *text == id;
}

// Equal as stored: the values are equal without conversion (the number 12 is not the text "12");
// an absent id matches nothing.
[[nodiscard]] inline bool sameAsStored(const Json &value, const Json &id)
{
    return !id.is_null() && value == id;
}

// The text form of an id in UTF-8: texts as they are, numbers and booleans as JSON writes them;
// none for null.
[[nodiscard]] inline std::optional<std::string> idText(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return value.get<std::string>();
    return value.dump();
}

// The text form of a row's column; none when the row is not an object or the column is absent.
[[nodiscard]] inline std::optional<std::string> idText(const Json &row, const char *column)
{
    if (!row.is_object())
        return std::nullopt;
    const auto found = row.find(column);
    return found == row.end() ? std::nullopt : idText(*found);
}

// Whether a value's text form is the given text; no copy for text values.
[[nodiscard]] inline bool hasIdText(const Json &value, const std::string &text)
{
    if (value.is_null())
        return false;
    if (value.is_string())
        return value.get_ref<const std::string &>() == text;
    return value.dump() == text;
}

[[nodiscard]] inline bool hasIdText(const Json &row, const char *column, const std::string &text)
{
    if (!row.is_object())
        return false;
    const auto found = row.find(column);
    return found != row.end() && hasIdText(*found, text);
}

using IdSet = std::unordered_set<std::string>;

// Whether a row's column, as text, is one of the ids; no copy for text values.
[[nodiscard]] inline bool idIn(const Json &row, const char *column, const IdSet &ids)
{
    if (!row.is_object() || ids.empty())
        return false;
    const auto found = row.find(column);
    if (found == row.end() || found->is_null())
        return false;
    if (found->is_string())
        return ids.count(found->get_ref<const std::string &>()) > 0;
    return ids.count(found->dump()) > 0;
}

} // namespace kestrine::ReferenceIds
