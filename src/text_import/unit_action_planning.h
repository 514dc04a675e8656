/*
 * Declares the planner that turns one unit's recipe lines into a UnitPlan, along with free helpers
 * it shares: model tests, entry-id and group-path segments, and name matching. A
 * UnitActionPlanning object holds references to the host, recipe and warning list for its whole
 * lifetime. It also accumulates per-call state in its fields, so it is built, run once and
 * dropped.
 */
#pragma once

#include "text_import/import_name_matcher.h"
#include "text_import/import_recipe.h"
#include "text_import/unit_plan.h"

#include "rules/picks/entry_candidate_finder.h"

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kestrine {

class RulesHost;

using CandidateList = std::vector<EntryCandidate>;
using ItemGroupList = std::vector<ItemGroupRecipe>;

// The state of planning one unit's convergence: reads the unit's option tree and its text lines
// and fills a plan; changes nothing in the list. One object per planning call.
class UnitActionPlanning final
{
public:
    UnitActionPlanning(RulesHost &host, QString catalogueName, SelectionPtr unit, const UnitRecipe &recipe,
                       std::vector<ImportWarning> &warnings, bool quiet);

    // Call this once per object: the plan is moved out on return, and the passes' state fields are
    // never reset.
    [[nodiscard]] UnitPlan run();

    // The model a line resolved to, together with whether the line's count stands for the whole
    // unit.
    struct ModelResolution
    {
        EntryCandidate candidate;
        // When true, planResolvedModel spreads the line's count over the model entries already
        // present instead of setting the candidate's count directly.
        bool namesUnit = false;
    };
    // A copy of a named option below the unit: its ancestors from the unit down to its parent.
    struct NameMatch
    {
        std::vector<SelectionPtr> path;
        SelectionPtr selection;
    };

    // Helpers that need no planning state.
    [[nodiscard]] static QString variantBaseName(const QString &name);
    [[nodiscard]] static bool possessiveInName(const QString &line, const QString &name);
    [[nodiscard]] static qint64 minPerParent(const SelectionEntry &entry);
    [[nodiscard]] static std::optional<qint64> rawMaxPerParent(const SelectionEntry &entry);
    [[nodiscard]] static CandidateList dominantGroupBucket(const CandidateList &candidates);
    [[nodiscard]] static std::optional<qint64> maxPerParentCount(const EntryCandidate &candidate,
                                                                 const Selection &parent);
    [[nodiscard]] static bool maxOneGroupFull(const UnitPlan &plan, const Selection &parent,
                                              const EntryCandidate &candidate);
    [[nodiscard]] static SelectionPtr childByName(const Selection &selection, const QString &name);
    [[nodiscard]] static SelectionPtr childByNameInUnclaimedSlot(const Selection &selection, const QString &name,
                                                                 const UnitPlan &plan);
    static void collectNameMatches(const SelectionPtr &selection, const QString &name,
                                   const std::vector<SelectionPtr> &path, std::vector<NameMatch> &out);
    [[nodiscard]] static std::optional<qint64> nameEmbedQuotient(const QString &entryName, const ItemRecipe &line);
    [[nodiscard]] static EntryCandidate leafCandidate(const Selection &child);
    [[nodiscard]] static bool nestedGroupPaths(const QString &a, const QString &b);
    // Wants the candidate under the parent and plans the count unless an action already does.
    static void planChosen(UnitPlan &plan, const SelectionPtr &parent, const EntryCandidate &candidate,
                           qint64 count);

    // Planning steps, public for the tests that check them on real data.
    [[nodiscard]] const CandidateList &gearCandidatesFor(const SelectionEntry &entry);
    [[nodiscard]] bool tokenSubsetIgnoringFaction(const QString &a, const QString &b) const;
    [[nodiscard]] CandidateList familyFor(const ItemRecipe &item, const CandidateList &models, bool fuzzy,
                                          const QSet<QString> &excluded);
    [[nodiscard]] bool looksLikeModelLine(const ItemRecipe &item, const CandidateList &models);
    [[nodiscard]] ItemGroupList resolveComboGroups(const ItemGroupList &groups, const CandidateList &models);
    void foldUnknownLeaders(ItemGroupList &groups, const CandidateList &models);
    [[nodiscard]] ItemGroupList mergeGearRuns(const ItemGroupList &groups, const CandidateList &models);
    [[nodiscard]] qint64 bundleModelWeight(const SelectionEntry &entry);

private:
    using Match = MatchOutcome<EntryCandidate>;

    // Action planning.
    void adoptBundle();
    void firstPass();
    void secondPass();
    void planLine(int g, int i);
    void planResolvedModel(const ItemRecipe &item, int g, int i, const ModelResolution &resolution);
    void cleanUpGroups();
    [[nodiscard]] bool isRequiredPick(const Selection &child);
    [[nodiscard]] std::vector<const ItemRecipe *> evidenceAfter(int g, int i);
    [[nodiscard]] std::optional<ModelResolution> resolveModel(const ItemRecipe &item, int g, int i,
                                                              const QSet<QString> &excluded);
    [[nodiscard]] std::optional<Match> strongModelMatch(const ItemRecipe &item, const CandidateList &models);
    [[nodiscard]] bool matchesAnyGearChild(const ItemRecipe &item, const CandidateList &models);
    [[nodiscard]] bool namesUnit(const QString &name) const;
    void setCurrentModel(const EntryCandidate &candidate);

    // Model families and the rewrites of the lines.
    [[nodiscard]] CandidateList roleQualifiedCandidates(const ItemRecipe &item, const CandidateList &models,
                                                        const QStringList &unitTokens, const QSet<QString> &excluded);
    [[nodiscard]] CandidateList baseWithLoadoutFamily(const ItemRecipe &item, const CandidateList &models,
                                                      const QSet<QString> &excluded);
    [[nodiscard]] std::optional<EntryCandidate> resolveComboVariant(const ItemGroupRecipe &group,
                                                                    const CandidateList &models,
                                                                    const std::optional<QString> &lastModelLine,
                                                                    const QSet<QString> &exactModels);
    [[nodiscard]] const QStringList &allNames();
    void walkNames(const SelectionEntry &entry, int depth, QSet<QString> &walked, QStringList &names);
    [[nodiscard]] std::optional<EntryCandidate> rankAlias(const ItemGroupList &groups, int g, int i,
                                                          const CandidateList &models);
    [[nodiscard]] bool qualifiesAsLeader(const EntryCandidate &model, const ItemRecipe &line,
                                         const std::vector<ItemRecipe> &following);

    // Bundles.
    [[nodiscard]] CandidateList modelBundlesFor(const CandidateList &bucket, const CandidateList &scope);
    [[nodiscard]] bool textPrefersSibling(const EntryCandidate &bundle);
    using Scope = std::pair<SelectionPtr, CandidateList>;
    bool tryBundleSwap(const ItemRecipe &item, const ItemGroupRecipe &group, const std::vector<Scope> &pairs);

    // Gear planning of one wargear line.
    void planGear(const ItemRecipe &line, const ItemGroupRecipe &group);

    // Variant allocation.
    [[nodiscard]] std::optional<EntryCandidate> tryVariantAllocation(const ItemRecipe &line,
                                                                     const CandidateList &variants,
                                                                     const std::vector<const ItemRecipe *> &evidence,
                                                                     const CandidateList &bundles);

    RulesHost &_host;
    QString _catalogueName;
    QStringList _factionTokens;
    SelectionPtr _unit;
    // Held by reference, so the recipe must outlive the object; the same holds for the host and
    // the warning list.
    const UnitRecipe &_recipe;
    // Warnings are appended to the caller's list.
    std::vector<ImportWarning> &_warnings;
    bool _quiet;

    UnitPlan _plan;
    Shared<SelectionEntry> _unitEntry;
    QString _unitEntryName;
    QStringList _unitTokens;
    CandidateList _unitCandidates;
    // Model candidates, found either directly under the unit or under an adopted bundle.
    CandidateList _models;
    // The candidates searched for bundles: the unit's children, or the adopted bundle's children.
    CandidateList _scope;
    // The selection that models are counted and added under: either the unit or the adopted
    // bundle.
    SelectionPtr _modelHolder;
    // Children of each entry, keyed by entry id. A std::map is used so that returned references
    // survive later inserts.
    std::map<QString, CandidateList> _gearCache;
    // Item groups after combo resolution, leader folding and gear-run merging. _ownFamily keys
    // point into these items, so the groups must not be reshaped after the first pass.
    ItemGroupList _groups;
    // Model entry ids reserved by lines; the set grows through both passes.
    QSet<QString> _taken;
    // For a line whose first-pass family had exactly one member, that member's id, keyed by the
    // line's address.
    QHash<const ItemRecipe *, QString> _ownFamily;
    // Ids of the members of first-pass families that had more than one member.
    QSet<QString> _ambiguous;
    // A copy of _taken as it stood after the first pass.
    QSet<QString> _claimed;
    // For each id reserved by a variant split, the full set of ids in that split.
    QHash<QString, QSet<QString>> _variantBuckets;
    // The model that following gear lines attach to; only setCurrentModel changes it.
    std::optional<EntryCandidate> _currentModel;
    // The existing selection of _currentModel under _modelHolder, or null when the model is only
    // planned.
    SelectionPtr _currentSelection;
    std::optional<QStringList> _allNames;

    friend class GearLinePlanning;
    friend class VariantAllocationPlanning;
};

// True when the entry is a model.
[[nodiscard]] bool isModelEntry(const SelectionEntry &entry);
// True when the candidate has an entry and that entry is a model.
[[nodiscard]] bool isModelCandidate(const EntryCandidate &candidate);
// The last "::" segment of a selection's entry id.
[[nodiscard]] QString selectionEntryIdOf(const Selection &selection);
// The first "::" segment of a group path.
[[nodiscard]] QString topGroupIdOf(const QString &groupPath);
// The best candidate by entry name at or above minScore.
[[nodiscard]] std::optional<MatchOutcome<EntryCandidate>> bestCandidate(const QString &name,
                                                                        const CandidateList &candidates,
                                                                        int minScore);
// Every token of a is the same word as some token of b (no faction rule); false when a is empty.
[[nodiscard]] bool tokensCovered(const QStringList &a, const QStringList &b);

} // namespace kestrine
