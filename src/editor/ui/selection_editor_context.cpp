/*
 * Carries what the selection editor's builders share during one build: it reads the current
 * selection and list from the controller, opens keyword references, and toggles open cards in the
 * shared key set.
 */
#include "editor/ui/selection_editor_context.h"

#include "editor/selection_reference_lookup.h"

#include "app/app_controller.h"
#include "gamedata/game_profile.h"

namespace kestrine {

std::shared_ptr<Selection> SelectionEditorContext::unit() const
{
    return app.selectedSelection().value();
}

std::shared_ptr<ArmyList> SelectionEditorContext::list() const
{
    return app.armyList().value();
}

bool SelectionEditorContext::isWh40k() const
{
    const auto edited = list();
    // With no list, the game counts as 40k.
    return !edited || GameProfiles::forSystemId(edited->gameSystemId).isWh40k();
}

std::function<void(const QString &keyword)> SelectionEditorContext::profileKeywordAction() const
{
    const auto edited = list();
    // Returns an empty function for 40k games, for no list, or when the list's game has no
    // reference data. The returned function captures this, so the context must outlive it.
    if (isWh40k() || !edited || !listHasReference(*edited))
        return {};
    return [this](const QString &keyword) { openKeyword(unit(), keyword); };
}

void SelectionEditorContext::openKeyword(const SelectionPtr &selection, const QString &keyword) const
{
    if (selection)
        (void)SelectionReferenceActions::openReferenceWithKeyword(view, app, selection, keyword, navigate);
}

void SelectionEditorContext::setOpen(const QString &key, bool open)
{
    if (open)
        expandedTiles.insert(key);
    else
        expandedTiles.remove(key);
    // Every toggle requests a rebuild, so the cards are built again in their new state.
    requestRebuild();
}

} // namespace kestrine
