#pragma once

#include "gamedata/selection.h"

#include "foundation/json.h"

#include <QString>

#include <vector>

namespace kestrine {

// One way to field a reference unit.
struct ReferenceUnitSize final
{
    int models = 0;
    int points = 0;
    // {"id": text or null, "name": text, "count": integer} per model group.
    std::vector<Json> miniatures;
};

// Builds a reference datasheet map into the selection tree of one unit, with the profiles the dice
// engines read. Pure; missing keys and elements of other kinds take fallbacks or are skipped.
class MathhammerReferenceUnit final
{
public:
    MathhammerReferenceUnit() = delete;

    // Never empty; by models, then points.
    [[nodiscard]] static std::vector<ReferenceUnitSize> sizesOf(const Json &datasheet);
    [[nodiscard]] static SelectionPtr build(const Json &datasheet, const QString &unitName,
                                            const ReferenceUnitSize &size, const QString &unitId);
    [[nodiscard]] static ProfileList weaponProfiles(const Json &weapon);
};

} // namespace kestrine
