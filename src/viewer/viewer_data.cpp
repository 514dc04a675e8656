/*
 * Copies loaded detachment data into one side's reference fields, leaving genericStratagems
 * untouched. It names the first detachment, or none for an empty list. It also reports whether any
 * unit row is marked expanded, which is false for an empty map.
 */
#include "viewer/viewer_data.h"

using namespace Qt::StringLiterals;

namespace kestrine {

void RosterReferenceData::apply(const DetachmentReferenceData &data, const QStringList &detachmentNames)
{
    bundles = data.bundles;
    stratagems = data.allStratagems();
    detachmentRules = data.allRules();
    armyRules = data.armyRules;
    detachmentName = detachmentNames.isEmpty() ? std::nullopt : std::optional<QString>(detachmentNames.front());
}

bool ViewerData::anyUnitExpanded() const
{
    return std::any_of(expandedUnits.begin(), expandedUnits.end(), [](bool open) { return open; });
}

} // namespace kestrine
