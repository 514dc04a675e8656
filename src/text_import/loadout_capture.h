#pragma once

#include "text_import/unit_convergence.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrine {

// Reads which model carries what from the model lines of a unit's text and stores it as the
// per-model loadout of the unit's model stacks, when the split matches the built picks exactly.
class LoadoutCapture final
{
public:
    LoadoutCapture() = delete;

    // Logs the adopted arrangements as one debug summary; may throw, the caller logs that.
    static void capture(const PlacedUnits &placed);
    // True when a loadout was stored on the stack.
    static bool captureStack(const UnitRecipe &recipe, Selection &stack, const QSet<QString> &modelNames);
    // The model stacks of the subtree, itself first, in pre-order.
    [[nodiscard]] static SelectionList stacks(const SelectionPtr &selection);
    [[nodiscard]] static QSet<QString> modelNames(const Selection &selection);
    [[nodiscard]] static QStringList leafNames(const Selection &selection);
};

} // namespace kestrine
