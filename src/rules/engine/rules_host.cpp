/*
 * Keeps one RulesHost per thread as the current host and gives each host a RulesEngine made on
 * first use. Most host methods forward to that engine, some to its static functions. rememberState
 * packs the host's data and list cells into a callable that later restores them, rebuilding the
 * shared-entry index only when the loaded data objects differ. A host must be installed before
 * rulesHost() is read, and destroying the current host clears its thread's pointer.
 */
#include "rules/engine/rules_host.h"

#include "rules/engine/rules_engine.h"

#include "foundation/errors.h"

namespace kestrine {

namespace {

// One pointer per thread. Only installAsRulesHost sets it, and only the destructor of that same
// host clears it.
thread_local RulesHost *currentHost = nullptr;

} // namespace

RulesHost::RulesHost() = default;

namespace {

// Holds the host by plain pointer and the cell values by shared pointer, so the remembered data
// objects stay alive until the action is dropped.
struct RememberedCells
{
    RulesHost *host;
    std::shared_ptr<ArmyList> list;
    std::shared_ptr<Selection> selection;
    Shared<GameSystem> gameSystem;
    Shared<Catalogue> catalogue;
    LibraryList libraries;

    QCoro::Task<> operator()() const
    {
        // Compares by object identity. If the same catalogue object is restored, no rebuild
        // happens even when its content was edited since.
        const bool dataChanged = host->gameSystem().value() != gameSystem
                                 || host->catalogue().value() != catalogue
                                 || host->libraries().value() != libraries;
        // The data cells are set before the rebuild, so the index is built from the restored data.
        // The list and selection are set after it, so they never see the stale index.
        host->gameSystem().setValue(gameSystem);
        host->catalogue().setValue(catalogue);
        host->libraries().setValue(libraries);
        if (dataChanged)
            host->populateSharedSelectionEntries(true);
        host->armyList().setValue(list);
        host->selectedSelection().setValue(selection);
        co_return;
    }
};

} // namespace

std::function<QCoro::Task<>()> RulesHost::rememberState()
{
    // Copies the cell values as they are now; later changes to the cells do not reach the returned
    // action.
    return RememberedCells{this, armyList().value(), selectedSelection().value(), gameSystem().value(),
                           catalogue().value(), libraries().value()};
}

RulesHost::~RulesHost()
{
    // A destroyed host can no longer be reached; its thread then has no host again.
    if (currentHost == this)
        currentHost = nullptr;
}

RulesHost &rulesHost()
{
    // Reached when no host was installed on this thread, or when the installed one has been
    // destroyed.
    if (!currentHost)
        throw StateError(QStringLiteral("rulesHost read before a host was installed"));
    return *currentHost;
}

void RulesHost::installAsRulesHost()
{
    currentHost = this;
}

RulesEngine &RulesHost::rules()
{
    // The engine keeps a reference to this host. Owning it through the unique pointer ties its
    // life to the host's.
    if (!_rules)
        _rules = std::make_unique<RulesEngine>(*this);
    return *_rules;
}

SharedList<Condition> RulesHost::getAllConditionsFromGroup(const ConditionGroup &group)
{
    return RulesEngine::getAllConditionsFromGroup(group);
}

int RulesHost::evaluateRepeat(const Modifier &modifier, const Subject &subject,
                              const Selection &anchor, const Selection *topLevelSelection,
                              bool isGroupConstraint)
{
    return rules().evaluateRepeat(modifier, subject, anchor, topLevelSelection, isGroupConstraint);
}

Shared<SelectionEntry>
RulesHost::populateSelectionEntryFromEntryLink(const EntryLink &link,
                                               const SharedList<SelectionEntry> &candidates)
{
    return rules().populateSelectionEntryFromEntryLink(link, candidates);
}

// The flag is ignored: the build is always forced, even when the data objects are those of the
// last build.
void RulesHost::populateSharedSelectionEntries(bool)
{
    rules().populateSharedSelectionEntries(true);
}

Shared<SelectionEntry> RulesHost::formatInvulnerableSaves(const Shared<SelectionEntry> &entry)
{
    return RulesEngine::formatInvulnerableSaves(entry);
}

Shared<SelectionEntry> RulesHost::findChildEntryRecursively(const SelectionEntry &entry,
                                                            const QString &id)
{
    return rules().findChildEntryRecursively(entry, id);
}

qint64 RulesHost::countMatchingSelections(const std::vector<const Selection *> &selections,
                                          const QString &id)
{
    // Fixed choices: the whole id is matched, child selections are counted, and counting is not
    // limited to one child level.
    return RulesEngine::countMatchingSelections(selections, id, false, true, false);
}

SharedList<Modifier> RulesHost::processModifiers(const SharedList<Modifier> *modifiers,
                                                 const SharedList<ModifierGroup> *groups)
{
    return RulesEngine::processModifiers(modifiers, groups);
}

bool RulesHost::evaluateModifier(const Modifier &modifier, const Subject &subject,
                                 const Selection &topLevelSelection, bool countLastIdSectionOnly,
                                 bool isGroupConstraint, bool modelsOnly)
{
    return rules().evaluateModifier(modifier, subject, topLevelSelection, countLastIdSectionOnly,
                                    isGroupConstraint, modelsOnly);
}

Shared<SelectionEntry> RulesHost::getSharedEntryByPathSegments(const QStringList &segments,
                                                               qsizetype index)
{
    return rules().getSharedEntryByPathSegments(segments, index);
}

Shared<SelectionEntry> RulesHost::getProcessedSelectionEntry(const Shared<SelectionEntry> &entry)
{
    return rules().getProcessedSelectionEntry(entry);
}

EntryOrGroup RulesHost::getSelectionEntryFromEntryLink(const EntryLink &link, bool allowGroups,
                                                       bool groupOnly)
{
    return rules().getSelectionEntryFromEntryLink(link, allowGroups, groupOnly);
}

Shared<SelectionEntry> RulesHost::getSharedEntryForSelection(const Selection &selection)
{
    return rules().getSharedEntryForSelection(selection);
}

bool RulesHost::isEntryHidden(const Subject &element, const Selection *topLevelSelection,
                              bool ignoreVisibilityToggles)
{
    return rules().isEntryHidden(element, topLevelSelection, ignoreVisibilityToggles);
}

bool RulesHost::isUnitSizeOption(const SelectionEntry &entry, const Selection &selection)
{
    return rules().isUnitSizeOption(entry, selection);
}

SharedList<Modifier> RulesHost::collectUnitConstraintModifiers(const Selection &unit,
                                                               const std::optional<QString> &ownerEntryId)
{
    return rules().collectUnitConstraintModifiers(unit, ownerEntryId);
}

void RulesHost::repopulateSizeDefaults(Selection &selection, bool sizeSelectionChanged)
{
    rules().repopulateSizeDefaults(selection, sizeSelectionChanged);
}

void RulesHost::resetSelectionToCatalogState(Selection &selection)
{
    rules().resetSelectionToCatalogState(selection);
}

void RulesHost::handleModifiers(Selection &selection)
{
    // The engine's defaults apply: empty applied and reset sets, the selection as its own
    // top-level selection, no parent groups, no rebuild and no verbose logs.
    rules().handleModifiers(selection);
}

} // namespace kestrine
