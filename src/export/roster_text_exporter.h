#pragma once

#include "gamedata/army_list.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

class CostService;

// What the text exporter asks of the application; the export service binds them.
struct RosterTextSources
{
    // The display category names of a list, in display order.
    std::function<QStringList(const ArmyList &)> categoriesFor;
    // The copy of a list prepared for export.
    std::function<ArmyListPtr(const ArmyListPtr &)> prepareList;
    std::function<QString()> readPlayerName;
    std::function<QString()> readTeamName;
    // The list's web share link, or none; never throws.
    std::function<QCoro::Task<std::optional<QString>>(ArmyListPtr)> listLinkFor;
};

// An item text to its count, in first-seen order.
using WargearMap = std::vector<std::pair<QString, qint64>>;

// Writes a list of a 40k game system as text in the styles "simple", "short", "detailed" and
// "wtc" (lists of other games get the generic text). The texts are read back by list import, so
// every literal and blank line is part of the format. Failures of the sources pass through.
class RosterTextExporter final
{
public:
    explicit RosterTextExporter(RosterTextSources sources);

    QCoro::Task<QString> generateTextExport(ArmyListPtr list, QString style, bool ignoreAttachments,
                                            bool includeUndeployed, bool skipWebLink) const;

    // "<name> - <faction> - <disposition - ><detachments> (<points> Points)".
    [[nodiscard]] static QString buildRosterHeaderTitle(const ArmyList &list, bool includeUndeployed);
    // True for 11th-edition lists, which print attached units as one group.
    [[nodiscard]] static bool exportsAttachedUnitsBuiltIn(const ArmyList &list);
    [[nodiscard]] static bool includeSelectionForExport(const Selection &selection,
                                                        bool includeUndeployed, bool crusade);
    [[nodiscard]] static qint64 attachedUnitsTotalPoints(const SelectionList &group,
                                                         const CostService &costs);
    [[nodiscard]] static WargearMap collectWargear(const Selection &selection, const QString &style,
                                                   bool isTopLevel = false);

private:
    RosterTextSources _sources;
};

} // namespace kestrine
