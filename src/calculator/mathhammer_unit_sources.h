#pragma once

#include "calculator/mathhammer_attackers.h"
#include "dice/target_group.h"

#include "gamedata/army_list.h"

#include "foundation/json.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// A unit profile and the models that use it.
using StatLine = std::pair<ProfilePtr, qint64>;

// Turns the units of rosters into attacking units (leaders merged into their bodyguards) and into
// unit targets. Stateless; UI thread; never throws except where noted.
class MathhammerUnitSources final
{
public:
    MathhammerUnitSources() = delete;

    // Opens the calculator from the list builder for one selection of a list; the unit alone,
    // with every other unit that has weapons as a candidate attacker.
    static void openFromBuilder(const SelectionPtr &selection, const ArmyListPtr &list);

    // Every unit of the roster, force by force; leaders attached to a unit of their force are
    // part of its attacker.
    [[nodiscard]] static std::vector<MathhammerAttacker> unitsOf(const ArmyList &list, MathhammerUnitSource source);
    [[nodiscard]] static MathhammerAttacker attacker(const SelectionPtr &selection, MathhammerUnitSource source,
                                                     SelectionList members = {});
    // A reference unit with reference leaders as one attacker.
    [[nodiscard]] static MathhammerAttacker attachedAttacker(const SelectionPtr &unit, const SelectionList &leaders);
    // The saved opponent list of the game, or null; never throws.
    static QCoro::Task<ArmyListPtr> opponentList(QString gameSystemId);

    // A selection standing for the members: the first member's id, entry id, number, type and
    // categories, the names joined by " + " and the members as children.
    [[nodiscard]] static SelectionPtr combinedSelection(const SelectionList &members);
    // The grouped profiles of the members: the first alone, or merged with the others.
    [[nodiscard]] static GroupedProfiles groupedOf(const SelectionList &members);
    // Type "unit" or "model" and no primary "Configuration" or "Order of Battle" category.
    [[nodiscard]] static bool isUnit(const Selection &selection);

    // The dice target map of a unit (unit first, then its leaders).
    [[nodiscard]] static Json target(const SelectionList &members, const QString &name,
                                     const std::optional<Json> &source = std::nullopt);
    // The unit's model groups in the default allocation order.
    [[nodiscard]] static std::vector<TargetGroup> groupsOf(const SelectionList &members);
    [[nodiscard]] static std::vector<StatLine> statLinesOf(const Selection &selection);
    [[nodiscard]] static ProfileList abilitiesIn(const Selection &selection);
};

// Reads one set of stat lines and abilities into a flat target map.
class MathhammerUnitTarget final
{
public:
    MathhammerUnitTarget() = delete;

    [[nodiscard]] static Json build(const ProfileList &abilities, const QStringList &keywords, const QString &name,
                                    int points, const std::vector<StatLine> &statLines, int attachedModels = 0,
                                    const std::optional<Json> &source = std::nullopt);
};

} // namespace kestrine
