#pragma once

#include <QString>

namespace kestrine::CatalogTextUtils {

// Removes emoji variation selectors, maps the filled and hollow square glyphs to "■" and "◦",
// and turns every `ins` tag (any case, blanks allowed inside the brackets) into "**".
[[nodiscard]] QString normalizeGlyphs(const QString &text);

// When the text holds " - ", puts each " - " that follows ":" or "." and precedes a capital
// letter or one of "*^+[" on a new line as "\n- ".
[[nodiscard]] QString restoreFlattenedBullets(const QString &text);

} // namespace kestrine::CatalogTextUtils
