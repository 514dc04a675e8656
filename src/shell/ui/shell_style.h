#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QObject;

namespace kestrine {

// Runs restyle after every palette switch while context lives.
void onThemeChanged(QObject *context, std::function<void()> restyle);
// The colour as a style sheet value.
[[nodiscard]] QString cssColor(const QColor &color);

} // namespace kestrine
