/*
 * Keeps the ordered table of list-text formats and picks the one that reads a text. Formats are
 * tried in table order, and the first whose sniff accepts and whose parser raises no FormatError
 * wins. parseTextFormat turns no-break spaces into plain spaces before sniffing, while
 * sniffTextFormat looks at the text exactly as given.
 */
#include "text_import/text_format_registry.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "text_import/gw11e_text_parser.h"
#include "text_import/ks_text_parser.h"
#include "text_import/nr_text_parser.h"

namespace kestrine {

const std::vector<TextImportFormatDef> &textImportFormats()
{
    // Built once on first use. Order decides ties, so a text that both ks formats accept is read
    // as ks-wtc.
    static const std::vector<TextImportFormatDef> formats{
        {QStringLiteral("gw-11e"), &Gw11eTextParser::sniff, &Gw11eTextParser::parse},
        {QStringLiteral("ks-wtc"), &KsTextParser::sniffWtc, &KsTextParser::parseWtc},
        {QStringLiteral("nr-tournament"), &NrTextParser::sniff, &NrTextParser::parse},
        {QStringLiteral("ks-detailed"), &KsTextParser::sniffDetailed, &KsTextParser::parseDetailed},
    };
    return formats;
}

std::optional<ParsedListText> parseTextFormat(const QString &text)
{
    QString clean = text;
    // Both kinds of no-break space become plain spaces, so sniffs and parsers see ordinary spaces.
    clean.replace(QChar(0x00A0), u' ');
    clean.replace(QChar(0x202F), u' ');
    for (const TextImportFormatDef &format : textImportFormats()) {
        if (!format.sniff(clean))
            continue;
        try {
            // A FormatError here moves on to the next format; any other exception leaves this
            // function.
            ParsedListText parsed{format.id, format.parse(clean)};
            LoggingService::info(QStringLiteral("[textImport] Read the list text as %1: %2 units, "
                                                "%3 warnings")
                                     .arg(format.id)
                                     .arg(parsed.recipe.units.size())
                                     .arg(parsed.recipe.warnings.size()));
            return parsed;
        } catch (const FormatError &) {
            // Not this format after all: the next one may read it.
        }
    }
    LoggingService::info(QStringLiteral("[textImport] The list text is of no known format"));
    return std::nullopt;
}

const TextImportFormatDef *sniffTextFormat(const QString &text)
{
    for (const TextImportFormatDef &format : textImportFormats())
        if (format.sniff(text))
            return &format;
    return nullptr;
}

} // namespace kestrine
