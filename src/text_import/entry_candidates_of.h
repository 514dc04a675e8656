#pragma once

#include "rules/picks/entry_candidate_finder.h"

#include "gamedata/selection.h"

#include <vector>

namespace kestrine {

class RulesHost;

// The candidates below the catalogue entry behind a selection; none when it has no entry.
[[nodiscard]] std::vector<EntryCandidate> candidatesBelowEntryOf(RulesHost &host, const Selection &selection);

} // namespace kestrine
