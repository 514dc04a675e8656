/*
 * Looks up the selection's shared entry in the rules host and returns its child candidates, or an
 * empty list when there is no entry or the entry's id is empty.
 */
#include "text_import/entry_candidates_of.h"

#include "rules/engine/rules_host.h"

namespace kestrine {

std::vector<EntryCandidate> candidatesBelowEntryOf(RulesHost &host, const Selection &selection)
{
    const Shared<SelectionEntry> entry = host.getSharedEntryForSelection(selection);
    if (!entry || entry->id.isEmpty())
        return {};
    return EntryCandidateFinder::childCandidates(*entry);
}

} // namespace kestrine
