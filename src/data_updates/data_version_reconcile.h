#pragma once

#include "data_updates/data_reconcile_report.h"

#include "gamedata/army_list.h"
#include "gamedata/game_system.h"
#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"
#include "rules/picks/entry_candidate_finder.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// What the repair needs of the selections subsystem: the candidates below an entry, picks,
// default fills, new units and the points limit. RulesReconcileSelections is the application's;
// tests give their own.
class ReconcileSelections
{
public:
    virtual ~ReconcileSelections() = default;
    [[nodiscard]] virtual std::vector<EntryCandidate> childCandidates(const SelectionEntry &entry) = 0;
    // Fills an option group under the node with its default or minimum picks.
    virtual void addDefaultSelectionsInGroup(Selection &node, const SelectionEntryGroup &group, Selection &unit,
                                             qint64 parentCount, const SelectionEntry &unitEntry) = 0;
    virtual void addSelectionToSelection(Selection &node, const Shared<SelectionEntry> &entry, const QString &groupPath,
                                         const std::optional<QString> &entryLinkId, qint64 count, Selection &unit) = 0;
    // Adds a new unit built from the entry, with its defaults, to the force.
    virtual QCoro::Task<> addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry) = 0;
    [[nodiscard]] virtual std::optional<qint64> storedPointsLimit(const ArmyList &list) = 0;
    // True when the list's cost limits were replaced by those the game system defines.
    virtual bool syncRosterLimits(ArmyList &list, const GameSystem &gameSystem) = 0;
};

// The selections subsystem's own operations over the current rules host.
class RulesReconcileSelections final : public ReconcileSelections
{
public:
    std::vector<EntryCandidate> childCandidates(const SelectionEntry &entry) override;
    void addDefaultSelectionsInGroup(Selection &node, const SelectionEntryGroup &group, Selection &unit,
                                     qint64 parentCount, const SelectionEntry &unitEntry) override;
    void addSelectionToSelection(Selection &node, const Shared<SelectionEntry> &entry, const QString &groupPath,
                                 const std::optional<QString> &entryLinkId, qint64 count, Selection &unit) override;
    QCoro::Task<> addSelectionFromEntry(ForcePtr force, Shared<SelectionEntry> entry) override;
    std::optional<qint64> storedPointsLimit(const ArmyList &list) override;
    bool syncRosterLimits(ArmyList &list, const GameSystem &gameSystem) override;
};

using AliasIds = QHash<QString, QString>;

// Stamps rosters of systems that are reconciled by data version with the version they were built
// against, and repairs stale ones against the installed data held by the current rules host.
class DataVersionReconcile final
{
public:
    DataVersionReconcile() = delete;

    static void stamp(ArmyList &list, const std::optional<QString> &version);
    [[nodiscard]] static bool isStale(const ArmyList &list, const std::optional<QString> &version);
    // Repairs a stale list in place with the selections subsystem's operations (a registered
    // ReconcileSelections, else RulesReconcileSelections); an empty report when the list is not
    // stale. Throws StateError "rulesHost read before a host was installed" without a host.
    static QCoro::Task<DataReconcileReport> repair(std::shared_ptr<ArmyList> list, AliasIds aliasIds,
                                                   std::optional<QString> version);
    static QCoro::Task<DataReconcileReport> repair(std::shared_ptr<ArmyList> list, AliasIds aliasIds,
                                                   std::optional<QString> version, ReconcileSelections &selections);
    // "aliasIds" of "BSData/<system>/meta/ids.json"; {} when missing or unreadable.
    static QCoro::Task<AliasIds> loadAliasIds(QString systemId);
    // True when the selection was picked inside that option group path.
    [[nodiscard]] static bool pickedInGroup(const Selection &selection, const std::optional<QString> &groupPath);
};

} // namespace kestrine
