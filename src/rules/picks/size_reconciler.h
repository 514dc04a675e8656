#pragma once

#include "gamedata/selection_entry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrine::SizeReconciler {

// True for at least two names that all read as a model count ("5 models", "1 Model").
[[nodiscard]] bool isUnitSizeOptionGroup(const QStringList &names);
// The count of a name that is only a number and "model" or "models".
[[nodiscard]] std::optional<qint64> parseModelCountFromName(const QString &name);
// True when a modifier of this type and field changes a constraint's value.
[[nodiscard]] bool isConstraintTargetingModifier(const QString &type, const QString &field,
                                                 const std::function<bool(const QString &)> &isCostTypeId);
// True when one of the element's modifiers repeats.
[[nodiscard]] bool usesRepeats(const SelectionEntry &entry);
[[nodiscard]] bool usesRepeats(const EntryLink &link);

} // namespace kestrine::SizeReconciler
