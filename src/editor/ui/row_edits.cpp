/*
 * Each hook first lets the screen react to the edit, then asks the shared list sync for a delayed
 * upload of the open list.
 */
#include "editor/ui/row_edits.h"

#include "editor/editor_list_sync.h"
#include "editor/ui/edit_roster_screen.h"

#include "app/app_controller.h"

namespace kestrine::row_edits {

namespace {

void requestUpload(EditRosterScreen &screen)
{
    const ArmyListPtr list = screen.controller().armyList().value();
    // Nothing is queued without a sync service, an open list or a list id.
    if (EditorListSync *sync = editorListSync(); sync && list && !list->id.isEmpty())
        sync->debouncedSyncSingleList(list->id);
}

} // namespace

void unitEdited(EditRosterScreen &screen)
{
    screen.rosterChanged();
    requestUpload(screen);
}

void listEdited(EditRosterScreen &screen)
{
    screen.listChangedWithoutRules();
    requestUpload(screen);
}

} // namespace kestrine::row_edits
