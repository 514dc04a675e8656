#pragma once

#include "foundation/json.h"
#include "reference/reference_ids.h"
#include "rules/reference/reference_records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <string>
#include <unordered_map>

namespace kestrine::ReferenceUnitLists {

// Publications whose datasheets are never listed.
[[nodiscard]] bool isExcludedPublication(const std::optional<std::string> &publicationId);
// A publication of a box set: its name holds "combat patrol" or "boarding action", in any case.
[[nodiscard]] bool isBoxSetPublication(const Json &publication);

// The first row of each id (as text) of a table.
using RowsById = std::unordered_map<std::string, const Json *>;
[[nodiscard]] RowsById firstRowsById(const Json &rows, const char *column = "id");

// Whether the datasheet has a publication and the first publication row of that id is a box set.
[[nodiscard]] bool belongsToBoxSet(const Json &datasheet, const RowsById &publications);

// Units that are not legends, then the legends units, each in their order.
[[nodiscard]] QList<Unit> currentBeforeLegends(const QList<Unit> &units);
// A publication name without its leading "Codex Supplement:", "Codex:" or "Index:", trimmed.
[[nodiscard]] QString stripPublicationPrefix(const QString &name);
// A conditional keyword row no column of which named "required..." holds a non-empty value.
[[nodiscard]] bool isUngatedConditionalKeyword(const Json &row);

} // namespace kestrine::ReferenceUnitLists
