#pragma once

#include "rules/engine/subject.h"

#include "gamedata/common_elements.h"
#include "gamedata/selection_entry.h"

#include <functional>

namespace kestrine {

class Selection;

// The rules a unit shows, those of its models included: no hidden ones, no attachment markers,
// no duplicates, the unit's ahead of the models'.
class VisibleRulesService final
{
public:
    VisibleRulesService() = delete;

    using HiddenTest = std::function<bool(const Subject &)>;

    [[nodiscard]] static SharedList<Rule> visibleRulesFor(const HiddenTest &isHidden, const Selection &unit,
                                                          const SelectionEntry &entry,
                                                          const SharedList<Rule> &sharedRules);
    // The rule name with the value of the link's first unconditional "append" name modifier.
    [[nodiscard]] static QString appendedName(const InfoLink &link, const QString &name);
};

} // namespace kestrine
