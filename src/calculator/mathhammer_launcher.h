#pragma once

#include "calculator/mathhammer_attackers.h"

#include "gamedata/army_list.h"

#include "foundation/json.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

using AttackerCandidates = std::function<std::vector<MathhammerAttacker>()>;
// Further targets of one side: the side, the selection ids to skip, the id prefix and how many
// targets are taken already.
using RefillTargets = std::function<std::vector<Json>(MathhammerUnitSource side, const QSet<QString> &exclude,
                                                      const QString &idPrefix, int taken)>;

// The arguments of the route "/mathhammer". In the map each key holds: "selection" SelectionPtr,
// "weaponProfiles" ProfileList, "profileCounts" ProfileCounts, "members" SelectionList,
// "attackerCandidates" AttackerCandidates, "openedFromOpponent" and "pinOpponentList" bool,
// "otherList" and "opponentList" ArmyListPtr, "sessionTargets" std::vector<Json>,
// "refillTargets" RefillTargets, "gameSystemId" QString. Optional keys are absent when unset.
struct MathhammerLaunchArgs final
{
    SelectionPtr selection;
    ProfileList weaponProfiles;
    ProfileCounts profileCounts;
    std::optional<SelectionList> members;
    AttackerCandidates attackerCandidates;
    bool openedFromOpponent = false;
    ArmyListPtr otherList;
    bool pinOpponentList = false;
    ArmyListPtr opponentList;
    std::vector<Json> sessionTargets;
    RefillTargets refillTargets;
    std::optional<QString> gameSystemId;

    [[nodiscard]] QVariantMap toVariant() const;
    // None unless the arguments are a map whose "selection" has a non-empty id; a flag counts as
    // set only when it is true.
    [[nodiscard]] static std::optional<MathhammerLaunchArgs> fromVariant(const QVariant &arguments);
};

struct MathhammerOpenOptions final
{
    std::optional<SelectionList> members;
    bool openedFromOpponent = false;
    ArmyListPtr otherList;
    bool pinOpponentList = false;
    ArmyListPtr opponentList;
    std::vector<Json> initialTargets;
    RefillTargets refillTargets;
};

// Every way into the dice calculator: picks the calculator that the game profile names and hands
// it one arguments map. UI thread; reports nothing.
class MathhammerLauncher final
{
public:
    MathhammerLauncher() = delete;

    [[nodiscard]] static bool isAvailableFor(const std::optional<QString> &gameSystemId);

    static void open(AttackerCandidates candidates, const std::optional<QString> &gameSystemId,
                     const GroupedProfiles &grouped, const ArmyListPtr &list, const SelectionPtr &selection,
                     MathhammerOpenOptions options = {});

    // The "/mathhammer" map that open hands over (without navigating).
    [[nodiscard]] static MathhammerLaunchArgs mathhammerArgs(AttackerCandidates candidates,
                                                             const std::optional<QString> &gameSystemId,
                                                             const GroupedProfiles &grouped,
                                                             const SelectionPtr &selection,
                                                             MathhammerOpenOptions options);
    // The "/qv-calculator" map: "selection", "gameSystemId" (empty text when none) and, when a
    // top-level selection's name holds the force-options label, "forceOptions".
    [[nodiscard]] static QVariantMap qvCalculatorArgs(const std::optional<QString> &gameSystemId,
                                                      const ArmyListPtr &list, const SelectionPtr &selection);
};

} // namespace kestrine
