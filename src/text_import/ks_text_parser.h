#pragma once

#include "text_import/import_recipe.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// Reads back the application's own detailed and WTC list texts. Lenient: lines it cannot place
// become parse warnings; a text that is not one of these styles throws FormatError.
class KsTextParser final
{
public:
    KsTextParser() = delete;

    [[nodiscard]] static bool sniffDetailed(const QString &text);
    [[nodiscard]] static ImportRecipe parseDetailed(const QString &text);
    [[nodiscard]] static bool sniffWtc(const QString &text);
    [[nodiscard]] static ImportRecipe parseWtc(const QString &text);
};

} // namespace kestrine
