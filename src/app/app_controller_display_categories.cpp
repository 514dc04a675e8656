/*
 * Builds the category headings of a roster from the loaded game system's force entries and the
 * roster's forces. Root selection entries are passed only when the roster is the edited one;
 * `displayCategoriesFor` also matches the edited roster by id and hands the headings on for
 * per-list adjustment.
 */
#include "app/app_controller.h"

namespace kestrine {

CategoryHeadings AppController::displayCategoriesOf(const ArmyList &list, bool isEdited)
{
    const Shared<GameSystem> system = _gameSystem.value();
    const SharedList<ForceEntry> forceEntries = system ? system->forceEntries : SharedList<ForceEntry>();
    // Root entries belong to the edited roster, so any other roster gets an empty list here.
    const SharedList<SelectionEntry> rootEntries = isEdited ? selectionEntriesFromLinks : SharedList<SelectionEntry>();
    return kestrine::displayCategoriesForGame(GameProfiles::forSystemId(list.gameSystemId), forceEntries,
                                              list.forces(), rootEntries, sharedCategoryEntries);
}

CategoryHeadings AppController::displayCategories()
{
    return displayCategoriesOf(*_armyList.value(), true);
}

CategoryHeadings AppController::displayCategoriesFor(const ArmyList *list)
{
    if (!list)
        return displayCategories();
    const ArmyListPtr edited = _armyList.value();
    // A separately loaded copy of the edited roster counts as edited because the ids are compared
    // as well as the pointers.
    const bool isEdited = edited.get() == list || edited->id == list->id;
    return kestrine::displayCategoriesForList(displayCategoriesOf(*list, isEdited), list);
}

} // namespace kestrine
