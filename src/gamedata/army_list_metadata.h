#pragma once

#include "foundation/json.h"
#include "foundation/timestamp.h"

#include <QString>

#include <optional>

namespace kestrine {

class ArmyList;

// The summary row of one saved list, shown by the home screen without loading its selections.
struct ArmyListMetadata final
{
    QString id;
    QString name;
    QString catalogue;
    QString gameSystemName;
    QString gameSystemId;
    qint64 points = 0;
    std::optional<QString> detachment;
    // All selected detachments' names joined by ", ".
    std::optional<QString> detachments;
    std::optional<QString> disposition;
    std::optional<qint64> pointsLimit;
    std::optional<QString> frozenAt;
    std::optional<QString> forceName;
    std::optional<Timestamp> lastModified;

    // The row of a whole list; lastModified stays absent.
    static ArmyListMetadata fromArmyList(const ArmyList &list);

    struct Changes
    {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> catalogue;
        std::optional<QString> gameSystemName;
        std::optional<QString> gameSystemId;
        std::optional<qint64> points;
        std::optional<std::optional<QString>> detachment;
        std::optional<std::optional<QString>> detachments;
        std::optional<std::optional<QString>> disposition;
        std::optional<std::optional<QString>> forceName;
        std::optional<std::optional<Timestamp>> lastModified;
    };
    // pointsLimit and frozenAt are always carried over.
    [[nodiscard]] ArmyListMetadata copyWith(const Changes &changes) const;

    [[nodiscard]] QString displayName() const;
    [[nodiscard]] bool isFrozen() const { return frozenAt && !frozenAt->isEmpty(); }

    // Every key in field order, absent values as null, lastModified as UTC ISO-8601.
    [[nodiscard]] Json toJson() const;

    friend bool operator==(const ArmyListMetadata &, const ArmyListMetadata &) = default;
};

} // namespace kestrine
