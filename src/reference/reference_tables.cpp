/*
 * Reads tables and cells out of an installed table map. An absent map, table, row object or column
 * yields an empty list or a shared null rather than an error; only a table key whose value is not
 * a list throws FormatError. textOf turns any stored value into text, and textColumnMap uses it to
 * build a look-up from one column to another.
 */
#include "reference/reference_tables.h"

#include "foundation/errors.h"

namespace kestrine::ReferenceTables {

namespace {

const Json &nullValue()
{
    // A function-local static, so the reference handed out by valueOf outlives the call.
    static const Json null;
    return null;
}

} // namespace

const Json &rows(const Json *tables, const char *table)
{
    // Shared empty list returned by reference when the map or table is absent.
    static const Json empty = Json::array();
    if (!tables || !tables->is_object())
        return empty;
    const auto found = tables->find(table);
    if (found == tables->end())
        return empty;
    if (!found->is_array())
        throw FormatError(QStringLiteral("Table %1 is not a list").arg(QLatin1String(table)));
    return *found;
}

std::optional<QString> textOf(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Anything that is not a string is written as compact JSON, so 5 gives "5", true gives "true",
    // and an object or list gives its JSON text.
    return QString::fromStdString(value.dump());
}

std::optional<QString> textOf(const Json &row, const char *column)
{
    return textOf(valueOf(row, column));
}

const Json &valueOf(const Json &row, const char *column)
{
    if (!row.is_object())
        return nullValue();
    const auto found = row.find(column);
    return found == row.end() ? nullValue() : *found;
}

QHash<QString, QString> textColumnMap(const Json &rows, const char *keyColumn, const char *valueColumn)
{
    QHash<QString, QString> map;
    for (const Json &row : rows) {
        const std::optional<QString> key = textOf(row, keyColumn);
        const std::optional<QString> value = textOf(row, valueColumn);
        if (key && value)
            map.insert(*key, *value);
    }
    return map;
}

} // namespace kestrine::ReferenceTables
