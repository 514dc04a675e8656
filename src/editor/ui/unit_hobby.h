#pragma once

#include "gamedata/army_list.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kestrine {

// Models counted per stage, keyed by "<model group id>::<stage id>" or by a stage id alone.
using HobbyStageCounts = QMap<QString, qint64>;

struct HobbyStage
{
    QString id;
    QString label;
    // Invalid when the stage has no colour.
    QColor color;
};

struct HobbyModelGroup
{
    QString id;
    QString name;
    qint64 count = 0;
};

// What the status picker is opened with.
struct HobbyPickerRequest
{
    std::vector<HobbyModelGroup> groups;
    HobbyStageCounts counts;
    QString note;
    QString unitName;
    // Stores a note the user saved inside the picker.
    std::function<void(const QString &note)> saveNote;
};

// One edit of a unit's models in the hobby collection.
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

// The hobby collection as the unit rows use it: the models of a unit allocated to each stage,
// the stage pipeline, and the status picker. Registered once the hobby services are up; the rows
// ask the registry before every use and offer nothing hobby-related while it is missing.
class UnitHobbyTracking
{
public:
    virtual ~UnitHobbyTracking() = default;

    // The active stages, least advanced first.
    [[nodiscard]] virtual std::vector<HobbyStage> activeStages() = 0;
    [[nodiscard]] virtual HobbyStageCounts allocationFor(const Selection &unit, const ArmyList &list) = 0;
    [[nodiscard]] virtual std::vector<HobbyModelGroup> modelGroupsFor(const Selection &unit) = 0;
    // The note of the unit's collection entry; empty when there is none.
    [[nodiscard]] virtual QString entryNote(const QString &hobbyUnitId) = 0;
    virtual QCoro::Task<> saveUnitNote(QString faction, QString gameSystemId, QString unitName, QString note,
                                       QString hobbyUnitId) = 0;
    virtual QCoro::Task<> applyInstanceEdit(HobbyInstanceEdit edit) = 0;
    // The new counts by stage key, or none when the picker was dismissed.
    virtual QCoro::Task<std::optional<HobbyStageCounts>> showStatusPicker(QWidget *parent,
                                                                          HobbyPickerRequest request) = 0;
};

// False for units of the "Configuration" and "Order of Battle" categories.
[[nodiscard]] bool hobbySelectionIsTrackable(const Selection &unit);
// The last "::" segment of the entry id, or the name when the entry id is empty.
[[nodiscard]] QString hobbyUnitIdFor(const Selection &unit);
// Totals per stage id of counts keyed by group and stage or by stage alone; zero counts skipped.
[[nodiscard]] QMap<QString, qint64> hobbyStageTotals(const HobbyStageCounts &counts);
[[nodiscard]] qint64 hobbyTotalModels(const std::vector<HobbyModelGroup> &groups);
// The unit's points shared over its models, rounded; 0 for a unit without models.
[[nodiscard]] qint64 hobbyPointsPerModel(qint64 points, qint64 models);

// The two halves of a unit's hobby chip.
struct HobbyChipColors
{
    QColor left;
    QColor right;
};

[[nodiscard]] QColor hobbyUntrackedGrey();
// The right half shows the most advanced stage reached; the left half the least advanced one
// when every model is counted, grey otherwise. A half without a stage or colour is grey.
[[nodiscard]] HobbyChipColors hobbyChipColors(const std::vector<HobbyStage> &stages,
                                              const QMap<QString, qint64> &totals, qint64 totalModels);

} // namespace kestrine
