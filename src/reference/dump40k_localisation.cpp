/*
 * Turns a dump's nested rows into the flat rows the table-based references read. flattenRow copies
 * each row's top-level columns except "localisations", then lays the columns of its "en"
 * localisation over them, so an English value replaces a top-level column of the same key.
 * flattenDumpToReferenceData applies this to every table in the dump's "data" map and carries the
 * metadata's data version alongside.
 */
#include "reference/dump40k_localisation.h"

namespace kestrine {

namespace {

Json flattenRow(const Json &row)
{
    Json flat = Json::object();
    const Json *localisations = nullptr;
    for (auto column = row.begin(); column != row.end(); ++column) {
        // The localisation is only remembered here and merged after the loop, so English columns
        // win whatever the key order within the row.
        if (column.key() == "localisations")
            localisations = &column.value();
        else
            flat[column.key()] = column.value();
    }
    // A "localisations" or "en" entry that is not an object adds nothing; the row keeps just its
    // other columns.
    if (localisations && localisations->is_object()) {
        const auto english = localisations->find("en");
        if (english != localisations->end() && english->is_object()) {
            for (auto column = english->begin(); column != english->end(); ++column)
                flat[column.key()] = column.value();
        }
    }
    return flat;
}

} // namespace

Json flattenDumpToReferenceData(const Json &dump)
{
    Json tables = Json::object();
    const auto metadata = dump.find("metadata");
    if (metadata != dump.end() && metadata->is_object()) {
        const auto version = metadata->find("data_version");
        // A null or absent data version leaves the key out of the result.
        if (version != metadata->end() && !version->is_null())
            tables["data_version"] = *version;
    }
    const auto data = dump.find("data");
    // Without a "data" object the result holds at most "data_version".
    if (data == dump.end() || !data->is_object())
        return tables;
    for (auto table = data->begin(); table != data->end(); ++table) {
        // A table value that is not a list is copied unchanged; inside a list, rows that are not
        // objects are also kept as they are.
        if (!table.value().is_array()) {
            tables[table.key()] = table.value();
            continue;
        }
        Json rows = Json::array();
        for (const Json &row : table.value())
            rows.push_back(row.is_object() ? flattenRow(row) : row);
        tables[table.key()] = std::move(rows);
    }
    return tables;
}

} // namespace kestrine
