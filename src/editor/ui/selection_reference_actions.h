#pragma once

#include "gamedata/army_list.h"
#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kestrine {

class AppController;

// Opens a route with its arguments; the screen's navigation unless a test puts its own.
using SelectionNavigate = std::function<void(const QString &route, const QVariant &arguments)>;
[[nodiscard]] SelectionNavigate defaultSelectionNavigate();

// The reference and dice-calculator buttons of the selection editor. A step whose view was
// closed while it waited ends silently.
namespace SelectionReferenceActions {

// The matching reference unit of the selection as the argument of "/reference-unit", or none.
// While no reference look-up is registered, the request itself (see openReferenceFor). Throws
// what the look-up throws.
QCoro::Task<std::optional<QVariant>> findReferenceUnit(AppController &app, SelectionPtr selection);
// The same for an entry of the catalogue, such as a candidate of the add-unit sheet.
QCoro::Task<std::optional<QVariant>> findReferenceUnitForEntry(AppController &app, Shared<SelectionEntry> entry);

// The datasheet of the selection's unit ("/reference-unit"), else "No reference found for "
// and its name; "Error loading reference" when the look-up fails. While no reference look-up is
// registered, the route gets the request: a map of "unitName", "catalogue", "entryId" and
// "libraries"; the detachment page gets the name as it stands.
QCoro::Task<> openReferenceFor(QPointer<QWidget> view, AppController &app, SelectionPtr selection,
                               SelectionNavigate navigate);
// The datasheet of the entry's unit, else "No reference found for " and its name while the view
// shows; a failed look-up is logged and shows nothing.
QCoro::Task<> openReferenceForEntry(QPointer<QWidget> view, AppController &app, Shared<SelectionEntry> entry,
                                    SelectionNavigate navigate);
// The unit's datasheet with the keyword as its search; nothing when the unit is not found.
QCoro::Task<> openReferenceWithKeyword(QPointer<QWidget> view, AppController &app, SelectionPtr selection,
                                       QString keyword, SelectionNavigate navigate);
// The detachment's reference page ("/reference-detachment"), else a message.
QCoro::Task<> openDetachmentReference(QPointer<QWidget> view, QString detachmentName, SelectionNavigate navigate);
// The damage calculator for the selection: "/qv-calculator" on Quorvane systems, else
// "/mathhammer".
void openDiceCalculator(const ArmyListPtr &list, const SelectionPtr &selection, const SelectionNavigate &navigate);

} // namespace SelectionReferenceActions

} // namespace kestrine
