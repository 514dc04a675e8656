/*
 * Supplies the default stage order and a running total over any stage order: for a given stage,
 * the model counts of that stage and of every stage after it are added up.
 */
#include "editor/hobby_collection_service.h"

#include <algorithm>

namespace kestrine {

QList<HobbyStage> builtInHobbyStages()
{
    return {{QStringLiteral("unbuilt"), QStringLiteral("Purchased")},
            {QStringLiteral("built"), QStringLiteral("Built")},
            {QStringLiteral("primed"), QStringLiteral("Primed")},
            {QStringLiteral("painted"), QStringLiteral("Painted")},
            {QStringLiteral("based"), QStringLiteral("Based")}};
}

qint64 hobbyAtOrBeyondTotal(const QList<HobbyStage> &stages, const HobbyStageCounts &counts, const QString &stageId)
{
    const auto at = std::find_if(stages.begin(), stages.end(), [&](const HobbyStage &s) { return s.id == stageId; });
    if (at == stages.end())
        return 0;
    qint64 total = 0;
    // Stages with no entry in counts add 0. Example: counts built 2, painted 3, based 1 and
    // stageId "primed" give 0 + 3 + 1 = 4.
    for (auto stage = at; stage != stages.end(); ++stage)
        total += counts.value(stage->id);
    return total;
}

} // namespace kestrine
