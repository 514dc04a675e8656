#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace kestrine {

class EditRosterScreen;

// Appends one row per named note of the edited roster, then one per counter, to the layout of the
// "Configuration" category. A tap edits, the menu edits, duplicates or removes; dragged to the
// end a row is duplicated (notes only while "swipe to copy" is on), to the start it is removed
// after a question.
void appendListNotesRows(EditRosterScreen &screen, QVBoxLayout *layout, QWidget *parent);

// The list-note dialog: an empty name starts a new note. Saves the roster when confirmed; the
// dialog deletes itself when closed.
QDialog *showNoteEditDialog(EditRosterScreen &screen, const QString &name, const QString &text);
// The "Counter" dialog: an empty name and 0 start a new counter. Saves the roster when confirmed.
QDialog *showCounterEditDialog(EditRosterScreen &screen, const QString &name, qint64 value);

} // namespace kestrine
