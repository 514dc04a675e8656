/*
 * Declares the worker that plans one text line of an item group; UnitActionPlanning::planGear
 * builds one per line and calls run() once. It refers, not copies, into the planning object: the
 * plan, the current model selection and its candidate. It also fills caches that later steps read
 * in order. Name matches and their summed number come before scopes, scopes before ranked rows,
 * and rows before allocation. The last two caches are a memo for deep strong matches and
 * per-parent sibling slot claims.
 */
#pragma once

#include "text_import/unit_action_planning.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

namespace kestrine {

// Planning of one wargear line: explains it by what the unit holds, by ranked candidate options,
// then by fallbacks, and counts and reports a line nothing explains.
class GearLinePlanning final
{
public:
    GearLinePlanning(UnitActionPlanning &planning, const ItemRecipe &line, const ItemGroupRecipe &group);

    void run();

private:
    using NameMatch = UnitActionPlanning::NameMatch;
    using Scope = UnitActionPlanning::Scope;
    // One candidate offered at one scope selection, ordered by rankRows.
    struct Row
    {
        SelectionPtr selection;
        EntryCandidate candidate;
        // Name match score, raised to 95 when the name matches after removing the unit name's
        // decoration.
        int score = 0;
        // Multiplier from nameEmbedQuotient; rows with one sort ahead of rows without.
        std::optional<qint64> quotient;
        // Position at insertion, the final tie-break so ordering is deterministic.
        int index = 0;
    };

    bool planOnCurrentModel(SelectionPtr &named);
    bool planCompositeChild();
    void collectMatches();
    void buildScopes();
    void addScopes(const SelectionPtr &selection, const SelectionPtr &root, int depth);
    void rankRows();
    bool chooseByQuotient();
    bool chooseCompoundOption();
    bool allocate();
    bool fallBack();
    void reportUnplaced();

    // Name evidence.
    [[nodiscard]] bool foreignModelCopy(const NameMatch &match) const;
    void keepAggregate();
    bool trimSurplus();
    [[nodiscard]] int coverage(const QStringList &tokens) const;
    void absorbCoveredSiblings(const QString &coverName, const Shared<SelectionEntry> &coverEntry,
                               const SelectionPtr &coverSelection);
    [[nodiscard]] bool strongExistsDeep();
    [[nodiscard]] bool profileNamed(const SelectionEntry &entry) const;
    // Slots.
    [[nodiscard]] const QHash<QString, QSet<QString>> &siblingExclusiveSlots(const Selection &parent);
    [[nodiscard]] bool slotReservedBySibling(const Selection &parent, const CandidateList &candidates,
                                             const EntryCandidate &candidate);
    [[nodiscard]] bool slotClaimedElsewhere(const NameMatch &match);

    [[nodiscard]] bool hasModelsBelow(const SelectionEntry &entry);
    // Compares addresses, so another line with identical text still counts as another line.
    [[nodiscard]] bool isOtherLine(const ItemRecipe &item) const { return &item != &_line; }
    void keep(const SelectionPtr &parent, const Selection &child, bool soft = false);
    void setCount(const SelectionPtr &parent, const SelectionPtr &child, qint64 count);

    // References into the planning object, which must outlive this worker.
    UnitActionPlanning &_p;
    UnitPlan &_plan;
    const ItemRecipe &_line;
    const ItemGroupRecipe &_group;
    // May be null when no model is current; many steps branch on that.
    const SelectionPtr &_model;
    const std::optional<EntryCandidate> &_modelCandidate;
    std::vector<NameMatch> _matches;
    // Sum of the numbers of the filtered matches, compared against the line's count.
    qint64 _matchedTotal = 0;
    // Each scope pairs a selection with the candidates offered under it, model scope first when
    // present.
    std::vector<Scope> _scopes;
    // Set only when a model is current; limits nested scopes to the model's top-level group.
    std::optional<QString> _modelTopGroup;
    std::vector<Row> _rows;
    std::optional<bool> _strongDeep;
    // Keyed by parent address; filled lazily by siblingExclusiveSlots.
    QHash<const Selection *, QHash<QString, QSet<QString>>> _exclusiveSlots;
};

} // namespace kestrine
