#pragma once

#include "text_import/import_recipe.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// The "+ KEY: value" lines of a list text with their "&" continuations: upper-case keys in first
// insertion order, trimmed values that are never empty.
using ListHeaderFields = std::vector<std::pair<QString, QString>>;

// Reads the official army app's list text in English, German, French or Spanish. Lenient: lines
// it cannot place become parse warnings; a text that is not this format throws FormatError.
class Gw11eTextParser final
{
public:
    Gw11eTextParser() = delete;

    [[nodiscard]] static bool sniff(const QString &text);
    [[nodiscard]] static ImportRecipe parse(const QString &text);

    // Line preparation: trimmed lines without header-block and link lines, with lines that lost
    // their line breaks split again and quoted nicknames removed. Empty lines stay.
    [[nodiscard]] static QStringList splitLines(const QString &text);
    [[nodiscard]] static QStringList reflowLine(const QString &line);

    // Header block and defaults.
    [[nodiscard]] static ListHeaderFields harvestPlusHeader(const QString &text);
    [[nodiscard]] static std::optional<QString> harvestedField(const ListHeaderFields &fields,
                                                               const QString &needle,
                                                               const QStringList &exclude = {});
    [[nodiscard]] static std::optional<QString> harvestedDetachment(const ListHeaderFields &fields);
    static void applyHarvestedDefaults(ImportRecipe &recipe, const ListHeaderFields &fields);
    [[nodiscard]] static QString cleanDispositionLabel(const QString &label);
    // Digits with ".", ",", no-break or plain spaces between them; too large throws FormatError.
    [[nodiscard]] static qint64 parsePoints(const QString &text);

    [[nodiscard]] static bool isAllCapsSectionHeader(const QString &line);
    [[nodiscard]] static bool isAttachedUnitsSection(const QString &line);
    [[nodiscard]] static std::optional<AttachRole> parseAttachRole(const QString &text);
};

} // namespace kestrine
