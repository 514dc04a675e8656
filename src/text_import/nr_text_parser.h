#pragma once

#include "text_import/import_recipe.h"

#include <QString>

namespace kestrine {

// Reads the tournament list text of the New Recruit list tool: a "+ KEY: value" header block,
// unit lines with optional reference prefixes such as "Char1:", model bullets and leader link
// lines. Lenient: lines it cannot place become parse warnings; a text that is not this format
// throws FormatError.
class NrTextParser final
{
public:
    NrTextParser() = delete;

    [[nodiscard]] static bool sniff(const QString &text);
    [[nodiscard]] static ImportRecipe parse(const QString &text);
};

} // namespace kestrine
