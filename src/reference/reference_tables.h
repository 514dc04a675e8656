#pragma once

#include "foundation/json.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace kestrine {

// An installed table map: table name to list of rows, plus the single values "data_version" and
// "manifest_version". Never changed once installed; a refresh installs a new object.
using TableMap = std::shared_ptr<const Json>;

namespace ReferenceTables {

// The rows of a table; an empty list when the table (or the map) is absent. A key that does not
// hold a list throws FormatError.
[[nodiscard]] const Json &rows(const Json *tables, const char *table);
[[nodiscard]] inline const Json &rows(const TableMap &tables, const char *table)
{
    return rows(tables.get(), table);
}

// The text form of a value: texts as they are, numbers and booleans as JSON writes them; none for
// null.
[[nodiscard]] std::optional<QString> textOf(const Json &value);
// The text form of a row's column; none when the row is not an object or the column is absent or
// null.
[[nodiscard]] std::optional<QString> textOf(const Json &row, const char *column);
// The column as stored, or null.
[[nodiscard]] const Json &valueOf(const Json &row, const char *column);

// The text of one column to the text of another, over the rows that have both; later rows win.
[[nodiscard]] QHash<QString, QString> textColumnMap(const Json &rows, const char *keyColumn, const char *valueColumn);

} // namespace ReferenceTables

} // namespace kestrine
