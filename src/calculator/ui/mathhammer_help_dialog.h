#pragma once

#include <QString>

class QWidget;

namespace kestrine {

// The calculator's help text, its paragraphs separated by blank lines.
[[nodiscard]] QString mathhammerHelpText();
// Opens the help dialog over the context and returns at once.
void showMathhammerHelpDialog(QWidget *context);

} // namespace kestrine
