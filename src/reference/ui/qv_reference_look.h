#pragma once

#include "reference/ui/generic_profile_list.h"

#include <QString>

namespace kestrine {

// What the Quorvane look adds to the reference views' profiles: statistic icons. Registered by the Quorvane
// subsystem; while none is registered the views draw their plain look without icons or tips.
class QvReferenceLook
{
public:
    virtual ~QvReferenceLook() = default;
    // The statistic icons of the system's art; empty when it has none.
    [[nodiscard]] virtual StatIconFor statIcons(const QString &systemId) const = 0;
};

} // namespace kestrine
