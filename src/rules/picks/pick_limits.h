#pragma once

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>

#include <optional>

namespace kestrine {

// The named arguments of getMaxAllowedToAdd.
struct MaxAllowedOptions final
{
    qint64 parentNumber = 1;
    // The option group the pick is made in; "parent" limits count only with one.
    std::optional<QString> selectionEntryGroupId;
};

// How many of the entry (at most `desired`, at least 0) may still be added below `parent` without
// breaking the "max" limits of the entry and of the children it requires, the temporary repair
// caps and the entry's add-error and hide modifiers. `topLevelEntry` contributes its modifiers.
[[nodiscard]] qint64 getMaxAllowedToAdd(const Selection &parent, const SelectionEntry &entry, qint64 desired,
                                        const Selection &topLevelSelection,
                                        const SelectionEntry *topLevelEntry,
                                        const MaxAllowedOptions &options = {});

// The quantity lowered by the add-error modifiers (with conditions) of the element, counting in
// the given selections; may come out 0 or negative. A quantity below 1 is returned unchanged.
[[nodiscard]] qint64 applyErrorModifierAdjustment(qint64 quantity, const SharedList<Modifier> &modifiers,
                                                  const SelectionList &selections);

// The largest positive "min" parent limit on the child's own constraints, times max(parent's
// number, 1); 0 without one.
[[nodiscard]] qint64 requiredChildMin(const Selection &parent, const Selection &child);
// The smallest "max" limit of at least 0 with scope "unit" or "roster" on the child's own
// constraints; none without one.
[[nodiscard]] std::optional<qint64> absoluteChildMax(const Selection &child);

} // namespace kestrine
