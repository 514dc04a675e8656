#pragma once

#include "gamedata/army_list_metadata.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

class QWidget;

namespace kestrine {

class AppController;
class ListSelectionSheet;

// The clean-up tools of the settings screen: the two list sheets and the game-system deletion.
namespace settings_cleanup {

// Starts noting when the installed systems have loaded; before that no list counts as one of an
// uninstalled system.
void watchInstalledSystemsLoad(AppController &controller);
[[nodiscard]] bool installedSystemsLoaded(const AppController &controller);

ListSelectionSheet *showBatchDeleteListsSheet(AppController &controller, QWidget *parent);
ListSelectionSheet *showDeleteUninstalledListsSheet(AppController &controller, QWidget *parent);
// Asks, then deletes the lists one after another; false when the user did not confirm.
QCoro::Task<bool> confirmAndBatchDeleteLists(AppController *controller, QPointer<QWidget> parent,
                                             std::vector<ArmyListMetadata> lists);
// Opens the game-system deletion dialog; its "Delete" runs the deletion.
void showDeleteConfirmation(AppController &controller, const QString &gameSystemId, QWidget *parent);
// Deletes the system's folder, drops it from the installed ids and, when asked, its lists.
QCoro::Task<> deleteGameSystem(AppController *controller, QString gameSystemId, bool deleteLists,
                               std::vector<ArmyListMetadata> lists);

} // namespace settings_cleanup

} // namespace kestrine
