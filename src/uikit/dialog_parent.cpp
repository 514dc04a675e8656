/*
 * Picks a dialog's parent: the active window, else the first visible top-level widget, in
 * topLevelWidgets order, that is no QDialog.
 */
#include "uikit/dialog_parent.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace kestrine {

QWidget *dialogParentWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (top->isVisible() && !qobject_cast<QDialog *>(top))
            return top;
    }
    return nullptr;
}

} // namespace kestrine
