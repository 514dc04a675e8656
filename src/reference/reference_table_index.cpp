/*
 * Answers row look-ups on a fixed table map. The first request for a table and column pair groups
 * that table's rows by the column's text, and the group map is then reused. firstWith and rowsIn
 * both read through rowsWith. The returned rows point into the shared, const table map held by the
 * index, so they stay valid while the index lives.
 */
#include "reference/reference_table_index.h"

#include "reference/reference_row_text.h"

#include <algorithm>

namespace kestrine {

ReferenceTableIndex::ReferenceTableIndex(TableMap tables)
    : _tables(std::move(tables))
{
}

const ReferenceTableIndex::Rows &ReferenceTableIndex::rowsWith(const char *table, const char *column,
                                                               const std::optional<std::string> &key)
{
    // The NUL separator keeps distinct pairs apart in the cache; for example ("ab","c") and
    // ("a","bc") give different keys.
    std::string name = std::string(table) + '\0' + column;
    auto groups = _groups.find(name);
    if (groups == _groups.end())
        groups = _groups.emplace(std::move(name), ReferenceRows::groupRowsBy(this->table(table), column)).first;
    return ReferenceRows::groupOf(groups->second, key);
}

const Json *ReferenceTableIndex::firstWith(const char *table, const char *column, const std::optional<std::string> &key)
{
    const Rows &rows = rowsWith(table, column, key);
    return rows.empty() ? nullptr : rows.front();
}

ReferenceTableIndex::Rows ReferenceTableIndex::rowsIn(const char *table, const char *column,
                                                      const ReferenceIds::IdSet &keys)
{
    Rows found;
    for (const std::string &key : keys) {
        const Rows &rows = rowsWith(table, column, key);
        found.insert(found.end(), rows.begin(), rows.end());
    }
    // Rows of one table lie in one array, so their addresses give table order.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace kestrine
