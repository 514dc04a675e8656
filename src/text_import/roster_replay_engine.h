#pragma once

#include "text_import/import_recipe.h"
#include "text_import/unit_convergence.h"

#include "rules/picks/entry_candidate_finder.h"

#include "gamedata/army_list.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class RulesHost;

// Replays a recipe onto the fresh list of one import attempt: the header (battle size,
// detachments, disposition), then the units, attachments and final checks. What does not match
// becomes a warning; the replay never fails because of the text.
class RosterReplayEngine final
{
public:
    RosterReplayEngine(RulesHost &host, std::shared_ptr<const ImportRecipe> recipe, std::shared_ptr<ArmyList> list,
                       UnitActionPlanner planner = {});

    QCoro::Task<> applyHeader();
    QCoro::Task<> applyUnits();
    // The list's total points.
    qint64 finalizeList();

    [[nodiscard]] const std::shared_ptr<ArmyList> &list() const { return _list; }
    [[nodiscard]] bool detachmentResolved() const { return _detachmentResolved; }
    [[nodiscard]] std::vector<ImportWarning> &warnings() { return _warnings; }
    [[nodiscard]] const PlacedUnits &placed() const { return _placed; }

    void applyBattleSize();
    void applyDetachments();
    QCoro::Task<> applyDisposition();
    [[nodiscard]] std::optional<std::vector<EntryCandidate>>
    resolveDetachmentCandidates(const QString &text, const std::vector<EntryCandidate> &candidates);
    [[nodiscard]] std::optional<std::vector<EntryCandidate>>
    resolveDetachmentLine(const QString &text, const std::vector<EntryCandidate> &candidates);
    void applyAttachments(const PlacedUnits &placed);
    void attachSoleHosts(const PlacedUnits &placed);

private:
    void warn(ImportStage stage, QString message);
    [[nodiscard]] SelectionPtr forceSelectionContaining(const QString &text) const;
    void rebuildTopLevel(const SelectionPtr &selection, const SelectionEntry &entry, bool recalculate);
    void addCandidate(Selection &selection, const EntryCandidate &candidate);
    void updateWholeList(bool recalculate);

    RulesHost &_host;
    std::shared_ptr<const ImportRecipe> _recipe;
    std::shared_ptr<ArmyList> _list;
    std::vector<ImportWarning> _warnings;
    bool _detachmentResolved = false;
    UnitActionPlanner _planner;
    std::unique_ptr<UnitConvergence> _convergence;
    PlacedUnits _placed;
};

} // namespace kestrine
