/*
 * A single application-wide object that watches all events and records whether the latest input
 * was a key press or a mouse press or touch. It emits modeChanged only when that choice changes.
 */
#include "uikit/focus_highlight.h"

#include <QCoreApplication>
#include <QEvent>

namespace kestrine {

FocusHighlight::FocusHighlight()
{
    if (auto *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

FocusHighlight &FocusHighlight::instance()
{
    // Created on first use and never deleted; the filter is installed only if an application
    // exists by then.
    static auto *highlight = new FocusHighlight;
    return *highlight;
}

bool FocusHighlight::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setMode(Mode::keyboard);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        setMode(Mode::pointer);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusHighlight::setMode(Mode mode)
{
    if (mode == _mode)
        return;
    _mode = mode;
    Q_EMIT modeChanged();
}

} // namespace kestrine
