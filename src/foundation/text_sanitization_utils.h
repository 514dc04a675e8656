#pragma once

#include <QString>

namespace kestrine {

struct SanitizeOptions
{
    bool allowNewlines = false;
    bool trim = true;
};

class TextSanitizationUtils final
{
public:
    TextSanitizationUtils() = delete;

    // Cleans text that the user typed into a roster: quotes, semicolons, braces, brackets,
    // backslashes, tags, script and data prefixes, control and zero-width characters go; the
    // result keeps at most maxLength UTF-16 code units and never ends in half a surrogate pair.
    [[nodiscard]] static QString sanitizeText(const QString &text, int maxLength,
                                              SanitizeOptions options = {});
};

} // namespace kestrine
