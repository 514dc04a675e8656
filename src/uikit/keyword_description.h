#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/handles.h"
#include "gamedata/profile_holder.h"
#include "gamedata/selection.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrine {

// Finds the description of a keyword among rules (the keyword display rules of the rules area).
using KeywordDescriber =
    std::function<std::optional<QString>(const QString &keyword, const SharedList<Rule> &rules)>;

// The description for a keyword chip: looked up in the rules of the selection holding the
// profile, then in all rules of the selection's subtree, then in the shared rules; otherwise a
// text saying that none is available.
[[nodiscard]] QString getKeywordDescription(const QString &keyword, const Selection &selection,
                                            const Profile &profile,
                                            const SharedList<Rule> &sharedRules,
                                            const KeywordDescriber &describe);

} // namespace kestrine
