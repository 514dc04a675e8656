#pragma once

#include "editor/hobby_collection_service.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kestrine {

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

// The hobby status picker of the hobby screens, registered with them; the unit rows open it for
// one unit and treat a missing one like a missing collection.
class HobbyStatusPicker
{
public:
    virtual ~HobbyStatusPicker() = default;
    // The new counts by "<group id>::<stage id>", or none when the picker was dismissed.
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
[[nodiscard]] HobbyChipColors hobbyChipColors(const QList<HobbyStage> &stages,
                                              const QMap<QString, qint64> &totals, qint64 totalModels);

} // namespace kestrine
