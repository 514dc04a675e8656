#pragma once

#include "gamedata/army_list.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <optional>

namespace kestrine {

// Entries that a whole army may take only once ("max" 1 on "selections" with a roster or force
// scope), answered without a full validation. Every force of the list is looked at.
namespace ForceUniqueUse {

[[nodiscard]] bool isOncePerForce(const SelectionEntry &entry);
// Some top-level selection was made from the entry (options inside units are not looked at).
[[nodiscard]] bool alreadyInForce(const SelectionEntry &entry, const ArmyList &list);
// The name of another top-level selection (not the edited one, nor one with its id) that holds
// the entry among its options.
[[nodiscard]] std::optional<QString> heldByOther(const SelectionEntry &entry, const ArmyList &list,
                                                 const Selection &editing);
// Some descendant of the selection (not the selection itself) was made from the entry id.
[[nodiscard]] bool holds(const Selection &selection, const QString &entryId);

} // namespace ForceUniqueUse

} // namespace kestrine
