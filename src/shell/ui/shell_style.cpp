/*
 * Style helpers shared by the shell's widgets: a hook that reruns a restyle function on theme
 * changes, and a colour formatter for style sheets.
 */
#include "shell/ui/shell_style.h"

#include "uikit/app_colors.h"
#include "uikit/theme_notifier.h"

namespace kestrine {

void onThemeChanged(QObject *context, std::function<void()> restyle)
{
    // Passing context as the receiver makes Qt drop the connection when context is destroyed, so
    // restyle never runs for a deleted widget.
    QObject::connect(static_cast<ThemeNotifier *>(AppColors::notifier()),
                     &ThemeNotifier::themeChanged, context, std::move(restyle));
}

QString cssColor(const QColor &color)
{
    // Alpha is written as an integer from 0 to 255; opaque white, for example, gives rgba(255,
    // 255, 255, 255).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace kestrine
