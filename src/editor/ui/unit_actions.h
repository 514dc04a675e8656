#pragma once

#include "gamedata/selection.h"

#include <qcoro/qcorotask.h>

namespace kestrine {

class EditRosterScreen;

// The actions of a unit row's menu that go beyond the roster tree: saved defaults, rename, notes,
// counters and detaching.
namespace unit_actions {

// The unit's entry name when its shared entry is known, else its own name.
[[nodiscard]] QString unitName(EditRosterScreen &screen, const Selection &unit);

QCoro::Task<> saveUnitAsDefault(EditRosterScreen &screen, SelectionPtr unit);
// Asks before resetting through the confirm callback (the dialog by default).
QCoro::Task<> resetUnitDefault(EditRosterScreen &screen, SelectionPtr unit, std::function<bool()> confirm = {});
void detachUnit(EditRosterScreen &screen, Selection &unit);
// Applies a new name: trimmed; blank does nothing. True when the name changed.
bool renameUnit(EditRosterScreen &screen, Selection &unit, const QString &text);

void showRenameDialog(EditRosterScreen &screen, const SelectionPtr &unit);
void showNotesDialog(EditRosterScreen &screen, const SelectionPtr &unit);
void showCountersDialog(EditRosterScreen &screen, const SelectionPtr &unit);
void showUnitCounterEditDialog(EditRosterScreen &screen, const QString &name, qint64 value, const SelectionPtr &unit);

} // namespace unit_actions

} // namespace kestrine
