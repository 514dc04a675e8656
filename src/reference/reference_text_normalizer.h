#pragma once

#include "foundation/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// The one clean-up of displayed reference text: markup and entities removed, escaped line breaks
// and tabs made real, list items as "• " lines, bold kept as "**" on request.
[[nodiscard]] QString cleanReferenceText(const std::optional<QString> &text, bool keepBold = false);

// The key by which detachment names of rosters and tables are matched: case, dashes,
// punctuation, plural endings and the order of comma-separated or parenthesised parts ignored.
[[nodiscard]] QString normalizeDetachmentName(const std::optional<QString> &name);
// The same key with commas read as blanks, so comma-separated parts keep their order.
[[nodiscard]] QString normalizeDetachmentNameIgnoringCommas(const std::optional<QString> &name);

// The display name of a weapon profile row: "name (hunter keyword)" when it has a keyword.
[[nodiscard]] QString referenceWeaponProfileName(const Json &row);

// Accented Latin letters of the common Western set folded to their base letters.
[[nodiscard]] QString normalizeDiacritics(const QString &text);

} // namespace kestrine
