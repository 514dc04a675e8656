#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestrine {

// The style of one run of rich text; the empty style changes nothing of the surrounding text.
enum class RunStyle { empty, bold, italic };

// One run of rich text. A run without style and a run of the empty style look alike.
struct StyledRun
{
    QString text;
    std::optional<RunStyle> style;

    friend bool operator==(const StyledRun &, const StyledRun &) = default;
};

class TextUtils final
{
public:
    TextUtils() = delete;

    // The inline markup of rules text as styled runs in reading order. Markup does not nest and
    // markers that do not pair up stay as they are.
    [[nodiscard]] static QList<StyledRun> parseRichText(const QString &text);

    // The text without the characters that the display fonts cannot show; the bullet "■" (and
    // its wrongly decoded trace " â ") becomes a line break.
    [[nodiscard]] static QString cleanTextForDisplay(const QString &text);
};

} // namespace kestrine
