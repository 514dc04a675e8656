#pragma once

#include "calculator/list_defaults_request.h"
#include "calculator/mathhammer_reference_unit.h"

#include "rules/reference/reference_records.h"

#include "foundation/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

// A reference unit brought into the calculator.
struct MathhammerReferencePick final
{
    Unit unit;
    ReferenceUnitSize size;
    std::optional<QString> catalogue;
    SelectionPtr selection;

    // {"kind": "reference", "unitId", "models", "points"}.
    [[nodiscard]] Json source() const;
};

struct MathhammerLeaderEntry final
{
    QString id;
    QString name;
};

struct MathhammerLeaderPick final
{
    QString leaderName;
    Json leaderSource;
    SelectionList members;
    QString unitName;
};

// The dialogs of the picker, shown over one view; the widget side implements it.
class ReferencePickerView
{
public:
    virtual ~ReferencePickerView() = default;

    // False once the view that the picker works over is gone.
    [[nodiscard]] virtual bool isMounted() const = 0;
    virtual QCoro::Task<std::optional<Unit>> showReferenceSearch(QString title, QList<Unit> units) = 0;
    virtual QCoro::Task<std::optional<ReferenceUnitSize>> showSizePicker(QString unitName,
                                                                       std::vector<ReferenceUnitSize> sizes) = 0;
    virtual QCoro::Task<std::optional<MathhammerLeaderEntry>> showLeaderChoice(QList<MathhammerLeaderEntry> leaders) = 0;
    // Shows the build progress until the returned object is deleted; cancel abandons the wait.
    virtual std::unique_ptr<QObject> showBuildProgress(QString text, std::function<void()> cancel) = 0;
};

using ListDefaultsBuild = std::function<QCoro::Task<std::optional<ListDefaultsUnit>>(ListDefaultsRequest)>;

// What the picker works with besides its view: the worker build (the process-wide list-defaults
// worker unless replaced) and the progress dialog's delay.
struct ReferencePickerSettings final
{
    ListDefaultsBuild listDefaults;
    std::chrono::milliseconds progressDelay{300};

    [[nodiscard]] ListDefaultsBuild buildFunction() const;
};

namespace reference_picker {

inline constexpr int kSearchRows = 60;

// The units whose lower-cased name holds the trimmed, lower-cased query (all units for an empty
// one), at most 60.
[[nodiscard]] QList<Unit> filterUnits(const QList<Unit> &units, const QString &query);

// The active edition's units, the opponent's faction first and Legends last; empty on failure.
QCoro::Task<QList<Unit>> loadReferenceUnits(QString gameSystemId);
// Saved unit defaults of the game system, keyed without the family prefix.
[[nodiscard]] Json savedDefaultsFor(const QString &gameSystemId);
// A copy of the selection under another id.
[[nodiscard]] SelectionPtr withId(const Selection &selection, const QString &id);

QCoro::Task<std::optional<MathhammerReferencePick>>
pick(std::shared_ptr<ReferencePickerView> view, QString gameSystemId, QString title, bool savedDefaults = true,
     ReferencePickerSettings settings = {});
QCoro::Task<std::optional<MathhammerReferencePick>>
rebuild(std::shared_ptr<ReferencePickerView> view, Unit unit, QString gameSystemId, std::optional<int> models = {},
        bool savedDefaults = true, ReferencePickerSettings settings = {});
QCoro::Task<std::optional<Unit>> findUnit(QString unitId);
QCoro::Task<QList<MathhammerLeaderEntry>> leadersFor(QString unitId);
QCoro::Task<std::optional<MathhammerLeaderPick>>
pickLeader(std::shared_ptr<ReferencePickerView> view, Json source, QString gameSystemId,
           ReferencePickerSettings settings = {});

} // namespace reference_picker

} // namespace kestrine
