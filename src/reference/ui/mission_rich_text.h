#pragma once

#include "reference/ui/styled_text_view.h"

#include <QColor>
#include <QString>

class QWidget;

namespace kestrine {

// The pieces of mission texts (descriptions, objectives, scorings, actions), so that a mission
// reads the same wherever it is shown. Each call builds a fresh view.
class MissionRichText final
{
public:
    MissionRichText() = delete;

    // The runs of a mission text: curly quotes made straight, then the inline markup.
    [[nodiscard]] static QList<StyledRun> parsedSpans(const QString &text);
    [[nodiscard]] static StyledTextView *rich(const QString &text, double baseSize = 13, QColor color = {},
                                              int weight = QFont::Normal, QWidget *parent = nullptr);
    // "<label>: " in bold, then the text; 2 below what precedes it.
    [[nodiscard]] static QWidget *labeled(const QString &label, const QString &text, QWidget *parent = nullptr);
    // "OR" between two scorings of which only one can be scored.
    [[nodiscard]] static QWidget *orSeparator(QWidget *parent = nullptr);
    // A small badge showing the text as given (callers format "<points> VP").
    [[nodiscard]] static QWidget *vpBadge(const QString &text, QWidget *parent = nullptr);
    // The text upper-cased as a small caption.
    [[nodiscard]] static QWidget *modeLabel(const QString &text, QWidget *parent = nullptr);
};

} // namespace kestrine
