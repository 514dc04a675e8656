#pragma once

#include "reference/reference_ids.h"
#include "reference/reference_tables.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace kestrine {

// Rows of one installed table map grouped by a column's text, each grouping built on first use.
// Groups keep table order, so a look-up answers what a scan of the table would.
class ReferenceTableIndex
{
public:
    using Rows = std::vector<const Json *>;

    explicit ReferenceTableIndex(TableMap tables);

    [[nodiscard]] const TableMap &tables() const { return _tables; }
    [[nodiscard]] const Json &table(const char *name) const { return ReferenceTables::rows(_tables, name); }

    // The rows whose column, as text, is the key; none for an absent key.
    [[nodiscard]] const Rows &rowsWith(const char *table, const char *column, const std::optional<std::string> &key);
    [[nodiscard]] const Json *firstWith(const char *table, const char *column, const std::optional<std::string> &key);
    // The rows whose column, as text, is one of the keys, in table order.
    [[nodiscard]] Rows rowsIn(const char *table, const char *column, const ReferenceIds::IdSet &keys);

private:
    TableMap _tables;
    std::unordered_map<std::string, std::unordered_map<std::string, Rows>> _groups;
};

} // namespace kestrine
