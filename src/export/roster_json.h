#pragma once

#include "gamedata/army_list.h"
#include "gamedata/selection_entry.h"

#include "foundation/json.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kestrine {

// The one JSON form of a roster: the BattleScribe roster schema as JSON, keys in schema order,
// numbers kept as integers or reals as their texts read. Built from a list already prepared for
// export; notes, counters and the application's own attributes stay out.
class RosterJson final
{
public:
    RosterJson() = delete;

    // sharedGroups: the shared selection-entry groups of the loaded game data, for group names.
    [[nodiscard]] static Json build(const ArmyList &list, const SharedList<SelectionEntryGroup> &sharedGroups);

    // An integer, else a real, else the text itself.
    [[nodiscard]] static Json parseNumeric(const QString &text);
    // The points cost-type id of the first "pts" cost with one, depth first; none when absent.
    [[nodiscard]] static std::optional<QString> findCostTypeId(const ArmyList &list);
    // Group id to name, later groups winning.
    [[nodiscard]] static QHash<QString, QString> buildGroupNameMap(const SharedList<SelectionEntryGroup> &groups);
    // The known names of the path's groups joined with "::", or none.
    [[nodiscard]] static std::optional<QString> groupNamePath(const QString &path,
                                                              const QHash<QString, QString> &names);
};

// Every \ / : * ? " < > | and then every space replaced by "_".
[[nodiscard]] QString sanitizeFilename(const QString &name);

} // namespace kestrine
