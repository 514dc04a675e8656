#include "editor/ui/selection_editor_context.h"

#include "app/app_controller.h"

namespace kestrine {

std::shared_ptr<Selection> SelectionEditorContext::unit() const
{
    return app.selectedSelection().value();
}

std::shared_ptr<ArmyList> SelectionEditorContext::list() const
{
    return app.armyList().value();
}

void SelectionEditorContext::setOpen(const QString &key, bool open)
{
    if (open)
        expandedTiles.insert(key);
    else
        expandedTiles.remove(key);
    requestRebuild();
}

} // namespace kestrine
