/*
 * Formats a point cost rounded to a whole number with English digit grouping, so 1249.5 gives
 * "1,250 pts".
 */
#include "editor/editor_text.h"

#include <QLocale>

#include <cmath>

namespace kestrine::editor_text {

QString pointsLabel(double points)
{
    return QStringLiteral("%1 pts").arg(QLocale(QLocale::English).toString(
        static_cast<qlonglong>(std::llround(points))));
}

} // namespace kestrine::editor_text
