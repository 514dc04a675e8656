#pragma once

#include "foundation/json.h"

#include <QSet>
#include <QString>

#include <optional>

namespace kestrine::ReferenceCoreRules {

// The row itself; a row that is not a map throws.
const Json &mapRow(const Json &row);
// A row's display order: a number truncated, 0 when absent; any other value throws.
[[nodiscard]] int displayOrder(const Json &row);
// A top-level section of the publication: no parent, of the publication, and named one of names
// (any name when names is empty), or, without names, not named "Introduction".
[[nodiscard]] bool isTopSection(const Json &section, const std::optional<QString> &publicationId,
                                const QSet<QString> *names);
// A container of the kinds the reference pages never show.
[[nodiscard]] bool isHiddenContainer(const Json &container);

} // namespace kestrine::ReferenceCoreRules
