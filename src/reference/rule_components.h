#pragma once

#include "foundation/json.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrine::RuleComponents {

// The rows of a rule text, in table order; pointers into the held table map.
using Rows = QList<const Json *>;

// Orders rows by "displayOrder", stably: numbers numerically, rows with a value before rows
// without. Two rows that both have a value, one of them not a number, cannot be compared and
// throw FormatError.
void sortByDisplayOrder(Rows &rows);
// The same order where a value that is not a number counts as none; it never fails.
void sortByNumericDisplayOrder(Rows &rows);

// The column read as text and cleaned without bold; an absent column gives the empty text.
[[nodiscard]] QString cleanedColumn(const Json &row, const char *column);

// Bold title, italic subtitle and text of an "accordion" component, each on its own line when
// not empty.
[[nodiscard]] QString accordionPiece(const Json &component);

// Drops empty pieces, joins the rest with line breaks, folds runs of three or more line breaks to
// two and removes the line breaks at the end.
[[nodiscard]] QString joinPieces(const QStringList &pieces);

// Renders filtered, ordered components of an army rule or enhancement to one marked-up text, each
// by its "type".
[[nodiscard]] QString buildDescriptionFromComponents(const Rows &components);

} // namespace kestrine::RuleComponents
