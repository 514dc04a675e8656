#pragma once

#include "gamedata/shared_army_list.h"

#include <memory>
#include <optional>

namespace kestrine {

class ReferenceDataProvider;

// The rules and stratagems of the list's selected detachments from the provider; none when the
// list has no selected detachment.
QCoro::Task<std::optional<ShareReferencePayload>>
buildShareReferencePayload(ArmyListPtr list, std::shared_ptr<ReferenceDataProvider> provider);

} // namespace kestrine
