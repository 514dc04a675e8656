// Unit records of source rows; declared with the records.
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "reference/reference_tables.h"
#include "reference/reference_text_normalizer.h"
#include "rules/reference/reference_records.h"

namespace kestrine {

// Builds a Unit that keeps the whole row in data; a missing id becomes an empty string.
std::optional<Unit> Unit::fromJson(const Json &row)
{
    // Any std::exception, including the FormatError for a non-object row, is logged and turned
    // into std::nullopt rather than propagated.
    try {
        if (!row.is_object())
            throw FormatError(QStringLiteral("A unit row is not an object"));
        Unit unit;
        unit.id = ReferenceTables::textOf(row, "id").value_or(QString());
        unit.name = cleanReferenceText(ReferenceTables::textOf(row, "name"));
        unit.data = row;
        return unit;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[Unit] Error creating unit from JSON: ") + errorText(error));
    }
    return std::nullopt;
}

} // namespace kestrine
