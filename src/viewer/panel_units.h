#pragma once

#include "viewer/roster_grouping.h"

#include "gamedata/army_list.h"
#include "gamedata/display_categories.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// Which units of a force the panel lists where: attachment groups with two or more living
// members as one combined tile under "Attached Units", the other living units under their
// primary categories, and the dead in "Killed Units" (whole dead groups combined).
class PanelUnits final
{
public:
    PanelUnits(RosterGrouping &grouping, const QSet<QString> &killedIds, bool crusade);

    struct CategoryCard
    {
        QString id;
        QString name;
        SelectionList units;
        // "Attached Units" counts its living groups whether deployed or not.
        SelectionList pointUnits;
    };

    static inline const QString kAttachedUnitsId = QStringLiteral("attached_units");

    [[nodiscard]] bool isKilled(const QString &id) const { return _killed.contains(id); }
    // Combined selections of the groups with two or more living members, by name.
    [[nodiscard]] SelectionList findAttachedUnits(const Force &force) const;
    [[nodiscard]] SelectionList killedUnits(const Force &force) const;
    [[nodiscard]] std::vector<CategoryCard> categoryCards(const Force &force, const CategoryHeadings &headings) const;

    // The bodyguard of an attached unit, or the main unit of a combined tile; null when none.
    [[nodiscard]] SelectionPtr mainUnitForAttached(const Selection &selection, const Force &force) const;

private:
    [[nodiscard]] SelectionList livingMembers(const AttachmentGroup &group) const;
    [[nodiscard]] QSet<QString> groupedIds(const Force &force) const;
    [[nodiscard]] bool listable(const Selection &selection) const;

    RosterGrouping &_grouping;
    const QSet<QString> &_killed;
    bool _crusade;
};

// What a tap on a tile's kill icon does.
struct KillTap final
{
    enum class Kind { KillOne, ReviveOne, ChooseFromGroup, ReviveGroup };
    Kind kind = Kind::KillOne;
    // The members to choose from or to revive; empty for one unit.
    SelectionList members;
};

[[nodiscard]] KillTap decideKillTap(const Selection &selection, const ArmyList &list, const RosterGrouping &grouping,
                                    const QSet<QString> &killedIds);

// The first force of the list holding a top-level selection with that id.
[[nodiscard]] ForcePtr forceOf(const ArmyList &list, const QString &selectionId);
// The selection with that id anywhere in the list, depth first; null when none.
[[nodiscard]] SelectionPtr findSelectionInArmyList(const ArmyList &list, const QString &id);

// One row of a unit's counters. On a combined tile a key "<counter> (<member>)" addresses the
// recorded member of that name, so that two members' counters of one name stay apart.
struct CounterRow final
{
    QString key;
    QString counterName;
    std::optional<QString> unitName;
    // The selection whose counter the row shows and changes; null when it cannot be found.
    SelectionPtr target;
    QString targetKey;

    [[nodiscard]] qint64 value() const;
    void increment() const;
    void decrement() const;
};

[[nodiscard]] std::vector<CounterRow> counterRows(const SelectionPtr &selection, const ArmyList &list,
                                                  const RosterGrouping &grouping);

} // namespace kestrine
