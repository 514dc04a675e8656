#pragma once

#include <QSet>
#include <QString>

namespace kestrine {

class Selection;
struct SelectionEntry;

// Keeps a selection's categories in line with its entry's category links.
namespace CategoryReconcile {

// Every category link of the entry gets a category on the selection (added when missing, renamed
// when the name differs); categories without a link stay.
void reconcileCategories(Selection &selection, const SelectionEntry &entry);

// Removes the categories that a modifier could add, that no modifier asserted and that the entry
// does not link; when a removed one was primary and the entry links a primary category, the
// primary flags are reset from the links. True when anything changed.
bool pruneStaleModifierCategories(Selection &selection, const SelectionEntry &entry,
                                  const QSet<QString> &asserted,
                                  const QSet<QString> &modifierCategoryIds);

} // namespace CategoryReconcile
} // namespace kestrine
