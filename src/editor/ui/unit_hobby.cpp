/*
 * Plain helpers for hobby tracking. They decide which units count, the id a unit is tracked under,
 * the stage totals and points per model, and the two colours of a unit's chip.
 */
#include "editor/ui/unit_hobby.h"

#include <cmath>

namespace kestrine {

bool hobbySelectionIsTrackable(const Selection &unit)
{
    // A unit with no categories at all is trackable.
    if (!unit.categories)
        return true;
    for (const Category &category : *unit.categories) {
        if (category.name == u"Configuration" || category.name == u"Order of Battle")
            return false;
    }
    return true;
}

QString hobbyUnitIdFor(const Selection &unit)
{
    if (unit.entryId.isEmpty())
        return unit.name;
    return unit.entryId.section(QStringLiteral("::"), -1);
}

QMap<QString, qint64> hobbyStageTotals(const HobbyStageCounts &counts)
{
    QMap<QString, qint64> totals;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() == 0)
            continue;
        // Keys "g1::primed" and "primed" both add to "primed"; {g1::primed: 2, g2::primed: 3}
        // gives primed 5.
        totals[it.key().section(QStringLiteral("::"), -1)] += it.value();
    }
    return totals;
}

qint64 hobbyTotalModels(const std::vector<HobbyModelGroup> &groups)
{
    qint64 total = 0;
    for (const auto &group : groups)
        total += group.count;
    return total;
}

qint64 hobbyPointsPerModel(qint64 points, qint64 models)
{
    if (models < 1)
        return 0;
    // Rounds halves away from zero: 10 points over 4 models gives 2.5, which becomes 3.
    return std::lround(static_cast<double>(points) / static_cast<double>(models));
}

QColor hobbyUntrackedGrey()
{
    return QColor(0x7E, 0x85, 0x90);
}

HobbyChipColors hobbyChipColors(const QList<HobbyStage> &stages, const QMap<QString, qint64> &totals,
                                qint64 totalModels)
{
    const HobbyStage *most = nullptr;
    const HobbyStage *least = nullptr;
    qint64 counted = 0;
    // The list is walked backwards, so the first stage met with models is the latest in the list
    // and the last one met is the earliest.
    for (auto it = stages.rbegin(); it != stages.rend(); ++it) {
        const qint64 count = totals.value(it->id);
        if (count <= 0)
            continue;
        if (!most)
            most = &*it;
        least = &*it;
        counted += count;
    }
    const auto colorOf = [](const HobbyStage *stage) {
        const QColor color = stage ? QColor(stage->color) : QColor();
        return color.isValid() ? color : hobbyUntrackedGrey();
    };
    HobbyChipColors colors;
    colors.right = colorOf(most);
    // Example: stages A, B, C with A = 2 and C = 3. Right is C's colour; left is A's colour for 5
    // models, but grey for 6 because one model is uncounted.
    colors.left = counted >= totalModels ? colorOf(least) : hobbyUntrackedGrey();
    return colors;
}

} // namespace kestrine
