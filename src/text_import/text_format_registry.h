#pragma once

#include "text_import/import_recipe.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

// One importable list-text format: a cheap sniff that never throws, and a parser that throws
// FormatError when the text is not this format after all.
struct TextImportFormatDef
{
    QString id;
    std::function<bool(const QString &)> sniff;
    std::function<ImportRecipe(const QString &)> parse;
};

struct ParsedListText
{
    QString formatId;
    ImportRecipe recipe;
};

// "gw-11e", "ks-wtc", "nr-tournament", "ks-detailed", in the order they are tried.
[[nodiscard]] const std::vector<TextImportFormatDef> &textImportFormats();

// The recipe of the first format that both sniffs and parses the text (no-break spaces read as
// spaces), or nothing. A format error moves on to the next format; any other error propagates.
[[nodiscard]] std::optional<ParsedListText> parseTextFormat(const QString &text);
// The first format whose sniff accepts the unchanged text, or nothing; never parses.
[[nodiscard]] const TextImportFormatDef *sniffTextFormat(const QString &text);

} // namespace kestrine
