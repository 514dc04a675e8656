#pragma once

#include "reference/reference_tables.h"

namespace kestrine::ReferenceIds {

// Ids of the reference tables compare in one of two ways; each comparison names its way, so that
// the one is never mended into the other.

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

} // namespace kestrine::ReferenceIds
