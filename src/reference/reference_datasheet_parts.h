#pragma once

#include "foundation/json.h"
#include "reference/reference_ids.h"
#include "reference/reference_table_index.h"

#include <string>

namespace kestrine::ReferenceDatasheet {

using Rows = ReferenceTableIndex::Rows;

// One datasheet being built: the indexed tables and the unit's row.
struct DatasheetSource
{
    ReferenceTableIndex &index;
    const Json &unit;
    std::string unitId;
    // The factionKeywordId texts of the unit's datasheet_faction_keyword rows.
    ReferenceIds::IdSet factionKeywordIds;

    [[nodiscard]] const Json &table(const char *name) const { return index.table(name); }
    [[nodiscard]] const Json *tables() const { return index.tables().get(); }
    // The unit's rows of a table: those whose datasheetId is the unit's id.
    [[nodiscard]] const Rows &unitRows(const char *table) const { return index.rowsWith(table, "datasheetId", unitId); }
    [[nodiscard]] const Rows &rowsWith(const char *table, const char *column, const std::optional<std::string> &key) const
    {
        return index.rowsWith(table, column, key);
    }
    [[nodiscard]] const Json *firstWith(const char *table, const char *column, const std::optional<std::string> &key) const
    {
        return index.firstWith(table, column, key);
    }
    [[nodiscard]] Rows rowsIn(const char *table, const char *column, const ReferenceIds::IdSet &keys) const
    {
        return index.rowsIn(table, column, keys);
    }
};

// The whole datasheet map of the unit.
[[nodiscard]] Json buildDatasheet(const DatasheetSource &source);

// "weapons", "otherWargear", "defaultLoadouts", "wargearRules", "wargearOptions", "wargearCosts".
void addWargearSections(Json &datasheet, const DatasheetSource &source);

// "unitsCanLead", "leadersCanLeadThis", "unitsCanSupport", "supportersCanSupportThis",
// "attachedUnitRule", "attachedUnitRuleName", each only when it has content.
void addAttachmentSections(Json &datasheet, const DatasheetSource &source);

// A number cell as a whole number (cut towards zero); fallback when absent. Anything but a number
// throws.
[[nodiscard]] std::int64_t wholeNumber(const Json &value, std::int64_t fallback);

} // namespace kestrine::ReferenceDatasheet
