#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace kestrine {

// Rules and profile text of the game data as escaped rich text: the markup runs bold or
// italic, line breaks kept, and "■" or a leading "- " made into a bullet line. The text never
// carries markup of its own into the view, so nothing outside it is ever loaded.
[[nodiscard]] QString selectionRichTextHtml(const QString &text, double points);

// A wrapping label that shows the text as above at the given size in the primary text colour.
[[nodiscard]] QLabel *selectionRichTextLabel(const QString &text, double points, QWidget *parent = nullptr);

} // namespace kestrine
