#pragma once

namespace kestrine {

class EditRosterScreen;

// How the rows, their menus and dialogs hand an edit back to the editor.
namespace row_edits {

// After a change of the roster tree (a unit added, removed, renamed, attached or deployed):
// evaluate and save, then ask list sync for the roster's delayed upload.
void unitEdited(EditRosterScreen &screen);
// After a change the rules do not see (notes and counters): refresh the views and save, then
// ask for the delayed upload.
void listEdited(EditRosterScreen &screen);

} // namespace row_edits

} // namespace kestrine
