#pragma once

#include "foundation/json.h"
#include "reference/reference_ids.h"

#include <string>

namespace kestrine::ReferenceDatasheet {

// One datasheet being built: the tables and the unit's row.
struct DatasheetSource
{
    const Json *tables;
    const Json &unit;
    std::string unitId;
    // The factionKeywordId texts of the unit's datasheet_faction_keyword rows.
    ReferenceIds::IdSet factionKeywordIds;

    [[nodiscard]] const Json &table(const char *name) const;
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

// The rows of a table whose column, as text, is the id.
[[nodiscard]] std::vector<const Json *> rowsWith(const Json &rows, const char *column, const std::string &id);

} // namespace kestrine::ReferenceDatasheet
