#pragma once

#include <QString>

namespace kestrine::CatalogTextUtils {

// Removes emoji variation selectors, maps the filled and hollow square glyphs to "■" and "◦",
// and turns every `ins` tag (any case, blanks allowed inside the brackets) into "**".
[[nodiscard]] QString normalizeGlyphs(const QString &text);

// When the text holds " - ", puts each " - " that follows ":" or "." and precedes a capital
// letter or one of "*^+[" on a new line as "\n- ".
[[nodiscard]] QString restoreFlattenedBullets(const QString &text);

// Replaces the typographic apostrophes U+2018, U+2019 and U+02BC by "'", for comparing names.
[[nodiscard]] QString foldApostrophes(const QString &text);

// Replaces the hyphens and dashes U+2010 to U+2015 and the minus sign U+2212 by "-".
[[nodiscard]] QString foldDashes(const QString &text);

} // namespace kestrine::CatalogTextUtils
