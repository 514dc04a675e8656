/*
 * Applies the header part of an imported recipe to an existing army list through RulesHost: battle
 * size first, then detachments, then the force disposition, which depends on the detachments just
 * chosen. For battle size and detachments, a top-level selection of the list's first force is
 * rewritten: its children are cleared, the matched catalogue entries are added and the selection
 * is rebuilt. Disposition is awaited because the host looks dispositions up asynchronously.
 * Problems that leave the import usable are collected as stage-tagged warnings instead of thrown.
 */
#include "text_import/roster_replay_engine.h"

#include "text_import/entry_candidates_of.h"
#include "text_import/import_name_matcher.h"

#include "rules/validation/cost_service.h"
#include "rules/engine/detachment_utils.h"
#include "rules/engine/rules_host.h"
#include "rules/picks/selection_edits.h"

#include "gamedata/edition.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"

namespace kestrine {

namespace {

// Wraps text in double quotes for warning messages.
QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// A candidate without an entry is matched as an empty name.
QString entryNameOf(const EntryCandidate &candidate)
{
    return candidate.entry ? candidate.entry->name : QString();
}

} // namespace

RosterReplayEngine::RosterReplayEngine(RulesHost &host, std::shared_ptr<const ImportRecipe> recipe,
                                       std::shared_ptr<ArmyList> list, UnitActionPlanner planner)
    : _host(host)
    , _recipe(std::move(recipe))
    , _list(std::move(list))
    , _planner(std::move(planner))
{
}

void RosterReplayEngine::warn(ImportStage stage, QString message)
{
    _warnings.emplace_back(stage, std::move(message));
}

// The order matters, because applyDisposition reads the detachments that applyDetachments has just
// selected.
QCoro::Task<> RosterReplayEngine::applyHeader()
{
    applyBattleSize();
    applyDetachments();
    co_await applyDisposition();
}

// Searches only the direct selections of the first force and returns the first whose name contains
// text, case-sensitively. It returns null when none does and throws StateError when the list has
// no force.
SelectionPtr RosterReplayEngine::forceSelectionContaining(const QString &text) const
{
    const ForceList forces = _list->forces();
    if (forces.empty())
        throw StateError(QStringLiteral("No element"));
    for (const SelectionPtr &selection : forces.front()->selections) {
        if (selection->name.contains(text))
            return selection;
    }
    return nullptr;
}

// A full, non-persisted update that also reassesses hidden state; recalculate is passed on.
void RosterReplayEngine::updateWholeList(bool recalculate)
{
    ArmyListUpdateOptions update;
    update.partialUpdate = false;
    update.recalculate = recalculate;
    update.reassessHidden = true;
    update.persist = false;
    _host.updateArmyList(_list, update);
}

// Makes the selection current, resets it to its catalogue state and refills its size defaults
// before updating the whole list.
void RosterReplayEngine::rebuildTopLevel(const SelectionPtr &selection, const SelectionEntry &entry, bool recalculate)
{
    _host.selectedSelection().setValue(selection);
    _host.resetSelectionToCatalogState(*selection);
    _host.repopulateSizeDefaults(*selection, _host.isUnitSizeOption(entry, *selection));
    updateWholeList(recalculate);
}

// The entry link is set only when the candidate carries one, while warlordAllowed is always set.
void RosterReplayEngine::addCandidate(Selection &selection, const EntryCandidate &candidate)
{
    AddSelectionOptions options;
    options.selectionEntryGroupId = candidate.group;
    if (!candidate.link.isEmpty())
        options.entryLinkId = candidate.link;
    options.warlordAllowed = true;
    addSelectionToSelection(selection, candidate.entry, options);
}

// Nothing happens without a battle size in the recipe. A missing selection, or no candidate
// returned by bestMatch, leaves the existing choice in place and adds a warning.
void RosterReplayEngine::applyBattleSize()
{
    if (!_recipe->battleSize || _recipe->battleSize->isEmpty())
        return;
    const SelectionPtr selection = forceSelectionContaining(QStringLiteral("Battle Size"));
    if (!selection) {
        warn(ImportStage::header, QStringLiteral("Battle Size selection not found on the force"));
        return;
    }
    const std::vector<EntryCandidate> candidates = candidatesBelowEntryOf(_host, *selection);
    const auto match = ImportNameMatcher::bestMatch(*_recipe->battleSize, candidates, entryNameOf, 65);
    if (!match) {
        warn(ImportStage::header,
             QStringLiteral("Battle size %1 not found; keeping the default").arg(quoted(*_recipe->battleSize)));
        return;
    }
    // Old children are removed so the matched size replaces the previous choice instead of joining
    // it; the rebuild skips recalculation.
    selection->children().clear();
    addCandidate(*selection, match->item);
    rebuildTopLevel(selection, *match->item.entry, false);
}

// The detachment line is first tried whole, and then a comma list must resolve completely. If that
// fails and the line has commas, each piece is tried alone: resolved pieces are kept and
// unresolved ones warn. One resolved piece is enough to continue.
void RosterReplayEngine::applyDetachments()
{
    if (!_recipe->detachment || _recipe->detachment->isEmpty())
        return;
    const QString line = *_recipe->detachment;
    const SelectionPtr selection = forceSelectionContaining(QStringLiteral("Detachment"));
    if (!selection) {
        warn(ImportStage::header, QStringLiteral("Detachment selection not found on the force"));
        return;
    }
    const std::vector<EntryCandidate> candidates = candidatesBelowEntryOf(_host, *selection);
    std::optional<std::vector<EntryCandidate>> chosen = resolveDetachmentCandidates(line, candidates);
    if (!chosen && line.contains(u',')) {
        std::vector<EntryCandidate> contributed;
        bool anyResolved = false;
        for (const QString &rawPiece : line.split(u',')) {
            const QString piece = rawPiece.trimmed();
            if (piece.isEmpty())
                continue;
            if (auto found = resolveDetachmentCandidates(piece, candidates)) {
                anyResolved = true;
                contributed.insert(contributed.end(), found->begin(), found->end());
            } else {
                warn(ImportStage::header, QStringLiteral("Detachment %1 not found in the catalogue").arg(quoted(piece)));
            }
        }
        if (anyResolved)
            chosen = std::move(contributed);
    }
    if (!chosen || chosen->empty()) {
        warn(ImportStage::header,
             QStringLiteral("Could not match detachment line %1 against the catalogue").arg(quoted(line)));
        return;
    }
    // From here on the detachment counts as resolved, even if some pieces warned.
    _detachmentResolved = true;
    std::vector<EntryCandidate> unique;
    QSet<QString> seen;
    // Duplicates are dropped by entry id plus link id, keeping the first occurrence, so "A, A"
    // adds A once.
    for (const EntryCandidate &candidate : *chosen) {
        const QString key = candidate.entry->id + u'|' + candidate.link;
        if (!seen.contains(key)) {
            seen.insert(key);
            unique.push_back(candidate);
        }
    }
    selection->children().clear();
    for (const EntryCandidate &candidate : unique)
        addCandidate(*selection, candidate);
    // The rebuild uses the first detachment's entry and recalculates.
    rebuildTopLevel(selection, *unique.front().entry, true);
    // Compares the computed detachment points with the figure the text claims; a difference only
    // adds a warning.
    if (_recipe->detachmentPoints) {
        const qint64 computed = CostService::instance().calculateTotalDetachmentPoints(*_list);
        if (computed != *_recipe->detachmentPoints)
            warn(ImportStage::header, QStringLiteral("Detachment Points are %1, the text claims %2")
                                          .arg(computed)
                                          .arg(*_recipe->detachmentPoints));
    }
}

std::optional<std::vector<EntryCandidate>>
RosterReplayEngine::resolveDetachmentCandidates(const QString &text, const std::vector<EntryCandidate> &candidates)
{
    // With commas, every non-empty piece must resolve or the whole text fails; the pieces' results
    // are concatenated in order.
    if (!text.contains(u','))
        return resolveDetachmentLine(text, candidates);
    std::vector<EntryCandidate> joined;
    for (const QString &rawPiece : text.split(u',')) {
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty())
            continue;
        const auto found = resolveDetachmentCandidates(piece, candidates);
        if (!found)
            return std::nullopt;
        joined.insert(joined.end(), found->begin(), found->end());
    }
    if (joined.empty())
        return std::nullopt;
    return joined;
}

std::optional<std::vector<EntryCandidate>>
RosterReplayEngine::resolveDetachmentLine(const QString &text, const std::vector<EntryCandidate> &candidates)
{
    // Tried in order, first success wins: a bestMatch on the whole text at 90; a split on " and ",
    // " und " or " y " where both halves must resolve; the longest normalized candidate name of at
    // least 4 characters that ends the text; and finally the first candidate with a rule whose
    // name matches at 90.
    if (const auto match = ImportNameMatcher::bestMatch(text, candidates, entryNameOf, 90))
        return std::vector<EntryCandidate>{match->item};
    for (const QString &joiner : {QStringLiteral(" and "), QStringLiteral(" und "), QStringLiteral(" y ")}) {
        const QStringList sub = text.split(joiner);
        // Every split point is tried, so "A and B and C" gives "A" | "B and C", then "A and B" |
        // "C". Both halves are shorter than the text, so the recursion ends.
        for (qsizetype split = 1; split < sub.size(); ++split) {
            const QString left = sub.mid(0, split).join(joiner).trimmed();
            const QString right = sub.mid(split).join(joiner).trimmed();
            const auto leftFound = resolveDetachmentCandidates(left, candidates);
            if (!leftFound)
                continue;
            const auto rightFound = resolveDetachmentCandidates(right, candidates);
            if (!rightFound)
                continue;
            std::vector<EntryCandidate> both = *leftFound;
            both.insert(both.end(), rightFound->begin(), rightFound->end());
            return both;
        }
    }
    const QString key = ImportNameMatcher::normalize(text);
    const EntryCandidate *longest = nullptr;
    qsizetype longestLength = 0;
    for (const EntryCandidate &candidate : candidates) {
        const QString candidateKey = ImportNameMatcher::normalize(entryNameOf(candidate));
        // Ties keep the earlier candidate, since only a strictly longer name replaces it.
        if (candidateKey.size() >= 4 && key.endsWith(candidateKey) && candidateKey.size() > longestLength) {
            longest = &candidate;
            longestLength = candidateKey.size();
        }
    }
    if (longest)
        return std::vector<EntryCandidate>{*longest};
    for (const EntryCandidate &candidate : candidates) {
        if (!candidate.entry || !candidate.entry->rules || candidate.entry->rules->empty())
            continue;
        const auto rule = ImportNameMatcher::bestMatch(
            text, *candidate.entry->rules, [](const Shared<Rule> &r) { return r ? r->name : QString(); }, 90);
        if (rule)
            return std::vector<EntryCandidate>{candidate};
    }
    return std::nullopt;
}

QCoro::Task<> RosterReplayEngine::applyDisposition()
{
    const Edition edition = EditionUtils::editionFor(_list->gameSystemId);
    // Only eleventh-edition lists are handled; an unknown edition returns without any change.
    if (edition.isUnknown || edition.id != Edition::eleventh().id)
        co_return;
    QStringList granted;
    // A failed lookup is logged, and the dispositions gathered before it are still used. Order is
    // kept and duplicates are skipped.
    try {
        const QStringList detachments = DetachmentUtils::selectedDetachmentNames(*_list);
        for (const QString &detachment : detachments) {
            const QStringList dispositions = co_await _host.getDispositionsForDetachmentName(detachment);
            for (const QString &disposition : dispositions) {
                if (!granted.contains(disposition))
                    granted << disposition;
            }
        }
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("[textImport] disposition lookup failed: ") + errorText(error));
    }
    const QString named = _recipe->disposition.value_or(QString());
    // A named disposition is compared with the granted ones by normalized equality and is set on
    // the first match.
    if (!named.isEmpty()) {
        const QString key = ImportNameMatcher::normalize(named);
        for (const QString &disposition : granted) {
            if (ImportNameMatcher::normalize(disposition) == key) {
                _list->disposition = disposition;
                co_return;
            }
        }
        warn(ImportStage::header,
             QStringLiteral("Disposition %1 is not granted by the imported detachments").arg(quoted(named)));
    }
    // Fallback: a single granted disposition is set even when the text named another one or none.
    // With several granted, the disposition stays unset, and a warning is given only if the text
    // named one.
    if (granted.size() == 1)
        _list->disposition = granted.front();
    else if (!named.isEmpty())
        warn(ImportStage::header, QStringLiteral("Disposition left unset; choose one in the list editor"));
}

} // namespace kestrine
