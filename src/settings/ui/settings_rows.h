#pragma once

#include "foundation/rx.h"

#include <QString>

#include <functional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QObject;
class QWidget;

// Rows the settings sections are made of.
namespace kestrine::settings_rows {

// Keeps the subscription until owner is destroyed.
void holdSubscription(QObject *owner, RxSubscription subscription);
// Subscribes listener to value for owner's lifetime and calls it once with the current value.
template <typename T> void follow(QObject *owner, const Rx<T> &value, std::function<void(const T &)> listener)
{
    listener(value.value());
    holdSubscription(owner, value.subscribe(owner, [listener](const T &current) { listener(current); }));
}

// The content of a vertical scroll area: as narrow as its children allow, never lower than its
// children need at its width, so the area scrolls instead of squeezing them.
QWidget *scrollColumn();

// A word-wrapped plain-text label, bold on request.
QLabel *plain(const QString &text, QWidget *parent, bool bold = false);
// Small muted help text.
QLabel *helpText(const QString &text, QWidget *parent);
// A bold label with a switch on the right, then the help text. The switch follows the value from
// whatever source and calls onChange with the user's choice.
QWidget *switchRow(const QString &label, const QString &help, Rx<bool> value, std::function<void(bool)> onChange,
                   QWidget *parent);
// A bold title with a chevron that runs onTap, then the help text.
QWidget *entryRow(const QString &title, const QString &help, std::function<void()> onTap, QWidget *parent);

} // namespace kestrine::settings_rows
