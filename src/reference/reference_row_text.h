#pragma once

#include "foundation/json.h"
#include "reference/reference_ids.h"
#include "reference/reference_tables.h"
#include "reference/reference_text_normalizer.h"

#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

namespace kestrine::ReferenceRows {

// The cleaned text of a column; the empty text when absent.
[[nodiscard]] inline QString cleanCell(const Json &row, const char *column, bool keepBold = false)
{
    return cleanReferenceText(ReferenceTables::textOf(row, column), keepBold);
}

// The text form of a column; the empty text when absent.
[[nodiscard]] inline QString cellText(const Json &row, const char *column)
{
    return ReferenceTables::textOf(row, column).value_or(QString());
}

// Whether the column holds the boolean true.
[[nodiscard]] inline bool isTrue(const Json &row, const char *column)
{
    const Json &value = ReferenceTables::valueOf(row, column);
    return value.is_boolean() && value.get<bool>();
}

[[nodiscard]] inline QString fromId(const std::string &id)
{
    return QString::fromStdString(id);
}

using RowGroups = std::unordered_map<std::string, std::vector<const Json *>>;

// The rows of a table grouped by a column's text, in table order; rows without it are left out,
// and so are those outside the ids when ids are given.
[[nodiscard]] inline RowGroups groupRowsBy(const Json &rows, const char *column, const ReferenceIds::IdSet *ids = nullptr)
{
    RowGroups groups;
    for (const Json &row : rows) {
        if (ids && !ReferenceIds::idIn(row, column, *ids))
            continue;
        if (std::optional<std::string> key = ReferenceIds::idText(row, column))
            groups[*key].push_back(&row);
    }
    return groups;
}

// The group of a key, or an empty one.
[[nodiscard]] inline const std::vector<const Json *> &groupOf(const RowGroups &groups, const std::optional<std::string> &key)
{
    static const std::vector<const Json *> none;
    if (!key)
        return none;
    const auto found = groups.find(*key);
    return found == groups.end() ? none : found->second;
}

} // namespace kestrine::ReferenceRows
