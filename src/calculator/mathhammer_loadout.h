#pragma once

#include "calculator/mathhammer_attackers.h"

#include "gamedata/ordered_map.h"
#include "gamedata/selection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kestrine {

// Models of one unit that carry the same weapons; weights are how many of each weapon (by profile
// key) the whole group carries, in walk order.
struct MathhammerModelGroup final
{
    QString id;
    QString name;
    int models = 1;
    bool exempt = false;
    OrderedMap<double> weapons;
};

// Which weapons fire for the models left.
struct MathhammerFiring final
{
    ProfileCounts counts;
    OrderedMap<QStringList> droppedBy;
    OrderedMap<QString> replacedBy;
};

struct MathhammerFiringInputs final
{
    ProfileCounts counts;
    std::function<bool(const QString &key)> inPlay;
    bool ranged = true;
    // Group id to models still alive; a group without an entry is complete.
    QHash<QString, int> modelsLeft;
    bool firePistols = false;
};

// The model groups of one or more attacking units and the weapons each carries. Pure; UI thread.
class MathhammerLoadout final
{
public:
    std::vector<MathhammerModelGroup> groups;
    QHash<QString, ProfilePtr> profiles;

    // The unit first, then its attached leaders; group ids start with the prefix.
    [[nodiscard]] static MathhammerLoadout of(const SelectionList &members, const QString &prefix);
    [[nodiscard]] static MathhammerLoadout merge(const std::vector<MathhammerLoadout> &loadouts);

    [[nodiscard]] MathhammerFiring firing(const MathhammerFiringInputs &inputs) const;
    [[nodiscard]] bool hasPistolChoice(const std::function<bool(const QString &key)> &inPlay) const;
    [[nodiscard]] double carried(const QString &key) const;

    // Expected damage of one use against a notional toughness 5, 3+ save target.
    [[nodiscard]] static double meleeScore(const Profile &profile);
    // "N D M + K" dice averages; otherwise the first run of digits; otherwise 1. A trailing
    // "- K" subtracts.
    [[nodiscard]] static double average(const QString &text);

    [[nodiscard]] static bool isRanged(const Profile &profile);
    [[nodiscard]] static bool isCloseQuarters(const Profile &profile);
    [[nodiscard]] static bool hasExtraAttacks(const Profile &profile);
    [[nodiscard]] static bool exemptCategory(const Selection &selection);
};

} // namespace kestrine
