#pragma once

#include "rules/engine/subject.h"

#include "foundation/value_cell.h"
#include "gamedata/catalogue.h"
#include "gamedata/game_system.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kestrine {

class ArmyList;
class AttachmentServices;
class CatalogueService;
class ConstraintsService;
class RulesEngine;
class UnitSizeServices;

// The library catalogues loaded with a faction; compared by object identity.
using LibraryList = std::shared_ptr<const SharedList<Catalogue>>;

// What an entry-link lookup gives when groups are allowed.
using EntryOrGroup = std::variant<Shared<SelectionEntry>, Shared<SelectionEntryGroup>>;

struct SelectionUpdateOptions final
{
    bool isRecalculating = false;
    bool isReload = false;
    bool persist = true;
    bool rebuild = false;
    bool sizeSelectionChanged = false;
    Selection *topLevelSelection = nullptr;
};

struct ArmyListUpdateOptions final
{
    bool isReload = false;
    std::optional<QString> modifierScope;
    bool partialUpdate = false;
    bool persist = true;
    bool reassessHidden = false;
    bool recalculate = false;
};

// Everything the rules engine reads of the application (loaded data, the list, indexes) and every
// application step it triggers. One host is current per thread of execution: see rulesHost().
class RulesHost
{
public:
    RulesHost();
    virtual ~RulesHost();
    RulesHost(const RulesHost &) = delete;
    RulesHost &operator=(const RulesHost &) = delete;

    [[nodiscard]] virtual ValueCell<Shared<GameSystem>> &gameSystem() = 0;
    [[nodiscard]] virtual ValueCell<Shared<Catalogue>> &catalogue() = 0;
    [[nodiscard]] virtual ValueCell<LibraryList> &libraries() = 0;
    [[nodiscard]] virtual ValueCell<std::shared_ptr<ArmyList>> &armyList() = 0;
    [[nodiscard]] virtual ValueCell<std::shared_ptr<Selection>> &selectedSelection() = 0;
    // The attachment queries of the roster (attachment partners, attachment groups).
    [[nodiscard]] virtual AttachmentServices &attachments() = 0;
    // Validates a list against its constraints and removes options that became hidden.
    [[nodiscard]] virtual ConstraintsService &constraintsService() = 0;
    // Finds and reads installed game data.
    [[nodiscard]] virtual CatalogueService &catalogueService() = 0;
    // Repairs the model counts of a unit after its size or catalogue state changed.
    [[nodiscard]] virtual UnitSizeServices &unitSizeServices() = 0;

    // The shared-entry index. The two replaceable lists are swapped for new objects by a build;
    // the others are refilled in place, so references to them see the new content.
    std::shared_ptr<SharedList<SelectionEntry>> sharedSelectionEntries =
        std::make_shared<SharedList<SelectionEntry>>();
    std::shared_ptr<SharedList<SelectionEntryGroup>> sharedSelectionEntryGroups =
        std::make_shared<SharedList<SelectionEntryGroup>>();
    SharedList<SelectionEntry> selectionEntriesFromLinks;
    SharedList<Rule> sharedRules;
    SharedList<Profile> sharedProfiles;
    SharedList<InfoGroup> sharedInfoGroups;
    SharedList<CategoryEntry> sharedCategoryEntries;
    QSet<QString> coreRuleNames;
    QSet<QString> coreRuleIds;

    // The engine bound to this host, made on first use and kept for the host's life.
    [[nodiscard]] RulesEngine &rules();

    // Operations each host implements in its own way.
    virtual QCoro::Task<> loadCatalogue(QString gameSystemDirectory, QString catalogueName) = 0;
    virtual QCoro::Task<> loadCatalogues(QString gameSystemDirectory) = 0;
    virtual QCoro::Task<> loadGameSystem(QString gameSystemDirectory) = 0;
    [[nodiscard]] virtual int calculateSelectionCost(const Selection &selection) = 0;
    virtual QCoro::Task<QStringList> getDispositionsForDetachmentName(QString detachmentName) = 0;
    // The catalogue names that the last loadCatalogues found, in the catalogue service's order.
    [[nodiscard]] virtual QStringList catalogueNameList() const { return {}; }
    // Notes the edited list, the selected selection and the loaded data for code that borrows
    // the host; the action returned puts them all back and never fails.
    [[nodiscard]] virtual std::function<QCoro::Task<>()> rememberState();
    virtual QCoro::Task<bool> applyUnitDefaultConfig(Shared<SelectionEntry> entry,
                                                     std::shared_ptr<Selection> selection) = 0;
    virtual void updateSelectedSelection(Selection &selection,
                                         const SelectionUpdateOptions &options = {}) = 0;
    virtual void updateArmyList(const std::shared_ptr<ArmyList> &list,
                                const ArmyListUpdateOptions &options = {}) = 0;

    // Forwards to rules().
    [[nodiscard]] SharedList<Condition> getAllConditionsFromGroup(const ConditionGroup &group);
    [[nodiscard]] int evaluateRepeat(const Modifier &modifier, const Subject &subject,
                                     const Selection &anchor,
                                     const Selection *topLevelSelection = nullptr,
                                     bool isGroupConstraint = false);
    [[nodiscard]] Shared<SelectionEntry>
    populateSelectionEntryFromEntryLink(const EntryLink &link,
                                        const SharedList<SelectionEntry> &candidates);
    // Rebuilds the shared-entry index whatever the flag says.
    void populateSharedSelectionEntries(bool force);
    [[nodiscard]] Shared<SelectionEntry> formatInvulnerableSaves(const Shared<SelectionEntry> &entry);
    [[nodiscard]] Shared<SelectionEntry> findChildEntryRecursively(const SelectionEntry &entry,
                                                                   const QString &id);
    [[nodiscard]] qint64 countMatchingSelections(const std::vector<const Selection *> &selections,
                                                 const QString &id);
    [[nodiscard]] SharedList<Modifier> processModifiers(const SharedList<Modifier> *modifiers,
                                                        const SharedList<ModifierGroup> *groups);
    [[nodiscard]] bool evaluateModifier(const Modifier &modifier, const Subject &subject,
                                        const Selection &topLevelSelection,
                                        bool countLastIdSectionOnly = false,
                                        bool isGroupConstraint = false, bool modelsOnly = false);
    [[nodiscard]] Shared<SelectionEntry> getSharedEntryByPathSegments(const QStringList &segments,
                                                                      qsizetype index);
    [[nodiscard]] Shared<SelectionEntry> getProcessedSelectionEntry(const Shared<SelectionEntry> &entry);
    [[nodiscard]] EntryOrGroup getSelectionEntryFromEntryLink(const EntryLink &link,
                                                              bool allowGroups = false,
                                                              bool groupOnly = false);
    [[nodiscard]] Shared<SelectionEntry> getSharedEntryForSelection(const Selection &selection);
    [[nodiscard]] bool isEntryHidden(const Subject &element,
                                     const Selection *topLevelSelection = nullptr,
                                     bool ignoreVisibilityToggles = false);
    [[nodiscard]] bool isUnitSizeOption(const SelectionEntry &entry, const Selection &selection);
    [[nodiscard]] SharedList<Modifier>
    collectUnitConstraintModifiers(const Selection &unit, const std::optional<QString> &ownerEntryId);
    void repopulateSizeDefaults(Selection &selection, bool sizeSelectionChanged);
    void resetSelectionToCatalogState(Selection &selection);
    // Modifier application on this one selection alone (no applied sets, no parent, no rebuild),
    // for a selection built only to be shown or priced.
    void handleModifiers(Selection &selection);

protected:
    // Makes this host the current one of the calling thread; the last step of a host's
    // construction.
    void installAsRulesHost();

private:
    std::unique_ptr<RulesEngine> _rules;
};

// The current host of this thread. Throws StateError "rulesHost read before a host was installed"
// when this thread has installed none.
[[nodiscard]] RulesHost &rulesHost();

} // namespace kestrine
