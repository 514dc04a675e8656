#pragma once

#include <QString>
#include <QWidget>

namespace kestrine::test {

// Saves widget as <name>.png in the folder KESTRINE_SCREENSHOTS names, so a person can look at a
// screen a test drove; does nothing when the variable is unset.
inline void saveScreenshot(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("KESTRINE_SCREENSHOTS");
    if (!dir.isEmpty())
        widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace kestrine::test
