#pragma once

#include "rules/engine/constraints_service.h"
#include "rules/engine/force_count_memo.h"
#include "rules/engine/loaded_data_lookups.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/shared_group_index.h"
#include "rules/engine/subject.h"

#include "foundation/perf_trace.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "gamedata/ordered_map.h"

#include <optional>
#include <vector>

namespace kestrine {

class ArmyList;
struct Force;
class Selection;

// The named arguments of runUpdatePasses.
struct UpdatePassOptions final
{
    // Without recalculation: re-apply modifiers to this top-level selection only. In every case
    // it suppresses validation.
    Selection *modifierScope = nullptr;
    bool partialUpdate = false;
    const PerfTrace *perf = nullptr;
    bool reassessHidden = false;
};

// A selection and one of the modifiers it carries, kept for a roster-wide application.
struct PendingModifier final
{
    Selection *selection = nullptr;
    Shared<Modifier> modifier;
};
using PendingModifiers = OrderedMap<PendingModifier>;

// Re-derives what the game data's modifiers, conditions and repeats make of a roster. Reaches the
// application only through its host; used from the host's thread only.
class RulesEngine final
{
public:
    explicit RulesEngine(RulesHost &host);

    [[nodiscard]] RulesHost &host() const { return _host; }

    // --- Shared-entry index -----------------------------------------------------------------
    // Builds the host's shared lists from the loaded data; unforced, it does nothing while the
    // game system, catalogue and libraries are the objects of the last build.
    void populateSharedSelectionEntries(bool force = false);
    // The entries in order, each (id, entryLinkid) pair once.
    [[nodiscard]] static SharedList<SelectionEntry>
    dedupByIdAndEntryLink(const SharedList<SelectionEntry> &entries);
    [[nodiscard]] bool isIndexBuilt() const { return _indexBuilt; }

    // --- Entry-link resolution --------------------------------------------------------------
    // The link's target in the finished index, merged with the link's data.
    [[nodiscard]] EntryOrGroup getSelectionEntryFromEntryLink(const EntryLink &link,
                                                              bool allowGroups = false,
                                                              bool groupOnly = false);
    // getSelectionEntryFromEntryLink with groups not allowed.
    [[nodiscard]] Shared<SelectionEntry> resolveEntryLink(const EntryLink &link);
    // The link's target among the candidates, with flattened modifiers and the link's id kept.
    // Absent shared lists are the host's.
    [[nodiscard]] Shared<SelectionEntry>
    populateSelectionEntryFromEntryLink(const EntryLink &link,
                                        const SharedList<SelectionEntry> &candidates,
                                        const SharedList<InfoGroup> *sharedInfoGroups = nullptr,
                                        const SharedList<Profile> *sharedProfiles = nullptr,
                                        const SharedList<Rule> *sharedRules = nullptr);
    // The host's shared groups by id, built again only when an index build replaced them.
    [[nodiscard]] const SharedGroupIndex &sharedGroupIndex();
    // The first shared group of the id, or an unresolved group named "Default Group".
    [[nodiscard]] Shared<SelectionEntryGroup> getSelectionEntryGroupFromId(const QString &id);
    // The shared group behind a "selectionEntryGroup" link, entered once per visited set.
    [[nodiscard]] Shared<SelectionEntryGroup> resolveSharedGroupLink(const EntryLink &link,
                                                                     QSet<QString> &visitedGroupIds);

    // --- Entry lookup by id and path --------------------------------------------------------
    using EntryIndex = QHash<QString, SharedList<SelectionEntry>>;
    [[nodiscard]] const EntryIndex &entryIndex();
    // The first of the host's shared category entries with the id, or null.
    [[nodiscard]] const CategoryEntry *sharedCategoryEntry(const QString &id) const;
    [[nodiscard]] Shared<SelectionEntry> getSharedEntryByPathSegments(const QStringList &segments,
                                                                      qsizetype index);
    [[nodiscard]] Shared<SelectionEntry> getSharedEntryForSelection(const Selection &selection);
    [[nodiscard]] Shared<SelectionEntry> findSelectionEntryWithFallback(const Selection &selection,
                                                                        const QString &id);
    [[nodiscard]] Shared<SelectionEntry> findChildEntryRecursively(const SelectionEntry &entry,
                                                                   const QString &id);
    [[nodiscard]] Shared<SelectionEntry> findEntryByIdInTree(const Shared<SelectionEntry> &entry,
                                                             const QString &id,
                                                             QSet<QString> *visitedGroupIds = nullptr);
    [[nodiscard]] Shared<SelectionEntry> findEntryByIdInGroup(const SelectionEntryGroup &group,
                                                              const QString &id,
                                                              QSet<QString> &visitedGroupIds);
    [[nodiscard]] Shared<EntryLink> findEntryLinkById(const SelectionEntry &entry,
                                                      const QString &linkId,
                                                      QSet<QString> *visitedGroupIds = nullptr);
    [[nodiscard]] Shared<EntryLink> findEntryLinkByIdInGroup(const SelectionEntryGroup &group,
                                                             const QString &linkId,
                                                             QSet<QString> &visitedGroupIds);
    [[nodiscard]] Shared<EntryLink> findEntryLinkByIdInLink(const Shared<EntryLink> &link,
                                                            const QString &linkId,
                                                            QSet<QString> &visitedGroupIds);
    [[nodiscard]] Shared<SelectionEntry> getProcessedSelectionEntry(const Shared<SelectionEntry> &entry);

    // --- Costs ------------------------------------------------------------------------------
    [[nodiscard]] const QString &ptsTypeId();
    [[nodiscard]] bool isCostTypeField(const QString &field);
    [[nodiscard]] QString linkPtsValue(const EntryLink &link);
    [[nodiscard]] bool isCostLinkForTarget(const EntryLink &link, const QString &targetId);
    void collectLinksByTargetId(const SelectionEntry &entry, const QString &targetId,
                                SharedList<EntryLink> &links, QSet<QString> *visitedGroupIds = nullptr);
    void collectLinksByTargetIdInGroup(const SelectionEntryGroup &group, const QString &targetId,
                                       SharedList<EntryLink> &links, QSet<QString> &visitedGroupIds);
    void collectLinksByTargetIdInLink(const Shared<EntryLink> &link, const QString &targetId,
                                      SharedList<EntryLink> &links, QSet<QString> &visitedGroupIds);
    [[nodiscard]] Shared<EntryLink> findCostLinkByTargetId(const SelectionEntry &entry,
                                                           const QString &targetId);
    // Applies a modifier whose field is a cost type id to the selection's cost of that type.
    void handlePointsModifier(Selection &selection, const Modifier &modifier,
                              const SelectionEntry &entry);
    // The entry's costs with its own cost modifiers (not points) applied.
    [[nodiscard]] SharedList<Cost> effectiveEntryCostsForDisplay(const SelectionEntry &entry);
    // The entry's costs plus those its mandatory children bring, down to four levels.
    [[nodiscard]] SharedList<Cost> aggregateEntryCostsForDisplay(const SelectionEntry &entry,
                                                                 const Selection &selection);
    // A whole number without fraction, otherwise the shortest text that reads back the same.
    [[nodiscard]] static QString formatDisplayValue(double value);

    // --- Modifiers --------------------------------------------------------------------------
    // The modifiers followed by those of the "and" (or untyped) groups, each carrying its group's
    // conditions and repeats.
    [[nodiscard]] static SharedList<Modifier> processModifiers(const SharedList<Modifier> *modifiers,
                                                               const SharedList<ModifierGroup> *groups);
    // An entry with its modifier groups flattened into its modifiers.
    [[nodiscard]] static Shared<SelectionEntry> flattenedCopy(const SelectionEntry &entry);
    [[nodiscard]] const QSet<QString> &visibilityToggleEntryIds();
    [[nodiscard]] bool modifierGatedOnVisibilityToggle(const Modifier &modifier);
    // The one data fix by unit name, made on the shared entries when the index is built.
    void applyHardCodedCases();

    // --- Hidden entries and invulnerable saves ----------------------------------------------
    [[nodiscard]] bool isEntryHidden(const Subject &element, const Selection *topLevelSelection,
                                     bool ignoreVisibilityToggles = false);
    [[nodiscard]] static Shared<SelectionEntry> formatInvulnerableSaves(const Shared<SelectionEntry> &entry);

    // --- Conditions -------------------------------------------------------------------------
    [[nodiscard]] bool evaluateModifier(const Modifier &modifier, const Subject &subject,
                                        const Selection &topLevelSelection,
                                        bool countLastIdSectionOnly = false,
                                        bool isGroupConstraint = false, bool modelsOnly = false);
    [[nodiscard]] static SharedList<Condition> getAllConditionsFromGroup(const ConditionGroup &group);

    // --- Counting ---------------------------------------------------------------------------
    // Items are selections; their categories are counted through countMatchingCategories.
    [[nodiscard]] static qint64
    countMatchingSelections(const std::vector<const Selection *> &selections, const QString &id,
                            bool countLastIdSectionOnly = false, bool includeChildSelections = true,
                            bool includeOneChildLevel = false);
    [[nodiscard]] qint64 countMatchingSelectionsInScope(const Subject &subject, const QString &scope,
                                                        const QString &childId,
                                                        bool includeChildSelections,
                                                        const Selection &topLevelSelection,
                                                        bool countLastIdSectionOnly = false,
                                                        bool isGroupConstraint = false);
    [[nodiscard]] static qint64 countModels(const Selection &selection, bool wholeTree,
                                            bool isFirstLevel = true);
    [[nodiscard]] qint64 countModelsWithScope(const Subject &subject, const QString &scope,
                                              const Selection &topLevelSelection,
                                              bool includeChildSelections);
    // Never null: a placeholder with the empty id when there is no parent.
    [[nodiscard]] const Selection *getParentSelection(const Subject &subject,
                                                      const std::vector<const Selection *> &forceSelections,
                                                      const Selection &topLevelSelection);
    [[nodiscard]] qint64 associationGroupCount(const Subject &subject, const QString &scope,
                                               const QString &childId, bool includeChildSelections,
                                               const Selection &topLevelSelection,
                                               bool models = false);
    [[nodiscard]] double sumCostAcrossScope(const QString &costName, const QString &scope,
                                            const Subject &subject,
                                            const Selection &topLevelSelection);
    [[nodiscard]] ForceCountMemo &forceCountMemo() { return _memo; }

    // --- Repeats ----------------------------------------------------------------------------
    [[nodiscard]] int evaluateRepeat(const Modifier &modifier, const Subject &subject,
                                     const Selection &anchor,
                                     const Selection *topLevelSelection = nullptr,
                                     bool isGroupConstraint = false);

    // --- Modifier application ---------------------------------------------------------------
    // Brings the selection and its children in line with the modifiers that reach their entries.
    // Absent sets start empty; an absent top-level selection is the selection itself.
    void handleModifiers(Selection &selection, QSet<QString> *appliedKeys = nullptr,
                         QSet<QString> *resetRoots = nullptr, Selection *topLevelSelection = nullptr,
                         const SharedList<SelectionEntryGroup> *parentSelectionEntryGroups = nullptr,
                         bool rebuild = false, bool verboseModifierLogs = false);
    void applyModifierEffect(Selection &selection, const Modifier &modifier,
                             const SelectionEntry &entry, Selection &topLevelSelection);
    void applyModifierWithRepeats(Selection &selection, const Modifier &modifier,
                                  const SelectionEntry &entry, Selection &topLevelSelection, int count);
    void handleAddCategoryModifier(Selection &selection, const Modifier &modifier);
    void handleSetPrimaryModifier(Selection &selection, const Modifier &modifier,
                                  const GameSystem &gameSystem);
    // Handles the unit's modifiers and removes the categories modifiers no longer assert.
    void handleModifiersPruningCategories(Selection &topLevelSelection, bool rebuild = false);
    // Every category id an "add" or "set-primary" category modifier of the shared data names.
    [[nodiscard]] const QSet<QString> &modifierCategoryIds();

    PendingModifiers pendingRosterProfileModifiers;
    PendingModifiers pendingLeaderBuffs;
    QSet<QString> rosterModifiedUnitIds;
    QSet<QString> leaderBuffedUnitIds;
    bool applyingPendingModifiers = false;

    // --- Roster-wide profile modifiers and attached-leader buffs ----------------------------
    void applyPendingRosterProfileModifiers(ArmyList &list, bool rebuild);
    void applyPendingAttachedLeaderBuffs(ArmyList &list, bool rebuild);

    // --- Reset to catalogue state -----------------------------------------------------------
    // Resets the selection and its subtree, the selection being the top-level selection.
    void resetSelectionToCatalogState(Selection &selection);
    // The rules a selection of the entry starts with.
    [[nodiscard]] SharedList<Rule> currentCatalogueRules(const SelectionEntry &entry);

    // --- Unit size options ------------------------------------------------------------------
    [[nodiscard]] bool isConstraintTargetingModifier(const Modifier &modifier);
    // The entry's option group whose options are named by model counts, or nullptr.
    [[nodiscard]] const SelectionEntryGroup *unitSizeOptionGroup(const SelectionEntry &entry);
    [[nodiscard]] bool isUnitSizeOption(const SelectionEntry &entry, const Selection &selection);
    // The constraint-targeting modifiers of the unit's selected options, except those of the
    // owner entry and those aimed at the carrying entry's own constraints.
    [[nodiscard]] SharedList<Modifier> collectUnitConstraintModifiers(const Selection &unit,
                                                                      const std::optional<QString> &ownerEntryId);
    [[nodiscard]] QSet<QString> collectSizeControlledConstraintIds(const Selection &selection);
    void repopulateSizeDefaults(Selection &selection, bool sizeSelectionChanged);

    // --- Update passes ----------------------------------------------------------------------
    // Re-derives the list from the game data; returns its points total.
    int runUpdatePasses(const std::shared_ptr<ArmyList> &list, bool recalculate,
                        const UpdatePassOptions &options = {});
    [[nodiscard]] const std::optional<std::vector<ConstraintViolation>> &lastViolations() const
    {
        return _lastViolations;
    }

    // The empty placeholder selection (empty id, name and entry id, number 0).
    [[nodiscard]] static const Selection &placeholderSelection();

private:
    // countMatchingSelectionsInScope without the memo of a run.
    [[nodiscard]] qint64 countInScope(const Subject &subject, const QString &scope, const QString &childId,
                                      bool includeChildSelections, const Selection &topLevelSelection,
                                      bool countLastIdSectionOnly, bool isGroupConstraint);
    void addNestedSelectionEntries(const Shared<SelectionEntry> &entry, SharedList<SelectionEntry> &list,
                                   QSet<QString> &seenIds);
    void addEntriesFromGroup(const SelectionEntryGroup &group, SharedList<SelectionEntry> &list,
                             QSet<QString> &seenIds);
    void addNestedSelectionEntryGroups(QSet<QString> &seenIds);

    bool evaluateConditionGroup(const ConditionGroup &group, const Subject &subject,
                                const Selection &topLevelSelection, bool countLastIdSectionOnly,
                                bool isGroupConstraint, bool modelsOnly);
    bool evaluateCondition(const Condition &condition, const Subject &subject,
                           const Selection &topLevelSelection, bool countLastIdSectionOnly,
                           bool isGroupConstraint, bool modelsOnly);
    bool evaluateSelectionsCondition(const Condition &condition, const Subject &subject,
                                     const Selection &topLevelSelection, bool countLastIdSectionOnly,
                                     bool isGroupConstraint, bool modelsOnly);
    bool evaluateInstanceCondition(const Condition &condition, const Subject &subject,
                                   const Selection &topLevelSelection);
    bool evaluateForcesCondition(const Condition &condition);
    bool evaluateLocalGroup(const LocalConditionGroup &group, const Selection &topLevelSelection);
    std::optional<QString> costTypeNameById(const QString &id);

    void resetToCatalogState(Selection &selection, const Selection &topLevelSelection);
    Shared<SelectionEntry> entryForSelection(const Selection &selection);
    QString basePointsValue(const Selection &selection, const SelectionEntry &entry);
    void resetPoints(Selection &selection, const QString &base, bool evenWhenEmpty);
    void lazyReset(Selection &topLevelSelection, QSet<QString> &appliedKeys, QSet<QString> &resetRoots);
    bool isMirroredBuff(const Selection &selection, const Modifier &modifier, const Selection &top,
                        const ArmyList &list);
    void recordPendingLeaderBuff(const QString &key, Selection &topLevelSelection,
                                 const Shared<Modifier> &modifier);
    void recordAssertedCategory(const Selection &selection, const QString &categoryId);
    void pruneCategories(Selection &selection, const QHash<QString, QSet<QString>> &asserted,
                         const QSet<QString> &modifierCategoryIds);
    void resetAndApplyModifiers(ArmyList &list, const PerfTrace &trace);
    void clearPassState();
    void rehandleUnit(Selection &unit);
    std::vector<Selection *> units(const ArmyList &list) const;

    const Force *firstForce() const;
    std::vector<const Selection *> firstForceSelections() const;

    RulesHost &_host;

    Shared<Catalogue> _lastCatalogue;
    Shared<GameSystem> _lastGameSystem;
    LibraryList _lastLibraries;
    bool _indexBuilt = false;
    std::optional<QSet<QString>> _visibilityToggleIds;

    EntryIndex _entryIndex;
    const SharedList<SelectionEntry> *_indexedList = nullptr;
    qsizetype _indexedLength = -1;
    // Keeps the indexed list alive so its address is never reused for another list.
    std::shared_ptr<SharedList<SelectionEntry>> _indexedListHold;

    QString _ptsTypeId = QStringLiteral("51b2-306e-1021-d207");
    Shared<GameSystem> _ptsGameSystem;
    bool _ptsComputed = false;

    ForceCountMemo _memo;
    // The shared category entries by id while an update pass runs (the data stays as it is).
    std::optional<QHash<QString, const CategoryEntry *>> _passCategories;

    std::optional<QHash<QString, QSet<QString>>> _assertedCategories;
    QSet<QString> _modifierCategoryIds;
    const SharedList<SelectionEntry> *_modifierCategoryList = nullptr;
    qsizetype _modifierCategoryLength = -1;
    std::shared_ptr<SharedList<SelectionEntry>> _modifierCategoryListHold;

    std::optional<std::vector<ConstraintViolation>> _lastViolations;

    SharedGroupIndex _groupIndex;
    // The entry link that prices a pick, by its entry id path.
    LoadedDataLookups<Shared<EntryLink>> _pricingLinks;
    // The entry link of the owning shared entry whose modifiers reach a pick, by its entry id path.
    LoadedDataLookups<Shared<EntryLink>> _ownerLinks;
};

} // namespace kestrine
