/*
 * Keeps an editing flag that is true while the input panel is visible and the field has focus. It
 * is re-evaluated whenever application focus moves or the panel's visibility changes. Widgets
 * given to hideWhileActive follow the flag. unfocusOnTapOutside adds an application-wide filter
 * that clears the field's focus on presses outside it.
 */
#include "uikit/keyboard_editing.h"

#include <QApplication>
#include <QInputMethod>
#include <QMouseEvent>

namespace kestrine {

KeyboardEditing::KeyboardEditing(QWidget *field)
    : QObject(field)
    , _field(field)
{
    connect(qApp, &QApplication::focusChanged, this, [this] { evaluate(); });
    connect(QGuiApplication::inputMethod(), &QInputMethod::visibleChanged, this,
            [this] { evaluate(); });
    evaluate();
}

KeyboardEditing::~KeyboardEditing()
{
    _editing.close();
}

void KeyboardEditing::hideWhileActive(QWidget *widget)
{
    _subscriptions.append(_editing.subscribe(widget, [widget](bool editing) {
        widget->setVisible(!editing);
    }));
}

void KeyboardEditing::unfocusOnTapOutside()
{
    // The flag stops repeated calls from installing the filter twice.
    if (!_unfocusOutside)
        qApp->installEventFilter(this);
    _unfocusOutside = true;
}

bool KeyboardEditing::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && _field && _field->hasFocus()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The press may target any widget, so its global position is mapped into the field's
        // coordinates.
        const QPoint local = _field->mapFromGlobal(mouse->globalPosition().toPoint());
        if (!_field->rect().contains(local))
            _field->clearFocus();
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardEditing::evaluate()
{
    const bool panelUp = QGuiApplication::inputMethod()->isVisible();
    _editing.setValue(panelUp && _field && _field->hasFocus());
}

} // namespace kestrine
