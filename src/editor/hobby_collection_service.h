#pragma once

#include "foundation/rx.h"
#include "gamedata/army_list.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kestrine {

// One hobby stage of the active order ("unbuilt", "built", "primed", "painted", "based", then
// the user's own).
struct HobbyStage
{
    QString id;
    QString label;
    // "#RRGGBB"; empty when the stage has no colour.
    QString color = {};
};

// Stage id to model count.
using HobbyStageCounts = QHash<QString, qint64>;
// Unit id to its spare models per stage.
using HobbyUnitTotals = QHash<QString, HobbyStageCounts>;

// One model group of a unit ("<group id>" and its name and model count).
struct HobbyModelGroup
{
    QString id;
    QString name;
    qint64 count = 0;
};

// One edit of a unit's models in the collection; counts keyed by "<group id>::<stage id>" or by a
// stage id alone.
struct HobbyInstanceEdit
{
    QString faction;
    QString gameSystemId;
    QString unitName;
    HobbyStageCounts counts;
    HobbyStageCounts previousCounts;
    QString hobbyUnitId;
    QMap<QString, QString> groupNames;
    qint64 pointsPerModel = 0;
};

// The hobby collection store as the roster editor uses it. The hobby area registers one in
// Services once the network services are up; callers check for it before every use.
class HobbyCollectionService
{
public:
    virtual ~HobbyCollectionService() = default;
    // Fills missing points per model of collection entries from the roster.
    virtual void backfillHobbyPointsFromList(const ArmyList &list) = 0;
    // The unit ids the loaded data knows, or none when they cannot be told for this roster.
    [[nodiscard]] virtual std::optional<QStringList> knownUnitIds(const ArmyList &list) = 0;
    // Marks entries of that faction and system whose unit id is not among the known ids as stale.
    virtual void updateStaleUnits(const QString &faction, const QString &gameSystemId, const QStringList &knownIds) = 0;
    // Models owned and not allocated to the roster, per unit id and stage.
    [[nodiscard]] virtual HobbyUnitTotals unallocatedStageTotals(const ArmyList &list) = 0;
    // The active stages in order; always holds the built-in ones.
    [[nodiscard]] virtual QList<HobbyStage> activeStages() = 0;
    // Raised at every refresh of the collection.
    virtual Rx<int> &changeCount() = 0;
    // Empties the signed-in account's collection on this device.
    virtual QCoro::Task<> clearLocalStore() { co_return; }

    // What the unit rows use; a store without per-unit tracking keeps these defaults.
    // The stage counts allocated to the unit from the roster's share of the collection.
    [[nodiscard]] virtual HobbyStageCounts allocationFor(const Selection &, const ArmyList &) { return {}; }
    [[nodiscard]] virtual std::vector<HobbyModelGroup> modelGroupsFor(const Selection &) { return {}; }
    // The note of the unit's collection entry; empty when there is none.
    [[nodiscard]] virtual QString entryNote(const QString &) { return {}; }
    virtual QCoro::Task<> saveUnitNote(QString, QString, QString, QString, QString) { co_return; }
    virtual QCoro::Task<> applyInstanceEdit(HobbyInstanceEdit) { co_return; }
};

// The built-in stages, in order.
[[nodiscard]] QList<HobbyStage> builtInHobbyStages();
// Models at the stage or a later one in the given order; 0 for an unknown stage.
[[nodiscard]] qint64 hobbyAtOrBeyondTotal(const QList<HobbyStage> &stages, const HobbyStageCounts &counts,
                                          const QString &stageId);

} // namespace kestrine
