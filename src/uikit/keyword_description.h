#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/handles.h"
#include "gamedata/selection.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrine {

// Finds the description of a keyword among rules (the keyword display rules of the rules area).
using KeywordDescriber =
    std::function<std::optional<QString>(const QString &keyword, const SharedList<Rule> &rules)>;

// The selection, or the first of its descendants (depth first, in order), that has a profile with
// the profile's id, or with its name and type name; null when none has.
[[nodiscard]] const Selection *findSelectionContainingProfile(const Selection &selection,
                                                              const Profile &profile);

// The description for a keyword chip: looked up in the rules of the selection holding the
// profile, then in all rules of the selection's subtree, then in the shared rules; otherwise a
// text saying that none is available.
[[nodiscard]] QString getKeywordDescription(const QString &keyword, const Selection &selection,
                                            const Profile &profile,
                                            const SharedList<Rule> &sharedRules,
                                            const KeywordDescriber &describe);

} // namespace kestrine
