#pragma once

#include "gamedata/selection.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QDialog;

namespace kestrine {

class EditRosterScreen;

// The actions of a unit row's menu that go beyond the roster tree: saved defaults, rename, notes,
// counters, detaching, the damage calculator and the hobby status.
namespace unit_actions {

// The unit's entry name when its shared entry is known, else its own name.
[[nodiscard]] QString unitName(EditRosterScreen &screen, const Selection &unit);

QCoro::Task<> saveUnitAsDefault(EditRosterScreen &screen, SelectionPtr unit);
// Asks before resetting through the confirm callback (the dialog by default).
QCoro::Task<> resetUnitDefault(EditRosterScreen &screen, SelectionPtr unit, std::function<bool()> confirm = {});
void detachUnit(EditRosterScreen &screen, Selection &unit);
// Applies a new name: trimmed; blank does nothing. True when the name changed.
bool renameUnit(EditRosterScreen &screen, Selection &unit, const QString &text);

// Each opens its dialog and returns it at once; the dialog deletes itself when closed.
QDialog *showRenameDialog(EditRosterScreen &screen, const SelectionPtr &unit);
QDialog *showNotesDialog(EditRosterScreen &screen, const SelectionPtr &unit);
// The unit's own counters; every change closes it and opens a fresh one.
QDialog *showCountersDialog(EditRosterScreen &screen, const SelectionPtr &unit);
QDialog *showUnitCounterEditDialog(EditRosterScreen &screen, const QString &name, qint64 value, const SelectionPtr &unit);

// Opens the damage calculator of the list's game with the unit.
void openDamageCalculator(EditRosterScreen &screen, const SelectionPtr &unit);
// Opens the hobby status picker for the unit and stores the counts it returns.
QCoro::Task<> handleHobbyStatus(EditRosterScreen &screen, SelectionPtr unit);
void startHobbyStatus(EditRosterScreen &screen, const SelectionPtr &unit);

} // namespace unit_actions

} // namespace kestrine
