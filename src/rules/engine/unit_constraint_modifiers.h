#pragma once

#include "gamedata/modifier.h"

#include <QHash>

#include <optional>

namespace kestrine {

class Selection;

// The constraint-targeting modifiers of each unit's picked options, remembered for one
// validation run (the roster does not change while it runs). A unit without any needs no
// further walk for any excluded entry.
class UnitConstraintModifiers final
{
public:
    [[nodiscard]] SharedList<Modifier> forUnit(const Selection &unit, const std::optional<QString> &excludedEntryId);

private:
    struct Remembered
    {
        bool any = false;
        QHash<QString, SharedList<Modifier>> byExcluded;
        std::optional<SharedList<Modifier>> all;
    };
    QHash<const Selection *, Remembered> _units;
};

} // namespace kestrine
