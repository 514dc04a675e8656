#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace kestrine {

class EditRosterScreen;

// Appends one row per named note of the edited roster, then one per counter, to the layout of the
// "Configuration" category.
void appendListNotesRows(EditRosterScreen &screen, QVBoxLayout *layout, QWidget *parent);

// The list-note dialog: an empty name starts a new note. Saves the roster when confirmed.
void showNoteEditDialog(EditRosterScreen &screen, const QString &name, const QString &text);
// The "Counter" dialog: an empty name and 0 start a new counter. Saves the roster when confirmed.
void showCounterEditDialog(EditRosterScreen &screen, const QString &name, qint64 value);

} // namespace kestrine
